#pragma once
// Spins its node about its own axes by rotationDir × 7 degrees a second of
// game time (so it stops while paused); with bScale it also pulses in x and
// y: 1 + 0.2 × sin(4t) on real time.
#include "platform/Component.h"
#include "platform/Math.h"

class rotateObject : public pf::ComponentT<rotateObject> {
 public:
  const char* typeName() const override { return "rotateObject"; }
  pf::Vec3 rotationDir{0.0f};
  bool bScale = false;
  void update() override;
  void fields(pf::FieldVisitor& v) override;
};
