#pragma once
// A text label. With richText on, <color=#RRGGBBAA>, <size=N> and <b> style
// parts of it; labels showing typed or downloaded text turn it off.
// Engine interface: a UI component or type game code may include.
#include <string>
#include <string_view>

#include "platform/ui/Graphic.h"

namespace pf {

enum class TextAlign {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

/// Scene-file name ("middleCenter") of an alignment and back; false when unknown.
const char* alignText(TextAlign a);
bool parseAlign(std::string_view s, TextAlign& out);

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; color = Vec4(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f); }
  const char* typeName() const override { return "Text"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<Text>(*this); }
  unsigned hooks() const override { return hooksOf<Text>(); }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
  void dump(Json& j) const override;

  const std::string& text() const { return text_; }
  /// Replaces the text; a drawer re-lays out only when revision() moved.
  void setText(std::string_view t) {
    if (t == text_) return;
    text_.assign(t);
    ++revision_;
  }
  /// The text as shown, mark-up removed when richText is on.
  std::string plainText() const;
  /// Bumped by every change of the text.
  unsigned revision() const { return revision_; }

  int fontSize = 24;  ///< pixels at canvas scale 1
  /// Shrink-to-fit floor: a text too big for the rect shrinks down to this
  /// size, then is cut with an ellipsis; 0 keeps fontSize.
  int minFontSize = 0;
  TextAlign alignment = TextAlign::MiddleCenter;
  bool wrap = true;          ///< wrap at the rect's width; else overflow
  float lineSpacing = 1.0f;  ///< multiple of the font's line height
  bool richText = true;
  bool bold = false;
  /// Labels sharing a fit group (a row of tabs, a set of links) are drawn at
  /// one size: the smallest any shown member shrinks to. Empty: on its own.
  std::string fitGroup;

 private:
  std::string text_;
  unsigned revision_ = 0;
};

}  // namespace pf
