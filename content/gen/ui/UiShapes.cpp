// Panels, round shapes, the spinner, the menu background, icons, medals and
// the pin marker; and the registration of every UI sprite.
#include <cmath>

#include "content/gen/ui/UiArt.h"
#include "content/gen/ui/UiPaint.h"
#include "game/ui.h"
#include "platform/ui/draw/Sprites.h"

namespace gen::ui {

namespace {

// Every angle below comes from atan2 in radians, so full turns are written as 2 * PI.
constexpr float PI = 3.14159265f;

// Splits a 0xRRGGBB number into channels of 0..1, with alpha passed separately: 0xC8202A gives red
// 200 / 255, about 0.78.
Vec4 hexc(unsigned v, float a = 1.0f) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, a};
}

// ---- panels and buttons (nine-sliced, white, tinted by the image colour) ----

constexpr int RR_SIZE = 96, RR_RADIUS = 36;

// The half size of c - 1 = 47 leaves one pixel free all round, so the smooth edge is not cut off
// by the image border.
pf::ImageData roundRect() {
  const float c = RR_SIZE * 0.5f;
  return whiteShape(RR_SIZE, RR_SIZE, [&](Vec2 p) { return sdBox(p, Vec2(c), Vec2(c - 1.0f), RR_RADIUS); });
}

// A button face: a lighter top, a darker lip along the bottom edge and a
// thin highlight, all inside the corners so it nine-slices cleanly.
pf::ImageData buttonFace() {
  const float c = RR_SIZE * 0.5f;
  // The layers go from back to front, since each one is blended over the pixels already there.
  // This first one is the dark base that shows as the lip.
  pf::ImageData img = canvas(RR_SIZE, RR_SIZE);
  layer(img, [&](Vec2 p, Vec4& col) {
    col = Vec4(0.62f, 0.62f, 0.66f, 1.0f);
    return cover(sdBox(p, Vec2(c), Vec2(c - 1.0f), RR_RADIUS));
  });
  // The face spans y 7 to 95 while the base spans 1 to 95, so six pixels of the base stay visible
  // below it. Its grey runs from 0.86 at y = 8 to 1.0 at y = 94, which keeps the gradient under
  // any tint.
  layer(img, [&](Vec2 p, Vec4& col) {
    const float t = std::clamp((p.y - 8.0f) / (RR_SIZE - 10.0f), 0.0f, 1.0f);
    col = Vec4(pf::Vec3(0.86f + 0.14f * t), 1.0f);
    return cover(sdBox(p, Vec2(c, c + 3.0f), Vec2(c - 1.0f, c - 4.0f), RR_RADIUS - 2.0f));
  });
  layer(img, [&](Vec2 p, Vec4& col) {
    col = Vec4(1.0f, 1.0f, 1.0f, 0.55f);
    // The absolute value turns the filled box into its outline, and subtracting 1 makes that
    // outline two pixels wide. It runs four pixels inside the top of the face.
    const float ring = std::fabs(sdBox(p, Vec2(c, c + 3.0f), Vec2(c - 4.0f, c - 7.0f), RR_RADIUS - 5.0f)) - 1.0f;
    // Only the upper part is kept, above y = 54, so the highlight does not run round the bottom.
    return p.y > c + 6.0f ? cover(ring) : 0.0f;
  });
  return img;
}

// A soft drop shadow to lay under panels.
pf::ImageData panelShadow() {
  const float c = RR_SIZE * 0.5f;
  pf::ImageData img = canvas(RR_SIZE, RR_SIZE);
  layer(img, [&](Vec2 p, Vec4& col) {
    col = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // The box is inset by 16 pixels to leave room for the blur.
    const float d = sdBox(p, Vec2(c), Vec2(c - 16.0f), 24.0f);
    // Opacity is the full 0.6 from 8 pixels inside the box and falls to 0 at 16 pixels outside,
    // which is just where the image ends at its sides. At d = 4 it is (1 - 12 / 24) * 0.6 = 0.3.
    return std::clamp(1.0f - (d + 8.0f) / 24.0f, 0.0f, 1.0f) * 0.6f;
  });
  return img;
}

