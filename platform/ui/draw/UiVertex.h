#pragma once
// What the UI pass draws: one vertex format for sprites, glyphs, raw
// textures and particles, so a whole screen can go out in a few calls.
// Engine back end: only the engine (platform/) includes this header.
#include <algorithm>
#include <cstdint>

#include "platform/Math.h"

namespace pf {

/// How a vertex's fragment reads its texture.
enum class UiSource : uint8_t {
  Sprite = 0,  ///< the sprite atlas (RGBA)
  Glyph = 1,   ///< the glyph atlas (coverage in red)
  Raw = 2,     ///< the batch's own texture (render targets, downloads)
};

struct UiVertex {
  Vec2 pos{0.0f};     ///< pixels, bottom-left origin
  Vec2 uv{0.0f};      ///< 0..1 in the source texture
  uint8_t color[4] = {255, 255, 255, 255};  ///< straight (not premultiplied) RGBA
  Vec4 clip{-1e9f, -1e9f, 1e9f, 1e9f};      ///< x0, y0, x1, y1 in pixels; outside is not drawn
  UiSource source = UiSource::Sprite;
  uint8_t additive = 0;  ///< 1: adds light instead of covering (glows, sparkles)
  uint8_t pad[2] = {0, 0};

  void setColor(const Vec4& c) {
    for (int k = 0; k < 4; ++k) color[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  Vec4 getColor() const { return Vec4(color[0], color[1], color[2], color[3]) / 255.0f; }
};

}  // namespace pf
