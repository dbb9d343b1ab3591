#pragma once
// Slides its node to and fro along the flagged local axes on a triangle wave
// of real time: start + s × (W(t × speed, distance) − distance × 0.5).
#include "platform/Component.h"
#include "platform/Math.h"

class pingPongAnimObjects : public pf::ComponentT<pingPongAnimObjects> {
 public:
  const char* typeName() const override { return "pingPongAnimObjects"; }
  bool isFlipped = false, x = false, y = false, z = false;
  float speed = 30.0f;
  float distance = 10.0f;
  void awake() override;
  void update() override;
  float offsetAt(double t) const;
  void fields(pf::FieldVisitor& v) override;

 private:
  pf::Vec3 startPos_{0.0f};
};
