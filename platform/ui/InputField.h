#pragma once
// A one-line text entry. A click focuses it and asks for the on-screen
// keyboard; typed text and backspace edit it by code point; Return, a press
// elsewhere or deactivate() end editing. The child Text that shows it never
// reads mark-up, so a typed name cannot restyle the screen.
// Engine interface: a UI component or type game code may include.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/Signal.h"
#include "platform/ui/UiHandler.h"

namespace pf {

struct InputEvent;
class Text;

class InputField : public Selectable {
 public:
  const char* typeName() const override { return "InputField"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<InputField>(*this); }
  unsigned hooks() const override { return hooksOf<InputField>(); }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
  void dump(Json& j) const override;
  void awake() override { syncDisplay(); }
  void onDisable() override;

  const std::string& text() const { return text_; }
  /// Replaces the text (cut to characterLimit); listeners run when it changes.
  void setText(std::string_view t);
  void setTextWithoutNotify(std::string_view t);

  /// Takes the focus (ending another field's editing); false when not interactable.
  bool activate();
  /// Ends editing: drops the focus, releases the keyboard, runs onEndEdit.
  void deactivate();
  bool isFocused() const;

  /// Applies a run of key events in order (called by UiSystem while
  /// focused); listeners hear one change for the run.
  void handleKeys(const InputEvent* first, const InputEvent* last);
  void pointerClick() override;

  int characterLimit = 0;    ///< code points; 0 for no limit
  std::string textComponent; ///< relative path of the Text showing the text
  std::string placeholder;   ///< relative path of the node shown while empty
  /// Only for fields that show the game's own text (the console's output):
  /// typed text never gets mark-up.
  bool showsMarkup = false;
  Signal<const std::string&> onValueChanged;
  Signal<const std::string&> onEndEdit;

 private:
  Text* display() const;
  void syncDisplay();
  bool assign(std::string_view t);
  std::string text_;
};

}  // namespace pf
