#pragma once
// The scene's directional light, with the ambient and fog of the hall. The
// first enabled one lights everything.
// Engine back end: only the engine (platform/) includes this header.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Light : public ComponentT<Light> {
 public:
  const char* typeName() const override { return "Light"; }
  Vec4 color{1.0f, 0.97f, 0.92f, 1.0f};
  float intensity = 1.0f;
  Vec4 ambientSky{0.35f, 0.35f, 0.4f, 1.0f};     ///< ambient from above
  Vec4 ambientGround{0.15f, 0.12f, 0.1f, 1.0f};  ///< ambient from below
  Vec4 fogColor{0.04f, 0.05f, 0.09f, 1.0f};
  float fogStart = 60.0f;   ///< world units from the camera
  float fogEnd = 400.0f;
  /// Direction the light travels (its node's +z).
  Vec3 direction() const;
  void load(FieldReader& r) override;
};

}  // namespace pf
