#pragma once
// Lays a label out into glyph quads: mark-up runs (when richText), wrapping
// at spaces (or inside a word longer than the line), explicit line feeds,
// line spacing and the nine alignments. Units are the label's local canvas
// units, pivot at the origin; glyphs are rasterised at pixelScale pixels a
// unit so text stays sharp at any screen size.
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/ui/Text.h"

namespace pf {

struct GlyphQuad {
  Vec2 p0{0.0f}, p1{0.0f};  ///< bottom-left and top-right, local units
  Vec2 t0{0.0f}, t1{0.0f};  ///< the same corners in glyph-atlas pixels
  Vec4 color{1.0f};
};

struct TextLayoutResult {
  std::vector<GlyphQuad> quads;
  int lines = 0;
  float height = 0;        ///< of all lines, local units
  Vec2 caret{0.0f};        ///< end of the text on its baseline, local units
  float caretHeight = 0;   ///< local units
};

struct TextLayoutInput {
  std::string_view text;
  bool richText = true;
  Vec4 color{1.0f};
  int fontSize = 24;
  bool bold = false;
  TextAlign alignment = TextAlign::MiddleCenter;
  bool wrap = true;
  float lineSpacing = 1.0f;
  Rect rect;               ///< local units
  float pixelScale = 1.0f; ///< screen pixels per local unit
};

/// Replaces out's contents (its vectors keep their capacity).
void layoutText(const TextLayoutInput& in, TextLayoutResult& out);

}  // namespace pf
