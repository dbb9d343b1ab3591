/*
 * Scrolls by writing the content's anchoredPosition; the normalized position is not stored but
 * measured back from the two rectangles in pixels. Reading, setting and dragging all start with
 * geometry, so an unresolved content path makes reads give 0 and writes do nothing. A drag records
 * its start in beginDrag, and dragTo places the content relative to that before clamping it.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"

namespace pf {

namespace {
float lo(const Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
float extent(const Rect& r, int axis) { return axis == 0 ? r.w : r.h; }
}  // namespace

void ScrollRect::fields(FieldVisitor& v) {
  v("content", content);
  v("vertical", vertical);
  v("horizontal", horizontal);
  v("clipping", clipping);
}

void ScrollRect::dump(Json& j) const {
  dumpFields(j);
  j["verticalNormalizedPosition"] = verticalNormalizedPosition();
  j["horizontalNormalizedPosition"] = horizontalNormalizedPosition();
}

bool ScrollRect::geometry(Geometry& g) const {
  if (!node() || content.empty()) return false;
  Node* c = node()->find(content);
  if (!c || !c->parent()) return false;
  g.rt = c->get<RectTransform>();
  ui::Frame view, parent;
  if (!g.rt || !ui::frameOf(*node(), view) || !ui::frameOf(*c->parent(), parent)) return false;
  // Pixel distances are later divided by this scale to get parent units.
  if (parent.scale.x == 0.0f || parent.scale.y == 0.0f) return false;
  g.view = ui::toScreen(view);
  g.content = ui::toScreen(ui::childFrame(parent, *c));
  g.unit = parent.scale;
  return true;
}

float ScrollRect::normalized(int axis) const {
  Geometry g;
  if (!geometry(g)) return 0.0f;
  const float hidden = extent(g.content, axis) - extent(g.view, axis);
  // With the view at y 100, height 200, and content at y 0, height 500, hidden is 300 and gap 100,
  // giving about 0.33.
  const float gap = lo(g.view, axis) - lo(g.content, axis);
  if (hidden <= 0.0f) return gap > 0.0f ? 1.0f : 0.0f;
  // The view's offset into the content: vertical 1 is the top, horizontal 0 the left edge.
  return gap / hidden;
}

void ScrollRect::setNormalized(int axis, float v) {
  Geometry g;
  if (!geometry(g)) return;
  const float hidden = extent(g.content, axis) - extent(g.view, axis);
  // Content that fits the view rests at the top (vertical) or left edge.
  if (hidden <= 0.0f) v = axis == 1 ? 1.0f : 0.0f;
  // The inverse of normalized: in that example v 1 wants the content's bottom at -200, so both
  // tops meet at 300.
  const float want = lo(g.view, axis) - std::clamp(v, 0.0f, 1.0f) * hidden;
  Vec2 p = g.rt->anchoredPosition();
  p[axis] += (want - lo(g.content, axis)) / g.unit[axis];
  g.rt->setAnchoredPosition(p);
}

// Not a no-op: setNormalized limits the value it is handed to 0 to 1, which pulls overshot content
// back to the nearer edge.
void ScrollRect::clampAxis(int axis) { setNormalized(axis, normalized(axis)); }

void ScrollRect::beginDrag(Vec2 pixels) {
  Geometry g;
  if (!geometry(g)) return;
  dragging_ = true;
  dragStart_ = pixels;
  contentStart_ = g.rt->anchoredPosition();
}

void ScrollRect::dragTo(Vec2 pixels) {
  Geometry g;
  if (!dragging_ || !geometry(g)) return;
  const Vec2 moved = (pixels - dragStart_) / g.unit;
  Vec2 p = g.rt->anchoredPosition();
  // Measured from the drag's start, not the last move, so overshoot removed by clamping does not
  // build up into an offset between pointer and content.
  if (horizontal) p.x = contentStart_.x + moved.x;
  if (vertical) p.y = contentStart_.y + moved.y;
  g.rt->setAnchoredPosition(p);
  if (horizontal) clampAxis(0);
  if (vertical) clampAxis(1);
}

}  // namespace pf
