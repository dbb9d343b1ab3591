// The crowd: voices are pulse sources through three vowel formants with a
// pitch contour ("woo!", "yeah!", "aww"), claps are short resonant noise
// bursts from clappers each keeping their own pace, and a soft roar of many
// far voices fills between them; all in the same room reverb as the lane.
#include <algorithm>
#include <functional>
#include <memory>

#include "content/audio/Generators.h"

namespace snd {

namespace {

struct Vowel {
  float f1, f2, f3;
};
constexpr Vowel AH{730, 1090, 2440}, OH{570, 840, 2410}, OO{300, 870, 2240}, EH{530, 1840, 2480}, EE{270, 2290, 3010},
    AE{660, 1720, 2410};

Vowel mixVowel(const Vowel& a, const Vowel& b, float t) {
  return {a.f1 + (b.f1 - a.f1) * t, a.f2 + (b.f2 - a.f2) * t, a.f3 + (b.f3 - a.f3) * t};
}

struct Shout {
  double start;
  float seconds;
  float f0;        // Hz
  float rise;      // pitch lift at the peak (0.4 = 40 % up)
  float fall = 0;  // pitch drop by the end, on top of the contour
  Vowel from, to;  // the vowel glides across the shout
  float amp;
  float pan;
  float breath;  // share of breath noise
  float formantScale;
};

void shout(Buffer& b, const Shout& v, Rng& rng) {
  const int rate = b.rate;
  const float fr = static_cast<float>(rate);
  const int64_t n = static_cast<int64_t>(v.seconds * static_cast<float>(rate));
  std::vector<float> s(static_cast<size_t>(n));
  Biquad f1, f2, f3;
  OnePole tilt(fr, 2500.0f);
  float phase = rng.uni();
  float wander = 0.0f, base = v.f0, vibDepth = 0.0f;
  Phase vib;
  const float vibRate = rng.range(4.5f, 6.5f);
  for (int64_t k = 0; k < n; ++k) {
    const float u = static_cast<float>(k) / static_cast<float>(n);
    if ((k & 63) == 0) {
      // Formants, pitch contour and drift move slowly: set them every 64 frames.
      const Vowel w = mixVowel(v.from, v.to, std::min(1.0f, u * 1.4f));
      f1.setBandpass(fr, w.f1 * v.formantScale, 5.0f);
      f2.setBandpass(fr, w.f2 * v.formantScale, 9.0f);
      f3.setBandpass(fr, w.f3 * v.formantScale, 13.0f);
      wander += (rng.bi() * 0.02f - wander) * 0.05f;
      // Up quickly to the peak, then sagging to the end.
      const float contour = u < 0.22f ? std::sin(u / 0.22f * 0.5f * PI) : 1.0f - 1.3f * (u - 0.22f);
      base = v.f0 * (1.0f + v.rise * contour - v.fall * u + wander);
      vibDepth = 0.015f * std::min(1.0f, u * 4.0f) * v.f0;
    }
    const float f = base + vibDepth * sinf01(vib(vibRate / fr));
    const float dt = f / fr;
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
    const float saw = 2.0f * phase - 1.0f - blep(phase, dt);
    const float src = tilt(saw) * (1.0f - v.breath) + rng.bi() * v.breath * 0.6f;
    const float env = std::min(1.0f, u / 0.08f) * (u < 0.6f ? 1.0f - 0.3f * u : 0.82f * (1.0f - u) / 0.4f);
    s[static_cast<size_t>(k)] = (f1(src) + 0.55f * f2(src) + 0.3f * f3(src)) * env;
  }
  b.addMono(s.data(), n, b.frameAt(v.start), v.amp, v.pan);
}

// One person clapping at their own pace from t0 to t1, tailing off.
void clapper(Buffer& b, double t0, double t1, float amp, Rng& rng) {
  const int rate = b.rate;
  const float fr = static_cast<float>(rate);
  const float pan = rng.bi() * 0.85f;
  const float res = rng.range(900.0f, 2400.0f);  // their hands' hollow
  const float pace = rng.range(3.6f, 5.4f);
  const int64_t len = static_cast<int64_t>(0.03 * rate);
  std::vector<float> c(static_cast<size_t>(len));
  for (double t = t0; t < t1; t += (1.0 / pace) * rng.range(0.85f, 1.15f)) {
    const double u = (t - t0) / (t1 - t0);
    // Fewer and softer claps as the applause dies away.
    if (u > 0.6 && rng.chance(static_cast<float>((u - 0.6) * 1.5))) continue;
    const float a = amp * rng.range(0.7f, 1.0f) * static_cast<float>(std::min(1.0, u * 6.0 + 0.3) * (1.0 - 0.6 * u));
    Biquad bp = Biquad::bandpass(fr, res * rng.range(0.92f, 1.08f), 1.6f);
    Biquad hp = Biquad::highpass(fr, 600.0f);
    const float tau = rng.range(0.0035f, 0.0065f);
    for (int64_t k = 0; k < len; ++k) {
      const float tt = static_cast<float>(k) / fr;
      const float e = std::min(1.0f, tt / 0.0007f) * std::exp(-tt / tau);
      const float w = rng.bi() * e;
      c[static_cast<size_t>(k)] = bp(w) * 2.2f + hp(w) * 0.35f;
    }
    b.addMono(c.data(), len, b.frameAt(t), a, pan);
  }
}

// The far crowd: shaped noise in the voice band.
void roar(Buffer& b, double t0, double attack, double hold, double decay, float amp, Rng& rng) {
  const int rate = b.rate;
  const float fr = static_cast<float>(rate);
  const int64_t n = static_cast<int64_t>((attack + hold + decay * 3.0) * rate);
  std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
  Biquad a1 = Biquad::bandpass(fr, 520.0f, 0.9f), a2 = Biquad::bandpass(fr, 1400.0f, 1.1f);
  Biquad c1 = Biquad::bandpass(fr, 560.0f, 0.9f), c2 = Biquad::bandpass(fr, 1300.0f, 1.1f);
  OnePole flutterL(fr, 9.0f), flutterR(fr, 9.0f);
  for (int64_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / rate;
    const float env = static_cast<float>(t < attack          ? t / attack
                                         : t < attack + hold ? 1.0
                                                             : std::exp(-(t - attack - hold) / decay));
    // Many voices rise and fall: a slow random flutter in level.
    const float fl = 0.7f + 2.0f * std::fabs(flutterL(rng.bi())), frt = 0.7f + 2.0f * std::fabs(flutterR(rng.bi()));
    l[static_cast<size_t>(k)] = (a1(rng.bi()) + 0.6f * a2(rng.bi())) * env * fl;
    r[static_cast<size_t>(k)] = (c1(rng.bi()) + 0.6f * c2(rng.bi())) * env * frt;
  }
  b.addMono(l.data(), n, b.frameAt(t0), amp, -0.7f);
  b.addMono(r.data(), n, b.frameAt(t0), amp, 0.7f);
}

// A two-finger whistle: up, hold, a falling tail.
void whistle(Buffer& b, double t0, float f, float amp, Rng& rng) {
  const int rate = b.rate;
  const float fr = static_cast<float>(rate);
  const float seconds = rng.range(0.55f, 0.85f);
  const int64_t n = static_cast<int64_t>(seconds * static_cast<float>(rate));
  std::vector<float> s(static_cast<size_t>(n));
  Biquad air = Biquad::bandpass(fr, f, 8.0f);
  double ph = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    const float u = static_cast<float>(k) / static_cast<float>(n);
    const float glide = u < 0.15f ? 0.82f + 0.18f * u / 0.15f : u < 0.6f ? 1.0f : 1.0f - 0.25f * (u - 0.6f) / 0.4f;
    ph += f * glide * (1.0f + 0.004f * sin01(7.0 * static_cast<double>(k) / fr)) / fr;
    const float env = std::min(1.0f, u / 0.05f) * (u > 0.8f ? (1.0f - u) / 0.2f : 1.0f);
    s[static_cast<size_t>(k)] = (sin01(ph) + air(rng.bi()) * 0.8f) * env;
  }
  b.addMono(s.data(), n, b.frameAt(t0), amp, rng.bi() * 0.6f);
}

Shout randomShout(Rng& rng, double start, bool excited) {
  Shout v;
  const bool high = rng.chance(0.45f);
  v.start = start;
  v.seconds = rng.range(0.45f, excited ? 1.3f : 0.9f);
  v.f0 = high ? rng.range(220.0f, 340.0f) : rng.range(105.0f, 175.0f);
  v.formantScale = high ? 1.15f : 1.0f;
  v.rise = excited ? rng.range(0.25f, 0.6f) : rng.range(0.1f, 0.3f);
  static const Vowel starts[] = {OO, EE, AE, EH, AH};
  static const Vowel ends[] = {OH, AH, AH, EH, AH};
  const int k = rng.below(5);
  v.from = starts[k];
  v.to = ends[k];
  v.amp = rng.range(0.5f, 1.0f);
  v.pan = rng.bi() * 0.8f;
  v.breath = rng.range(0.15f, 0.35f);
  return v;
}

}  // namespace

