/*
 * Reads the drawable UI components from scene fields and writes their state back out as JSON. Each
 * load() and dump() handles the shared colour and raycast fields through the Graphic helpers
 * first, then its own. Enumerations travel as text, and bad values are reported through the
 * FieldReader while the component keeps or falls back to a usable value.
 */
#include <array>

#include "platform/FieldReader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Markup.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace pf {

namespace {
Json colorJson(const Vec4& c) { return Json::array({c.x, c.y, c.z, c.w}); }

// Indexed by the numeric value of TextAlign in both directions, so the order here must match the
// enumerators; a reordering would silently swap alignments.
constexpr std::array<const char*, 9> ALIGN_NAMES = {
    "upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
    "middleRight", "lowerLeft", "lowerCenter", "lowerRight",
};
}  // namespace

void Graphic::loadGraphic(FieldReader& r) {
  r.field("color", color);
  r.field("raycastTarget", raycastTarget);
}

void Graphic::dumpGraphic(Json& j) const {
  j["color"] = colorJson(color);
  j["raycastTarget"] = raycastTarget;
}

const char* Image::typeText(Type t) {
  switch (t) {
    case Type::Simple: return "simple";
    case Type::Sliced: return "sliced";
    case Type::Filled: return "filled";
  }
  // Reached only if the value is none of the enumerators.
  return "simple";
}

void Image::load(FieldReader& r) {
  loadGraphic(r);
  r.field("sprite", sprite);
  // "type" names the component itself in a scene file.
  std::string t;
  // An unknown name is reported and leaves type as it was.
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
  // Goes through the setter so that scene values are clamped too: 1.5 becomes 1.
  if (r.field("fillAmount", f)) setFillAmount(f);
  r.field("preserveAspect", preserveAspect);
}

void Image::dump(Json& j) const {
  dumpGraphic(j);
  j["sprite"] = sprite;
  j["imageType"] = typeText(type);
  j["fillAmount"] = fillAmount_;
  j["preserveAspect"] = preserveAspect;
}

void RawImage::load(FieldReader& r) {
  loadGraphic(r);
  r.field("texture", texture);
  r.field("uvRect", uvRect);
  r.field("edgeFade", edgeFade);
}

void RawImage::dump(Json& j) const {
  dumpGraphic(j);
  j["texture"] = texture;
  j["uvRect"] = Json::array({uvRect.x, uvRect.y, uvRect.z, uvRect.w});
  j["edgeFade"] = edgeFade;
}

const char* alignText(TextAlign a) { return ALIGN_NAMES[static_cast<size_t>(a)]; }

// Leaves out untouched when no name matches, which lets Text::load() pass its live alignment
// member directly. The match is exact, including case.
bool parseAlign(std::string_view s, TextAlign& out) {
  for (size_t i = 0; i < ALIGN_NAMES.size(); ++i) {
    if (s == ALIGN_NAMES[i]) {
      out = static_cast<TextAlign>(i);
      return true;
    }
  }
  return false;
}

// Used for measuring as well as for dumps, so tags take up no width. With richText off, the tags
// are ordinary characters and stay in.
std::string Text::plainText() const { return richText ? stripMarkup(text_) : text_; }

void Text::load(FieldReader& r) {
  loadGraphic(r);
  std::string s;
  if (r.field("text", s)) setText(s);
  // The reader has already stored the bad value in the member by the time it is tested, so it has
  // to be replaced, here with 24.
  if (r.field("fontSize", fontSize) && fontSize <= 0) {
    r.error("fontSize must be positive");
    fontSize = 24;
  }
  // s is reused and may still hold the label's text; parseAlign() runs only after the field has
  // been read into it.
  if (r.field("alignment", s) && !parseAlign(s, alignment)) r.error("unknown alignment \"" + s + "\"");
  if (r.field("minFontSize", minFontSize) && minFontSize < 0) {
    r.error("minFontSize must not be negative");
    minFontSize = 0;
  }
  r.field("wrap", wrap);
  r.field("lineSpacing", lineSpacing);
  r.field("richText", richText);
  r.field("bold", bold);
}

void Text::dump(Json& j) const {
  dumpGraphic(j);
  j["text"] = text_;
  // Derived from text_ and richText for whoever reads the dump; load() does not take it back.
  j["plainText"] = plainText();
  j["fontSize"] = fontSize;
  j["minFontSize"] = minFontSize;
  j["alignment"] = alignText(alignment);
  j["wrap"] = wrap;
  j["lineSpacing"] = lineSpacing;
  j["richText"] = richText;
  j["bold"] = bold;
}

}  // namespace pf
