/*
 * Builds repeatable noise from integer hashes. fbm3 sums calls to noise3, which asks grad for a
 * direction at each of a cell's eight corners, and grad picks from its table with mix32. Nothing
 * is remembered between calls, so a result depends on its arguments alone.
 */
#include "content/gen/Noise.h"

#include <glm/gtc/constants.hpp>

namespace gen {
namespace {

uint32_t mix32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

pf::Vec3 grad(int x, int y, int z, uint32_t seed) {
  // The casts to unsigned let negative cell coordinates wrap, where signed products could
  // overflow.
  const uint32_t h = mix32(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^
                           static_cast<uint32_t>(z) * 83492791U ^ seed * 2654435761U);
  // Twelve edge directions of a cube, as classic gradient noise uses.
  static const pf::Vec3 g[12] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                 {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
  return g[h % 12];
}

float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

// Keeps 24 bits because a float holds them exactly, so the largest result is 16777215 / 16777216
// and never rounds up to 1.
float hash01(uint32_t x) { return static_cast<float>(mix32(x) & 0xFFFFFF) / 16777216.0f; }

float noise3(pf::Vec3 p, uint32_t seed) {
  // Needs floor, as a plain cast rounds towards zero: -0.25 must fall in cell -1 with fraction
  // 0.75, not in cell 0.
  const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y)),
            z0 = static_cast<int>(std::floor(p.z));
  const pf::Vec3 f = p - pf::Vec3(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0));
  float n[8];
  for (int i = 0; i < 8; ++i) {
    const int dx = i & 1, dy = (i >> 1) & 1, dz = (i >> 2) & 1;
    n[i] = glm::dot(grad(x0 + dx, y0 + dy, z0 + dz, seed),
                    f - pf::Vec3(static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)));
  }
  // fade is flat at 0 and 1, which hides creases where cells meet.
  const float u = fade(f.x), v = fade(f.y), w = fade(f.z);
  const float x00 = glm::mix(n[0], n[1], u), x10 = glm::mix(n[2], n[3], u), x01 = glm::mix(n[4], n[5], u),
              x11 = glm::mix(n[6], n[7], u);
  return glm::mix(glm::mix(x00, x10, v), glm::mix(x01, x11, v), w);
}

float fbm3(pf::Vec3 p, int octaves, uint32_t seed) {
  float sum = 0.0f, amp = 0.5f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += noise3(p, seed + static_cast<uint32_t>(i) * 101U) * amp;
    norm += amp;
    p *= 2.0f;
    amp *= 0.5f;
  }
  // Dividing by norm (0.875 for three octaves) evens out the octave count; with no octaves norm
  // stays 0 and the result is 0.
  return norm > 0.0f ? sum / norm * 1.4f : 0.0f;
}

pf::Vec3 sphereDir(float u, float v) {
  const float th = u * glm::two_pi<float>(), ph = (v - 0.5f) * glm::pi<float>();
  return {std::cos(ph) * std::sin(th), std::sin(ph), std::cos(ph) * std::cos(th)};
}

float ramp(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace gen
