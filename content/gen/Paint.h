#pragma once
// Small painting helpers shared by the texture generators.
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/render/ImageData.h"
#include "platform/render/ImageWork.h"

namespace gen {

/// Paints an image with f(x, y, u, v) a band of rows at a time (about
/// 16 000 pixels, a few milliseconds a step in a browser); then fixes
/// (repeat, mipmaps…) with after(img), if given.
template <class F, class After>
class Painting final : public pf::ImageWork {
 public:
  Painting(int w, int h, F f, After after) : img_(w, h), f_(std::move(f)), after_(std::move(after)) {}
  bool step() override {
    const int w = img_.width, h = img_.height;
    const int end = std::min(h, y_ + std::max(1, BAND_PIXELS / std::max(1, w)));
    for (; y_ < end; ++y_)
      for (int x = 0; x < w; ++x)
        img_.set(x, y_, f_(x, y_, (static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                           (static_cast<float>(y_) + 0.5f) / static_cast<float>(h)));
    return y_ >= h;
  }
  pf::ImageData take() override {
    after_(img_);
    return std::move(img_);
  }

 private:
  static constexpr int BAND_PIXELS = 16384;
  pf::ImageData img_;
  F f_;
  After after_;
  int y_ = 0;
};

/// The pieces of paint(w, h, f) followed by after(img).
template <class F, class After = void (*)(pf::ImageData&)>
std::unique_ptr<pf::ImageWork> painting(int w, int h, F f, After after = [](pf::ImageData&) {}) {
  return std::make_unique<Painting<F, After>>(w, h, std::move(f), std::move(after));
}

/// Calls f(x, y, u, v) for every pixel, u and v at pixel centres in 0..1,
/// v = 0 at the bottom row; f returns the colour.
template <class F>
pf::ImageData paint(int w, int h, F&& f) {
  return painting(w, h, std::forward<F>(f))->finish();
}

inline pf::Vec4 rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
/// "#RRGGBB" as a colour.
inline pf::Vec4 hex(unsigned v, float a = 1.0f) {
  return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
          static_cast<float>(v & 255) / 255.0f, a};
}

}  // namespace gen
