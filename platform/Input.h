#pragma once
// Per-frame input state: the primary pointer (first touch, else the mouse) in
// pixels with the origin bottom-left and y up, the back key, Return and typed
// text. Window events and scripted input both arrive as queued events that the
// frame's poll applies, so scripts drive the same path as a player.
//
// A slow frame can hold a whole swipe (press, moves, release). The summary
// flags say what happened; events() keeps every event of the frame in order,
// with how long before the poll it happened, for code that must see where and
// when the finger went down and came up.
// Engine interface: game code may include this header.
#include <string>
#include <vector>

#include "platform/Math.h"

namespace pf {

/// One input event of a frame.
struct InputEvent {
  enum class Kind { Down, Move, Up, Back, Return, Backspace, Text };
  Kind kind = Kind::Move;
  Vec2 pos{0.0f};    ///< pointer events: pixels, origin bottom-left
  std::string text;  ///< Text: UTF-8
  float age = 0.0f;  ///< seconds between the event and this frame's poll
  bool held = false; ///< pointer down after this event
  bool isPointer() const { return kind == Kind::Down || kind == Kind::Move || kind == Kind::Up; }
};

class Input {
 public:
  // This frame's state.
  bool pointerPressed() const { return pressed_; }    ///< went down this frame
  bool pointerHeld() const { return held_; }          ///< down at the end of the poll
  bool pointerReleased() const { return released_; }  ///< came up this frame
  Vec2 pointerPosition() const { return pos_; }       ///< after the frame's last event
  /// Position of this frame's first press (when pointerPressed()).
  Vec2 pressPosition() const { return pressPos_; }
  /// Position of this frame's last release (when pointerReleased()).
  Vec2 releasePosition() const { return releasePos_; }
  bool pointerMoved() const { return moved_; }
  bool backReleased() const { return back_; }
  bool returnPressed() const { return return_; }
  bool backspacePressed() const { return backspace_ > 0; }
  int backspaceCount() const { return backspace_; }
  const std::string& typedText() const { return text_; }
  /// Every event of this frame, oldest first.
  const std::vector<InputEvent>& events() const { return frame_; }
  /// Whether the pointer was down before this frame's first event.
  bool pointerHeldBefore() const { return heldBefore_; }

  // Feeding. secondsAgo: how long before the next poll the event happened
  // (0: at the poll); a later event is never taken as older than an earlier one.
  void pushPointerDown(Vec2 p, float secondsAgo = 0.0f) { push(InputEvent::Kind::Down, p, {}, secondsAgo); }
  void pushPointerMove(Vec2 p, float secondsAgo = 0.0f) { push(InputEvent::Kind::Move, p, {}, secondsAgo); }
  void pushPointerUp(Vec2 p, float secondsAgo = 0.0f) { push(InputEvent::Kind::Up, p, {}, secondsAgo); }
  void pushBack() { push(InputEvent::Kind::Back, {}, {}, 0.0f); }
  void pushReturn() { push(InputEvent::Kind::Return, {}, {}, 0.0f); }
  void pushBackspace() { push(InputEvent::Kind::Backspace, {}, {}, 0.0f); }
  void pushText(std::string t) { push(InputEvent::Kind::Text, {}, std::move(t), 0.0f); }

  /// Applies the queued events to this frame's state (step 1 of the frame).
  void poll();

  /// The on-screen keyboard was asked for (touch devices); read by the window.
  bool keyboardRequested = false;

 private:
  void push(InputEvent::Kind k, Vec2 p, std::string t, float secondsAgo);
  std::vector<InputEvent> queue_, frame_;
  bool pressed_ = false, held_ = false, released_ = false, moved_ = false, heldBefore_ = false;
  bool back_ = false, return_ = false;
  int backspace_ = 0;
  Vec2 pos_{0.0f}, pressPos_{0.0f}, releasePos_{0.0f};
  std::string text_;
};

}  // namespace pf
