#pragma once
// Text mark-up: <color=#RRGGBB[AA]> (or a colour name), <size=N>, <b> and
// their closing tags. Anything else, malformed tags and unmatched closers
// included, is ordinary text; parsing never fails.
// Engine interface: a UI component or type game code may include.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace pf {

/// A stretch of text in one style.
struct TextRun {
  std::string text;
  Vec4 color{1.0f};
  float size = 24.0f;
  bool bold = false;
};

/// Splits s into styled runs, starting from base's style (base.text unused).
/// Empty runs are left out.
void parseMarkup(std::string_view s, const TextRun& base, std::vector<TextRun>& out);
/// s without its mark-up.
std::string stripMarkup(std::string_view s);
/// "#RRGGBB", "#RRGGBBAA" or one of the common colour names ("red").
bool parseMarkupColor(std::string_view s, Vec4& out);

}  // namespace pf
