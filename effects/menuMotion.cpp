// Menu elements moved by the shared screen-transition values of the
// controller (btnAnimValue, bAnimateGui, gameNamePos), and tabs easing in.
#include "effects/uiAnimForObjects.h"
#include "effects/uiAnimator.h"
#include "effects/uiTabAnimate.h"
#include "game/mainScript.h"
#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

// ---- uiTabAnimate ----

void uiTabAnimate::onEnable() {
  // Each enabling restarts the ease from 0, and the write below shows that at once instead of
  // leaving the old value up until the next update.
  value_ = 0.0f;
  target_ = 1.0f;
  smoothTime_ = forGroup ? 0.4f : 0.1f;
  write();
}

void uiTabAnimate::update() {
  // velocity_ carries the speed of the ease from one frame to the next. Unscaled time lets tabs
  // open while the game is paused.
  value_ = pf::smoothDamp(value_, target_, velocity_, smoothTime_, pf::Engine::get().unscaledDeltaTime());
  write();
}

void uiTabAnimate::write() {
  if (forGroup) {
    // Alpha is held within 0 to 1, whereas the scale in the other branch takes the value as it is.
    if (auto* g = node()->get<pf::CanvasGroup>()) g->alpha = std::clamp(value_, 0.0f, 1.0f);
  } else {
    node()->localScale.x = value_;
  }
}

void uiTabAnimate::fields(pf::FieldVisitor& v) { v("forGroup", forGroup); }
void uiTabAnimate::dump(pf::Json& j) const {
  dumpFields(j);
  j["value"] = value_;
}

// ---- uiAnimForObjects ----

void uiAnimForObjects::apply() {
  // A transition value of 0 means full size and 1 means scaled to nothing.
  const float s = 1.0f - mainScript::btnAnimValue;
  if (animScaleX) node()->localScale.x = s;
  if (animScaleY) node()->localScale.y = s;
  if (animScaleZ) node()->localScale.z = s;
}

void uiAnimForObjects::fields(pf::FieldVisitor& v) {
  v("animScaleX", animScaleX);
  v("animScaleY", animScaleY);
  v("animScaleZ", animScaleZ);
}

// ---- uiAnimator ----

void uiAnimator::awake() {
  rect_ = node()->get<pf::RectTransform>();
  const float v = mainScript::btnAnimValue;
  if (animAlpha || isGameName) {
    group_ = node()->get<pf::CanvasGroup>();
    if (group_) group_->alpha = 1.0f - v;
  }
  if (animScaleX) node()->localScale.x = 1.0f - v;
  if (animScaleY) node()->localScale.y = 1.0f - v;
  if (!rect_) return;
  pf::Vec2 p = rect_->anchoredPosition();
  if (isGameName) {
    // The position found here becomes the resting place that update works from, replacing a loaded
    // value. It must be read before the element is moved.
    targetPosY = p.y;
    // With a target of 200 and gameNamePos at 0.25, y becomes 150. The game name follows this
    // value instead of btnAnimValue and ignores animX and animY.
    p.y = targetPosY - mainScript::gameNamePos * targetPosY;
    rect_->setAnchoredPosition(p);
    if (group_) group_->alpha = 1.0f - mainScript::gameNamePos;
    return;
  }
  if (animX) {
    targetPosX = p.x;
    p.x = targetPosX - v * targetPosX;
  }
  if (animY) {
    targetPosY = p.y;
    p.y = targetPosY - v * targetPosY;
  }
  rect_->setAnchoredPosition(p);
}

void uiAnimator::update() {
  // Outside a transition nothing is written, so elements keep their last pose.
  if (!mainScript::bAnimateGui) return;
  const float v = mainScript::btnAnimValue;
  // group_ is looked up only in awake, so switching animAlpha on later has no effect unless the
  // group was found then.
  if (animAlpha && group_) group_->alpha = 1.0f - v;
  if (animScaleX) node()->localScale.x = 1.0f - v;
  if (animScaleY) node()->localScale.y = 1.0f - v;
  if (!rect_) return;
  pf::Vec2 p = rect_->anchoredPosition();
  if (isGameName) {
    p.y = targetPosY + mainScript::gameNamePos * (-1.1f * targetPosY);
    rect_->setAnchoredPosition(p);
    if (group_) group_->alpha = 1.0f - mainScript::gameNamePos;
    return;
  }
  // The factor 1.1 carries the element past zero: with a target of 200, v = 0 gives 200, 0.5 gives
  // 90 and 1 gives -20.
  if (animX) p.x = targetPosX + v * (-1.1f * targetPosX);
  if (animY) p.y = targetPosY + v * (-1.1f * targetPosY);
  rect_->setAnchoredPosition(p);
}

void uiAnimator::fields(pf::FieldVisitor& v) {
  v("targetPosX", targetPosX);
  v("targetPosY", targetPosY);
  v("animX", animX);
  v("animY", animY);
  v("animScaleX", animScaleX);
  v("animScaleY", animScaleY);
  v("isGameName", isGameName);
  v("animAlpha", animAlpha);
}