// ---- round shapes ----

pf::ImageData circle() {
  return whiteShape(128, 128, [](Vec2 p) { return sdCircle(p, Vec2(64.0f), 63.0f); });
}
pf::ImageData ring() {
  return whiteShape(128, 128, [](Vec2 p) { return std::fabs(sdCircle(p, Vec2(64.0f), 56.0f)) - 7.0f; });
}
// The chooser's ring around the chosen ball: a thin band with a soft halo
// outside it; its inner edge is at 53.5 of its 64-pixel half size.
pf::ImageData selectRing() {
  pf::ImageData img = canvas(128, 128);
  layer(img, [](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    const float r = glm::length(p - Vec2(64.0f));
    return r > 57.0f ? std::clamp(1.0f - (r - 57.0f) / 7.0f, 0.0f, 1.0f) * 0.45f : 0.0f;
  });
  layer(img, [](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    return cover(std::fabs(sdCircle(p, Vec2(64.0f), 57.0f)) - 3.5f);
  });
  return img;
}
pf::ImageData glow() {
  pf::ImageData img = canvas(128, 128);
  layer(img, [](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    const float r = glm::length(p - Vec2(64.0f)) / 64.0f;
    const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
    return a * a;
  });
  return img;
}
// Three quarters of a ring, fading toward its tail, with a round head.
pf::ImageData spinner() {
  pf::ImageData img = canvas(128, 128);
  layer(img, [](Vec2 p, Vec4& c) {
    const Vec2 d = p - Vec2(64.0f);
    const float ang = std::atan2(d.y, d.x);              // -pi..pi, head at angle 0 going counter-clockwise
    float t = std::fmod(-ang + 2.0f * PI, 2.0f * PI) / (2.0f * PI);  // 0 at head, grows along the tail
    const float ringD = std::fabs(glm::length(d) - 50.0f) - 9.0f;
    c = Vec4(1.0f);
    const float head = cover(sdCircle(p, Vec2(114.0f, 64.0f), 9.0f));
    const float tail = t < 0.78f ? cover(ringD) * (1.0f - t / 0.78f) : 0.0f;
    return std::max(head, tail);
  });
  return img;
}

// ---- the menu background: deep blue with a lit centre and soft spots ----

pf::ImageData menuBackground() {
  // The shape is painted small and smooth; all positions below are fractions of W and H or pixels
  // of this size.
  const int W = 270, H = 480;
  pf::ImageData img = canvas(W, H);
  layer(img, [&](Vec2 p, Vec4& c) {
    const float v = p.y / H;
    const pf::Vec3 bottom(0.03f, 0.05f, 0.16f), mid(0.07f, 0.18f, 0.45f), top(0.12f, 0.32f, 0.70f);
    // Both branches give mid at v = 0.55, so the two gradients meet without a seam.
    pf::Vec3 col = v < 0.55f ? glm::mix(bottom, mid, v / 0.55f) : glm::mix(mid, top, (v - 0.55f) / 0.45f);
    // A broad light behind the title and a vignette at the sides.
    const float spot = std::exp(-glm::length((p - Vec2(W * 0.5f, H * 0.78f)) / Vec2(W * 0.55f, H * 0.22f)) * 1.6f);
    // The light is an ellipse centred at 78% of the height. It adds its full colour there and
    // about a fifth of it, exp(-1.6), at one radius out.
    col += pf::Vec3(0.20f, 0.26f, 0.42f) * spot;
    const float side = std::fabs(p.x / W - 0.5f) * 2.0f;
    // The darkening grows with the square of the distance from the middle: nothing at the centre
    // line, 7% halfway and 28% at the side edges.
    col *= 1.0f - 0.28f * side * side;
    // Faint diagonal light rays from the top.
    const float ray = 0.5f + 0.5f * std::sin((p.x - (H - p.y) * 0.35f) * 0.045f);
    // Each ray shifts 0.35 pixels sideways per pixel of height, and the factor v fades the rays
    // out toward the bottom.
    col += pf::Vec3(0.03f, 0.05f, 0.09f) * ray * v;
    c = Vec4(col, 1.0f);
    // Full coverage everywhere makes the background opaque.
    return 1.0f;
  });
  return img;
}

