// Lane and pin sounds, modelled rather than sampled: a struck hollow maple pin
// rings in a handful of inharmonic wood modes under a sharp contact click;
// pins landing on the deck and the kickbacks give low board thuds; the ball
// is a heavy low thump. A strike is a few dozen of these events scattered the
// way a rack falls, in a reverberant room.
#include <algorithm>

#include "content/audio/Generators.h"

namespace snd {

namespace {

// Scratch mono line of `seconds`.
std::vector<float> line(int rate, double seconds) { return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f); }

// A noise burst with an exponential decay through a filter.
void noiseBurst(std::vector<float>& out, int rate, float amp, float tau, Biquad f, Rng& rng) {
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(out.size()), static_cast<int64_t>(tau * static_cast<float>(rate) * 8.0f));
  const float d = std::exp(-1.0f / (tau * static_cast<float>(rate)));
  float e = amp;
  for (int64_t k = 0; k < n; ++k, e *= d) out[static_cast<size_t>(k)] += f(rng.bi() * e);
}

// A hollow maple pin struck: strength 0..1.
void pinKnock(Buffer& b, double t, float strength, float pan, Rng& rng) {
  const int rate = b.rate;
  auto s = line(rate, 0.3);
  static const float ratio[] = {1.0f, 1.47f, 2.09f, 2.56f, 3.18f, 3.91f, 4.72f};
  static const float amp[] = {1.0f, 0.75f, 0.55f, 0.42f, 0.3f, 0.22f, 0.15f};
  const float f0 = rng.range(720.0f, 1060.0f);
  const float bright = 0.55f + 0.45f * strength;
  for (int k = 0; k < 7; ++k) {
    const float a = amp[k] * rng.range(0.6f, 1.2f) * (k >= 3 ? bright : 1.0f);
    const float tau = 0.05f / (1.0f + 0.55f * static_cast<float>(k)) * rng.range(0.7f, 1.3f);
    addMode(s.data(), static_cast<int64_t>(s.size()), rate, f0 * ratio[k] * rng.range(0.97f, 1.03f), a, tau);
  }
  // The hollow body's low "tock".
  addMode(s.data(), static_cast<int64_t>(s.size()), rate, f0 * rng.range(0.25f, 0.3f), 0.7f, 0.03f);
  noiseBurst(s, rate, 1.2f * bright, 0.0007f, Biquad::highpass(static_cast<float>(rate), 1800.0f), rng);
  b.addMono(s.data(), static_cast<int64_t>(s.size()), b.frameAt(t), 0.5f * strength, pan);
}

// A pin landing on the wooden deck, or hitting a kickback board.
void deckThud(Buffer& b, double t, float strength, float pan, float low, Rng& rng) {
  const int rate = b.rate;
  auto s = line(rate, 0.45);
  const float f = rng.range(150.0f, 240.0f) * low;
  addMode(s.data(), static_cast<int64_t>(s.size()), rate, f, 1.0f, 0.07f);
  addMode(s.data(), static_cast<int64_t>(s.size()), rate, f * rng.range(2.2f, 2.7f), 0.5f, 0.035f);
  addMode(s.data(), static_cast<int64_t>(s.size()), rate, f * rng.range(4.1f, 4.9f), 0.25f, 0.02f);
  noiseBurst(s, rate, 0.9f, 0.008f, Biquad::lowpass(static_cast<float>(rate), 1400.0f), rng);
  b.addMono(s.data(), static_cast<int64_t>(s.size()), b.frameAt(t), 0.45f * strength, pan);
  // The pin itself rings a little as it lands.
  pinKnock(b, t + 0.002, 0.25f * strength, pan, rng);
}

// The heavy ball meeting the rack (or the pit): a low pitch-dropping thump.
void ballThump(Buffer& b, double t, float strength, Rng& rng) {
  const int rate = b.rate;
  auto s = line(rate, 0.6);
  double ph = 0.0;
  for (size_t k = 0; k < s.size(); ++k) {
    const float tt = static_cast<float>(k) / static_cast<float>(rate);
    const float f = 62.0f + 90.0f * std::exp(-tt / 0.025f);
    ph += f / static_cast<float>(rate);
    s[k] += sin01(ph) * std::exp(-tt / 0.13f);
  }
  noiseBurst(s, rate, 0.8f, 0.012f, Biquad::lowpass(static_cast<float>(rate), 2200.0f), rng);
  b.addMono(s.data(), static_cast<int64_t>(s.size()), b.frameAt(t), 0.55f * strength, 0.0f);
}

