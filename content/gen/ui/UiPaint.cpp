/*
 * Supplies the distance shapes, pixel blending and text masks behind the UI art. The shapes return
 * negative values inside, so callers join them with min, intersect them with max and grow them by
 * subtracting. For words, lettering draws glyphs into a coverage mask and distanceField then
 * measures how far each pixel lies from them. The FreeType face is shared, and its size and
 * transform change in use, so letteringLock must be held around it.
 */
#include "content/gen/ui/UiPaint.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/ui/Font.h"
#include "platform/ui/Utf8.h"

namespace gen::ui {

float sdCircle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float sdBox(Vec2 p, Vec2 c, Vec2 half, float radius) {
  // half includes the rounding: the box is shrunk by radius here and grown back at the end. With
  // half 18 and radius 10 the centre gives -8 - 10 = -18.
  const Vec2 q = glm::abs(p - c) - half + Vec2(radius);
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float sdSegment(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  // The clamp gives round ends, and the small floor lets a equal b, which yields a circle.
  const float h = std::clamp(glm::dot(pa, ba) / std::max(1e-6f, glm::dot(ba, ba)), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// The three corners must differ, since each edge is divided by its squared length.
float sdTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const Vec2 e0 = b - a, e1 = c - b, e2 = a - c;
  const Vec2 v0 = p - a, v1 = p - b, v2 = p - c;
  const Vec2 pq0 = v0 - e0 * std::clamp(glm::dot(v0, e0) / glm::dot(e0, e0), 0.0f, 1.0f);
  const Vec2 pq1 = v1 - e1 * std::clamp(glm::dot(v1, e1) / glm::dot(e1, e1), 0.0f, 1.0f);
  const Vec2 pq2 = v2 - e2 * std::clamp(glm::dot(v2, e2) / glm::dot(e2, e2), 0.0f, 1.0f);
  // The sign of the winding lets the corners come in either order.
  const float s = (e0.x * e2.y - e0.y * e2.x) > 0 ? 1.0f : -1.0f;
  // min works on each component: x keeps the smallest squared distance, while y stays positive
  // only if the point is inside all three edges.
  const Vec2 d = glm::min(glm::min(Vec2(glm::dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                                   Vec2(glm::dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                          Vec2(glm::dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -std::sqrt(d.x) * (d.y > 0 ? 1.0f : -1.0f);
}

// Colours are stored without alpha multiplied in, hence the division by oa: white at 0.5 over an
// empty pixel stays white with alpha 0.5 instead of turning grey.
void blend(pf::ImageData& img, int x, int y, Vec4 c, float a) {
  const Vec4 dst = img.get(x, y);
  const float sa = std::clamp(c.w * a, 0.0f, 1.0f);
  const float oa = sa + dst.w * (1.0f - sa);
  Vec4 out(0.0f);
  if (oa > 1e-6f) {
    const pf::Vec3 rgb = (pf::Vec3(c) * sa + pf::Vec3(dst) * dst.w * (1.0f - sa)) / oa;
    out = Vec4(rgb, oa);
  }
  img.set(x, y, out);
}

pf::ImageData canvas(int w, int h) {
  pf::ImageData img(w, h);
  img.repeat = false;
  img.mipmaps = false;
  return img;
}

namespace {
// Sprites are painted on worker threads: lettering uses a FreeType library
// and face of its own (the UI's belong to the main thread), one painter at
// a time.
std::mutex& letteringLock() {
  static std::mutex m;
  return m;
}

// Call with letteringLock held. The load is tried once; a failure is kept as null, and callers
// must cope with it.
FT_Face boldFace() {
  static FT_Face face = [] {
    FT_Library lib = nullptr;
    FT_Face f = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, pf::Font::filePath(true), 0, &f) != 0) return FT_Face(nullptr);
    return f;
  }();
  return face;
}

// Expects the lock to be held already: std::mutex is not recursive, so lettering calls this and
// not letteringWidth. Without a face it guesses 0.6 px per byte, 424.8 for six letters at 118.
float widthLocked(FT_Face face, const std::string& s, int px) {
  if (!face) return static_cast<float>(px) * 0.6f * static_cast<float>(s.size());
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, px)));
  float w = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = '?';
    if (!pf::utf8::next(s, i, cp)) cp = '?';
    // Advances come in 64ths of a pixel.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) w += static_cast<float>(face->glyph->advance.x) / 64.0f;
  }
  return w;
}
}  // namespace

float letteringWidth(const std::string& s, int px) {
  std::lock_guard lock(letteringLock());
  return widthLocked(boldFace(), s, px);
}

Mask lettering(const std::string& s, int px, float shear, int w, int h) {
  Mask m;
  m.w = w;
  m.h = h;
  m.a.assign(size_t(w) * size_t(h), 0.0f);
  std::unique_lock lock(letteringLock());
  FT_Face face = boldFace();
  if (face) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
    // FreeType matrices are 16.16 fixed point, so 0x10000 is 1; x gains shear times y, leaning the
    // tops right.
    FT_Matrix mat{0x10000, static_cast<FT_Fixed>(shear * 65536.0f), 0, 0x10000};
    FT_Set_Transform(face, &mat, nullptr);
    const float asc = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    const float desc = static_cast<float>(face->size->metrics.descender) / 64.0f;
    // The slanted tops overhang by shear times the ascender, which counts towards centring.
    const float textW = widthLocked(face, s, px) + shear * asc;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
    float pen = (static_cast<float>(w) - textW) * 0.5f;
    // Caps centred: the baseline sits below the middle by half the cap height.
    const float baseline = static_cast<float>(h) * 0.5f - (asc + desc) * 0.5f + static_cast<float>(px) * 0.06f;
    for (size_t i = 0; i < s.size();) {
      uint32_t cp = '?';
      if (!pf::utf8::next(s, i, cp)) cp = '?';
      if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      const int bx = static_cast<int>(std::lround(pen)) + g->bitmap_left;
      const int top = static_cast<int>(std::lround(baseline)) + g->bitmap_top;
      for (unsigned row = 0; row < g->bitmap.rows; ++row)
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          // Bitmap rows run downwards from the top while mask rows run upwards, so the row is
          // subtracted.
          const int x = bx + static_cast<int>(col), y = top - 1 - static_cast<int>(row);
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          float& dst = m.a[size_t(y) * size_t(w) + size_t(x)];
          // max keeps coverage within 1 where slanted neighbours overlap.
          dst = std::max(dst, static_cast<float>(g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]) / 255.0f);
        }
      pen += static_cast<float>(g->advance.x) / 64.0f;
    }
    // The face outlives this call, so the slant must not stay on it.
    FT_Set_Transform(face, nullptr, nullptr);
  }
  // The distance pass touches only m, so other painters need not wait for it.
  lock.unlock();
  distanceField(m);
  return m;
}

