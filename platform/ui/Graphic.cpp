#include <array>

#include "platform/FieldReader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Markup.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace pf {

namespace {
constexpr std::array<const char*, 9> ALIGN_NAMES = {
    "upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
    "middleRight", "lowerLeft", "lowerCenter", "lowerRight",
};
}  // namespace

void Graphic::fields(FieldVisitor& v) {
  v("color", color);
  v("raycastTarget", raycastTarget);
}

const char* Image::typeText(Type t) {
  switch (t) {
    case Type::Simple: return "simple";
    case Type::Sliced: return "sliced";
    case Type::Filled: return "filled";
  }
  return "simple";
}

void Image::load(FieldReader& r) {
  fields(r);
  // "type" names the component itself in a scene file.
  std::string t;
  if (r.field("imageType", t)) {
    if (t == "simple")
      type = Type::Simple;
    else if (t == "sliced")
      type = Type::Sliced;
    else if (t == "filled")
      type = Type::Filled;
    else
      r.error("unknown image type \"" + t + "\" (simple, sliced or filled)");
  }
  float f = fillAmount_;
  if (r.field("fillAmount", f)) setFillAmount(f);
}

void Image::dump(Json& j) const {
  dumpFields(j);
  j["imageType"] = typeText(type);
  j["fillAmount"] = fillAmount_;
}

void Image::fields(FieldVisitor& v) {
  Graphic::fields(v);
  v("sprite", sprite);
  v("preserveAspect", preserveAspect);
}

void RawImage::fields(FieldVisitor& v) {
  Graphic::fields(v);
  v("texture", texture);
  v("uvRect", uvRect);
  v("edgeFade", edgeFade);
}

const char* alignText(TextAlign a) { return ALIGN_NAMES[static_cast<size_t>(a)]; }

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
}

void Text::load(FieldReader& r) {
  fields(r);
  std::string s;
  if (r.field("text", s)) setText(s);
  if (fontSize <= 0) {
    r.error("fontSize must be positive");
    fontSize = 24;
  }
  if (r.field("alignment", s) && !parseAlign(s, alignment)) r.error("unknown alignment \"" + s + "\"");
  if (minFontSize < 0) {
    r.error("minFontSize must not be negative");
    minFontSize = 0;
  }
}

void Text::dump(Json& j) const {
  dumpFields(j);
  j["text"] = text_;
  j["plainText"] = plainText();
  j["alignment"] = alignText(alignment);
}

}  // namespace pf
