#pragma once
// A scroll area: dragging moves its content (a path relative to it), kept
// inside the area's own rect, which is also the view. With clipping on,
// nothing of the content outside the view can be hit (or, later, drawn).
// Engine interface: a UI component or type game code may include.
#include <string>

#include "platform/ui/UiHandler.h"

namespace pf {

class RectTransform;

class ScrollRect : public UiHandler {
 public:
  const char* typeName() const override { return "ScrollRect"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<ScrollRect>(*this); }
  unsigned hooks() const override { return hooksOf<ScrollRect>(); }
  void fields(FieldVisitor& v) override;
  void dump(Json& j) const override;

  std::string content;  ///< relative path of the moving node
  bool vertical = true;
  bool horizontal = false;
  bool clipping = true;

  /// 1 with the content's top at the view's top, 0 with its bottom at the
  /// bottom. Content no taller than the view reads 1 when its top is in view.
  float verticalNormalizedPosition() const { return normalized(1); }
  void setVerticalNormalizedPosition(float v) { setNormalized(1, v); }
  /// 0 with the content's left edge at the view's left.
  float horizontalNormalizedPosition() const { return normalized(0); }
  void setHorizontalNormalizedPosition(float v) { setNormalized(0, v); }

  // Drag, driven by UiSystem once a press moved past the drag threshold.
  void beginDrag(Vec2 pixels);
  void dragTo(Vec2 pixels);
  void endDrag() { dragging_ = false; }
  bool isDragging() const { return dragging_; }

 private:
  struct Geometry {
    Rect view, content;      // pixels
    Vec2 unit{1.0f};         // pixels per unit of the content's parent
    RectTransform* rt = nullptr;
  };
  bool geometry(Geometry& g) const;
  float normalized(int axis) const;
  void setNormalized(int axis, float v);
  void clampAxis(int axis);

  bool dragging_ = false;
  Vec2 dragStart_{0.0f}, contentStart_{0.0f};
};

}  // namespace pf
