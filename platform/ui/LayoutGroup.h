#pragma once
// Layout elements and a vertical layout that fits its content: children are
// stacked top-down and the group's height grows or shrinks to hold them.
// Engine interface: a UI component or type game code may include.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class LayoutElement : public ComponentT<LayoutElement> {
 public:
  const char* typeName() const override { return "LayoutElement"; }
  float preferredHeight = -1.0f;  ///< canvas units; below 0 means none
  float preferredWidth = -1.0f;
  float minHeight = -1.0f;
  void fields(FieldVisitor& v) override;
};

class VerticalLayoutGroup : public ComponentT<VerticalLayoutGroup> {
 public:
  const char* typeName() const override { return "VerticalLayoutGroup"; }
  float spacing = 0.0f;
  Vec4 padding{0.0f};        ///< left, right, top, bottom
  bool fitHeight = true;     ///< the group's own height follows its content
  /// Places the active children and, when fitting, resizes the group.
  void arrange();
  void update() override { arrange(); }
  void fields(FieldVisitor& v) override;
};

}  // namespace pf
