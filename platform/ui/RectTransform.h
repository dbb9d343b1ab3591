#pragma once
// Placement of a UI node inside its parent's rectangle: anchors (fractions of
// the parent), pivot, the pivot's offset from the anchors and the size beyond
// the anchors' span. The node's localScale (x, y) scales about the pivot; its
// localPosition is not read (UI nodes are placed by this component alone).
// Engine interface: a UI component or type game code may include.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class RectTransform : public ComponentT<RectTransform> {
 public:
  const char* typeName() const override { return "RectTransform"; }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
  void dump(Json& j) const override;

  Vec2 anchorMin{0.5f};  ///< fraction of the parent's rect, (0,0) bottom-left
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};      ///< fraction of own rect that anchoredPosition places

  /// Pivot's offset from the anchor point, in parent units.
  Vec2 anchoredPosition() const { return anchoredPosition_; }
  void setAnchoredPosition(Vec2 p) { anchoredPosition_ = p; }
  /// Size added to the anchors' span, in parent units (the size itself when
  /// both anchors coincide).
  Vec2 sizeDelta() const { return sizeDelta_; }
  void setSizeDelta(Vec2 s) { sizeDelta_ = s; }
  /// Bottom-left corner's offset from anchorMin, in parent units.
  Vec2 offsetMin() const { return anchoredPosition_ - sizeDelta_ * pivot; }
  /// Top-right corner's offset from anchorMax, in parent units.
  Vec2 offsetMax() const { return anchoredPosition_ + sizeDelta_ * (Vec2(1.0f) - pivot); }
  /// Moves the bottom-left corner, keeping the top-right one.
  void setOffsetMin(Vec2 v);
  /// Moves the top-right corner, keeping the bottom-left one.
  void setOffsetMax(Vec2 v);

  /// Places this rect in a parent rect (both in parent units): the pivot's
  /// position and the size.
  void place(const Rect& parent, Vec2& pivotPos, Vec2& size) const {
    const Vec2 pmin(parent.x, parent.y), psize(parent.w, parent.h);
    const Vec2 amin = pmin + anchorMin * psize, amax = pmin + anchorMax * psize;
    size = (amax - amin) + sizeDelta_;
    pivotPos = amin + (amax - amin) * pivot + anchoredPosition_;
  }
  /// The placed rect in the parent's local units (parent's pivot at the
  /// origin), before this node's scale; empty when not under a canvas.
  Rect rect() const;
  /// Size in parent units, before this node's scale.
  Vec2 size() const {
    const Rect r = rect();
    return {r.w, r.h};
  }
  /// On screen in pixels, bottom-left origin; empty when not under a canvas.
  Rect screenRect() const;

 private:
  Vec2 anchoredPosition_{0.0f};
  Vec2 sizeDelta_{100.0f};
};

}  // namespace pf
