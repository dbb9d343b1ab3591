#pragma once
// How a named material draws: shading, blending, textures and the lighting
// terms of the one lit shader. Content generators define them by name.
// Engine back end, open to the content generators that define materials.
#include <string>
#include <vector>

#include "platform/Math.h"

namespace pf {

enum class BlendMode { Opaque, Transparent, Additive };

struct MaterialDef {
  bool lit = true;                   ///< diffuse + specular from the light, else the colour as is
  BlendMode blend = BlendMode::Opaque;
  Vec4 color{1.0f};                  ///< multiplies the texture
  std::string texture;               ///< main texture (generator name); empty: white
  Vec2 tiling{1.0f};                 ///< main texture repeats over the mesh's uv
  std::string overlayTexture;        ///< untiled, laid over the main texture by its alpha
  float specular = 0.3f;             ///< highlight strength, 0..2
  float shininess = 32.0f;           ///< Blinn-Phong exponent
  float envStrength = 0.0f;          ///< glossy reflection of the hall's lights
  float rim = 0.0f;                  ///< grazing-angle brightening
  float reflectivity = 0.0f;         ///< > 0: blends the "_ReflectionTex" mirror image in
  bool doubleSided = false;
  bool fog = true;                   ///< fades into the hall's darkness with distance
  /// Finger holes drawn into a sphere: object-space direction (xyz) and the
  /// cosine of the hole's angular radius (w). Unused when w is 0.
  std::vector<Vec4> holes;
  int queue = 0;                     ///< draw order among transparent materials, lower first

  bool transparent() const { return blend != BlendMode::Opaque; }
  /// The texture properties its shader reads ("_MainTex", "_ReflectionTex").
  bool hasTextureProperty(const std::string& prop) const {
    return prop == "_MainTex" || (prop == "_ReflectionTex" && reflectivity > 0.0f);
  }
};

}  // namespace pf
