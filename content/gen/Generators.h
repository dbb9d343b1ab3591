#pragma once
// The procedural art the scene files name: meshes, textures and materials,
// registered with pf::Assets under the names the scenes use.
#include <string>

#include "platform/render/ImageData.h"

/// Registers every generator (lane, pins, balls, effects, materials).
void registerContentGenerators();

namespace gen {
void registerLaneArt();
void registerPinArt();
void registerBallArt();
void registerEffectArt();
void registerMaterials();
/// Number of ball designs (two sets of eight).
constexpr int BALL_DESIGNS = 16;
/// "ball_set1_0".."ball_set1_7" for designs 0-7, "ball_set2_0".. for 8-15.
std::string ballTextureName(int design);
pf::ImageData ballTexture(int design);
/// Coverage of the confetti flake shape at (u, v) in 0..1.
float cover01(float u, float v);
}  // namespace gen
