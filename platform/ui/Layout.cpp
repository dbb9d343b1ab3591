/*
 * Works out where UI nodes land on the screen. frameOf() climbs to the top-most canvas, takes its
 * frame from the screen size, then applies childFrame() once for each level on the way back down.
 * toScreen() turns the resulting frame into a pixel rect. Nothing is cached, so a call costs time
 * in proportion to the node's depth.
 */
#include "platform/ui/Layout.h"

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace pf::ui {

Frame canvasFrame(const Canvas& c) {
  const Engine& e = Engine::get();
  const Vec2 screen(float(e.screenWidth()), float(e.screenHeight()));
  const float k = c.scaleOn(screen);
  const Vec2 size = screen / k;
  Frame f;
  f.origin = screen * 0.5f;
  f.scale = Vec2(k);
  // Local units are centred on the screen: 1920x1080 pixels at k = 2 gives a 960x540 rect starting
  // at (-480, -270).
  f.local = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
  return f;
}

Frame childFrame(const Frame& parent, const Node& child) {
  Frame f;
  const Vec2 scale(child.localScale.x, child.localScale.y);
  if (const auto* rt = child.get<RectTransform>()) {
    Vec2 pivotPos, size;
    rt->place(parent.local, pivotPos, size);
    // The pivot position is in the parent's units, so only the parent's scale applies to it. The
    // child's own scale affects its contents, not its place.
    f.origin = parent.origin + parent.scale * pivotPos;
    f.local = {-size.x * rt->pivot.x, -size.y * rt->pivot.y, size.x, size.y};
  } else {
    // A plain node fills its parent and shares its origin.
    f.origin = parent.origin;
    f.local = parent.local;
  }
  f.scale = parent.scale * scale;
  return f;
}

// A canvas below another canvas is treated as an ordinary child. On false, out is left unchanged.
bool frameOf(const Node& n, Frame& out) {
  // The top-most canvas defines the screen mapping, so resolve the parent first.
  if (const Node* p = n.parent()) {
    Frame pf;
    if (frameOf(*p, pf)) {
      out = childFrame(pf, n);
      return true;
    }
  }
  if (const auto* c = n.get<Canvas>()) {
    out = canvasFrame(*c);
    return true;
  }
  return false;
}

Rect toScreen(const Frame& f) {
  const float w = std::max(0.0f, f.local.w), h = std::max(0.0f, f.local.h);
  const Vec2 a = f.origin + f.scale * Vec2(f.local.x, f.local.y);
  const Vec2 b = f.origin + f.scale * Vec2(f.local.x + w, f.local.y + h);
  // A negative scale swaps the corners, so they are sorted to keep width and height from going
  // negative.
  const Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rects that don't overlap give a zero size rather than a negative one.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace pf::ui