// ---- icons: white on transparent, 96 x 96 ----

constexpr int IC = 96;

pf::ImageData gear() {
  return whiteShape(IC, IC, [](Vec2 p) {
    const Vec2 d = p - Vec2(48.0f);
    const float a = std::atan2(d.y, d.x);
    const float teeth = std::clamp(std::cos(a * 8.0f) * 3.0f, -1.0f, 1.0f);
    const float outer = glm::length(d) - (34.0f + 6.0f * teeth);
    return subtract(outer, sdCircle(p, Vec2(48.0f), 13.0f));
  });
}
pf::ImageData letterIcon(const char* text, int size, float ringed) {
  pf::ImageData img = canvas(IC, IC);
  if (ringed > 0.0f)
    layer(img, [&](Vec2 p, Vec4& c) {
      c = Vec4(1.0f);
      return cover(std::fabs(sdCircle(p, Vec2(48.0f), 40.0f)) - ringed);
    });
  const Mask m = lettering(text, size, 0.0f, IC, IC);
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    return m.at(static_cast<int>(p.x), static_cast<int>(p.y));
  });
  return img;
}
pf::ImageData statsBars() {
  return whiteShape(IC, IC, [](Vec2 p) {
    float d = sdBox(p, Vec2(26.0f, 34.0f), Vec2(8.0f, 16.0f), 3.0f);
    d = unite(d, sdBox(p, Vec2(48.0f, 44.0f), Vec2(8.0f, 26.0f), 3.0f));
    d = unite(d, sdBox(p, Vec2(70.0f, 39.0f), Vec2(8.0f, 21.0f), 3.0f));
    return unite(d, sdBox(p, Vec2(48.0f, 14.0f), Vec2(34.0f, 2.5f), 2.0f));
  });
}
pf::ImageData gridIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    float d = 1e9f;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        d = unite(d, sdBox(p, Vec2(30.0f + 36.0f * static_cast<float>(i), 30.0f + 36.0f * static_cast<float>(j)), Vec2(14.0f), 5.0f));
    return d;
  });
}
pf::ImageData playIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    return sdTriangle(p, Vec2(32.0f, 22.0f), Vec2(76.0f, 48.0f), Vec2(32.0f, 74.0f)) - 4.0f;
  });
}
// Watch again: three quarters of a ring ending in an arrow head, round a
// small play triangle.
pf::ImageData replayIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    const Vec2 c(48.0f, 48.0f);
    const Vec2 q = p - c;
    // The ring's gap sits at the top left, where the head points into it.
    const float a = std::atan2(q.y, q.x);
    float d = std::fabs(glm::length(q) - 32.0f) - 5.0f;
    if (a > 1.75f && a < 2.95f) d = 1e9f;
    const Vec2 tip = c + Vec2(std::cos(1.75f), std::sin(1.75f)) * 32.0f;
    d = unite(d, sdTriangle(p, tip + Vec2(-2.0f, 14.0f), tip + Vec2(-2.0f, -14.0f), tip + Vec2(-18.0f, 0.0f)) - 1.0f);
    return unite(d, sdTriangle(p, Vec2(40.0f, 34.0f), Vec2(62.0f, 48.0f), Vec2(40.0f, 62.0f)) - 2.0f);
  });
}
pf::ImageData videoIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    const float box = sdBox(p, Vec2(48.0f), Vec2(40.0f, 28.0f), 12.0f);
    return subtract(box, sdTriangle(p, Vec2(38.0f, 34.0f), Vec2(62.0f, 48.0f), Vec2(38.0f, 62.0f)) - 1.0f);
  });
}
pf::ImageData pauseIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    return unite(sdBox(p, Vec2(34.0f, 48.0f), Vec2(9.0f, 28.0f), 4.0f), sdBox(p, Vec2(62.0f, 48.0f), Vec2(9.0f, 28.0f), 4.0f));
  });
}
pf::ImageData chevron(bool right) {
  return whiteShape(IC, IC, [right](Vec2 p) {
    if (!right) p.x = IC - p.x;
    return unite(sdSegment(p, Vec2(36.0f, 18.0f), Vec2(64.0f, 48.0f), 8.0f), sdSegment(p, Vec2(64.0f, 48.0f), Vec2(36.0f, 78.0f), 8.0f));
  });
}
pf::ImageData checkIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    return unite(sdSegment(p, Vec2(22.0f, 50.0f), Vec2(40.0f, 30.0f), 8.0f), sdSegment(p, Vec2(40.0f, 30.0f), Vec2(76.0f, 70.0f), 8.0f));
  });
}
pf::ImageData trophy() {
  return whiteShape(IC, IC, [](Vec2 p) {
    // Cup, handles, stem and base.
    float cup = sdBox(p, Vec2(48.0f, 62.0f), Vec2(22.0f, 18.0f), 4.0f);
    cup = unite(cup, sdCircle(p, Vec2(48.0f, 48.0f), 18.0f));
    const float handles = unite(std::fabs(sdCircle(p, Vec2(24.0f, 62.0f), 10.0f)) - 3.5f,
                                std::fabs(sdCircle(p, Vec2(72.0f, 62.0f), 10.0f)) - 3.5f);
    float d = unite(cup, handles);
    d = unite(d, sdBox(p, Vec2(48.0f, 26.0f), Vec2(5.0f, 10.0f), 1.0f));
    return unite(d, sdBox(p, Vec2(48.0f, 13.0f), Vec2(18.0f, 5.0f), 2.0f));
  });
}
pf::ImageData starIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    const Vec2 d = p - Vec2(48.0f, 46.0f);
    const float a = std::atan2(d.x, d.y);
    const float k = std::fabs(std::fmod(a + PI * 2.0f + PI / 5.0f, PI * 2.0f / 5.0f) - PI / 5.0f) / (PI / 5.0f);
    return glm::length(d) - glm::mix(40.0f, 17.0f, std::pow(k, 0.9f));
  });
}
}  // namespace

