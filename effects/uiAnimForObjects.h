#pragma once
// Scales its node with the screen transition: each flagged axis is
// 1 − btnAnimValue, every frame.
#include "platform/Component.h"

class uiAnimForObjects : public pf::ComponentT<uiAnimForObjects> {
 public:
  const char* typeName() const override { return "uiAnimForObjects"; }
  bool animScaleX = false, animScaleY = false, animScaleZ = false;
  void start() override { apply(); }
  void update() override { apply(); }
  void fields(pf::FieldVisitor& v) override;

 private:
  void apply();
};
