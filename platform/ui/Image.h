#pragma once
// A sprite (or a flat colour when none is named), plain, nine-sliced or
// partly filled.
// Engine interface: a UI component or type game code may include.
#include <string>

#include "platform/ui/Graphic.h"

namespace pf {

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Filled };

  const char* typeName() const override { return "Image"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<Image>(*this); }
  unsigned hooks() const override { return hooksOf<Image>(); }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;

  std::string sprite;           ///< sprite name; empty draws the colour
  Type type = Type::Simple;     ///< scene field "imageType": simple, sliced or filled
  bool preserveAspect = false;  ///< fit the sprite inside the rect
  float fillAmount() const { return fillAmount_; }
  /// Fraction shown when filled, clamped to 0..1.
  void setFillAmount(float f) { fillAmount_ = std::clamp(f, 0.0f, 1.0f); }

  static const char* typeText(Type t);

 private:
  float fillAmount_ = 1.0f;
};

}  // namespace pf
