/*
 * Stores a node's placement as a pivot offset and a size delta, and derives corner offsets and
 * rectangles from them. No rectangle is cached: rect and screenRect ask ui::frameOf on each call.
 */
#include "platform/ui/RectTransform.h"

#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/ui/Layout.h"

namespace pf {

namespace {
Json rectJson(const Rect& r) { return Json::array({r.x, r.y, r.w, r.h}); }
}  // namespace

void RectTransform::setOffsetMin(Vec2 v) {
  const Vec2 offset = v - offsetMin();
  // Both stored values change so the opposite corner stays put. With pivot 0.5, position 0 and
  // size 100, moving the minimum from -50 to -30 gives size 80 and position 10, and the maximum
  // stays 50.
  sizeDelta_ -= offset;
  anchoredPosition_ += offset * (Vec2(1.0f) - pivot);
}

void RectTransform::setOffsetMax(Vec2 v) {
  const Vec2 offset = v - offsetMax();
  sizeDelta_ += offset;
  anchoredPosition_ += offset * pivot;
}

void RectTransform::fields(FieldVisitor& v) {
  v("anchorMin", anchorMin);
  v("anchorMax", anchorMax);
  v("pivot", pivot);
  v("anchoredPosition", anchoredPosition_);
  v("sizeDelta", sizeDelta_);
}

void RectTransform::load(FieldReader& r) {
  fields(r);
  // Offsets are corner positions; they override what they conflict with.
  Vec2 v;
  // Runs after fields because the setters build on the loaded pivot, position and size. Each keeps
  // the other corner, so both offsets hold when both are given.
  if (r.field("offsetMin", v)) setOffsetMin(v);
  if (r.field("offsetMax", v)) setOffsetMax(v);
}

void RectTransform::dump(Json& j) const {
  dumpFields(j);
  j["rect"] = rectJson(rect());
  j["screenRect"] = rectJson(screenRect());
}

Rect RectTransform::rect() const {
  ui::Frame parent;
  const Node* p = node() ? node()->parent() : nullptr;
  if (!p || !ui::frameOf(*p, parent)) {
    // The top canvas drives its own rect; anything else outside a canvas has none.
    if (node() && ui::frameOf(*node(), parent)) return parent.local;
    return {};
  }
  Vec2 pivotPos, sz;
  place(parent.local, pivotPos, sz);
  return {pivotPos.x - sz.x * pivot.x, pivotPos.y - sz.y * pivot.y, sz.x, sz.y};
}

Rect RectTransform::screenRect() const {
  ui::Frame f;
  if (!node() || !ui::frameOf(*node(), f)) return {};
  return ui::toScreen(f);
}

}  // namespace pf
