// The term banners: the word in bold slanted lettering with a gradient
// face, a dark outline, a light rim and a coloured glow behind it.
#include <cmath>

#include "content/gen/ui/UiArt.h"
#include "content/gen/ui/UiPaint.h"

namespace gen::ui {

namespace {

struct TermLook {
  const char* word;
  Vec4 top, bottom, outline, glow;
};

Vec4 hexc(unsigned v, float a = 1.0f) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, a};
}

const TermLook& look(int term) {
  static const TermLook looks[6] = {
      {"GUTTER BALL", hexc(0xE8EEF5), hexc(0x8A97A8), hexc(0x1A2330), hexc(0x6A7A90, 0.55f)},
      {"SPARE!", hexc(0xD6FBFF), hexc(0x21A7F0), hexc(0x06244F), hexc(0x35C8FF, 0.75f)},
      {"STRIKE!", hexc(0xFFF6B0), hexc(0xFF6A00), hexc(0x4A0E00), hexc(0xFF3C1E, 0.8f)},
      {"DOUBLE!", hexc(0xE9FFC2), hexc(0x36C241), hexc(0x08320D), hexc(0x7CFF5A, 0.7f)},
      {"TURKEY!", hexc(0xFFE3B0), hexc(0xE8462A), hexc(0x3D0A05), hexc(0xFFA52E, 0.8f)},
      {"BAGGER!", hexc(0xF6D9FF), hexc(0xA23DF0), hexc(0x27063D), hexc(0xE061FF, 0.8f)},
  };
  return looks[std::clamp(term, 0, 5)];
}

}  // namespace

const std::vector<std::string>& termSpriteNames() {
  static const std::vector<std::string> names = {"term_gutterball", "term_spare", "term_strike",
                                                 "term_double", "term_turkey", "term_bagger"};
  return names;
}

namespace {
constexpr int MARGIN = 34, MAX_W = 760;
constexpr float SHEAR = 0.18f;
// Letter size and sprite size: long words get smaller letters.
void bannerSize(int term, int& px, int& w, int& h) {
  px = 118;
  float tw = letteringWidth(look(term).word, px);
  if (tw > MAX_W - 2 * MARGIN) {
    px = static_cast<int>(static_cast<float>(px) * static_cast<float>(MAX_W - 2 * MARGIN) / tw);
    tw = letteringWidth(look(term).word, px);
  }
  w = static_cast<int>(tw + static_cast<float>(px) * SHEAR) + 2 * MARGIN + 8;
  h = static_cast<int>(static_cast<float>(px) * 1.15f) + 2 * MARGIN;
}
}  // namespace

pf::Vec2 termBannerPixels(int term) {
  int px, w, h;
  bannerSize(term, px, w, h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

pf::ImageData termBanner(int term) {
  const TermLook& L = look(term);
  int px, w, h;
  bannerSize(term, px, w, h);
  const float shear = SHEAR;
  const Mask m = lettering(L.word, px, shear, w, h);
  const float outline = static_cast<float>(px) * 0.075f, glow = static_cast<float>(px) * 0.22f;
  // Face extent (for the gradient) from the mask rows.
  int y0 = h, y1 = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (m.at(x, y) > 0.5f) {
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (y1 < y0) y0 = 0, y1 = h - 1;
  pf::ImageData img = canvas(w, h);
  layer(img, [&](Vec2 p, Vec4& c) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const float d = m.distAt(x, y);
    c = L.glow;
    const float g = std::exp(-std::max(0.0f, d - outline) / (glow * 0.45f));
    return d > outline ? g * (1.0f - std::clamp((d - outline) / (glow * 2.5f), 0.0f, 1.0f)) : 1.0f;
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    // The outline, with a soft drop below the letters.
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const float d = std::min(m.distAt(x, y), m.distAt(x, y + static_cast<int>(outline * 0.7f)));
    c = L.outline;
    return std::clamp(outline + 1.0f - d, 0.0f, 1.0f);
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const float a = m.at(x, y);
    if (a <= 0.0f) return 0.0f;
    const float t = std::clamp((p.y - static_cast<float>(y0)) / std::max(1.0f, static_cast<float>(y1 - y0)), 0.0f, 1.0f);
    Vec4 face = glm::mix(L.bottom, L.top, t);
    // A glossy band across the upper half of the letters.
    if (t > 0.55f && t < 0.62f) face = glm::mix(face, Vec4(1.0f), 0.35f);
    // Rim light: pixels near the edge above are lighter.
    const float above = m.at(x, y + 3);
    if (above < 0.5f) face = glm::mix(face, Vec4(1.0f), 0.45f);
    c = Vec4(pf::Vec3(face), 1.0f);
    return a;
  });
  return img;
}

}  // namespace gen::ui