// The bright wash of many pins clattering at once.
void crashWash(Buffer& b, double t, float strength, double seconds, Rng& rng) {
  const int rate = b.rate;
  auto s = line(rate, seconds);
  Biquad bp = Biquad::bandpass(static_cast<float>(rate), 2600.0f, 0.6f);
  Biquad lo = Biquad::lowpass(static_cast<float>(rate), 7000.0f);
  for (size_t k = 0; k < s.size(); ++k) {
    const float tt = static_cast<float>(k) / static_cast<float>(rate);
    const float env = (1.0f - std::exp(-tt / 0.004f)) * std::exp(-tt / 0.16f);
    // Grainy: the wash is many small contacts, not smooth hiss.
    const float grain = rng.chance(0.35f) ? 1.0f : 0.25f;
    s[k] = lo(bp(rng.bi() * env * grain));
  }
  for (float pan : {-0.5f, 0.5f}) b.addMono(s.data(), static_cast<int64_t>(s.size()), b.frameAt(t), 0.9f * strength, pan);
}

// Exponentially spread time after t0 with the given mean, clipped to maxT.
double after(Rng& rng, double t0, double mean, double maxT) {
  const double u = std::max(1e-6f, rng.uni());
  return std::min(maxT, t0 - mean * std::log(u));
}

}  // namespace

std::vector<float> uiClick(int rate) {
  Buffer b(rate, 1, UI_CLICK_SECONDS);
  Rng rng(11);
  addMode(b.data.data(), b.frames, rate, 1150.0f, 1.0f, 0.006f);
  addMode(b.data.data(), b.frames, rate, 2480.0f, 0.45f, 0.003f);
  addMode(b.data.data(), b.frames, rate, 540.0f, 0.35f, 0.009f);
  std::vector<float> n(static_cast<size_t>(b.frames), 0.0f);
  noiseBurst(n, rate, 0.6f, 0.0005f, Biquad::bandpass(static_cast<float>(rate), 3000.0f, 0.8f), rng);
  for (size_t k = 0; k < n.size(); ++k) b.data[k] += n[k];
  b.finishOneShot(-10.0f, 0.0005, 0.02);
  return b.data;
}

std::vector<float> pinSingle(int rate) {
  Buffer b(rate, 2, PIN_SINGLE_SECONDS);
  Rng rng(21);
  ballThump(b, 0.004, 0.6f, rng);
  pinKnock(b, 0.005, 1.0f, 0.1f, rng);
  pinKnock(b, 0.09, 0.55f, -0.25f, rng);
  deckThud(b, 0.31, 0.8f, 0.2f, 1.0f, rng);
  deckThud(b, 0.52, 0.35f, -0.3f, 0.8f, rng);
  for (int k = 0; k < 4; ++k) pinKnock(b, rng.range(0.55f, 1.0f), rng.range(0.05f, 0.18f), rng.bi() * 0.6f, rng);
  b.reverb(0.55f, 0.45f, 0.45f, 0.0, false);
  b.finishOneShot(-3.0f, 0.001, 0.15);
  return b.data;
}

std::vector<float> pinStrike(int rate, int variant) {
  Buffer b(rate, 2, PIN_STRIKE_SECONDS);
  Rng rng(100 + static_cast<uint64_t>(variant));
  const bool big = variant >= 2;
  const double t0 = 0.004;
  ballThump(b, t0, big ? 1.0f : 0.8f, rng);
  pinKnock(b, t0, 1.0f, 0.0f, rng);
  crashWash(b, t0 + 0.01, big ? 0.9f : 0.6f, 1.2, rng);
  // The chain reaction through the rack.
  const int chain = (big ? 14 : 9) + rng.below(4);
  for (int k = 0; k < chain; ++k) pinKnock(b, after(rng, t0 + 0.008, 0.07, 0.4), rng.range(0.5f, 1.0f), rng.bi() * 0.7f, rng);
  // Pins flying into each other and the side boards.
  const int scatter = (big ? 24 : 15) + rng.below(6);
  for (int k = 0; k < scatter; ++k) pinKnock(b, after(rng, 0.12, 0.3, 1.6), rng.range(0.15f, 0.65f), rng.bi(), rng);
  // Landing on the deck, then the kickbacks and the pit.
  const int land = (big ? 9 : 6) + rng.below(3);
  for (int k = 0; k < land; ++k) deckThud(b, rng.range(0.12f, 0.9f), rng.range(0.35f, 0.9f), rng.bi() * 0.8f, 1.0f, rng);
  for (int k = 0; k < 4; ++k) deckThud(b, rng.range(0.3f, 1.2f), rng.range(0.3f, 0.7f), rng.bi(), 0.65f, rng);
  // Settling rattle.
  for (int k = 0; k < 10; ++k) pinKnock(b, rng.range(0.9f, 1.9f), rng.range(0.04f, 0.16f), rng.bi(), rng);
  b.reverb(0.6f, 0.45f, 0.5f, 0.0, false);
  b.finishOneShot(big ? -1.0f : -1.5f, 0.001, 0.3);
  return b.data;
}

