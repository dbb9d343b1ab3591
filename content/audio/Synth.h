#pragma once
// Building blocks of the sound generators: a seeded random source, filters,
// a table sine, a stereo room reverb and a stereo buffer with the finishing
// steps every clip goes through (DC removal, fades or a seamless loop fold,
// peak normalising). Everything is deterministic for a given seed and rate.
#include <cmath>
#include <cstdint>
#include <vector>

namespace snd {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;

/// Small fast deterministic generator (xorshift64*).
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) { next(); }
  uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  /// Uniform in [0, 1).
  float uni() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
  /// Uniform in [a, b).
  float range(float a, float b) { return a + (b - a) * uni(); }
  /// Uniform in [-1, 1).
  float bi() { return 2.0f * uni() - 1.0f; }
  int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint64_t>(n)) : 0; }
  bool chance(float p) { return uni() < p; }

 private:
  uint64_t s_;
};

/// The sine table behind sin01: TABLE + 1 entries over one cycle.
constexpr int SINE_TABLE = 4096;
const float* sineTable();
/// sin(2π·cycles) from a table (error below 1e-6); cycles may be any value.
inline float sin01(double cycles) {
  static const float* t = sineTable();
  int64_t whole = static_cast<int64_t>(cycles);
  if (static_cast<double>(whole) > cycles) --whole;
  const double x = (cycles - static_cast<double>(whole)) * SINE_TABLE;
  const int k = static_cast<int>(x);
  const float f = static_cast<float>(x - k);
  return t[k] + (t[k + 1] - t[k]) * f;
}

/// sin(2π·cycles) for a modest |cycles| (below a few thousand): float only,
/// for the inner loops of the instruments.
inline float sinf01(float cycles) {
  static const float* t = sineTable();
  const float x = cycles * SINE_TABLE;
  int k = static_cast<int>(x);
  if (static_cast<float>(k) > x) --k;
  const float f = x - static_cast<float>(k);
  k &= SINE_TABLE - 1;
  return t[k] + (t[k + 1] - t[k]) * f;
}

/// A phase in cycles kept in [0, 1).
struct Phase {
  float p = 0.0f;
  float operator()(float dp) {
    p += dp;
    if (p >= 1.0f) p -= 1.0f;
    return p;
  }
};

/// Band-limited step correction (polyBLEP) for a saw or square at phase t
/// (cycles, 0..1) moving dt a sample.
inline float blep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

/// RBJ biquad, direct form I.
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  static Biquad lowpass(float rate, float f, float q = 0.7071f);
  static Biquad highpass(float rate, float f, float q = 0.7071f);
  /// Band-pass with 0 dB peak gain.
  static Biquad bandpass(float rate, float f, float q);
  /// Peaking EQ: gainDb at f.
  static Biquad peak(float rate, float f, float q, float gainDb);
  /// New coefficients, same state: for filters that sweep while they run.
  void setBandpass(float rate, float f, float q);
  void setLowpass(float rate, float f, float q = 0.7071f);
  float operator()(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

/// One-pole low-pass (smoothing); cutoff in Hz.
struct OnePole {
  float a = 1.0f, z = 0.0f;
  OnePole() = default;
  OnePole(float rate, float f) { set(rate, f); }
  void set(float rate, float f) { a = 1.0f - std::exp(-TWO_PI * f / rate); }
  float operator()(float x) { return z += a * (x - z); }
};

/// A damped sine (one vibration mode) added as a rotating phasor: cheap and exact.
/// Adds amp·e^(−t/tau)·sin(2πft) from frame `at` for `len` frames into a mono line.
void addMode(float* out, int64_t len, int rate, float f, float amp, float tau);

/// Stereo room reverb (Freeverb topology: 8 combs, 4 all-passes a channel).
class Reverb {
 public:
  /// size 0..1 (room size), damp 0..1 (high-frequency loss).
  Reverb(int rate, float size, float damp);
  /// Reads a stereo send and adds the wet signal × wet into out (both interleaved).
  void process(const float* in, float* out, int64_t frames, float wet);

 private:
  struct Comb {
    std::vector<float> buf;
    size_t i = 0;
    float store = 0.0f;
  };
  struct Allpass {
    std::vector<float> buf;
    size_t i = 0;
  };
  Comb comb_[2][8];
  Allpass ap_[2][4];
  float feedback_, damp_;
};

struct Buffer;

/// Buffer::reverbFrom in pieces: each step runs the reverb over the next
/// stretch of frames, and the last one adds the wet signal to the buffer.
/// The samples come out the same as reverbFrom's in one go.
class ReverbPass {
 public:
  ReverbPass(Buffer& dst, const Buffer& send, float size, float damp, float wet, double tailSeconds, bool wrap);
  /// Runs up to `frames` more; true once the buffer holds the reverb.
  bool step(int64_t frames);

 private:
  Buffer& dst_;
  std::vector<float> in_, out_;
  Reverb rv_;
  int64_t frames_, total_, done_ = 0;
  float wet_;
  bool wrap_;
};

/// A clip under construction: frames × channels floats, interleaved when stereo.
struct Buffer {
  int rate;
  int channels;
  int64_t frames;
  std::vector<float> data;
  Buffer(int rate, int channels, double seconds);
  int64_t frameAt(double seconds) const { return static_cast<int64_t>(std::llround(seconds * rate)); }
  float* frame(int64_t k) { return data.data() + k * channels; }
  /// Adds a mono line starting at frame `at`, panned (-1 left … 1 right, equal power).
  /// Frames past the end wrap round when wrap is set (loops), else are dropped.
  void addMono(const float* s, int64_t n, int64_t at, float gain, float pan, bool wrap = false);
  /// Adds a stereo line likewise.
  void addStereo(const float* lr, int64_t n, int64_t at, float gain, bool wrap = false);
  /// Runs the reverb over the whole buffer and adds it; wrap folds the tail onto
  /// the start (for loops: what the tail adds when the clip repeats).
  void reverb(float size, float damp, float wet, double tailSeconds, bool wrap) { reverbFrom(*this, size, damp, wet, tailSeconds, wrap); }
  /// The same with another buffer (a send bus of the same length) as the input.
  void reverbFrom(const Buffer& send, float size, float damp, float wet, double tailSeconds, bool wrap);
  /// Finishing for one-shots: mean removed, short fades, peak at peakDb dBFS.
  void finishOneShot(float peakDb, double fadeInSeconds = 0.002, double fadeOutSeconds = 0.05);
  /// Finishing for loops: mean removed, peak at peakDb; no fades (the seam is continuous).
  void finishLoop(float peakDb);
  void normalise(float peakDb);
  void removeMean();
};

/// Pitch of a MIDI note in Hz.
inline float midiHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }
/// Decibels to gain.
inline float dbGain(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace snd
