#pragma once
// Base of the components that take pointer events (controls, scroll areas,
// event triggers). UiSystem finds the first enabled one from the hit graphic
// up the tree and sends it press, release and click.
// Engine interface: a UI component or type game code may include.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class UiHandler : public Component {
 public:
  UiHandler() = default;
  UiHandler(const UiHandler& o) : Component(o) {}
  ~UiHandler() override;

  /// The pointer went down on this handler (pixels).
  virtual void pointerDown(Vec2) {}
  /// The pointer that went down here came up (anywhere).
  virtual void pointerUp(Vec2) {}
  /// Press and release here without a drag.
  virtual void pointerClick() {}
  /// The press turned into a drag: no click will follow.
  virtual void pressCancelled() {}
};

/// A control the player operates; it ignores the pointer while not interactable.
class Selectable : public UiHandler {
 public:
  Selectable() = default;
  Selectable(const Selectable& o)
      : UiHandler(o), interactable(o.interactable), normalTint(o.normalTint), disabledTint(o.disabledTint) {}

  bool interactable = true;
  /// Multiplies the control's own graphic while it can be used.
  Vec4 normalTint{1.0f};
  /// ...and while it cannot: faded by default; a tab whose not-pressable
  /// state means "this one is shown" gives it full colour instead.
  Vec4 disabledTint{1.0f, 1.0f, 1.0f, 0.45f};
  /// Own flag, enabled, active, and no CanvasGroup above says otherwise.
  bool isInteractable() const;
  /// Held down by the pointer (press feedback for the drawer).
  bool isPressed() const { return pressed_; }

  void pointerDown(Vec2) override { pressed_ = isInteractable(); }
  void pointerUp(Vec2) override { pressed_ = false; }
  void pressCancelled() override { pressed_ = false; }
  void onDisable() override { pressed_ = false; }
  void fields(FieldVisitor& v) override;
  void dump(Json& j) const override;

 protected:
  bool pressed_ = false;
};

}  // namespace pf
