#pragma once
// A sound clip in memory: float samples, interleaved when stereo.
// Engine back end: only the engine (platform/) includes this header.
#include <cstdint>
#include <vector>

namespace pf::audio {

struct Clip {
  int rate = 44100;            ///< sample frames per second
  int channels = 1;            ///< 1 (mono) or 2 (stereo, interleaved L R)
  bool loop = false;           ///< made to repeat seamlessly
  std::vector<float> samples;  ///< frames() × channels values, nominally in [-1, 1]

  int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
  double seconds() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0.0; }
};

}  // namespace pf::audio
