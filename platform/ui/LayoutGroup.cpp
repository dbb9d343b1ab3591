/*
 * Stacks a node's active children from the top down and can size the node to fit them. arrange()
 * runs from update(), so it overwrites the children's anchors, pivot, position and size on each
 * pass; values set elsewhere don't last. A LayoutElement on a child only supplies heights for it
 * to read.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/Node.h"
#include "platform/ui/RectTransform.h"

namespace pf {

void LayoutElement::load(FieldReader& r) {
  r.field("preferredHeight", preferredHeight);
  r.field("preferredWidth", preferredWidth);
  r.field("minHeight", minHeight);
}
void LayoutElement::dump(Json& j) const {
  j["preferredHeight"] = preferredHeight;
  j["preferredWidth"] = preferredWidth;
}

void VerticalLayoutGroup::load(FieldReader& r) {
  r.field("spacing", spacing);
  r.field("padding", padding);
  r.field("fitHeight", fitHeight);
}
void VerticalLayoutGroup::dump(Json& j) const { j["spacing"] = spacing; }

void VerticalLayoutGroup::arrange() {
  RectTransform* self = node()->get<RectTransform>();
  if (!self) return;
  float y = padding.z;
  bool first = true;
  for (auto& c : node()->children()) {
    if (!c->activeSelf()) continue;
    RectTransform* rt = c->get<RectTransform>();
    if (!rt) continue;
    // The child's own height is the default, a preferred height replaces it, and the minimum is
    // applied last: preferred 20 with minimum 30 gives 30.
    float h = rt->sizeDelta().y;
    if (auto* le = c->get<LayoutElement>()) {
      if (le->preferredHeight >= 0.0f) h = le->preferredHeight;
      if (le->minHeight >= 0.0f) h = std::max(h, le->minHeight);
    }
    if (!first) y += spacing;
    first = false;
    // Children hang from the top, stretched across the padded width.
    rt->anchorMin = Vec2(0.0f, 1.0f);
    rt->anchorMax = Vec2(1.0f, 1.0f);
    rt->pivot = Vec2(0.5f, 1.0f);
    // With padding 30 left and 10 right in a group 200 wide, the child is 160 wide and shifted by
    // 10, so it spans 30 to 190.
    rt->setAnchoredPosition(Vec2((padding.x - padding.y) * 0.5f, -y));
    rt->setSizeDelta(Vec2(-(padding.x + padding.y), h));
    y += h;
  }
  y += padding.w;
  // Top padding 10, two children of 40, spacing 5 and bottom padding 10 give 105; with no
  // children, only the padding remains.
  if (fitHeight) self->setSizeDelta(Vec2(self->sizeDelta().x, y));
}

}  // namespace pf
