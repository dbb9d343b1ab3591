// Selectable base, Button, Toggle, Slider and EventTrigger.
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiSystem.h"

namespace pf {

UiHandler::~UiHandler() {
  // The UI system must drop its pointer to a handler that is going away; the test covers
  // destruction when there is no UI system.
  if (UiSystem* s = UiSystem::existing()) s->forget(this);
}

// The control's own flag, its active state and the groups above it must all agree.
bool Selectable::isInteractable() const { return interactable && isActiveAndEnabled() && groupsInteractable(*node()); }

void Selectable::fields(FieldVisitor& v) {
  v("interactable", interactable);
  v("normalTint", normalTint);
  v("disabledTint", disabledTint);
}

void Selectable::dump(Json& j) const {
  dumpFields(j);
  j["pressed"] = pressed_;
}

void Button::dump(Json& j) const {
  Selectable::dump(j);
  j["listeners"] = onClick.size();
}

void Button::pointerClick() {
  if (isInteractable()) click();
}

// Toggle.

void Toggle::fields(FieldVisitor& v) {
  Selectable::fields(v);
  v("isOn", isOn_);
  v("graphic", graphic);
}

void Toggle::setIsOn(bool on) {
  // Setting the same state is silent, so a listener that sets the value it was just given does not
  // start a loop.
  if (on == isOn_) return;
  setIsOnWithoutNotify(on);
  // Runs last, so listeners already see the new state and graphic.
  onValueChanged(on);
}

void Toggle::setIsOnWithoutNotify(bool on) {
  isOn_ = on;
  showGraphic();
}

void Toggle::showGraphic() {
  // Without a node there is no tree to search, so only the state is kept.
  if (graphic.empty() || !node()) return;
  if (Node* g = node()->find(graphic)) g->setActive(isOn_);
}

void Toggle::pointerClick() {
  if (isInteractable()) setIsOn(!isOn_);
}

// Slider.

void Slider::fields(FieldVisitor& v) {
  Selectable::fields(v);
  v("minValue", minValue);
  v("maxValue", maxValue);
  v("fillRect", fillRect);
  v("handleRect", handleRect);
  v("value", value_);
}

void Slider::load(FieldReader& r) {
  fields(r);
  value_ = clamp(value_);  // a value always lies within the range
}

float Slider::clamp(float v) const {
  // A reversed range is allowed: it still bounds the value.
  return std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

void Slider::setValue(float v) {
  v = clamp(v);
  // Compared after clamping: a slider at its maximum of 1 given 5 stays at 1 and notifies nobody.
  if (v == value_) return;
  setValueWithoutNotify(v);
  onValueChanged(value_);
}

void Slider::setValueWithoutNotify(float v) {
  // Clamps again because callers can come here directly, not only through setValue.
  value_ = clamp(v);
  updateVisuals();
}

float Slider::normalizedValue() const {
  // Equal ends would divide by zero below.
  if (maxValue == minValue) return 0.0f;
  // Works for a reversed range as well: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f)); }

void Slider::setFromPointer(Vec2 p) {
  const Rect r = screenRectOf(*node());
  // A rect with no width has no position to measure and would divide by zero.
  if (r.w <= 0.0f) return;
  // With the rect at x 100 and 200 wide, a press at 150 gives 0.25. Presses beyond the ends are
  // clamped by the callee.
  setNormalizedValue((p.x - r.x) / r.w);
}

void Slider::pointerDown(Vec2 p) {
  // The base class hears of the press even when the control is disabled; only the value change is
  // gated.
  Selectable::pointerDown(p);
  if (isInteractable()) setFromPointer(p);
}

// Moves anchors on the x axis only, so the vertical layout stays as authored. An empty path, a
// missing node or a node without a RectTransform is skipped.
void Slider::updateVisuals() {
  if (!node()) return;
  const float t = normalizedValue();
  auto rectAt = [&](const std::string& path) -> RectTransform* {
    if (path.empty()) return nullptr;
    Node* n = node()->find(path);
    return n ? n->get<RectTransform>() : nullptr;
  };
  if (RectTransform* f = rectAt(fillRect)) {
    f->anchorMin.x = 0.0f;
    f->anchorMax.x = t;
  }
  // Both anchors meet at one point, so the handle follows the value instead of stretching like the
  // fill.
  if (RectTransform* h = rectAt(handleRect)) h->anchorMin.x = h->anchorMax.x = t;
}

void EventTrigger::dump(Json& j) const {
  j["click"] = onClick.size();
  j["down"] = onDown.size();
  j["up"] = onUp.size();
}

}  // namespace pf
