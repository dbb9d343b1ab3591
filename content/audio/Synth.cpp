/*
 * Turns formulas into float samples: filter coefficients, decaying sine modes, a stereo reverb,
 * and the mixing and finishing of a Buffer. Filters and Reverb keep their state between calls, so
 * a signal may be fed in stretches as long as they come in order. Sounds are added to a Buffer
 * through addMono and addStereo, which share one routine for clipping or wrapping at the end.
 * ReverbPass copies the send, runs Reverb over it piece by piece and adds the wet signal to the
 * Buffer only at its last step. The finishing calls come last, since they set the level from all
 * that has been mixed.
 */
#include "content/audio/Synth.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>

#include "platform/Threads.h"
#include "platform/audio/Denormals.h"

namespace snd {

const float* sineTable() {
  // Built once, on the first call. The extra last entry lets the interpolation read t[k + 1] at k
  // = 4095 without a wrap test.
  static const auto t = [] {
    std::array<float, SINE_TABLE + 1> a{};
    for (int k = 0; k <= SINE_TABLE; ++k)
      a[static_cast<size_t>(k)] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * k / SINE_TABLE));
    return a;
  }();
  return t.data();
}

namespace {
Biquad make(float b0, float b1, float b2, float a0, float a1, float a2) {
  Biquad q;
  q.b0 = b0 / a0;
  q.b1 = b1 / a0;
  q.b2 = b2 / a0;
  q.a1 = a1 / a0;
  q.a2 = a2 / a0;
  return q;
}
// Keeps the angle w strictly between 0 and π, so sin(w) stays positive and the filters below stay
// stable for a positive q. At 48000 Hz the range is 10 to 21600 Hz.
float clampF(float rate, float f) { return std::clamp(f, 10.0f, rate * 0.45f); }
}  // namespace

// The numerator and the denominator both sum to 2 - 2c, so a constant input passes at gain 1.
Biquad Biquad::lowpass(float rate, float f, float q) {
  const float w = TWO_PI * clampF(rate, f) / rate, c = std::cos(w), al = std::sin(w) / (2.0f * q);
  return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
}

// The numerator sums to zero, so a constant input is removed entirely.
Biquad Biquad::highpass(float rate, float f, float q) {
  const float w = TWO_PI * clampF(rate, f) / rate, c = std::cos(w), al = std::sin(w) / (2.0f * q);
  return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
}

Biquad Biquad::bandpass(float rate, float f, float q) {
  Biquad b;
  b.setBandpass(rate, f, q);
  return b;
}

// Copies the five coefficients and leaves x1, x2, y1 and y2 alone; assigning the whole filter
// would clear its history and click in the middle of a sweep.
void Biquad::setLowpass(float rate, float f, float q) {
  const Biquad n = lowpass(rate, f, q);
  b0 = n.b0, b1 = n.b1, b2 = n.b2, a1 = n.a1, a2 = n.a2;
}

void Biquad::setBandpass(float rate, float f, float q) {
  const float w = TWO_PI * clampF(rate, f) / rate, c = std::cos(w), al = std::sin(w) / (2.0f * q);
  const float a0 = 1 + al;
  b0 = al / a0;
  b1 = 0;
  b2 = -al / a0;
  a1 = -2 * c / a0;
  a2 = (1 - al) / a0;
}

// A is the square root of the wanted gain, because the gain at f comes out as (al·A) / (al/A) =
// A². For 6 dB, A is about 1.41 and the gain about 2; at 0 dB numerator and denominator are equal
// and the signal passes unchanged.
Biquad Biquad::peak(float rate, float f, float q, float gainDb) {
  const float A = std::pow(10.0f, gainDb / 40.0f);
  const float w = TWO_PI * clampF(rate, f) / rate, c = std::cos(w), al = std::sin(w) / (2.0f * q);
  return make(1 + al * A, -2 * c, 1 - al * A, 1 + al / A, -2 * c, 1 - al / A);
}

