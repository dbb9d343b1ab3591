/*
 * Turns queued input events into one frame's state. Pushes only append to queue_; poll swaps that
 * queue into frame_ and replays it in order, so the flags and text describe what arrived since the
 * previous poll. held_ and the positions carry over between frames, while the flags, backspace
 * count and text start afresh.
 */
#include "platform/Input.h"

#include <algorithm>

namespace pf {

void Input::push(InputEvent::Kind k, Vec2 p, std::string t, float secondsAgo) {
  InputEvent e;
  e.kind = k;
  e.pos = p;
  e.text = std::move(t);
  // Ages never grow along the queue: after an event aged 0.2, a push of 0.5 is stored as 0.2. A
  // negative age becomes 0.
  e.age = std::max(0.0f, secondsAgo);
  // Events arrive in the order they happened.
  if (!queue_.empty()) e.age = std::min(e.age, queue_.back().age);
  queue_.push_back(std::move(e));
}

void Input::poll() {
  pressed_ = released_ = moved_ = back_ = return_ = false;
  heldBefore_ = held_;
  backspace_ = 0;
  text_.clear();
  frame_.clear();
  std::swap(frame_, queue_);
  for (InputEvent& e : frame_) {
    switch (e.kind) {
      case InputEvent::Kind::Down:
        if (!held_) {
          if (!pressed_) pressPos_ = e.pos;
          pressed_ = true;
          held_ = true;
        } else {
          e.kind = InputEvent::Kind::Move;  // so a Down in events() is always a press
          if (e.pos != pos_) moved_ = true;
        }
        pos_ = e.pos;
        break;
      case InputEvent::Kind::Move:
        if (e.pos != pos_) moved_ = true;
        pos_ = e.pos;
        break;
      case InputEvent::Kind::Up:
        if (held_) {
          released_ = true;
          held_ = false;
          releasePos_ = e.pos;
        } else {
          e.kind = InputEvent::Kind::Move;  // and an Up always a release
        }
        pos_ = e.pos;
        break;
      case InputEvent::Kind::Back: back_ = true; break;
      case InputEvent::Kind::Return: return_ = true; break;
      case InputEvent::Kind::Backspace: ++backspace_; break;
      case InputEvent::Kind::Text: text_ += e.text; break;
    }
    e.held = held_;
  }
}

}  // namespace pf
