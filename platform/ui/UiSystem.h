#pragma once
// The UI's part of the frame: pointer events after the input poll. The top-
// most raycast-target graphic under the pointer takes a press; the handler is
// the first enabled UiHandler from that graphic up the tree. Release on the
// same handler without a drag past DRAG_THRESHOLD is a click; a drag over a
// ScrollRect scrolls it. Draw (and hit) order: canvases by sortOrder, then
// scene order; inside a canvas depth-first, later siblings on top.
//
// Geometry is computed on demand, and a frame without pointer activity or a
// focused field returns at once, so an idle UI costs nothing per frame.
// Engine interface: a UI component or type game code may include.
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"

namespace pf {

class Canvas;
class Graphic;
class InputField;
class ScrollRect;
class Slider;
class UiHandler;

class UiSystem : public Module {
 public:
  static constexpr float DRAG_THRESHOLD = 10.0f;  ///< pixels before a press becomes a drag

  void onInput() override;

  /// What a tap at pixels would reach: the handler's node, or the hit
  /// graphic's node when no handler is above it; null when nothing is hit.
  Node* hitTest(Vec2 pixels);
  /// The top-most raycast-target graphic's node at pixels, or null.
  Node* raycastGraphic(Vec2 pixels);
  /// The handler a press at pixels would go to, or null.
  UiHandler* handlerAt(Vec2 pixels);
  /// A node's rect on screen in pixels; empty when it is under no canvas.
  Rect screenRectOf(const Node& n) const;

  InputField* focusedField() const { return focus_; }
  /// True between a press and its release (or drag).
  bool pointerCaptured() const { return press_ != nullptr || scroll_ != nullptr || slide_ != nullptr; }

  // Internal.
  /// Registers with e unless already registered with it; a different or
  /// destroyed engine drops all pointer and focus state first.
  void attach(Engine& e);
  /// Changes the focused field (does not run onEndEdit).
  void setFocus(InputField* f);
  /// A handler is going away: drop every reference to it.
  void forget(const UiHandler* h);
  /// The instance if one was made; never creates one.
  static UiSystem* existing();

 private:
  void press(Vec2 p);
  void move(Vec2 p);
  void release(Vec2 p);
  void collectCanvases();
  void setKeyboard(bool on);

  Engine* engine_ = nullptr;
  std::weak_ptr<int> alive_;  // expires with the engine we registered with
  std::vector<Canvas*> canvases_;
  UiHandler* press_ = nullptr;
  ScrollRect* scroll_ = nullptr;
  Slider* slide_ = nullptr;
  InputField* focus_ = nullptr;
  Vec2 pressPos_{0.0f};
  bool dragging_ = false;
};

/// The UI system of the running engine, made and registered on first use.
UiSystem& uiSystem();
/// Registers the UI component types with the Registry.
void registerUiComponents();

/// Product of the enabled CanvasGroup alphas from n up to the root.
float effectiveAlpha(const Node& n);
/// False when an enabled CanvasGroup at or above n is not interactable.
bool groupsInteractable(const Node& n);
/// A node's rect on screen in pixels; empty when it is under no canvas.
Rect screenRectOf(const Node& n);

}  // namespace pf
