// The game's icon for desktops and launchers: three pins and an orange ball
// on the menu's blue, in a rounded square. Drawn at each size from distance
// functions (not scaled from one bitmap), so 64 px stays crisp.
#include <algorithm>
#include <cmath>

#include "content/gen/ui/UiArt.h"
#include "content/gen/ui/UiPaint.h"

namespace gen::ui {

namespace {

Vec4 rgb(unsigned v) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, 1.0f};
}

// The design lives in a 256-unit square; k turns its distances into pixels.
constexpr float UNITS = 256.0f;

struct Pin {
  Vec2 base;
  float height;
};
// Back pins first; the head pin stands in front, taller.
constexpr Pin PINS[] = {{{94.0f, 104.0f}, 118.0f}, {{184.0f, 104.0f}, 118.0f}, {{140.0f, 78.0f}, 146.0f}};
const Vec2 BALL_C(94.0f, 82.0f);
constexpr float BALL_R = 56.0f;
// The pins and ball reach 136 units from the middle at most; a mask keeps a
// circle of 0.4 of the icon's size (102 units), so a maskable icon draws
// them at 0.72.
constexpr float MASKABLE_ZOOM = 0.72f;

}  // namespace

pf::ImageData appIcon(int size, bool maskable) {
  pf::ImageData img = canvas(size, size);
  // A maskable icon is cut to any shape by the launcher: the tile fills the
  // whole square and the picture shrinks into the circle every mask keeps.
  const float zoom = maskable ? MASKABLE_ZOOM : 1.0f;
  const float k = static_cast<float>(size) / UNITS * zoom;
  const Vec2 mid(UNITS * 0.5f);
  // u: the pixel centre in design units.
  auto paint = [&](auto&& f) { layer(img, [&](Vec2 p, Vec4& c) { return f(mid + (p - mid * (k / zoom)) / k, c); }); };
  auto cov = [&](float dUnits) { return cover(dUnits * k); };

  // Tile: the menu's blue, lighter at the top, with a soft light behind the pins.
  const float tile = UNITS * 0.5f;
  paint([&](Vec2 u, Vec4& c) {
    const float v = std::clamp(u.y / UNITS, 0.0f, 1.0f);
    pf::Vec3 col = glm::mix(pf::Vec3(0.04f, 0.08f, 0.24f), pf::Vec3(0.13f, 0.36f, 0.78f), v);
    const float spot = std::exp(-glm::length((u - Vec2(138.0f, 150.0f)) / Vec2(95.0f, 80.0f)) * 1.4f);
    col += pf::Vec3(0.22f, 0.28f, 0.42f) * spot;
    c = Vec4(col, 1.0f);
    return maskable ? 1.0f : cov(sdBox(u, Vec2(tile), Vec2(tile - 6.0f), 52.0f));
  });
  // A thin light rim keeps the tile apart from a dark desktop.
  if (!maskable)
    paint([&](Vec2 u, Vec4& c) {
      c = Vec4(0.55f, 0.72f, 1.0f, 0.45f);
      return cov(std::fabs(sdBox(u, Vec2(tile), Vec2(tile - 9.0f), 49.0f)) - 1.6f);
    });

  // The pin deck: a pale glow the pins stand in, each with a soft shadow.
  paint([&](Vec2 u, Vec4& c) {
    c = Vec4(0.55f, 0.75f, 1.0f, 1.0f);
    const float r = glm::length((u - Vec2(140.0f, 92.0f)) / Vec2(100.0f, 30.0f));
    return 0.35f * std::clamp(1.0f - r, 0.0f, 1.0f);
  });
  for (const Pin& pin : PINS) {
    const auto sd = [&](Vec2 u) { return sdPin(u, pin.base, pin.height); };
    paint([&](Vec2 u, Vec4& c) {
      c = Vec4(0.0f, 0.02f, 0.1f, 1.0f);
      const float r = glm::length((u - pin.base - Vec2(6.0f, 2.0f)) / Vec2(pin.height * 0.2f, 7.0f));
      return 0.5f * std::clamp(1.2f - r, 0.0f, 1.0f);
    });
    // Dark outline, then the white body shaded toward its right edge.
    paint([&](Vec2 u, Vec4& c) {
      c = rgb(0x0A1638);
      return cov(sd(u) - 4.0f);
    });
    paint([&](Vec2 u, Vec4& c) {
      const float side = std::clamp((u.x - pin.base.x) / (pin.height * 0.2f), -1.0f, 1.0f);
      c = glm::mix(Vec4(1.0f), rgb(0xB9C4D6), std::max(side, 0.0f) * 0.8f);
      return cov(sd(u));
    });
    // Two red neck stripes, as on the game's pins.
    paint([&](Vec2 u, Vec4& c) {
      c = rgb(0xE0262B);
      const float y = (u.y - pin.base.y) / (pin.height / 100.0f);
      const float band = (std::min(std::fabs(y - 70.0f), std::fabs(y - 62.0f)) - 2.4f) * pin.height / 100.0f;
      return cov(std::max(sd(u), band));
    });
  }

  // The ball: the menu buttons' orange, lit from the top left, three holes.
  paint([&](Vec2 u, Vec4& c) {
    c = Vec4(0.0f, 0.02f, 0.1f, 1.0f);
    const float r = glm::length((u - Vec2(BALL_C.x + 10.0f, BALL_C.y - BALL_R + 2.0f)) / Vec2(BALL_R * 0.95f, 12.0f));
    return 0.55f * std::clamp(1.2f - r, 0.0f, 1.0f);
  });
  paint([&](Vec2 u, Vec4& c) {
    c = rgb(0x0A1638);
    return cov(sdCircle(u, BALL_C, BALL_R + 4.0f));
  });
  paint([&](Vec2 u, Vec4& c) {
    const float t = std::clamp(glm::length(u - (BALL_C + Vec2(-22.0f, 24.0f))) / (BALL_R * 1.7f), 0.0f, 1.0f);
    c = glm::mix(rgb(0xFFB347), rgb(0xB4470F), t);
    return cov(sdCircle(u, BALL_C, BALL_R));
  });
  const Vec2 holes[] = {{86.0f, 108.0f}, {108.0f, 104.0f}, {99.0f, 83.0f}};
  for (Vec2 h : holes)
    paint([&](Vec2 u, Vec4& c) {
      c = rgb(0x3A1505);
      return cov(sdCircle(u, h, h.y < 100.0f ? 8.5f : 7.5f));
    });
  paint([&](Vec2 u, Vec4& c) {
    c = Vec4(1.0f, 1.0f, 1.0f, 0.55f);
    const Vec2 d = (u - (BALL_C + Vec2(-26.0f, 30.0f))) / Vec2(18.0f, 11.0f);
    return std::clamp(1.0f - glm::length(d), 0.0f, 1.0f);
  });
  return img;
}

}  // namespace gen::ui
