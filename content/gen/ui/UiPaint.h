#pragma once
// Drawing helpers for the UI sprites: signed distances for shapes (negative
// inside, in pixels, so coverage is a clamp and every edge is smooth),
// layers composited over each other, and lettering from the game's font with
// a distance field around it for outlines and glows.
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/render/ImageData.h"

namespace gen::ui {

using pf::Vec2;
using pf::Vec4;

/// Coverage of a shape at a pixel from its signed distance in pixels.
inline float cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }
float sdCircle(Vec2 p, Vec2 c, float r);
float sdBox(Vec2 p, Vec2 c, Vec2 half, float radius);
float sdSegment(Vec2 p, Vec2 a, Vec2 b, float r);
float sdTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c);
/// A bowling pin standing on base, h pixels tall (the pin marker, the icon).
float sdPin(Vec2 p, Vec2 base, float h);
inline float unite(float a, float b) { return std::min(a, b); }
inline float subtract(float a, float b) { return std::max(a, -b); }

/// Straight-alpha "over" of colour c with coverage a onto the pixel.
void blend(pf::ImageData& img, int x, int y, Vec4 c, float a);
/// Paints every pixel with f(p) -> (colour, coverage); p at pixel centres, y up.
template <class F>
void layer(pf::ImageData& img, F&& f) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      Vec4 c(1.0f);
      const float a = f(p, c);
      if (a > 0.0f) blend(img, x, y, c, a);
    }
}
/// An empty (transparent) image that does not wrap or mipmap.
pf::ImageData canvas(int w, int h);
/// A white shape from a distance function, for tinting.
template <class F>
pf::ImageData whiteShape(int w, int h, F&& sd) {
  pf::ImageData img = canvas(w, h);
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    return cover(sd(p));
  });
  return img;
}

/// A coverage mask (0..1, rows bottom up) with its distance field.
struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;     ///< coverage
  std::vector<float> dist;  ///< pixels to the nearest covered pixel (0 inside)
  float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : a[size_t(y) * size_t(w) + size_t(x)]; }
  float distAt(int x, int y) const {
    return x < 0 || y < 0 || x >= w || y >= h ? 1e9f : dist[size_t(y) * size_t(w) + size_t(x)];
  }
};
/// Lettering in the bold face at a pixel size, slanted by shear (0 upright),
/// centred in a w x h mask; the distance field is filled too.
Mask lettering(const std::string& utf8, int pixelSize, float shear, int w, int h);
/// Width in pixels of lettering at a size (for sizing the sprite).
float letteringWidth(const std::string& utf8, int pixelSize);
/// Fills m.dist from m.a (two-pass chamfer distance to coverage >= 0.5).
void distanceField(Mask& m);

}  // namespace gen::ui
