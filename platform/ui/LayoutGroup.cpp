/*
 * Stacks a node's active children from the top by writing their RectTransforms, then optionally
 * sizes the node to the stack. arrange works everything out again on each update, so added, hidden
 * or resized children need no notification.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/ui/RectTransform.h"

namespace pf {

void LayoutElement::fields(FieldVisitor& v) {
  v("preferredHeight", preferredHeight);
  v("preferredWidth", preferredWidth);
  v("minHeight", minHeight);
}

void VerticalLayoutGroup::fields(FieldVisitor& v) {
  v("spacing", spacing);
  v("padding", padding);
  v("fitHeight", fitHeight);
}

void VerticalLayoutGroup::arrange() {
  RectTransform* self = node()->get<RectTransform>();
  if (!self) return;
  float y = padding.z;
  bool first = true;
  for (auto& c : node()->children()) {
    if (!c->activeSelf()) continue;
    RectTransform* rt = c->get<RectTransform>();
    if (!rt) continue;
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
    // Uneven padding shifts the centre: left 10 and right 4 give x 3 and a width 14 less than the
    // parent's.
    rt->setAnchoredPosition(Vec2((padding.x - padding.y) * 0.5f, -y));
    rt->setSizeDelta(Vec2(-(padding.x + padding.y), h));
    y += h;
  }
  // With top 10, bottom 5, spacing 4 and heights 20 and 30, children sit at -10 and -34 and y ends
  // at 69.
  y += padding.w;
  if (fitHeight) self->setSizeDelta(Vec2(self->sizeDelta().x, y));
}

}  // namespace pf