// Approximates distances in two sweeps, adding 1 per straight step and 1.414 per diagonal: 3
// across and 1 up costs 3.41, against a true 3.16. Covered pixels get 0; if there are none, every
// distance stays huge.
void distanceField(Mask& m) {
  const float INF = 1e9f, D1 = 1.0f, D2 = 1.41421356f;
  m.dist.assign(m.a.size(), INF);
  for (size_t i = 0; i < m.a.size(); ++i)
    if (m.a[i] >= 0.5f) m.dist[i] = 0.0f;
  auto at = [&](int x, int y) -> float& { return m.dist[size_t(y) * size_t(m.w) + size_t(x)]; };
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float d = at(x, y);
      if (x > 0) d = std::min(d, at(x - 1, y) + D1);
      if (y > 0) d = std::min(d, at(x, y - 1) + D1);
      if (x > 0 && y > 0) d = std::min(d, at(x - 1, y - 1) + D2);
      if (x + 1 < m.w && y > 0) d = std::min(d, at(x + 1, y - 1) + D2);
      at(x, y) = d;
    }
  // The second sweep runs backwards to carry distances from the right and from above, which the
  // first could not see.
  for (int y = m.h - 1; y >= 0; --y)
    for (int x = m.w - 1; x >= 0; --x) {
      float d = at(x, y);
      if (x + 1 < m.w) d = std::min(d, at(x + 1, y) + D1);
      if (y + 1 < m.h) d = std::min(d, at(x, y + 1) + D1);
      if (x + 1 < m.w && y + 1 < m.h) d = std::min(d, at(x + 1, y + 1) + D2);
      if (x > 0 && y + 1 < m.h) d = std::min(d, at(x - 1, y + 1) + D2);
      at(x, y) = d;
    }
}

}  // namespace gen::ui
