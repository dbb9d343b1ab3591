#pragma once
// Pointer handlers added from code, for taps on objects that are not
// controls. Not gated by interactable (only by blocksRaycasts).
// Engine interface: a UI component or type game code may include.
#include <functional>

#include "platform/ui/Signal.h"
#include "platform/ui/UiHandler.h"

namespace pf {

class EventTrigger : public UiHandler {
 public:
  const char* typeName() const override { return "EventTrigger"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<EventTrigger>(*this); }
  unsigned hooks() const override { return hooksOf<EventTrigger>(); }
  void dump(Json& j) const override;

  void addClick(std::function<void()> fn) { onClick.add(std::move(fn)); }
  void addPointerDown(std::function<void()> fn) { onDown.add(std::move(fn)); }
  void addPointerUp(std::function<void()> fn) { onUp.add(std::move(fn)); }
  void removeAll() {
    onClick.clear();
    onDown.clear();
    onUp.clear();
  }

  void pointerDown(Vec2) override { onDown(); }
  void pointerUp(Vec2) override { onUp(); }
  void pointerClick() override { onClick(); }

  Signal<> onClick, onDown, onUp;
};

}  // namespace pf
