#pragma once
// Deterministic noise for the texture generators: the same seed paints the
// same picture on every machine.
#include <cstdint>

#include "platform/Math.h"

namespace gen {

/// Integer hash to [0, 1).
float hash01(uint32_t x);
/// 3D gradient noise in about [-1, 1], period-free.
float noise3(pf::Vec3 p, uint32_t seed = 0);
/// Fractal sum of octaves of noise3 (gain 0.5, lacunarity 2), about [-1, 1].
float fbm3(pf::Vec3 p, int octaves, uint32_t seed = 0);
/// Unit direction on a sphere for texel (u, v) of an equirectangular image:
/// u around y (0 at +z, growing towards +x), v from the bottom pole (0) up.
pf::Vec3 sphereDir(float u, float v);
/// Smooth 0..1 ramp between edges.
float ramp(float e0, float e1, float x);

}  // namespace gen