// A bowling pin in silhouette: head, neck and belly from circles and a taper.
float sdPin(Vec2 p, Vec2 base, float h) {
  const float s = h / 100.0f;
  const Vec2 q = (p - base) / s;
  float d = sdCircle(q, Vec2(0.0f, 84.0f), 11.0f);
  d = unite(d, sdBox(q, Vec2(0.0f, 66.0f), Vec2(6.0f, 12.0f), 3.0f));
  d = unite(d, sdCircle(q, Vec2(0.0f, 32.0f), 19.0f));
  d = unite(d, sdBox(q, Vec2(0.0f, 12.0f), Vec2(12.0f, 12.0f), 4.0f));
  const float t = std::clamp((q.y - 40.0f) / 26.0f, 0.0f, 1.0f);
  // The taper joins belly to neck, with a half width of 17 at y = 40, 11.5 at 53 and 6 at 66.
  // Outside that range 100 is added, which keeps the distance positive so the taper cannot widen
  // the rest of the pin.
  d = unite(d, std::fabs(q.x) - glm::mix(17.0f, 6.0f, t) + (q.y < 40.0f || q.y > 66.0f ? 100.0f : 0.0f));
  return d * s;
}

namespace {

pf::ImageData pinMarker() {
  const int W = 48, H = 96;
  pf::ImageData img = canvas(W, H);
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    return cover(sdPin(p, Vec2(W * 0.5f, 2.0f), 92.0f));
  });
  // Two neck stripes in red.
  layer(img, [&](Vec2 p, Vec4& c) {
    c = hexc(0xE0262B);
    const float inside = sdPin(p, Vec2(W * 0.5f, 2.0f), 92.0f);
    // The nearer of the two centre lines decides, so one distance gives both stripes, each 4.4
    // pixels high.
    const float band = std::min(std::fabs(p.y - 66.0f), std::fabs(p.y - 59.0f)) - 2.2f;
    // The larger distance is the intersection, which ends the stripes at the outline. The pin must
    // have the same base and height as in the layer above.
    return cover(std::max(inside, band));
  });
  return img;
}
pf::ImageData ballIcon() {
  return whiteShape(IC, IC, [](Vec2 p) {
    // The three finger holes are cut out one after another and stay transparent.
    float d = sdCircle(p, Vec2(48.0f), 42.0f);
    d = subtract(d, sdCircle(p, Vec2(44.0f, 66.0f), 6.0f));
    d = subtract(d, sdCircle(p, Vec2(60.0f, 62.0f), 6.0f));
    return subtract(d, sdCircle(p, Vec2(54.0f, 47.0f), 6.5f));
  });
}
pf::ImageData handIcon() {
  // A fingertip touch: a finger from below with rings where it presses.
  pf::ImageData img = canvas(IC, IC);
  layer(img, [](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    float d = sdSegment(p, Vec2(52.0f, 4.0f), Vec2(52.0f, 54.0f), 10.0f);
    d = unite(d, sdBox(p, Vec2(60.0f, 16.0f), Vec2(18.0f, 18.0f), 9.0f));
    return cover(d);
  });
  layer(img, [](Vec2 p, Vec4& c) {
    c = Vec4(1.0f, 1.0f, 1.0f, 0.8f);
    // Only the part above y = 58 is kept, so the ring reads as an arc round the fingertip.
    return cover(std::fabs(sdCircle(p, Vec2(52.0f, 66.0f), 18.0f)) - 2.5f) * (p.y > 58.0f ? 1.0f : 0.0f);
  });
  return img;
}

