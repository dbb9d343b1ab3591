/*
 * Turns corner offsets into the stored pivot position and size, and works out where a node lands
 * in its parent and on screen. Loading and the setters change only stored fields. rect() and
 * screenRect() ask for the canvas frames on each call, so no result is kept here.
 */
#include "platform/ui/RectTransform.h"

#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/ui/Layout.h"

namespace pf {

namespace {
Json vec(Vec2 v) { return Json::array({v.x, v.y}); }
Json rectJson(const Rect& r) { return Json::array({r.x, r.y, r.w, r.h}); }
}  // namespace

void RectTransform::setOffsetMin(Vec2 v) {
  // The size gives up what the corner moves, and the pivot takes the share that holds the
  // top-right corner still. With pivot 0.5, position 0 and size 100, moving offsetMin from -50 to
  // -30 gives size 80 and position 10, so offsetMax stays 50.
  const Vec2 offset = v - offsetMin();
  sizeDelta_ -= offset;
  anchoredPosition_ += offset * (Vec2(1.0f) - pivot);
}

void RectTransform::setOffsetMax(Vec2 v) {
  const Vec2 offset = v - offsetMax();
  sizeDelta_ += offset;
  anchoredPosition_ += offset * pivot;
}

void RectTransform::load(FieldReader& r) {
  r.field("anchorMin", anchorMin);
  r.field("anchorMax", anchorMax);
  r.field("pivot", pivot);
  r.field("anchoredPosition", anchoredPosition_);
  r.field("sizeDelta", sizeDelta_);
  // Offsets are corner positions; they override what they conflict with.
  Vec2 v;
  // Must follow the fields above: both setters compute from the pivot, position and size.
  if (r.field("offsetMin", v)) setOffsetMin(v);
  if (r.field("offsetMax", v)) setOffsetMax(v);
}

void RectTransform::dump(Json& j) const {
  j["anchorMin"] = vec(anchorMin);
  j["anchorMax"] = vec(anchorMax);
  j["pivot"] = vec(pivot);
  j["anchoredPosition"] = vec(anchoredPosition_);
  j["sizeDelta"] = vec(sizeDelta_);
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
