#pragma once
// CPU-side RGBA8 image: what texture generators fill and the renderer uploads.
// Engine back end, open to the content generators that fill it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace pf {

struct ImageData {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  ///< rows bottom to top (GL order), 4 bytes a pixel
  bool repeat = true;         ///< wrap at the edges (false: clamp)
  bool mipmaps = true;

  ImageData() = default;
  ImageData(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
  /// Colour 0..1 per channel; out-of-range pixels are ignored.
  void set(int x, int y, const Vec4& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  Vec4 get(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
  }
  size_t bytes() const { return rgba.size(); }
  /// The pixels with the top row first (PNG files, window icons).
  std::vector<uint8_t> rowsTopFirst() const {
    std::vector<uint8_t> top(rgba.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
      std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(height) - 1 - y) * row), row,
                  top.begin() + static_cast<std::ptrdiff_t>(y * row));
    return top;
  }
};

}  // namespace pf
