#pragma once
// Per-frame input state: the primary pointer (first touch, else the mouse) in
// pixels with the origin bottom-left and y up, the back key, Return and typed
// text. Window events and scripted input both arrive as queued events that the
// frame's poll applies, so scripts drive the same path as a player.
#include <string>
#include <vector>

#include "platform/Math.h"

namespace pf {

class Input {
 public:
  // This frame's state.
  bool pointerPressed() const { return pressed_; }    ///< went down this frame
  bool pointerHeld() const { return held_; }          ///< down at the end of the poll
  bool pointerReleased() const { return released_; }  ///< came up this frame
  Vec2 pointerPosition() const { return pos_; }
  /// Position of this frame's press (when pointerPressed()).
  Vec2 pressPosition() const { return pressPos_; }
  bool pointerMoved() const { return moved_; }
  bool backReleased() const { return back_; }
  bool returnPressed() const { return return_; }
  bool backspacePressed() const { return backspace_ > 0; }
  int backspaceCount() const { return backspace_; }
  const std::string& typedText() const { return text_; }

  // Feeding.
  void pushPointerDown(Vec2 p) { queue_.push_back({Ev::Down, p, {}}); }
  void pushPointerMove(Vec2 p) { queue_.push_back({Ev::Move, p, {}}); }
  void pushPointerUp(Vec2 p) { queue_.push_back({Ev::Up, p, {}}); }
  void pushBack() { queue_.push_back({Ev::Back, {}, {}}); }
  void pushReturn() { queue_.push_back({Ev::Return, {}, {}}); }
  void pushBackspace() { queue_.push_back({Ev::Backspace, {}, {}}); }
  void pushText(std::string t) { queue_.push_back({Ev::Text, {}, std::move(t)}); }

  /// Applies the queued events to this frame's state (step 1 of the frame).
  void poll();

  /// The on-screen keyboard was asked for (touch devices); read by the window.
  bool keyboardRequested = false;

 private:
  enum class Ev { Down, Move, Up, Back, Return, Backspace, Text };
  struct Event {
    Ev kind;
    Vec2 pos;
    std::string text;
  };
  std::vector<Event> queue_;
  bool pressed_ = false, held_ = false, released_ = false, moved_ = false;
  bool back_ = false, return_ = false;
  int backspace_ = 0;
  Vec2 pos_{0.0f}, pressPos_{0.0f};
  std::string text_;
};

}  // namespace pf