std::vector<float> ballRolling(int rate) {
  // Made longer by a cross-fade stretch, then the stretch folded onto the
  // start so the end runs straight into the beginning.
  const double fadeS = 0.3;
  const int64_t n = static_cast<int64_t>(std::llround(BALL_ROLLING_SECONDS * rate));
  const int64_t fade = static_cast<int64_t>(fadeS * rate);
  const int64_t warm = rate / 2;
  Rng rng(31);
  const float fr = static_cast<float>(rate);
  Biquad lo1 = Biquad::lowpass(fr, 130.0f), lo2 = Biquad::lowpass(fr, 130.0f);
  Biquad boom = Biquad::bandpass(fr, 78.0f, 2.5f);
  Biquad body = Biquad::bandpass(fr, 320.0f, 1.0f);
  Biquad grit = Biquad::bandpass(fr, 2300.0f, 0.8f);
  Biquad hp = Biquad::highpass(fr, 30.0f);
  std::vector<float> x(static_cast<size_t>(n + fade));
  for (int64_t k = -warm; k < n + fade; ++k) {
    const float w = rng.bi();
    const float low = lo2(lo1(w)) * 6.0f + boom(w) * 1.6f;
    const float mid = body(w) * 0.35f;
    // Modulations repeat a whole number of times per loop (20, 49 and 2 cycles).
    const double c = static_cast<double>(k) / static_cast<double>(n);
    const float roll = 1.0f + 0.14f * sin01(20.0 * c) + 0.07f * sin01(2.0 * c + 0.25);
    const float holes = 0.6f + 0.4f * std::fabs(sin01(49.0 * c * 0.5));
    const float v = hp((low + mid) * roll + grit(w) * 0.04f * holes);
    if (k >= 0) x[static_cast<size_t>(k)] = v;
  }
  std::vector<float> out(x.begin(), x.begin() + n);
  for (int64_t k = 0; k < fade; ++k) {
    // Equal power: the two noises are unrelated.
    const float a = 0.5f * PI * static_cast<float>(k) / static_cast<float>(fade);
    out[static_cast<size_t>(k)] = x[static_cast<size_t>(k)] * std::sin(a) + x[static_cast<size_t>(n + k)] * std::cos(a);
  }
  Buffer b(rate, 1, BALL_ROLLING_SECONDS);
  b.data = std::move(out);
  b.finishLoop(-6.0f);
  return b.data;
}

std::vector<float> gutter(int rate) {
  Buffer b(rate, 2, GUTTER_SECONDS);
  Rng rng(41);
  // The ball drops off the gutter's end into the padded pit and rolls to a stop.
  const int64_t n = b.frames;
  std::vector<float> rumble(static_cast<size_t>(n), 0.0f);
  Biquad lo1 = Biquad::lowpass(static_cast<float>(rate), 160.0f), lo2 = Biquad::lowpass(static_cast<float>(rate), 160.0f);
  for (int64_t k = 0; k < n; ++k) {
    const float tt = static_cast<float>(k) / static_cast<float>(rate);
    const float env = std::min(1.0f, tt / 0.05f) * std::exp(-tt / 0.35f);
    rumble[static_cast<size_t>(k)] = lo2(lo1(rng.bi())) * 5.0f * env;
  }
  b.addMono(rumble.data(), n, 0, 0.5f, 0.0f);
  ballThump(b, 0.02, 0.75f, rng);
  deckThud(b, 0.05, 0.5f, 0.3f, 0.55f, rng);
  deckThud(b, 0.33, 0.25f, -0.2f, 0.5f, rng);
  crowdGroan(b, 0.18, 0.9f, rng);
  b.reverb(0.6f, 0.5f, 0.4f, 0.0, false);
  b.finishOneShot(-3.0f, 0.001, 0.4);
  return b.data;
}

}  // namespace snd
