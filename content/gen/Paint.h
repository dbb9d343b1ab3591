#pragma once
// Small painting helpers shared by the texture generators.
#include "platform/render/ImageData.h"

namespace gen {

/// Calls f(x, y, u, v) for every pixel, u and v at pixel centres in 0..1,
/// v = 0 at the bottom row; f returns the colour.
template <class F>
pf::ImageData paint(int w, int h, F&& f) {
  pf::ImageData img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set(x, y, f(x, y, (static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                      (static_cast<float>(y) + 0.5f) / static_cast<float>(h)));
  return img;
}

inline pf::Vec4 rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
/// "#RRGGBB" as a colour.
inline pf::Vec4 hex(unsigned v, float a = 1.0f) {
  return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
          static_cast<float>(v & 255) / 255.0f, a};
}

}  // namespace gen
