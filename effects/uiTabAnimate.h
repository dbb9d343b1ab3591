#pragma once
// Eases a tab in each time it is shown: a value smooth-damped from 0 to 1 on
// unscaled time, written to the group alpha (forGroup, 0.4 s) or the x
// scale (0.1 s).
#include "platform/Component.h"

class uiTabAnimate : public pf::ComponentT<uiTabAnimate> {
 public:
  const char* typeName() const override { return "uiTabAnimate"; }
  bool forGroup = false;
  void onEnable() override;
  void update() override;
  float value() const { return value_; }
  void fields(pf::FieldVisitor& v) override;
  void dump(pf::Json& j) const override;

 private:
  void write();
  float value_ = 0.0f, velocity_ = 0.0f, target_ = 1.0f, smoothTime_ = 0.1f;
};
