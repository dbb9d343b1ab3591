#pragma once
// A sound clip in memory: 16-bit samples with a scale, interleaved when
// stereo. Half the memory of floats (the three music tracks alone are over
// three minutes of stereo), and 16 bits is more than a phone's speaker or
// headphones reproduce. A music track is not held at all: its samples stay in
// the generated-content cache and voices read them through a small buffer
// (platform/audio/Stream.h).
// Engine back end: only the engine (platform/) includes this header.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace pf {
class CacheEntry;
}

namespace pf::audio {

struct Clip {
  int rate = 44100;   ///< sample frames per second
  int channels = 1;   ///< 1 (mono) or 2 (stereo, interleaved L R)
  bool loop = false;  ///< made to repeat seamlessly
  /// frames() × channels values; value i is pcm[i] × scale.
  std::vector<int16_t> pcm;
  /// 1/32767 for a clip within [-1, 1]; a louder one gets a bigger scale, so
  /// nothing is cut off.
  float scale = 1.0f / 32767.0f;

  /// Played from here instead (pcm empty): the cache entry holding the scale
  /// and the values as the cache keeps them, and how many frames it holds.
  std::shared_ptr<const CacheEntry> file;
  int64_t fileFrames = 0;

  bool streamed() const { return file != nullptr; }
  float sample(size_t i) const { return static_cast<float>(pcm[i]) * scale; }
  /// Values held in memory.
  size_t size() const { return pcm.size(); }
  int64_t frames() const {
    if (streamed()) return fileFrames;
    return channels > 0 ? static_cast<int64_t>(pcm.size()) / channels : 0;
  }
  double seconds() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0.0; }

  /// Stores float samples (rounded to the nearest step; not finite is 0).
  void setSamples(const std::vector<float>& s) {
    setPeak(peakOf(s.data(), s.size(), 1.0f));
    pcm.resize(s.size());
    storeRange(s, 0, s.size());
  }

  // setSamples in pieces (a long clip made between frames): the peak of
  // every stretch, then the scale from it, then the stretches stored.
  /// The larger of peak and the loudest finite sample of s[0, n).
  static float peakOf(const float* s, size_t n, float peak) {
    for (size_t i = 0; i < n; ++i)
      if (std::isfinite(s[i])) peak = std::max(peak, std::fabs(s[i]));
    return peak;
  }
  void setPeak(float peak) { scale = peak / 32767.0f; }
  /// s[from, to) into pcm (already s.size() long).
  void storeRange(const std::vector<float>& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) pcm[i] = quantise(s[i]);
  }
  /// One value as stored (not finite is 0).
  int16_t quantise(float s) const {
    return std::isfinite(s) ? static_cast<int16_t>(std::lround(s / scale)) : int16_t{0};
  }
};

}  // namespace pf::audio
