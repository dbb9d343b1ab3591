#pragma once
// An on/off switch; a click flips it. Its checkmark node (graphic, a path
// relative to the toggle) is shown while on.
// Engine interface: a UI component or type game code may include.
#include <functional>
#include <string>

#include "platform/ui/Signal.h"
#include "platform/ui/UiHandler.h"

namespace pf {

class Node;

class Toggle : public Selectable {
 public:
  const char* typeName() const override { return "Toggle"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<Toggle>(*this); }
  unsigned hooks() const override { return hooksOf<Toggle>(); }
  void fields(FieldVisitor& v) override;
  void awake() override { showGraphic(); }

  bool isOn() const { return isOn_; }
  /// Sets the value; listeners run only when it changes.
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on);
  void addListener(std::function<void(bool)> fn) { onValueChanged.add(std::move(fn)); }
  void removeAllListeners() { onValueChanged.clear(); }

  void pointerClick() override;

  std::string graphic;  ///< relative path of the checkmark node; may be empty
  Signal<bool> onValueChanged;

 private:
  void showGraphic();
  bool isOn_ = false;
};

}  // namespace pf