namespace {

// A cheer made a piece at a time, in the order its one-go form made them (the
// random draws come in the same order, so the samples are the same).
struct CheerWork {
  CheerWork(int rate, double seconds, uint64_t seed, int v) : b(rate, 2, seconds), rng(seed), variant(v) {}
  Buffer b;
  Rng rng;
  int variant;
  int count = 0, k = 0;  // shouts or clappers: how many, how many made
  std::unique_ptr<ReverbPass> reverb;
};

std::function<bool()> roomStep(const std::shared_ptr<CheerWork>& w, float size, float damp, float wet) {
  return [w, size, damp, wet] {
    if (!w->reverb) w->reverb = std::make_unique<ReverbPass>(w->b, w->b, size, damp, wet, 0.0, false);
    if (!w->reverb->step(w->b.rate / 4)) return false;
    w->reverb.reset();
    return true;
  };
}

std::vector<float> whole(pf::audio::ClipPlan plan) {
  for (auto& chain : plan.chains)
    for (auto& step : chain)
      while (!step()) {
      }
  return plan.finish();
}

}  // namespace

pf::audio::ClipPlan cheerStrikePlan(int rate, int variant) {
  auto w = std::make_shared<CheerWork>(rate, CHEER_STRIKE_SECONDS, 200 + static_cast<uint64_t>(variant), variant);
  pf::audio::ClipPlan plan;
  plan.chains.push_back({
      [w] {
        roar(w->b, 0.05, 0.35, 0.9, 0.7, 0.22f, w->rng);
        w->count = 22 + w->rng.below(6);
        return true;
      },
      [w] {
        // Most react at once; some a beat later, a few shout twice.
        Rng& rng = w->rng;
        const int shouts = w->count, k = w->k++;
        const double t = k < shouts * 2 / 3 ? rng.range(0.05f, 0.45f) : rng.range(0.6f, 1.8f);
        shout(w->b, randomShout(rng, t, true), rng);
        return w->k >= shouts;
      },
      [w] {
        w->count = 26 + w->rng.below(8);
        w->k = 0;
        return true;
      },
      [w] {
        Rng& rng = w->rng;
        clapper(w->b, rng.range(0.25f, 0.6f), rng.range(2.6f, 3.7f), 0.36f, rng);
        return ++w->k >= w->count;
      },
      [w] {
        Rng& rng = w->rng;
        Buffer& b = w->b;
        whistle(b, rng.range(0.3f, 0.6f), rng.range(2300.0f, 2900.0f), 0.08f, rng);
        if (w->variant != 1) whistle(b, rng.range(1.0f, 1.5f), rng.range(1900.0f, 2500.0f), 0.06f, rng);
        return true;
      },
      roomStep(w, 0.72f, 0.5f, 0.4f),
  });
  plan.finish = [w] {
    w->b.finishOneShot(-2.0f, 0.01, 0.6);
    return std::move(w->b.data);
  };
  return plan;
}

