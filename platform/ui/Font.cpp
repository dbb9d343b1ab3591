/*
 * Measures and wraps label text with two lazily opened FreeType faces, regular and bold, kept for
 * the life of the process. Font::get() opens a face on first use. width() adds up glyph advances,
 * and wrap() calls width() again and again to decide where lines end. The two preferred-size
 * functions at the end run a label's plain text through wrap() and turn the lines into a height or
 * a width. Measuring changes the size set on the shared face, so a user of face() can't rely on an
 * earlier size surviving a call here.
 */
#include "platform/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>

#include "platform/Log.h"
#include "platform/ui/Text.h"
#include "platform/ui/Utf8.h"

namespace pf {
namespace {

FT_Library library() {
  // The static initialiser runs once, so a failed start is logged once and not tried again; get()
  // tests the result for null.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) logError("FreeType could not start");
    return l;
  }();
  return lib;
}

// Returns a reference so that get() can fill the slot in place. The library handle is not released
// here, so it is still valid when these statics destroy their faces at exit.
std::unique_ptr<Font>& slot(bool bold) {
  static std::unique_ptr<Font> regular, heavy;
  return bold ? heavy : regular;
}

// Decodes one code point, advancing i; invalid bytes read as U+FFFD.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length. For C3 A9, C3 >> 5 is 6, so len is 2; the mask 0x7F
  // >> 2 keeps 3, and (3 << 6) | 0x29 gives U+00E9.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    // Stepping one byte keeps the callers' loops moving, also when a sequence is cut off by the
    // end of the string.
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
  i += static_cast<size_t>(len);
  return cp;
}

}  // namespace

Font* Font::get(bool bold) {
  auto& f = slot(bold);
  if (!f) {
    FT_Library lib = library();
    if (!lib) return nullptr;
    const char* path = filePath(bold);
    FT_Face face = nullptr;
    // A failed open leaves the slot empty, so a later call tries the file again and logs again.
    if (FT_New_Face(lib, path, 0, &face) != 0) {
      logError(std::string("font missing: ") + path);
      return nullptr;
    }
    f.reset(new Font(face));
  }
  return f.get();
}

const char* Font::filePath(bool bold) {
  return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

Font::~Font() { FT_Done_Face(static_cast<FT_Face>(face_)); }

float Font::width(std::string_view s, int pixelSize) {
  FT_Face face = static_cast<FT_Face>(face_);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, pixelSize)));
  float w = 0;
  for (size_t i = 0; i < s.size();) {
    const uint32_t cp = nextCodePoint(s, i);
    // Advances are in 1/64 pixel: 640 adds 10 pixels. A glyph that fails to load adds nothing.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) w += static_cast<float>(face->glyph->advance.x) / 64.0f;
  }
  return w;
}

float Font::lineHeight(int pixelSize) const {
  FT_Face face = static_cast<FT_Face>(face_);
  // Scales the face's design units: a height of 2400 with 2000 units per EM at 20 pixels gives 24.
  return static_cast<float>(face->height) / static_cast<float>(face->units_per_EM) * static_cast<float>(pixelSize);
}

std::vector<std::string> Font::wrap(std::string_view text, int pixelSize, float maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= lets empty text, or text after a final line feed, still yield one empty line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t sp = para.find(' ', i);
      std::string_view word = para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // An empty line takes its word whatever the width; the loop below then splits it if needed.
      if (!line.empty() && width(candidate, pixelSize) > maxWidth) {
        lines.push_back(line);
        line = std::string(word);
      } else {
        line = candidate;
      }
      // A word wider than the line is broken where it overflows.
      while (width(line, pixelSize) > maxWidth && line.size() > 1) {
        size_t cut = line.size();
        while (cut > 1 && width(std::string_view(line).substr(0, cut), pixelSize) > maxWidth) {
          // Steps back over UTF-8 continuation bytes so that the cut falls on the start of a
          // character. At least one byte is taken, so the loop ends even when maxWidth is tiny.
          --cut;
          while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        }
        lines.push_back(line.substr(0, cut));
        line = line.substr(cut);
      }
      if (sp == std::string_view::npos) break;
      i = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

float textPreferredHeight(const Text& t, float width) {
  Font* f = Font::get(t.bold);
  if (!f) return static_cast<float>(t.fontSize) * t.lineSpacing;
  const std::string plain = t.plainText();
  // The huge width turns off wrapping but still splits at line feeds. The lower bound of 1 covers
  // labels whose rect has no width yet.
  const auto lines = t.wrap ? f->wrap(plain, t.fontSize, std::max(1.0f, width)) : f->wrap(plain, t.fontSize, 1e9f);
  return static_cast<float>(lines.size()) * f->lineHeight(t.fontSize) * t.lineSpacing;
}

float textPreferredWidth(const Text& t) {
  Font* f = Font::get(t.bold);
  if (!f) return 0.0f;
  float w = 0;
  for (const auto& line : f->wrap(t.plainText(), t.fontSize, 1e9f)) w = std::max(w, f->width(line, t.fontSize));
  return w;
}

}  // namespace pf
