/*
 * Animates the pop-up hints and fills toggles and labels from values looked up by name.
 * readNamedValue finds a component on a node by its type name and picks one entry out of its dump.
 * toggleOnEnabled and setTextFromVariable call it when they are enabled, so a value that changes
 * later is not picked up until they are enabled again.
 */
#include "frontend/widgets.h"

#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Node.h"

// Flips the target and not the value, so a press in mid-animation turns it around.
void tooltipScript::toggleTooltip() {
  if (animTarget == 1.0f) animTarget = 0.0f;
  else if (animTarget == 0.0f) animTarget = 1.0f;
}

void tooltipScript::start() {
  rectTransform = node()->get<pf::RectTransform>();
  canvasGroupComponent = node()->get<pf::CanvasGroup>();
  node()->localScale.x = node()->localScale.y = 0.0f;
  // The clock starts here, so the first update does not count the time since startup as one huge
  // step.
  dtTimeAtLastFrame = static_cast<float>(pf::Engine::get().realtimeSinceStartup());
}

void tooltipScript::update() {
  // Its own real-time clock: it animates while the game is paused.
  const float now = static_cast<float>(pf::Engine::get().realtimeSinceStartup());
  deltaTimeCustom = now - dtTimeAtLastFrame;
  dtTimeAtLastFrame = dtTimeAtCurrentFrame = now;
  animValue = pf::smoothDamp(animValue, animTarget, animVel, 0.08f, deltaTimeCustom);
  if (animAlpha) ui::setAlpha(canvasGroupComponent, animValue);
  node()->localScale.x = node()->localScale.y = animValue;
}

// A missing node, component or entry gives a null value. The first component with a matching name
// decides.
pf::Json readNamedValue(const pf::Node* target, const std::string& script, const std::string& variable) {
  if (!target) return nullptr;
  for (auto& c : target->components()) {
    if (script != c->typeName()) continue;
    pf::Json j;
    c->dump(j);
    auto it = j.find(variable);
    return it == j.end() ? pf::Json() : *it;
  }
  return nullptr;
}

void toggleOnEnabled::load(pf::FieldReader& r) {
  r.field("targetGameObject", targetGameObject);
  r.field("targetScript", targetScript);
  r.field("targetVariable", targetVariable);
}

void toggleOnEnabled::awake() {
  if (pf::Node* bg = node()->findChild("Background")) graphic = bg->get<pf::Image>();
  if (auto* t = node()->get<pf::Toggle>()) t->addListener([this](bool v) { OnValueChanged(v); });
}

void toggleOnEnabled::onEnable() {
  auto* t = node()->get<pf::Toggle>();
  if (t && !targetGameObject.empty()) {
    const pf::Json v = readNamedValue(pf::Engine::get().find(targetGameObject), targetScript, targetVariable);
    // Anything but a boolean leaves the toggle as it was.
    if (v.is_boolean()) t->setIsOn(v.get<bool>());
  }
  // Called directly, so the background is right even if the state did not change.
  if (t) OnValueChanged(t->isOn());
}

void toggleOnEnabled::OnValueChanged(bool value) {
  // The background shows only while the toggle is off.
  if (graphic) graphic->setEnabled(!value);
}

void setTextFromVariable::load(pf::FieldReader& r) {
  r.field("targetGameObject", targetGameObject);
  r.field("targetScript", targetScript);
  r.field("targetVariable", targetVariable);
}

void setTextFromVariable::onEnable() {
  const pf::Json v = readNamedValue(pf::Engine::get().find(targetGameObject), targetScript, targetVariable);
  std::string s;
  // Strings are taken as they are, since dump would put quotes around them; the number 5 becomes
  // "5", and null empties the label.
  if (v.is_string()) s = v.get<std::string>();
  else if (!v.is_null()) s = v.dump();
  ui::setText(node()->get<pf::Text>(), s);
}
