#include "platform/Input.h"

namespace pf {

void Input::poll() {
  pressed_ = released_ = moved_ = back_ = return_ = false;
  backspace_ = 0;
  text_.clear();
  for (const Event& e : queue_) {
    switch (e.kind) {
      case Ev::Down:
        if (!held_) {
          pressed_ = true;
          held_ = true;
          pressPos_ = e.pos;
        }
        pos_ = e.pos;
        break;
      case Ev::Move:
        if (e.pos != pos_) moved_ = true;
        pos_ = e.pos;
        break;
      case Ev::Up:
        if (held_) {
          released_ = true;
          held_ = false;
        }
        pos_ = e.pos;
        break;
      case Ev::Back: back_ = true; break;
      case Ev::Return: return_ = true; break;
      case Ev::Backspace: ++backspace_; break;
      case Ev::Text: text_ += e.text; break;
    }
  }
  queue_.clear();
}

}  // namespace pf
