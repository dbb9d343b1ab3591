#pragma once
// Breathes a UI element on real time: scale (p, p, 0) with
// p = 1 + sin(t × scaleSpeed) × scaleAmount, and/or a z tilt of
// sin(t × rotateSpeed) × rotateAmount degrees.
#include "platform/Component.h"

class uiBobAnim : public pf::ComponentT<uiBobAnim> {
 public:
  const char* typeName() const override { return "uiBobAnim"; }
  bool animScale = false, animRotate = false;
  float scaleAmount = 0.2f, scaleSpeed = 5.0f;
  float rotateAmount = 10.0f, rotateSpeed = 5.0f;
  void update() override;
  void fields(pf::FieldVisitor& v) override;
};
