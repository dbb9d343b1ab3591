/*
 * Lists the scene fields of the drawable UI components and repairs loaded values that are out of
 * range. Each fields method visits the shared Graphic fields first, then its own, and the load
 * methods run it before checking the results. Enum values are matched to scene names by their
 * position in the name tables.
 */
#include <array>

#include "platform/FieldReader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Markup.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace pf {

namespace {
// The order must match TextAlign, because positions are cast to and from the enum.
constexpr std::array<const char*, 9> ALIGN_NAMES = {
    "upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
    "middleRight", "lowerLeft", "lowerCenter", "lowerRight",
};
}  // namespace

void Graphic::fields(FieldVisitor& v) {
  v("color", color);
  v("raycastTarget", raycastTarget);
}

namespace {
// Same order as Image::Type, which indexes this table.
constexpr std::array<const char*, 3> IMAGE_TYPE_NAMES = {"simple", "sliced", "filled"};
}  // namespace

const char* Image::typeText(Type t) { return IMAGE_TYPE_NAMES[static_cast<size_t>(t)]; }

void Image::fields(FieldVisitor& v) {
  Graphic::fields(v);
  v("sprite", sprite);
  // "type" names the component itself in a scene file.
  choiceField(v, "imageType", type, IMAGE_TYPE_NAMES);
  v("fillAmount", fillAmount_);
  v("preserveAspect", preserveAspect);
}

void Image::load(FieldReader& r) {
  fields(r);
  // The visitor writes the member directly, past the setter; a loaded 1.5 becomes 1 here.
  setFillAmount(fillAmount_);  // kept within 0..1
}

void RawImage::fields(FieldVisitor& v) {
  Graphic::fields(v);
  v("texture", texture);
  v("uvRect", uvRect);
  v("edgeFade", edgeFade);
}

const char* alignText(TextAlign a) { return ALIGN_NAMES[static_cast<size_t>(a)]; }

// Needs an exact, case-sensitive match: "middleCenter" gives index 4. On failure out keeps its
// value.
bool parseAlign(std::string_view s, TextAlign& out) {
  for (size_t i = 0; i < ALIGN_NAMES.size(); ++i) {
    if (s == ALIGN_NAMES[i]) {
      out = static_cast<TextAlign>(i);
      return true;
    }
  }
  return false;
}

std::string Text::plainText() const { return richText ? stripMarkup(text_) : text_; }

void Text::fields(FieldVisitor& v) {
  Graphic::fields(v);
  v("fontSize", fontSize);
  v("minFontSize", minFontSize);
  v("wrap", wrap);
  v("lineSpacing", lineSpacing);
  v("richText", richText);
  v("bold", bold);
  v("fitGroup", fitGroup);
  v("text", text_);
  choiceField(v, "alignment", alignment, ALIGN_NAMES);
}

void Text::load(FieldReader& r) {
  // The visitor overwrites text_ without counting a change, so the old text is kept for
  // comparison.
  const std::string before = text_;
  fields(r);
  if (text_ != before) ++revision_;  // as setText counts a change
  if (fontSize <= 0) {
    r.error("fontSize must be positive");
    // Falls back to a fixed size, not to the one held before loading.
    fontSize = 24;
  }
  if (minFontSize < 0) {
    r.error("minFontSize must not be negative");
    minFontSize = 0;
  }
}

void Text::dump(Json& j) const {
  dumpFields(j);
  j["plainText"] = plainText();
}

}  // namespace pf