// ---- medals: gold, silver and bronze discs on a ribbon ----
// Drawn in their own metal (the scene leaves them untinted), with a plain
// light face for the rank number that the table writes over it in dark ink.

pf::ImageData medal(Vec4 light, Vec4 dark) {
  pf::ImageData img = canvas(IC, IC);
  const Vec2 centre(48.0f, 38.0f);
  layer(img, [](Vec2 p, Vec4& c) {
    c = hexc(0xC8202A);
    float d = sdTriangle(p, Vec2(26.0f, 94.0f), Vec2(44.0f, 94.0f), Vec2(50.0f, 50.0f));
    d = unite(d, sdTriangle(p, Vec2(52.0f, 94.0f), Vec2(70.0f, 94.0f), Vec2(46.0f, 50.0f)));
    return cover(d);
  });
  // The rim: the metal's dark tone, lit along its upper edge.
  layer(img, [&](Vec2 p, Vec4& c) {
    const float t = std::clamp((p.y - 4.0f) / 68.0f, 0.0f, 1.0f);
    c = glm::mix(dark, glm::mix(dark, light, 0.6f), t);
    return cover(sdCircle(p, centre, 34.0f));
  });
  // The face: from the metal's middle tone to its light, so dark figures read on all of it.
  layer(img, [&](Vec2 p, Vec4& c) {
    const float t = std::clamp((p.y - 12.0f) / 52.0f, 0.0f, 1.0f);
    c = glm::mix(glm::mix(dark, light, 0.55f), light, t);
    return cover(sdCircle(p, centre, 27.0f));
  });
  // A fine engraved ring inside the face and a soft sheen on its upper left.
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(pf::Vec3(dark) * 0.7f, 0.45f);
    return cover(std::fabs(sdCircle(p, centre, 23.5f)) - 0.9f);
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(1.0f, 1.0f, 1.0f, 0.35f);
    const Vec2 d = (p - Vec2(39.0f, 50.0f)) / Vec2(13.0f, 7.0f);
    return std::clamp(1.0f - glm::length(d), 0.0f, 1.0f);
  });
  return img;
}

}  // namespace

