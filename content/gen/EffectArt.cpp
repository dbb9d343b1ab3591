// Shadows, the swipe trail and the particle sprites, the lock overlay of the
// ball chooser and the plain quad.
#include <glm/gtc/constants.hpp>

#include "content/gen/Generators.h"
#include "content/gen/Noise.h"
#include "content/gen/Paint.h"
#include "platform/render/Assets.h"
#include "platform/render/MeshBuilder.h"

namespace gen {
namespace {

using pf::ImageData;
using pf::Vec2;
using pf::Vec3;
using pf::Vec4;

// Marks the image as non-repeating, so filtering at a border can't pull in texels from the
// opposite side. Each texture painter below returns through here.
ImageData clamped(ImageData img) {
  img.repeat = false;
  return img;
}

// Soft contact shadow: dark in the middle, gone at the rim.
ImageData shadowSoft() {
  return clamped(paint(128, 128, [](int, int, float u, float v) {
    const float r = glm::length(Vec2(u, v) * 2.0f - 1.0f);
    // The max keeps the base of the power at zero in the corners, where r exceeds 1; a negative
    // base with a fractional exponent gives NaN. Alpha is 0.8 in the middle and about 0.42 at r
    // 0.5 (0.75 to the power 2.2, times 0.8).
    const float a = std::pow(std::max(0.0f, 1.0f - r * r), 2.2f) * 0.8f;
    return Vec4(0.0f, 0.0f, 0.02f, a);
  }));
}

// In the gutter the shadow spreads over the curved floor: wider, lighter.
ImageData shadowGutter() {
  return clamped(paint(128, 128, [](int, int, float u, float v) {
    const float r = glm::length(Vec2(u, v) * 2.0f - 1.0f);
    // Falls with r rather than r squared, so it thins out sooner: 0.55 in the middle, about 0.18
    // at r 0.5.
    const float a = std::pow(std::max(0.0f, 1.0f - r), 1.6f) * 0.55f;
    return Vec4(0.0f, 0.0f, 0.02f, a);
  }));
}

// A pin's shadow line: u along the line (from the pin), v across it.
ImageData pinShadowLine() {
  return clamped(paint(64, 32, [](int, int, float u, float v) {
    const float across = std::exp(-std::pow((v - 0.5f) * 3.2f, 2.0f));
    // Fades in over the first 6% of the line, holds to u 0.3, then fades to nothing at the far
    // end.
    const float along = (1.0f - ramp(0.3f, 1.0f, u)) * ramp(0.0f, 0.06f, u);
    return Vec4(0.0f, 0.0f, 0.02f, across * along * 0.45f);
  }));
}

ImageData glowDot() {
  return clamped(paint(64, 64, [](int, int, float u, float v) {
    const float r = glm::length(Vec2(u, v) * 2.0f - 1.0f);
    // The Gaussian alone would still be about 0.007 at r 1, so the ramp takes it to exactly zero
    // before the quad's edge.
    const float a = std::exp(-r * r * 5.0f) * (1.0f - ramp(0.85f, 1.0f, r));
    return Vec4(1.0f, 1.0f, 1.0f, a);
  }));
}

ImageData bokeh() {
  return clamped(paint(64, 64, [](int, int, float u, float v) {
    const float r = glm::length(Vec2(u, v) * 2.0f - 1.0f);
    // The second factor lifts the disc from 0.55 inside towards a brighter ring, while the first
    // cuts it off between r 0.8 and 0.95.
    const float a = (1.0f - ramp(0.8f, 0.95f, r)) * (0.55f + 0.45f * ramp(0.5f, 0.9f, r));
    return Vec4(1.0f, 1.0f, 1.0f, a);
  }));
}

// Four-pointed star with a bright core.
ImageData sparkleStar() {
  return clamped(paint(64, 64, [](int, int, float u, float v) {
    const Vec2 p = Vec2(u, v) * 2.0f - 1.0f;
    const float r = glm::length(p);
    // Each term is one thin streak through the centre: the exponential narrows it sideways and the
    // linear factor brings it to zero at the border.
    const float rays = std::exp(-std::fabs(p.x) * 14.0f) * (1.0f - std::fabs(p.y)) +
                       std::exp(-std::fabs(p.y) * 14.0f) * (1.0f - std::fabs(p.x));
    // The sum reaches 2.8 at the centre, hence the clamp. Halfway along a ray, at (0, 0.5), it is
    // about 0.45 from the rays plus 0.05 from the core.
    const float a = std::clamp(rays * 0.9f + std::exp(-r * r * 12.0f), 0.0f, 1.0f);
    return Vec4(1.0f, 1.0f, 1.0f, a);
  }));
}

ImageData confettiFlake() {
  return clamped(paint(32, 32, [](int, int, float u, float v) {
    const float a = cover01(u, v);
    return Vec4(1.0f, 1.0f, 1.0f, a);
  }));
}

// The chooser's lock: a dark rounded panel with a padlock.
ImageData ballsLocked() {
  return clamped(paint(256, 256, [](int, int, float u, float v) {
    const Vec2 p = Vec2(u, v) * 2.0f - 1.0f;
    // Signed distance to a rounded box, negative inside. The half size is shrunk by the radius
    // before the radius is added back, so the outer size stays at half.
    auto box = [](Vec2 q, Vec2 half, float round) {
      const Vec2 d = glm::abs(q) - half + Vec2(round);
      return glm::length(glm::max(d, Vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f) - round;
    };
    const float aa = 0.012f;
    float a = (1.0f - ramp(-aa, aa, box(p, Vec2(0.95f), 0.25f))) * 0.72f;
    Vec3 c(0.03f, 0.05f, 0.12f);
    const float body = 1.0f - ramp(-aa, aa, box(p - Vec2(0.0f, -0.2f), Vec2(0.36f, 0.3f), 0.06f));
    const float shackle = 1.0f - ramp(-aa, aa, std::fabs(glm::length((p - Vec2(0.0f, 0.12f)) * Vec2(1.0f, 0.9f)) - 0.24f) - 0.06f);
    // The shackle is a full ring; only the part above y 0.1, the top edge of the body, is kept.
    const float upper = p.y > 0.1f ? shackle : 0.0f;
    const float hole = 1.0f - ramp(-aa, aa, glm::length(p - Vec2(0.0f, -0.16f)) - 0.07f);
    const float lock = std::max(body, upper) * (1.0f - hole);
    c = glm::mix(c, Vec3(1.0f, 0.85f, 0.35f), lock);
    // The padlock is opaque on a panel of alpha 0.72. In the keyhole lock is 0, so the panel's own
    // colour and alpha show there.
    a = std::max(a, lock);
    return Vec4(c, a);
  }));
}

}  // namespace

float cover01(float u, float v) {
  // A slightly rounded paper rectangle.
  const Vec2 d = glm::abs(Vec2(u, v) * 2.0f - 1.0f) - Vec2(0.8f, 0.5f);
  // Full coverage up to 0.1 inside the 0.8 by 0.5 half extents, none from 0.05 outside them, so
  // the border of the texture stays clear.
  return 1.0f - ramp(-0.1f, 0.05f, std::max(d.x, d.y));
}

void registerEffectArt() {
  using pf::Assets;
  Assets::addMesh("shadow_blob", [] { return pf::mesh::disc(1.0f, 40); });
  Assets::addMesh("quad", [] { return pf::mesh::quad(1.0f, 1.0f); });
  // The painter functions are handed over, not finished images. registerMaterials refers to these
  // textures by the same strings, so a rename must be made in both places.
  Assets::addTexture("shadow_soft", shadowSoft);
  Assets::addTexture("shadow_gutter", shadowGutter);
  Assets::addTexture("pin_shadow_line", pinShadowLine);
  Assets::addTexture("glow_dot", glowDot);
  Assets::addTexture("bokeh", bokeh);
  Assets::addTexture("sparkle_star", sparkleStar);
  Assets::addTexture("confetti_flake", confettiFlake);
  Assets::addTexture("balls_locked", ballsLocked);
}

}  // namespace gen
