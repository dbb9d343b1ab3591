#include "platform/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace pf::audio {

Limiter::Limiter(int rate, float ceiling, float releaseSeconds)
    : ceiling_(std::clamp(ceiling, 0.01f, 1.0f)), releaseSeconds_(std::max(0.001f, releaseSeconds)), env_(ceiling_) {
  setRate(rate);
}

void Limiter::setRate(int rate) {
  release_ = std::exp(-1.0f / (releaseSeconds_ * static_cast<float>(std::max(rate, 1000))));
}

void Limiter::process(float* lr, int frames) {
  const float floor = ceiling_;
  float env = env_;
  for (int i = 0; i < frames; ++i) {
    float& l = lr[2 * i];
    float& r = lr[2 * i + 1];
    // A NaN from anywhere upstream would stick in the envelope for good.
    if (!std::isfinite(l)) l = 0.0f;
    if (!std::isfinite(r)) r = 0.0f;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    // The envelope never falls below the ceiling, so the gain is at most 1,
    // and never below the current peak, so the output stays under the ceiling.
    env = std::max(peak, floor + (env - floor) * release_);
    const float g = ceiling_ / env;
    l *= g;
    r *= g;
  }
  env_ = env;
}

}  // namespace pf::audio