void addMode(float* out, int64_t len, int rate, float f, float amp, float tau) {
  // Modes close to or above half the sample rate would alias, so they add nothing; callers need
  // not filter their mode lists.
  if (f <= 0.0f || f >= static_cast<float>(rate) * 0.48f || tau <= 0.0f) return;
  const double w = 2.0 * 3.14159265358979323846 * f / rate;
  // The shrink per frame: after tau seconds the product of all the factors is 1/e.
  const double r = std::exp(-1.0 / (tau * static_cast<float>(rate)));
  const float cr = static_cast<float>(std::cos(w) * r), sr = static_cast<float>(std::sin(w) * r);
  // The phasor starts on the real axis and the output reads the imaginary part, so the mode begins
  // at exactly zero.
  float re = amp, im = 0.0f;
  // Past 80 dB down the mode is inaudible.
  const int64_t n = std::min<int64_t>(len, static_cast<int64_t>(tau * static_cast<float>(rate) * 9.2));
  for (int64_t k = 0; k < n; ++k) {
    out[k] += im;
    // Held in nr because the next line still needs the old re.
    const float nr = re * cr - im * sr;
    im = re * sr + im * cr;
    re = nr;
  }
}

Reverb::Reverb(int rate, float size, float damp) {
  static const int combT[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int apT[4] = {556, 441, 341, 225};
  // The delay lengths are meant for 44100 Hz and are scaled to keep the same times. The first comb
  // on the left at 48000 Hz is 1214 + 1 = 1215 frames; the + 1 also keeps a line from being empty
  // at very low rates.
  const double k = rate / 44100.0;
  for (int c = 0; c < 2; ++c) {
    // The right side's lines are 23 frames longer before scaling, so the two sides ring
    // differently although they get the same mono input.
    const int spread = c == 0 ? 0 : 23;
    for (int j = 0; j < 8; ++j) comb_[c][j].buf.assign(static_cast<size_t>((combT[j] + spread) * k) + 1, 0.0f);
    for (int j = 0; j < 4; ++j) ap_[c][j].buf.assign(static_cast<size_t>((apT[j] + spread) * k) + 1, 0.0f);
  }
  // Between 0.7 and 0.98: staying below 1 is what makes the combs die away.
  feedback_ = 0.7f + 0.28f * std::clamp(size, 0.0f, 1.0f);
  damp_ = 0.4f * std::clamp(damp, 0.0f, 1.0f);
}

// Adds to out rather than overwriting it. A null in stands for silence, which lets the tail ring
// out.
void Reverb::process(const float* in, float* out, int64_t frames, float wet) {
  const float g = 0.015f;
  std::vector<float> x(static_cast<size_t>(frames), 0.0f);
  if (in)
    for (int64_t n = 0; n < frames; ++n) x[static_cast<size_t>(n)] = (in[2 * n] + in[2 * n + 1]) * g;
  // The two sides share nothing but the input: one on a thread of its own.
  std::vector<float> side[2];
  // Touches only side c's delay lines and its own accumulator, which is what allows both sides to
  // run at once. The eight combs work in parallel on x; the all-passes then work one after another
  // on their sum.
  auto run = [&](int c) {
    std::vector<float>& acc = side[c];
    acc.assign(static_cast<size_t>(frames), 0.0f);
    for (Comb& cb : comb_[c]) {
      float* buf = cb.buf.data();
      const size_t len = cb.buf.size();
      size_t i = cb.i;
      float store = cb.store;
      for (int64_t n = 0; n < frames; ++n) {
        const float y = buf[i];
        // A low-pass inside the feedback loop: each trip round loses more treble, so highs fade
        // faster than lows.
        store = y * (1.0f - damp_) + store * damp_;
        buf[i] = x[static_cast<size_t>(n)] + store * feedback_;
        if (++i == len) i = 0;
        acc[static_cast<size_t>(n)] += y;
      }
      // Writing the position and the filter state back is what joins this stretch to the next
      // call's.
      cb.i = i;
      cb.store = store;
    }
    for (Allpass& ap : ap_[c]) {
      float* buf = ap.buf.data();
      const size_t len = ap.buf.size();
      size_t i = ap.i;
      for (int64_t n = 0; n < frames; ++n) {
        const float v = acc[static_cast<size_t>(n)];
        const float b = buf[i];
        buf[i] = v + b * 0.5f;
        acc[static_cast<size_t>(n)] = b - v;
        if (++i == len) i = 0;
      }
      ap.i = i;
    }
  };
  if (pf::HAVE_THREADS && frames > 48000) {
    std::thread right([&] {
      pf::audio::NoDenormals flush;
      run(1);
    });
    run(0);
    // side[1] is read below, so the thread must have ended first.
    right.join();
  } else {
    run(0);
    run(1);
  }
  for (int64_t n = 0; n < frames; ++n) {
    out[2 * n] += side[0][static_cast<size_t>(n)] * wet;
    out[2 * n + 1] += side[1][static_cast<size_t>(n)] * wet;
  }
}

// data is sized from frames, which works because frames is declared before data in the struct.
Buffer::Buffer(int r, int ch, double seconds)
    : rate(r), channels(ch), frames(static_cast<int64_t>(std::llround(seconds * r))),
      data(static_cast<size_t>(frames * ch), 0.0f) {}

namespace {
// Calls fn(source index, frame) over the frames [at, at + n) that land in the
// buffer, wrapping past the end when asked, in contiguous runs.
template <class F>
void runs(int64_t n, int64_t at, int64_t frames, bool wrap, F fn) {
  // Skips the part of the source that lies before the buffer: with at = -100 the first frame used
  // is source frame 100, landing on 0.
  int64_t k = at < 0 ? -at : 0;
  while (k < n) {
    int64_t j = at + k;
    if (j >= frames) {
      if (!wrap) return;
      j %= frames;
    }
    // Ends a run at the source's end or the buffer's, whichever is nearer. With 1000 frames, at =
    // 900 and n = 300, wrapping gives 100 frames at 900 and then 200 at 0.
    const int64_t len = std::min(n - k, frames - j);
    fn(k, j, len);
    k += len;
  }
}
}  // namespace

void Buffer::addMono(const float* s, int64_t n, int64_t at, float gain, float pan, bool wrap) {
  // Maps pan -1..1 to an angle 0..π/2. In the centre both cosine and sine are 0.707, and the
  // factor 1.414 brings each side back to gain 1; hard left or right gets 1.414. A mono buffer
  // ignores pan.
  const float a = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * PI;
  const float gl = gain * std::cos(a) * 1.41421356f, gr = gain * std::sin(a) * 1.41421356f;
  runs(n, at, frames, wrap, [&](int64_t k, int64_t j, int64_t len) {
    const float* src = s + k;
    if (channels == 2) {
      float* d = data.data() + 2 * j;
      for (int64_t i = 0; i < len; ++i) {
        d[2 * i] += src[i] * gl;
        d[2 * i + 1] += src[i] * gr;
      }
    } else {
      float* d = data.data() + j;
      for (int64_t i = 0; i < len; ++i) d[i] += src[i] * gain;
    }
  });
}

void Buffer::addStereo(const float* lr, int64_t n, int64_t at, float gain, bool wrap) {
  runs(n, at, frames, wrap, [&](int64_t k, int64_t j, int64_t len) {
    const float* src = lr + 2 * k;
    if (channels == 2) {
      float* d = data.data() + 2 * j;
      for (int64_t i = 0; i < 2 * len; ++i) d[i] += src[i] * gain;
    } else {
      float* d = data.data() + j;
      for (int64_t i = 0; i < len; ++i) d[i] += 0.5f * (src[2 * i] + src[2 * i + 1]) * gain;
    }
  });
}

void Buffer::reverbFrom(const Buffer& send, float size, float damp, float wet, double tailSeconds, bool wrap) {
  ReverbPass(*this, send, size, damp, wet, tailSeconds, wrap).step(INT64_MAX);
}

// The send is copied, so it may be dst itself and may change afterwards. dst is kept by reference
// and must outlive the pass.
ReverbPass::ReverbPass(Buffer& dst, const Buffer& send, float size, float damp, float wet, double tailSeconds,
                       bool wrap)
    : dst_(dst), rv_(dst.rate, size, damp), frames_(dst.frames), wet_(wet), wrap_(wrap) {
  // Without wrap the tail would fall past the buffer's end and be dropped, so it is not computed.
  const int64_t tail = wrap ? static_cast<int64_t>(tailSeconds * dst.rate) : 0;
  total_ = frames_ + tail;
  in_.assign(static_cast<size_t>(frames_ * 2), 0.0f);
  for (int64_t k = 0; k < std::min(frames_, send.frames); ++k) {
    in_[static_cast<size_t>(2 * k)] = send.data[static_cast<size_t>(k * send.channels)];
    // Reads the last channel, so a mono send feeds both sides.
    in_[static_cast<size_t>(2 * k + 1)] = send.data[static_cast<size_t>(k * send.channels + send.channels - 1)];
  }
  out_.assign(static_cast<size_t>(total_ * 2), 0.0f);
}

bool ReverbPass::step(int64_t frames) {
  // The reverb keeps its state between calls, so stretches join seamlessly:
  // the send's frames first, then the tail ringing out on silence.
  int64_t n = std::min(frames, total_ - done_);
  // One call may cross from the send into the tail: with 1000 send frames, 900 done and 200 asked
  // for, 100 read the send and 100 run on silence.
  if (done_ < frames_ && n > 0) {
    const int64_t m = std::min(n, frames_ - done_);
    rv_.process(in_.data() + 2 * done_, out_.data() + 2 * done_, m, wet_);
    done_ += m;
    n -= m;
  }
  if (n > 0) {
    rv_.process(nullptr, out_.data() + 2 * done_, n, wet_);
    done_ += n;
  }
  if (done_ < total_) return false;
  // out_ is emptied once added, so a further call returns true without adding the reverb twice.
  if (!out_.empty()) {
    dst_.addStereo(out_.data(), total_, 0, 1.0f, wrap_);
    out_.clear();
    out_.shrink_to_fit();
    in_.clear();
    in_.shrink_to_fit();
  }
  return true;
}

void Buffer::removeMean() {
  for (int c = 0; c < channels; ++c) {
    // Summed in double, since a float total loses small samples over a long clip.
    double sum = 0.0;
    for (int64_t k = 0; k < frames; ++k) sum += data[static_cast<size_t>(k * channels + c)];
    const float m = frames > 0 ? static_cast<float>(sum / static_cast<double>(frames)) : 0.0f;
    for (int64_t k = 0; k < frames; ++k) data[static_cast<size_t>(k * channels + c)] -= m;
  }
}

void Buffer::normalise(float peakDb) {
  float peak = 0.0f;
  for (float s : data) peak = std::max(peak, std::fabs(s));
  // Silence stays as it is; dividing by its peak would give infinities.
  if (peak <= 0.0f) return;
  const float g = dbGain(peakDb) / peak;
  for (float& s : data) s *= g;
}

// The mean goes first, as taking it out after the fades would lift the silent ends off zero. The
// peak is set last because the fades may lower it.
void Buffer::finishOneShot(float peakDb, double fadeInSeconds, double fadeOutSeconds) {
  removeMean();
  const int64_t fi = std::min<int64_t>(frames, static_cast<int64_t>(fadeInSeconds * rate));
  const int64_t fo = std::min<int64_t>(frames, static_cast<int64_t>(fadeOutSeconds * rate));
  for (int64_t k = 0; k < fi; ++k)
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(k * channels + c)] *= static_cast<float>(k) / static_cast<float>(fi);
  // Counts back from the last frame, where the gain is 0, along a half cosine to nearly 1.
  for (int64_t k = 0; k < fo; ++k) {
    const float g = 0.5f - 0.5f * std::cos(PI * static_cast<float>(k) / static_cast<float>(fo));
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>((frames - 1 - k) * channels + c)] *= g;
  }
  normalise(peakDb);
}

void Buffer::finishLoop(float peakDb) {
  removeMean();
  normalise(peakDb);
}

}  // namespace snd
