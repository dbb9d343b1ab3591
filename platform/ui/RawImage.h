#pragma once
// A whole texture (a render texture or a downloaded picture) with a UV window.
// Engine interface: a UI component or type game code may include.
#include <string>

#include "platform/ui/Graphic.h"

namespace pf {

class RawImage : public Graphic {
 public:
  const char* typeName() const override { return "RawImage"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<RawImage>(*this); }
  unsigned hooks() const override { return hooksOf<RawImage>(); }
  void fields(FieldVisitor& v) override;

  std::string texture;                       ///< texture name
  Vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};       ///< x, y, w, h in texture UVs
  /// Fraction of the width (0 to 0.5) over which each side fades out to the
  /// edge, so a view cut off at the sides does not end in a hard line.
  float edgeFade = 0.0f;
};

}  // namespace pf
