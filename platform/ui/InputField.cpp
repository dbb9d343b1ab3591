/*
 * Keeps the edited string in text_ and mirrors it into a child Text and a placeholder node.
 * Changes from code go through assign, which applies the limit and reports whether anything
 * changed; key events edit text_ directly in handleKeys. On both paths syncDisplay runs before
 * onValueChanged, so listeners find the labels already matching. Focus is not stored here:
 * UiSystem holds the focused field, and this class asks or changes it there.
 */
#include "platform/ui/InputField.h"

#include "platform/FieldReader.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/Utf8.h"

namespace pf {

void InputField::fields(FieldVisitor& v) {
  Selectable::fields(v);
  v("characterLimit", characterLimit);
  v("textComponent", textComponent);
  v("placeholder", placeholder);
  v("showsMarkup", showsMarkup);
  v("text", text_);
}

void InputField::load(FieldReader& r) {
  fields(r);
  if (characterLimit < 0) {
    r.error("characterLimit must not be negative");
    characterLimit = 0;
  }
  // A text longer than the limit is cut to it, as typing would.
  const std::string given = std::move(text_);
  // A moved-from string has an unspecified value, so it is cleared to give assign a known empty
  // text to compare with.
  text_.clear();
  assign(given);
}

void InputField::dump(Json& j) const {
  Selectable::dump(j);
  j["focused"] = isFocused();
}

Text* InputField::display() const {
  if (textComponent.empty() || !node()) return nullptr;
  Node* n = node()->find(textComponent);
  return n ? n->get<Text>() : nullptr;
}

void InputField::syncDisplay() {
  if (Text* t = display()) {
    t->richText = showsMarkup;
    t->setText(text_);
  }
  if (!placeholder.empty() && node())
    if (Node* p = node()->find(placeholder)) p->setActive(text_.empty());
}

bool InputField::assign(std::string_view t) {
  if (characterLimit > 0) t = utf8::prefix(t, size_t(characterLimit));
  if (t == text_) return false;
  text_.assign(t);
  return true;
}

void InputField::setText(std::string_view t) {
  if (!assign(t)) return;
  syncDisplay();
  onValueChanged(text_);
}

void InputField::setTextWithoutNotify(std::string_view t) {
  if (assign(t)) syncDisplay();
}

bool InputField::isFocused() const {
  const UiSystem* s = UiSystem::existing();
  return s && s->focusedField() == this;
}

bool InputField::activate() {
  if (!isInteractable()) return false;
  UiSystem& ui = uiSystem();
  // The old field must end while it still holds the focus: deactivate returns early on an
  // unfocused field, so its onEndEdit would not run.
  if (InputField* old = ui.focusedField(); old && old != this) old->deactivate();
  ui.setFocus(this);
  return true;
}

void InputField::deactivate() {
  if (!isFocused()) return;
  // Focus goes before the listeners run, so one that calls deactivate again returns early, and one
  // that focuses another field is not undone.
  UiSystem::existing()->setFocus(nullptr);
  onEndEdit(text_);
}

void InputField::onDisable() {
  Selectable::onDisable();
  deactivate();
}

void InputField::pointerClick() {
  if (!isFocused()) activate();
}

void InputField::handleKeys(const InputEvent* first, const InputEvent* last) {
  if (!isInteractable()) {
    deactivate();
    return;
  }
  bool changed = false;
  // Kept in step with text_ below, so the limit check need not recount the text for each code
  // point.
  size_t count = utf8::length(text_);
  for (const InputEvent* e = first; e != last; ++e) {
    if (e->kind == InputEvent::Kind::Text) {
      const std::string& typed = e->text;
      for (size_t i = 0; i < typed.size();) {
        if (characterLimit > 0 && count >= size_t(characterLimit)) break;
        uint32_t cp;
        if (!utf8::next(typed, i, cp)) continue;  // broken bytes are dropped
        if (cp < 0x20 || cp == 0x7F) continue;    // one line: no control characters
        utf8::append(text_, cp);
        ++count;
        changed = true;
      }
    } else if (e->kind == InputEvent::Kind::Backspace) {
      if (utf8::popBack(text_)) {
        --count;
        changed = true;
      }
    } else if (e->kind == InputEvent::Kind::Return) {
      // Leaves the event loop, so later events in the run are ignored: "ab", Return, "c" adds only
      // "ab".
      break;
    }
  }
  if (changed) {
    syncDisplay();
    onValueChanged(text_);
  }
  // Return is handled in a second pass so that onValueChanged for the run comes before onEndEdit.
  for (const InputEvent* e = first; e != last; ++e)
    if (e->kind == InputEvent::Kind::Return) {
      deactivate();
      break;
    }
}

}  // namespace pf
