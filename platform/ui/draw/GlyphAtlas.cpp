/*
 * Rasterises glyphs through FreeType on first request and caches them in a map, with their
 * coverage packed into a single byte buffer. glyph() looks up the key, renders on a miss, and asks
 * reserve() for a spot on the current shelf, a row as tall as its tallest glyph. reserve() may
 * grow the buffer or empty the whole cache, so positions and references obtained earlier hold only
 * while generation() stays the same.
 */
#include "platform/ui/draw/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "platform/ui/Font.h"

namespace pf {

namespace {
constexpr int PAD = 1;
FT_Face faceOf(bool bold) {
  Font* f = Font::get(bold);
  return f ? static_cast<FT_Face>(f->face()) : nullptr;
}
// Bit 0 is bold, bits 1 to 19 the size, and the code point sits above: 65 at size 24 in bold gives
// (65 << 20) + 48 + 1 = 68157489.
uint64_t key(uint32_t cp, int size, bool bold) {
  return (static_cast<uint64_t>(cp) << 20) | (static_cast<uint64_t>(size & 0x7FFFF) << 1) | (bold ? 1u : 0u);
}
}  // namespace

GlyphAtlas& GlyphAtlas::get() {
  static GlyphAtlas a;
  return a;
}

GlyphAtlas::GlyphAtlas() : px_(static_cast<size_t>(START_SIZE) * START_SIZE, 0), w_(START_SIZE), h_(START_SIZE) {}

bool GlyphAtlas::reserve(int w, int h, int& x, int& y) {
  for (;;) {
    // With a 512 wide atlas and shelfX_ at 500, a glyph 12 wide needs 513 columns and so opens a
    // new shelf.
    if (shelfX_ + w + PAD > w_) {
      shelfY_ += shelfH_ + PAD;
      shelfX_ = PAD;
      shelfH_ = 0;
    }
    if (shelfY_ + h + PAD <= h_) break;
    if (w_ < MAX_SIZE || h_ < MAX_SIZE) {
      // Grow: twice as tall first, then twice as wide; rows keep their place.
      const int nw = h_ > w_ ? w_ * 2 : w_, nh = h_ > w_ ? h_ : h_ * 2;
      // A wider atlas changes the row stride, so pixels are copied row by row; x and y of cached
      // glyphs stay valid.
      std::vector<uint8_t> grown(static_cast<size_t>(nw) * static_cast<size_t>(nh), 0);
      for (int row = 0; row < h_; ++row)
        std::memcpy(&grown[static_cast<size_t>(row) * static_cast<size_t>(nw)], &px_[static_cast<size_t>(row) * static_cast<size_t>(w_)],
                    static_cast<size_t>(w_));
      px_.swap(grown);
      w_ = nw;
      h_ = nh;
      continue;
    }
    if (shelfY_ == PAD && shelfX_ == PAD) return false;  // larger than the whole atlas
    // Full at the largest size: start over.
    glyphs_.clear();
    std::fill(px_.begin(), px_.end(), uint8_t(0));
    shelfX_ = shelfY_ = PAD;
    shelfH_ = 0;
    ++generation_;
  }
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w + PAD;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

const Glyph& GlyphAtlas::glyph(uint32_t cp, int size, bool bold) {
  size = std::clamp(size, 1, 512);
  const uint64_t k = key(cp, size, bold);
  if (auto it = glyphs_.find(k); it != glyphs_.end()) return it->second;
  Glyph g;
  FT_Face face = faceOf(bold);
  if (face) {
    // The face is shared by all sizes, so the size is set before each load.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot s = face->glyph;
      // FreeType advances are in 1/64 pixel: 640 means 10 pixels.
      g.advance = static_cast<float>(s->advance.x) / 64.0f;
      g.left = s->bitmap_left;
      g.top = s->bitmap_top;
      const int bw = static_cast<int>(s->bitmap.width), bh = static_cast<int>(s->bitmap.rows);
      int x = 0, y = 0;
      if (bw > 0 && bh > 0 && s->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        if (reserve(bw, bh, x, y)) {
          g.w = bw;
          g.h = bh;
          g.x = x;
          g.y = y;
          // FreeType rows run top down; the atlas bottom up.
          for (int row = 0; row < bh; ++row)
            std::memcpy(&px_[static_cast<size_t>(y + bh - 1 - row) * static_cast<size_t>(w_) + static_cast<size_t>(x)],
                        s->bitmap.buffer + static_cast<ptrdiff_t>(row) * s->bitmap.pitch, static_cast<size_t>(bw));
          ++revision_;
        }
      }
    }
  }
  // Stored only after reserve(), which may have cleared the map. Failures are cached too, so they
  // are not rendered again.
  return glyphs_[k] = g;
}

float GlyphAtlas::lineHeight(int size, bool bold) {
  FT_Face face = faceOf(bold);
  if (!face) return static_cast<float>(size) * 1.2f;
  // Scales from font design units, so the size last set on the face does not matter.
  return static_cast<float>(face->height) / static_cast<float>(face->units_per_EM) * static_cast<float>(size);
}

float GlyphAtlas::ascender(int size, bool bold) {
  FT_Face face = faceOf(bold);
  if (!face) return static_cast<float>(size) * 0.8f;
  return static_cast<float>(face->ascender) / static_cast<float>(face->units_per_EM) * static_cast<float>(size);
}

}  // namespace pf
