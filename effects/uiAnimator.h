#pragma once
// A menu element driven by the screen transition: it flies from its
// authored anchored position (btnAnimValue 0) to 1.1 times past its anchor
// on the far side (value 1), and may scale and fade with it. The game title
// (isGameName) follows gameNamePos on y instead.
#include "platform/Component.h"

namespace pf {
class CanvasGroup;
class RectTransform;
}  // namespace pf

class uiAnimator : public pf::ComponentT<uiAnimator> {
 public:
  const char* typeName() const override { return "uiAnimator"; }
  float targetPosX = 0.0f, targetPosY = 0.0f;  ///< the authored anchored position, read on first activation
  bool animX = false, animY = false, animScaleX = false, animScaleY = false, isGameName = false, animAlpha = false;
  void awake() override;
  void update() override;
  void fields(pf::FieldVisitor& v) override;

 private:
  pf::RectTransform* rect_ = nullptr;
  pf::CanvasGroup* group_ = nullptr;
};
