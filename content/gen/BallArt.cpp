// The ball: a smooth sphere of radius 1 (its finger holes are drawn by the
// ball materials), and its sixteen designs: set 1 glossy solid colours with
// pearl sparkle, set 2 swirled multi-colour reactive shells.
#include <string>

#include "content/gen/Generators.h"
#include "content/gen/Noise.h"
#include "content/gen/Paint.h"
#include "platform/render/Assets.h"
#include "platform/render/MeshBuilder.h"

namespace gen {
namespace {

using pf::Vec3;
using pf::Vec4;

constexpr int TEX_W = 512, TEX_H = 256;

struct Solid {
  Vec3 base, pearl;
};
// Eight colours far apart in hue and brightness so each reads at phone size.
const Solid SOLIDS[8] = {
    {{0.72f, 0.03f, 0.06f}, {1.0f, 0.5f, 0.45f}},   // ruby
    {{0.03f, 0.16f, 0.78f}, {0.55f, 0.8f, 1.0f}},   // cobalt
    {{0.01f, 0.5f, 0.22f}, {0.55f, 1.0f, 0.7f}},    // emerald
    {{0.36f, 0.06f, 0.62f}, {0.85f, 0.6f, 1.0f}},   // amethyst
    {{0.95f, 0.38f, 0.02f}, {1.0f, 0.82f, 0.45f}},  // tangerine
    {{0.025f, 0.025f, 0.03f}, {0.6f, 0.62f, 0.7f}}, // onyx
    {{0.93f, 0.2f, 0.55f}, {1.0f, 0.72f, 0.9f}},    // bubblegum
    {{0.92f, 0.68f, 0.06f}, {1.0f, 0.95f, 0.6f}},   // gold
};

struct Swirl {
  Vec3 a, b, c;
  float freq;
  bool stars;
};
const Swirl SWIRLS[8] = {
    {{0.35f, 0.04f, 0.55f}, {0.95f, 0.72f, 0.12f}, {0.07f, 0.02f, 0.12f}, 1.4f, false},  // royal
    {{0.8f, 0.04f, 0.07f}, {0.95f, 0.95f, 0.95f}, {0.04f, 0.14f, 0.6f}, 1.2f, false},    // flag
    {{0.0f, 0.55f, 0.6f}, {0.02f, 0.1f, 0.35f}, {0.85f, 0.95f, 1.0f}, 1.6f, false},     // ocean
    {{0.95f, 0.35f, 0.0f}, {0.6f, 0.02f, 0.02f}, {1.0f, 0.88f, 0.25f}, 1.8f, false},    // lava
    {{1.0f, 0.3f, 0.7f}, {0.45f, 0.15f, 0.8f}, {0.3f, 0.9f, 1.0f}, 1.3f, false},        // candy
    {{0.2f, 0.85f, 0.1f}, {0.02f, 0.05f, 0.03f}, {0.8f, 1.0f, 0.3f}, 1.7f, false},      // toxic
    {{0.78f, 0.8f, 0.84f}, {0.22f, 0.24f, 0.3f}, {0.2f, 0.45f, 0.9f}, 1.1f, false},     // smoke
    {{0.08f, 0.04f, 0.28f}, {0.9f, 0.2f, 0.8f}, {0.2f, 0.7f, 1.0f}, 1.5f, true},        // galaxy
};

float sparkle(const Vec3& d, uint32_t seed, float density) {
  const float s = noise3(d * 110.0f, seed);
  return ramp(0.62f - density, 0.72f - density, s);
}

Vec4 solidDesign(const Solid& s, int k, const Vec3& d) {
  const uint32_t seed = 100U + static_cast<uint32_t>(k) * 17U;
  const float pearl = fbm3(d * 2.5f, 4, seed) * 0.5f + 0.5f;
  Vec3 c = glm::mix(s.base, s.pearl, 0.3f * pearl * pearl);
  c *= 0.9f + 0.2f * (fbm3(d * 6.0f, 2, seed + 7U) * 0.5f + 0.5f);
  c = glm::mix(c, glm::mix(s.pearl, Vec3(1.0f), 0.5f), sparkle(d, seed + 3U, 0.0f) * 0.85f);
  return Vec4(c, 1.0f);
}

Vec4 swirlDesign(const Swirl& s, int k, const Vec3& d) {
  const uint32_t seed = 500U + static_cast<uint32_t>(k) * 31U;
  const Vec3 p = d * s.freq;
  // Domain warping twists the colour bands into the shell's swirl.
  const Vec3 q(fbm3(p, 4, seed), fbm3(p + Vec3(5.2f, 1.3f, 2.8f), 4, seed + 1U), fbm3(p + Vec3(1.7f, 9.2f, 3.1f), 4, seed + 2U));
  const float t = fbm3(p + q * 2.6f, 5, seed + 3U) * 0.5f + 0.5f;
  Vec3 c = glm::mix(s.a, s.b, ramp(0.38f, 0.5f, t));
  c = glm::mix(c, s.c, ramp(0.62f, 0.7f, t));
  // Thin veins along the band edges.
  const float vein = 1.0f - ramp(0.0f, 0.05f, std::fabs(std::fmod(t * 7.0f, 1.0f) - 0.5f));
  c = glm::mix(c, glm::mix(s.c, Vec3(1.0f), 0.4f), vein * 0.35f);
  if (s.stars) c = glm::mix(c, Vec3(1.0f), sparkle(d, seed + 9U, 0.05f));
  else c = glm::mix(c, Vec3(1.0f), sparkle(d, seed + 9U, -0.08f) * 0.5f);
  return Vec4(c, 1.0f);
}

}  // namespace

std::string ballTextureName(int design) {
  return (design < 8 ? "ball_set1_" : "ball_set2_") + std::to_string(design % 8);
}

namespace {
std::unique_ptr<pf::ImageWork> ballTextureInSteps(int design) {
  design = std::clamp(design, 0, BALL_DESIGNS - 1);
  return painting(TEX_W, TEX_H, [design](int, int, float u, float v) {
    const Vec3 d = sphereDir(u, v);
    return design < 8 ? solidDesign(SOLIDS[design], design, d) : swirlDesign(SWIRLS[design - 8], design, d);
  });
}
}  // namespace

pf::ImageData ballTexture(int design) { return ballTextureInSteps(design)->finish(); }

void registerBallArt() {
  pf::Assets::addMesh("ball", [] { return pf::mesh::sphere(1.0f, 64, 40); });
  // The chooser draws set 1 behind the main menu from its first frame, so
  // those go straight to the GPU (unpacking all eight there would stall that
  // frame); set 2 waits packed, off the GPU, until a game or the chooser
  // shows it.
  for (int k = 0; k < BALL_DESIGNS; ++k) {
    pf::Assets::addTextureInSteps(ballTextureName(k), [k] { return ballTextureInSteps(k); });
    if (k >= 8) pf::Assets::packUntilUsed(ballTextureName(k));
  }
}

}  // namespace gen
