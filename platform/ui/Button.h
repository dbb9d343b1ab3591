#pragma once
// A push button: a click runs its listeners in the order they were added.
// Engine interface: a UI component or type game code may include.
#include <functional>

#include "platform/ui/Signal.h"
#include "platform/ui/UiHandler.h"

namespace pf {

class Button : public Selectable {
 public:
  const char* typeName() const override { return "Button"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<Button>(*this); }
  unsigned hooks() const override { return hooksOf<Button>(); }
  void dump(Json& j) const override;

  void addListener(std::function<void()> fn) { onClick.add(std::move(fn)); }
  void removeAllListeners() { onClick.clear(); }
  /// Runs the listeners now, interactable or not (the pointer checks that).
  void click() { onClick(); }

  void pointerClick() override;

  Signal<> onClick;
};

}  // namespace pf
