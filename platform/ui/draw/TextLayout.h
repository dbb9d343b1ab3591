#pragma once
// Lays a label out into glyph quads: mark-up runs (when richText), wrapping
// at spaces (or inside a word longer than the line), explicit line feeds,
// line spacing and the nine alignments. With a floor size (minFontSize) a
// text that does not fit its rect shrinks step by step down to the floor,
// then is cut with an ellipsis. Units are the label's local canvas
// units, pivot at the origin; glyphs are rasterised at pixelScale pixels a
// unit so text stays sharp at any screen size.
// Engine back end: only the engine (platform/) includes this header.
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
  float width = 0;         ///< of the widest line, local units
  int fontSize = 0;        ///< the base size used (below the asked one when shrunk)
  bool wordBroken = false; ///< a word was split across lines
  bool truncated = false;  ///< cut with an ellipsis
  Vec2 caret{0.0f};        ///< end of the text on its baseline, local units
  float caretHeight = 0;   ///< local units
};

struct TextLayoutInput {
  std::string_view text;
  bool richText = true;
  Vec4 color{1.0f};
  int fontSize = 24;
  int minFontSize = 0;     ///< shrink-to-fit floor; 0 keeps fontSize whatever the fit
  bool bold = false;
  TextAlign alignment = TextAlign::MiddleCenter;
  bool wrap = true;
  float lineSpacing = 1.0f;
  Rect rect;               ///< local units
  float pixelScale = 1.0f; ///< screen pixels per local unit
};

/// The input that lays t out in rect (its local units) at pixelScale; the
/// text view points into t, so t must outlive the layout call.
TextLayoutInput layoutInputOf(const Text& t, const Rect& rect, float pixelScale);

/// Replaces out's contents (its vectors keep their capacity).
void layoutText(const TextLayoutInput& in, TextLayoutResult& out);

}  // namespace pf