pf::audio::ClipPlan cheerSparePlan(int rate, int variant) {
  auto w = std::make_shared<CheerWork>(rate, CHEER_SPARE_SECONDS, 300 + static_cast<uint64_t>(variant), variant);
  pf::audio::ClipPlan plan;
  plan.chains.push_back({
      [w] {
        roar(w->b, 0.05, 0.3, 0.4, 0.5, 0.12f, w->rng);
        w->count = 9 + w->rng.below(5);
        return true;
      },
      [w] {
        Rng& rng = w->rng;
        shout(w->b, randomShout(rng, rng.range(0.05f, 0.6f), false), rng);
        return ++w->k >= w->count;
      },
      [w] {
        w->count = 22 + w->rng.below(8);
        w->k = 0;
        return true;
      },
      [w] {
        Rng& rng = w->rng;
        clapper(w->b, rng.range(0.15f, 0.45f), rng.range(1.9f, 2.8f), 0.4f, rng);
        return ++w->k >= w->count;
      },
      [w] {
        Rng& rng = w->rng;
        if (w->variant == 1) whistle(w->b, rng.range(0.25f, 0.5f), rng.range(2200.0f, 2700.0f), 0.05f, rng);
        return true;
      },
      roomStep(w, 0.7f, 0.5f, 0.4f),
  });
  plan.finish = [w] {
    w->b.finishOneShot(-3.0f, 0.01, 0.5);
    return std::move(w->b.data);
  };
  return plan;
}

std::vector<float> cheerStrike(int rate, int variant) { return whole(cheerStrikePlan(rate, variant)); }
std::vector<float> cheerSpare(int rate, int variant) { return whole(cheerSparePlan(rate, variant)); }

void crowdGroan(Buffer& b, double t, float gain, Rng& rng) {
  roar(b, t, 0.25, 0.3, 0.5, 0.08f * gain, rng);
  for (int k = 0; k < 11; ++k) {
    Shout v;
    const bool high = rng.chance(0.4f);
    v.start = t + rng.range(0.0f, 0.3f);
    v.seconds = rng.range(1.0f, 1.6f);
    v.f0 = high ? rng.range(230.0f, 300.0f) : rng.range(110.0f, 160.0f);
    v.formantScale = high ? 1.15f : 1.0f;
    // "Aww": a small lift, then down well below where it began.
    v.rise = rng.range(0.04f, 0.1f);
    v.fall = rng.range(0.25f, 0.4f);
    v.from = AH;
    v.to = OH;
    v.amp = rng.range(0.5f, 0.9f) * gain;
    v.pan = rng.bi() * 0.8f;
    v.breath = rng.range(0.2f, 0.35f);
    shout(b, v, rng);
  }
}

}  // namespace snd
