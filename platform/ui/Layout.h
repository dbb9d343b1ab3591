#pragma once
// Geometry of UI nodes, shared by layout, hit testing and drawing. A frame
// maps a node's local units (its pivot at the origin) to screen pixels. z
// rotation is not part of it: rotated UI is drawn, never hit-tested rotated.
// Engine interface: a UI component or type game code may include.
#include "platform/Math.h"

namespace pf {

class Node;
class Canvas;

namespace ui {

struct Frame {
  Vec2 origin{0.0f};  ///< pixel position of the node's pivot
  Vec2 scale{1.0f};   ///< pixels per local unit, per axis
  Rect local;         ///< own rect in local units
};

/// Frame of a top-level canvas on the running engine's screen.
Frame canvasFrame(const Canvas& c);
/// A child's frame from its parent's.
Frame childFrame(const Frame& parent, const Node& child);
/// Frame of n; false when n is under no canvas.
bool frameOf(const Node& n, Frame& out);
/// The frame's rect in pixels; an inverted or negative size gives width 0.
Rect toScreen(const Frame& f);
Rect intersect(const Rect& a, const Rect& b);

}  // namespace ui
}  // namespace pf
