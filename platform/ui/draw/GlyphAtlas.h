#pragma once
// Rasterised glyphs (FreeType) for every size and face the UI shows, packed
// on demand into one coverage texture. The atlas grows to MAX_SIZE; when
// even that is full it starts again empty and bumps generation(), so text
// laid out earlier knows to lay itself out anew.
// Engine back end: only the engine (platform/) includes this header.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pf {

struct Glyph {
  float advance = 0;       ///< pixels to the next pen position
  int left = 0, top = 0;   ///< bitmap offset from the pen: right, and up to its top row
  int w = 0, h = 0;        ///< bitmap size in pixels (0 for blanks)
  int x = 0, y = 0;        ///< bitmap's bottom-left in the atlas, y up
};

class GlyphAtlas {
 public:
  static constexpr int START_SIZE = 512;
  static constexpr int MAX_SIZE = 2048;
  static GlyphAtlas& get();

  /// The glyph of a code point at a pixel size; missing glyphs come back
  /// with only an advance (or none when no font could be loaded).
  const Glyph& glyph(uint32_t codePoint, int pixelSize, bool bold);
  /// Baseline to baseline, and baseline to the top of the tallest letters.
  float lineHeight(int pixelSize, bool bold);
  float ascender(int pixelSize, bool bold);

  int width() const { return w_; }
  int height() const { return h_; }
  /// One byte of coverage a pixel, rows bottom first.
  const std::vector<uint8_t>& pixels() const { return px_; }
  size_t bytes() const { return px_.size(); }
  size_t glyphCount() const { return glyphs_.size(); }
  /// Bumped by every new glyph (the GPU copy is refreshed then).
  unsigned revision() const { return revision_; }
  /// Bumped when the atlas was emptied; glyphs looked up before are gone.
  unsigned generation() const { return generation_; }

 private:
  GlyphAtlas();
  bool reserve(int w, int h, int& x, int& y);
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::vector<uint8_t> px_;
  int w_ = 0, h_ = 0;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  unsigned revision_ = 1, generation_ = 0;
};

}  // namespace pf
