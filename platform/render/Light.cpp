/*
 * Gives the light's travel direction from its node's world rotation, and reads its colour,
 * intensity, ambient and fog values by name through a FieldReader.
 */
#include "platform/render/Light.h"

#include "platform/FieldReader.h"
#include "platform/Node.h"

namespace pf {

Vec3 Light::direction() const { return glm::normalize(node()->worldRotation() * Vec3(0, 0, 1)); }

void Light::load(FieldReader& r) {
  r.field("color", color);
  r.field("intensity", intensity);
  r.field("ambientSky", ambientSky);
  r.field("ambientGround", ambientGround);
  r.field("fogColor", fogColor);
  r.field("fogStart", fogStart);
  r.field("fogEnd", fogEnd);
}

}  // namespace pf