// Declared here for registerUiArt(), which asks for 0 to place, 1 to swipe and 2 to spin.
pf::ImageData helpDiagram(int which);

}  // namespace gen::ui

void registerUiArt() {
  static bool done = false;
  if (done) return;
  done = true;
  using namespace gen::ui;
  using pf::Sprites;
  using pf::SpriteDef;
  const float rb = static_cast<float>(RR_RADIUS) + 4.0f;
  // Panels are drawn at two sprite pixels a unit: 20-unit corners.
  Sprites::add("ui_round_rect", SpriteDef{roundRect, pf::Vec4(rb), 2.0f});
  Sprites::add("ui_button", SpriteDef{buttonFace, pf::Vec4(rb), 2.0f});
  Sprites::add("ui_shadow", SpriteDef{panelShadow, pf::Vec4(44.0f), 2.0f});
  Sprites::add("ui_circle", SpriteDef{circle});
  Sprites::add("ui_ring", SpriteDef{ring});
  Sprites::add("ui_select_ring", SpriteDef{selectRing});
  Sprites::add("ui_glow", SpriteDef{glow});
  Sprites::add("ui_spinner", SpriteDef{spinner});
  Sprites::add("ui_menu_bg", SpriteDef{menuBackground});
  Sprites::add("icon_settings", SpriteDef{gear});
  Sprites::add("icon_about", SpriteDef{[] { return letterIcon("i", 52, 5.0f); }});
  Sprites::add("icon_help", SpriteDef{[] { return letterIcon("?", 56, 5.0f); }});
  Sprites::add("icon_facebook", SpriteDef{[] { return letterIcon("f", 66, 0.0f); }});
  Sprites::add("icon_twitter", SpriteDef{[] { return letterIcon("t", 66, 0.0f); }});
  Sprites::add("icon_youtube", SpriteDef{videoIcon});
  Sprites::add("icon_stats", SpriteDef{statsBars});
  Sprites::add("icon_more", SpriteDef{gridIcon});
  Sprites::add("icon_play", SpriteDef{playIcon});
  Sprites::add("icon_replay", SpriteDef{replayIcon});
  Sprites::add("icon_pause", SpriteDef{pauseIcon});
  Sprites::add("icon_left", SpriteDef{[] { return chevron(false); }});
  Sprites::add("icon_right", SpriteDef{[] { return chevron(true); }});
  Sprites::add("icon_check", SpriteDef{checkIcon});
  Sprites::add("icon_trophy", SpriteDef{trophy});
  Sprites::add("icon_star", SpriteDef{starIcon});
  Sprites::add("icon_ball", SpriteDef{ballIcon});
  Sprites::add("icon_hand", SpriteDef{handIcon});
  Sprites::add("ui_pin", SpriteDef{pinMarker});
  Sprites::add("medal_gold", SpriteDef{[] { return medal(hexc(0xFFF1A0), hexc(0xC98A0E)); }});
  Sprites::add("medal_silver", SpriteDef{[] { return medal(hexc(0xFFFFFF), hexc(0x8C98A8)); }});
  Sprites::add("medal_bronze", SpriteDef{[] { return medal(hexc(0xFFCB98), hexc(0x9A5424)); }});
  Sprites::add("help_place", SpriteDef{[] { return helpDiagram(0); }});
  Sprites::add("help_swipe", SpriteDef{[] { return helpDiagram(1); }});
  Sprites::add("help_spin", SpriteDef{[] { return helpDiagram(2); }});
  const auto& terms = termSpriteNames();
  for (size_t k = 0; k < terms.size(); ++k) {
    const int term = static_cast<int>(k);
    Sprites::add(terms[k], SpriteDef{[term] { return termBanner(term); }, pf::Vec4(0.0f), TERM_PIXELS_PER_UNIT});
    // The banner sizes itself from its sprite (in hundreds of canvas units).
    ui::registerSpriteSize(terms[k], termBannerPixels(term) / (TERM_PIXELS_PER_UNIT * 100.0f));
  }
}
