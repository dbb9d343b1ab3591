#pragma once
// Peak limiter on the stereo mix bus: the gain drops at once to keep every
// sample under the ceiling and recovers smoothly, so a rack of pins going
// down together is loud but never clips.
// Engine back end: only the engine (platform/) includes this header.
namespace pf::audio {

class Limiter {
 public:
  /// ceiling: largest output magnitude (0.89 ≈ -1 dBFS); releaseSeconds: time
  /// for the gain to recover most of the way after a peak.
  explicit Limiter(int rate = 44100, float ceiling = 0.89f, float releaseSeconds = 0.12f);
  void setRate(int rate);
  /// Limits interleaved stereo samples in place.
  void process(float* lr, int frames);
  /// Current gain reduction factor (1 = none).
  float gain() const { return ceiling_ / env_ < 1.0f ? ceiling_ / env_ : 1.0f; }
  float ceiling() const { return ceiling_; }

 private:
  float ceiling_;
  float releaseSeconds_;
  float release_ = 0.0f;  // per-sample decay of the peak envelope
  float env_;
};

}  // namespace pf::audio
