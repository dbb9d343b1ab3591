/*
 * Synthesises the music: notes are written as events, rendered per distinct sound, mixed with
 * reverb and laid out as finished tracks. A Song is filled through note() and chordNotes(), then
 * used up by one mix, in one go or through repeated mixStep() calls. A looping song is mixed
 * whole, because its notes wrap onto the start; the others go a stretch at a time. FormWork mixes
 * one Song per distinct section letter, and FormSource adds those sections together as the track
 * is read.
 */
#include "content/audio/Music.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <unordered_set>

#include "platform/GenCache.h"
#include "platform/Threads.h"
#include "platform/audio/Denormals.h"

namespace snd {

namespace {

// One call gives one sample. dt is in cycles per sample and must stay below 1, since a single
// subtraction undoes the wrap.
struct Saw {
  float ph = 0.0f;
  float operator()(float dt) {
    ph += dt;
    if (ph >= 1.0f) ph -= 1.0f;
    return 2.0f * ph - 1.0f - blep(ph, dt);
  }
};

// There are two edges to smooth: the rise where ph wraps and the fall at 0.5. h runs half a cycle
// ahead, so it wraps just as ph reaches 0.5.
struct Square {
  float ph = 0.0f;
  float operator()(float dt) {
    ph += dt;
    if (ph >= 1.0f) ph -= 1.0f;
    float h = ph + 0.5f;
    if (h >= 1.0f) h -= 1.0f;
    return (ph < 0.5f ? 1.0f : -1.0f) + blep(ph, dt) - blep(h, dt);
  }
};

// An exponential decay stepped by multiplication (no exp per sample).
struct Decay {
  // v is what the next call returns, so the first gives start itself; after tau * rate calls it is
  // at about 37 %. It moves per call, so a skipped call holds the decay still.
  float v, d;
  Decay(float rate, float tau, float start = 1.0f) : v(start), d(std::exp(-1.0f / (tau * rate))) {}
  float operator()() {
    const float r = v;
    v *= d;
    return r;
  }
};

// 1 while the note is held, then an exponential release.
struct Release {
  // A count of samples: 0.5 s at 48000 Hz gives 24000. The tail stands still until k gets there,
  // so k must rise by one a call.
  size_t held;
  Decay tail;
  Release(float rate, float dur, float tau) : held(static_cast<size_t>(dur * rate)), tail(rate, tau) {}
  float operator()(size_t k) { return k < held ? 1.0f : tail(); }
};

// A linear rise over `a` seconds.
struct Attack {
  float step, v = 0.0f;
  // The max keeps the step at 1 or less when the rise is shorter than one sample. At 48000 Hz,
  // 0.003 s is 144 samples, and the first call already returns 1/144 rather than 0.
  Attack(float rate, float a) : step(1.0f / std::max(1.0f, a * rate)) {}
  float operator()() { return v < 1.0f ? (v += step) > 1.0f ? (v = 1.0f) : v : 1.0f; }
};

// tanh-like soft clip, accurate enough below |x| = 3.
inline float soft(float x) {
  // At x = 3 the curve gives 3 * 36 / 108 = 1, so the clamp meets it exactly at full scale.
  // Without the clamp the result would go on growing past 1.
  x = std::clamp(x, -3.0f, 3.0f);
  return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

// Makes one note as mono samples, before its instrument's mix level is applied. Drums, marimba and
// bell choose their own length and take no notice of dur; the others add a tail after it for the
// release.
std::vector<float> renderNote(Inst inst, int rate, float hz, float dur, float vel, Rng& rng) {
  const float fr = static_cast<float>(rate);
  auto make = [&](float seconds) { return std::vector<float>(static_cast<size_t>(seconds * fr), 0.0f); };
  const double dph = hz / fr;
  std::vector<float> s;
  switch (inst) {
    case Inst::EPiano: {
      s = make(dur + 0.45f);
      const float tau = std::clamp(1.8f * std::pow(220.0f / hz, 0.35f), 0.5f, 3.0f);
      // The tine sounds at 13 times the note, so it is left out where that would come near half
      // the sample rate: at 48000 Hz, for notes above about 1660 Hz.
      const bool tine = hz * 13.0f < fr * 0.45f;
      Decay amp(fr, tau), idx(fr, 0.45f, (0.25f + 1.5f * vel) / TWO_PI), ting(fr, 0.045f, 0.14f * vel);
      Attack at(fr, 0.003f);
      Release rel(fr, dur, 0.09f);
      const float g = 0.55f + 0.45f * vel;
      Phase ph, ph13;
      const float dp = static_cast<float>(dph);
      for (size_t k = 0; k < s.size(); ++k) {
        const float p = ph(dp);
        const float index = idx() + 0.1f / TWO_PI;
        float v = sinf01(p + index * sinf01(p));
        const float t = ting();
        const float p13 = ph13(13.0f * dp);
        if (tine) v += t * sinf01(p13);
        s[k] = v * at() * amp() * rel(k) * g;
      }
      break;
    }
    case Inst::Bass: {
      s = make(dur + 0.25f);
      Decay h2(fr, 0.12f, 0.45f), h3(fr, 0.07f, 0.2f), pl(fr, 0.15f, 0.28f);
      Attack at(fr, 0.004f);
      Release rel(fr, dur, 0.05f);
      const float g = (0.6f + 0.4f * vel) / soft(0.84f);
      Phase ph;
      const float dp = static_cast<float>(dph);
      for (size_t k = 0; k < s.size(); ++k) {
        const float p = ph(dp);
        const float v = sinf01(p) + h2() * sinf01(2.0f * p) + h3() * sinf01(3.0f * p);
        s[k] = soft(0.84f * v) * g * at() * (0.72f + pl()) * rel(k);
      }
      break;
    }
    case Inst::Kick: {
      s = make(1.1f);
      // The pitch starts at 48 + 110 = 158 Hz and falls towards 48; after 0.03 s it is about 88.
      Decay sweep(fr, 0.03f, 110.0f / fr), body(fr, 0.2f), click(fr, 0.002f, 0.6f);
      Attack at(fr, 0.001f);
      OnePole lp(fr, 3000.0f);
      Phase ph;
      for (size_t k = 0; k < s.size(); ++k) {
        const float p = ph(48.0f / fr + sweep());
        s[k] = soft(1.5f * (sinf01(p) * body() * at() + lp(rng.bi()) * click())) * vel;
      }
      break;
    }
    case Inst::Snare: {
      s = make(0.8f);
      Biquad bp = Biquad::bandpass(fr, 2000.0f, 0.6f), hp = Biquad::highpass(fr, 5000.0f);
      Decay e1(fr, 0.11f, 1.6f), e2(fr, 0.06f, 0.4f), t1(fr, 0.05f, 0.6f), t2(fr, 0.03f, 0.3f);
      Attack at(fr, 0.0008f);
      Phase p1, p2;
      for (size_t k = 0; k < s.size(); ++k) {
        const float w = rng.bi();
        s[k] = (bp(w) * e1() + hp(w) * e2() + t1() * sinf01(p1(185.0f / fr)) + t2() * sinf01(p2(330.0f / fr))) * at() *
               vel;
      }
      break;
    }
    case Inst::Brush: {
      s = make(1.1f);
      Biquad lp = Biquad::lowpass(fr, 7000.0f), hp = Biquad::highpass(fr, 900.0f);
      Decay e(fr, 0.16f, 0.8f), tone(fr, 0.03f, 0.2f);
      Attack at(fr, 0.006f);
      Phase p;
      for (size_t k = 0; k < s.size(); ++k)
        s[k] = (hp(lp(rng.bi())) * e() + tone() * sinf01(p(200.0f / fr))) * at() * vel;
      break;
    }
    case Inst::HatClosed:
    case Inst::HatOpen: {
      const bool open = inst == Inst::HatOpen;
      s = make(open ? 1.4f : 0.2f);
      Biquad hp = Biquad::highpass(fr, 7000.0f), bp = Biquad::bandpass(fr, 10000.0f, 1.0f);
      Decay e(fr, open ? 0.2f : 0.028f, vel);
      for (size_t k = 0; k < s.size(); ++k) {
        const float w = rng.bi();
        s[k] = (hp(w) + 0.8f * bp(w)) * e();
      }
      break;
    }
    case Inst::Shaker: {
      s = make(0.25f);
      Biquad bp = Biquad::bandpass(fr, 6500.0f, 1.5f);
      Decay e(fr, 0.035f, 1.5f * vel);
      Attack at(fr, 0.01f);
      for (size_t k = 0; k < s.size(); ++k) {
        const float a = at();
        // e() is not called until the rise is over, so the decay starts from its full 1.5 * vel,
        // the level the rise ends on, and there is no jump between them.
        s[k] = bp(rng.bi()) * a * (a < 1.0f ? 1.5f * vel : e());
      }
      break;
    }
    case Inst::Clap: {
      s = make(0.45f);
      Biquad bp = Biquad::bandpass(fr, 1300.0f, 1.2f), hp = Biquad::highpass(fr, 3000.0f);
      Decay tail(fr, 0.06f, 0.5f), b1(fr, 0.003f), b2(fr, 0.003f), b3(fr, 0.003f);
      // The second and third bursts begin 9 and 18 ms after the first. Their decays stand still
      // until then, as the untaken side of a conditional makes no call.
      const size_t o2 = static_cast<size_t>(0.009f * fr), o3 = static_cast<size_t>(0.018f * fr);
      for (size_t k = 0; k < s.size(); ++k) {
        const float e = tail() + b1() + (k >= o2 ? b2() : 0.0f) + (k >= o3 ? b3() : 0.0f);
        const float w = rng.bi();
        s[k] = (bp(w) * 2.0f + hp(w) * 0.3f) * e * vel;
      }
      break;
    }
    case Inst::Lead: {
      s = make(dur + 0.8f);
      Square sq;
      Saw sw;
      Biquad lp;
      Decay bright(fr, 0.3f, 2600.0f * vel), sus(fr, 0.2f, 0.15f);
      Attack at(fr, 0.015f);
      Release rel(fr, dur, 0.12f);
      const float dt0 = static_cast<float>(dph);
      for (size_t k = 0; k < s.size(); ++k) {
        const float t = static_cast<float>(k) / fr;
        const float b = bright();
        // The cutoff is set once in 32 samples, while bright() is called for each one so that its
        // fall keeps its timing.
        if ((k & 31) == 0) lp.setLowpass(fr, 1600.0f + b, 0.9f);
        const float vib = 0.006f * std::clamp((t - 0.18f) / 0.3f, 0.0f, 1.0f) * sin01(5.3 * t);
        const float dt = dt0 * (1.0f + vib);
        const float v = 0.6f * sq(dt) + 0.4f * sw(dt * 1.0023f);
        s[k] = lp(v) * at() * (0.85f + sus()) * rel(k) * vel;
      }
      break;
    }
    case Inst::Marimba: {
      const float tau = std::clamp(0.5f * std::sqrt(262.0f / hz), 0.15f, 0.9f);
      s = make(std::max(1.2f, 7.0f * tau));
      const int64_t n = static_cast<int64_t>(s.size());
      addMode(s.data(), n, rate, hz, 1.0f, tau);
      addMode(s.data(), n, rate, hz * 3.93f, 0.35f, 0.08f);
      addMode(s.data(), n, rate, hz * 10.7f, 0.1f, 0.015f);
      OnePole lp(fr, 2000.0f);
      Decay mallet(fr, 0.002f, 0.5f);
      for (size_t k = 0; k < s.size() && k < static_cast<size_t>(0.02f * fr); ++k) s[k] += lp(rng.bi()) * mallet();
      for (float& v : s) v *= vel;
      break;
    }
    case Inst::Vibes: {
      s = make(dur + 1.6f);
      const int64_t n = static_cast<int64_t>(s.size());
      addMode(s.data(), n, rate, hz, 1.0f, 1.8f);
      addMode(s.data(), n, rate, hz * 4.0f, 0.25f, 0.35f);
      addMode(s.data(), n, rate, hz * 10.0f, 0.05f, 0.04f);
      Release rel(fr, dur, 0.25f);
      Phase trem;
      for (size_t k = 0; k < s.size(); ++k) s[k] *= (1.0f + 0.25f * sinf01(trem(5.5f / fr))) * rel(k) * vel;
      break;
    }
    case Inst::Pad: {
      s = make(dur + 2.5f);
      Saw a, b, c;
      Biquad lp1 = Biquad::lowpass(fr, 1300.0f), lp2 = Biquad::lowpass(fr, 1300.0f);
      a.ph = rng.uni(), b.ph = rng.uni(), c.ph = rng.uni();
      Attack at(fr, 0.4f);
      Release rel(fr, dur, 0.35f);
      const float dt = static_cast<float>(dph);
      for (size_t k = 0; k < s.size(); ++k) {
        const float v = a(dt * 0.9954f) + b(dt) + c(dt * 1.0046f);
        s[k] = lp2(lp1(v)) * 0.4f * at() * rel(k) * vel;
      }
      break;
    }
    case Inst::Brass: {
      s = make(dur + 0.7f);
      Saw a, b;
      Biquad lp;
      Decay bright(fr, 0.16f, 3200.0f * vel);
      Attack at(fr, 0.008f);
      Release rel(fr, dur, 0.1f);
      const float dt = static_cast<float>(dph);
      for (size_t k = 0; k < s.size(); ++k) {
        const float br = bright();
        if ((k & 31) == 0) lp.setLowpass(fr, 900.0f + br, 1.1f);
        s[k] = lp(0.5f * (a(dt * 0.9965f) + b(dt * 1.0035f))) * at() * rel(k) * vel;
      }
      break;
    }
    case Inst::Bell: {
      s = make(4.5f);
      // High bells get a gentler index so their sidebands stay below Nyquist.
      const float depth = std::clamp(3000.0f / hz, 0.3f, 1.0f) / TWO_PI;
      // depth is at its full value up to 3000 Hz and half of it at 6000 Hz. The index falls from
      // 2.5 * depth to 0.3 * depth, so the strike is brighter than the ring.
      Decay idx(fr, 0.5f, 2.2f * depth), amp(fr, 1.2f), p2(fr, 0.6f, 0.2f);
      Attack at(fr, 0.002f);
      Phase ph, ph35, ph276;
      const float dp = static_cast<float>(dph);
      for (size_t k = 0; k < s.size(); ++k) {
        const float p = ph(dp);
        const float index = idx() + 0.3f * depth;
        const float v = sinf01(p + index * sinf01(ph35(3.5f * dp))) * amp() + p2() * sinf01(ph276(2.76f * dp));
        s[k] = v * at() * vel;
      }
      break;
    }
    case Inst::Crash: {
      s = make(5.5f);
      Biquad hp = Biquad::highpass(fr, 3500.0f), bp = Biquad::bandpass(fr, 7000.0f, 0.5f);
      Decay e(fr, 0.75f, vel);
      Attack at(fr, 0.002f);
      for (size_t k = 0; k < s.size(); ++k) {
        const float w = rng.bi();
        s[k] = (hp(w) + bp(w)) * at() * e();
      }
      break;
    }
  }
  // Whatever is left at the end of the buffer goes out smoothly.
  const size_t fade = std::min(s.size(), static_cast<size_t>(0.01f * fr));
  // k counts back from the end, so the very last sample is multiplied by 0 and the note does not
  // stop with a click.
  for (size_t k = 0; k < fade; ++k) s[s.size() - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade);
  return s;
}

// Mix level of each instrument before the final normalising.
float level(Inst i) {
  switch (i) {
    case Inst::EPiano: return 0.26f;
    case Inst::Bass: return 0.4f;
    case Inst::Kick: return 0.55f;
    case Inst::Snare: return 0.36f;
    case Inst::Brush: return 0.26f;
    case Inst::HatClosed: return 0.2f;
    case Inst::HatOpen: return 0.14f;
    case Inst::Shaker: return 0.14f;
    case Inst::Clap: return 0.28f;
    case Inst::Lead: return 0.24f;
    case Inst::Marimba: return 0.34f;
    case Inst::Vibes: return 0.28f;
    case Inst::Pad: return 0.11f;
    case Inst::Brass: return 0.15f;
    case Inst::Bell: return 0.22f;
    case Inst::Crash: return 0.12f;
  }
  return 0.2f;
}

bool isDrum(Inst i) {
  return i == Inst::Kick || i == Inst::Snare || i == Inst::Brush || i == Inst::HatClosed || i == Inst::HatOpen ||
         i == Inst::Shaker || i == Inst::Clap || i == Inst::Crash;
}

}  // namespace

// Reads a name such as Eb:m7, here root 3 with tones 0, 3, 7 and 10. Without a colon the chord is
// major. An unknown root counts as C and an unknown kind as a major triad, with no error, so a
// misspelt name just sounds wrong.
Chord chord(const std::string& name) {
  static const std::map<std::string, int> roots = {{"C", 0},  {"C#", 1}, {"Db", 1},  {"D", 2},   {"D#", 3}, {"Eb", 3},
                                                   {"E", 4},  {"F", 5},  {"F#", 6},  {"Gb", 6},  {"G", 7},  {"G#", 8},
                                                   {"Ab", 8}, {"A", 9},  {"A#", 10}, {"Bb", 10}, {"B", 11}};
  static const std::map<std::string, std::vector<int>> kinds = {
      {"maj", {0, 4, 7}},         {"m", {0, 3, 7}},          {"maj7", {0, 4, 7, 11}},   {"maj9", {0, 4, 7, 11, 14}},
      {"m7", {0, 3, 7, 10}},      {"m9", {0, 3, 7, 10, 14}}, {"7", {0, 4, 7, 10}},      {"9", {0, 4, 7, 10, 14}},
      {"13", {0, 4, 10, 14, 21}}, {"7sus4", {0, 5, 7, 10}},  {"6", {0, 4, 7, 9}},       {"m6", {0, 3, 7, 9}},
      {"m7b5", {0, 3, 6, 10}},    {"sus4", {0, 5, 7}},       {"6/9", {0, 4, 7, 9, 14}}, {"7b9", {0, 4, 7, 10, 13}}};
  const size_t colon = name.find(':');
  Chord c;
  const auto r = roots.find(name.substr(0, colon));
  c.root = r == roots.end() ? 0 : r->second;
  const auto k = kinds.find(colon == std::string::npos ? "maj" : name.substr(colon + 1));
  c.tones = k == kinds.end() ? std::vector<int>{0, 4, 7} : k->second;
  return c;
}

// Puts the chord's tones in the octave that starts at lo, lowest first: Eb:m7 with lo = 55 gives
// 58, 61, 63, 66.
std::vector<int> voicing(const Chord& c, int lo) {
  std::vector<int> out;
  // Five-note chords leave the root to the bass.
  for (int t : c.tones) {
    if (t == 0 && c.tones.size() >= 5) continue;
    const int pc = (c.root + t) % 12;
    // The remainder keeps the sign of its left side, so 12 is added and it is taken again: for
    // class 3 and lo 55, -52 % 12 is -4, which becomes 8, and n is 63.
    const int n = lo + ((pc - lo) % 12 + 12) % 12;
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

int rootIn(const Chord& c, int lo) { return lo + ((c.root - lo) % 12 + 12) % 12; }

// The seed starts rng_, so the same calls in the same order give the same song; FormWork relies on
// this when it writes a section again. Eight bars at 120 bpm are 16 s, to which extraSeconds is
// added.
Song::Song(int rate, float bpm, int bars, bool loop, uint64_t seed, double extraSeconds)
    : rate_(rate),
      bpm_(bpm),
      bars_(bars),
      loop_(loop),
      seed_(seed),
      rng_(seed),
      dry_(rate, 2, loop ? bars * 4 * 60.0 / bpm + extraSeconds : 0.0),
      // Only a looping song keeps its send whole; the others make it a stretch at a time.
      send_(rate, 2, loop ? bars * 4 * 60.0 / bpm + extraSeconds : 0.0) {
  // The others' dry bus is made a stretch at a time (and held only when
  // nobody takes the stretches as they come).
  if (!loop) dry_.frames = static_cast<int64_t>(std::llround((bars * 4 * 60.0 / bpm + extraSeconds) * rate));
}

// With a sink set, the mixed stretches of a song that does not loop go to it in order and dry_
// gets no samples. Set it before mixing starts.
void Song::streamTo(std::function<bool(const float*, int64_t)> sink) { sink_ = std::move(sink); }

// Turns a beat into seconds, with swing. bend() moves the middle of a span later by s and leaves
// its ends in place: with swing8 = 0.16 at 120 bpm, beat 1.5 becomes 1.66 and falls at 0.83 s. s
// must stay below 0.5 for notes to keep their order.
double Song::at(double beat) const {
  const double b = std::floor(beat);
  double f = beat - b;
  auto bend = [](double g, double s) { return g < 0.5 ? g * (0.5 + s) / 0.5 : 0.5 + s + (g - 0.5) * (0.5 - s) / 0.5; };
  if (swing8 > 0.0f) {
    f = bend(f, swing8);
  } else if (swing16 > 0.0f) {
    const double h = f * 2.0, hb = std::floor(h);
    f = (hb + bend(h - hb, swing16)) / 2.0;
  }
  return (b + f) * 60.0 / bpm_;
}

// Records a note; its samples are made by the mix. The draws come from one shared generator, so
// adding or dropping a note changes the timing and touch of those after it.
void Song::note(Inst inst, double beat, double beats, float pitch, float vel, float pan, float send) {
  const double jitter = (isDrum(inst) ? 0.0015 : 0.004) * rng_.bi();
  const double t0 = std::max(0.0, at(beat) + jitter);
  const float dur = static_cast<float>(std::max(0.02, at(beat + beats) - at(beat)));
  // The touch varies a little from note to note in level only, so the
  // timbre (and the made note) is shared.
  const float v = std::clamp(vel, 0.0f, 1.0f);
  const float touch = 1.0f + 0.06f * rng_.bi();
  // Songs repeat themselves: a note of the same instrument, pitch, length and
  // touch is made once (drums in four takes, so repeats are not identical).
  const int bucket = std::clamp(static_cast<int>(std::lround(v * 10.0f)), 1, 10);
  const float bucketVel = static_cast<float>(bucket) / 10.0f;
  // The key packs what shapes the sound: instrument from bit 0, pitch in half semitones from 5,
  // length in milliseconds from 15, velocity step from 35, drum take from 40. Pitch and length are
  // masked to their width; the instrument is not, so its value must stay below 32.
  const uint64_t key = static_cast<uint64_t>(inst) | static_cast<uint64_t>(std::lround(pitch * 2.0f) & 0x3FF) << 5 |
                       static_cast<uint64_t>(std::lround(dur * 1000.0f) & 0xFFFFF) << 15 |
                       static_cast<uint64_t>(bucket) << 35 |
                       static_cast<uint64_t>(isDrum(inst) ? rng_.below(4) : 0) << 40;
  if (!made_.count(key)) made_.emplace(key, Made{inst, midiHz(pitch), dur, bucketVel, {}});
  // The sound was made at the rounded velocity and the gain makes up the difference: vel 0.83 uses
  // the sound made at 0.8, played 0.83 / 0.8 = 1.04 times as loud.
  events_.push_back({key, dry_.frameAt(t0), level(inst) * v / bucketVel * touch, pan, send});
}

// Empty samples mark a note as not yet made. The pointers lead into made_, so nothing may be
// erased from it while the list is in use.
std::vector<std::pair<const uint64_t, Song::Made>*> Song::unmade() {
  std::vector<std::pair<const uint64_t, Made>*> todo;
  for (auto& m : made_)
    if (m.second.samples.empty()) todo.push_back(&m);
  return todo;
}

void Song::makeNote(std::pair<const uint64_t, Made>& note) const {
  Rng noise(note.first ^ seed_);
  Made& m = note.second;
  m.samples = renderNote(m.inst, rate_, m.hz, m.dur, m.vel, noise);
}

// Adds the notes to the two whole buses, wrapping past the end for a looping song. Their samples
// must exist by now. Clearing the events keeps a second call from adding them twice.
void Song::placeEvents() {
  for (const Event& e : events_) {
    const std::vector<float>& s = made_.at(e.key).samples;
    dry_.addMono(s.data(), static_cast<int64_t>(s.size()), e.at, e.gain, e.pan, loop_);
    if (e.send > 0.0f) send_.addMono(s.data(), static_cast<int64_t>(s.size()), e.at, e.gain * e.send, e.pan, loop_);
  }
  events_.clear();
}

void Song::makeNotes(const std::vector<std::pair<const uint64_t, Made>*>& todo) const {
  // Each note on a few threads; every note has its own noise seed, so the
  // result does not depend on which thread made it (nor how often).
  std::atomic<size_t> next{0};
  auto work = [&] {
    pf::audio::NoDenormals flush;
    for (size_t k; (k = next++) < todo.size();) makeNote(*todo[k]);
  };
  // hardware_concurrency() may be 0 when unknown, which the clamp turns into 1; 8 gives 2 threads,
  // 16 or more gives 4. The calling thread is one of them.
  const unsigned n = pf::HAVE_THREADS ? std::clamp(std::thread::hardware_concurrency() / 4u, 1u, 4u) : 1u;
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < n && k < todo.size(); ++k) helpers.emplace_back(work);
  work();
  for (auto& h : helpers) h.join();
}

// Finds the notes to make before [from, from + n) can be mixed. Events can share a note, so it is
// listed once; listed twice, it could be written by two threads together.
std::vector<std::pair<const uint64_t, Song::Made>*> Song::notesFor(int64_t from, int64_t n) {
  std::vector<std::pair<const uint64_t, Made>*> todo;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (placed_[i] || events_[i].at >= from + n) continue;
    auto& note = *made_.find(events_[i].key);
    if (note.second.samples.empty() && std::find(todo.begin(), todo.end(), &note) == todo.end()) todo.push_back(&note);
  }
  return todo;
}

void Song::mixStretch(Reverb& rv, float wet, int64_t from, int64_t n) {
  // Each note adds to a frame what it would add placed whole, and the notes
  // come in the same order, so the buses hold what they would if every note
  // were placed at once; and a frame is done once its stretch is.
  Buffer dry(rate_, 2, 0.0), send(rate_, 2, 0.0);
  dry.frames = send.frames = n;
  dry.data.assign(static_cast<size_t>(2 * n), 0.0f);
  send.data.assign(static_cast<size_t>(2 * n), 0.0f);
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    if (placed_[i] || e.at >= from + n) continue;
    const std::vector<float>& s = made_.at(e.key).samples;
    const auto len = static_cast<int64_t>(s.size());
    // The part of the note that falls in this stretch. With from = n = 65536, a note of 10000
    // samples at 60000 has k0 = 5536 and k1 = 10000, and that part lands at frame 0 of the
    // stretch.
    const int64_t k0 = std::max<int64_t>(0, from - e.at), k1 = std::min(len, from + n - e.at);
    if (k1 > k0) {
      dry.addMono(s.data() + k0, k1 - k0, e.at + k0 - from, e.gain, e.pan, false);
      if (e.send > 0.0f) send.addMono(s.data() + k0, k1 - k0, e.at + k0 - from, e.gain * e.send, e.pan, false);
    }
    if (e.at + len <= from + n) placed_[i] = true;
  }
  std::vector<float> out(static_cast<size_t>(2 * n), 0.0f);
  // One Reverb serves the whole song, and the stretches must come in order for its ringing to run
  // from one into the next.
  rv.process(send.data.data(), out.data(), n, wet);
  dry.addStereo(out.data(), n, 0, 1.0f, false);
  if (sink_) {
    if (!sink_(dry.data.data(), n)) sinkFailed_ = true;
  } else {
    if (dry_.data.empty()) dry_.data.assign(static_cast<size_t>(2 * dry_.frames), 0.0f);
    std::copy(dry.data.begin(), dry.data.end(), dry_.data.begin() + static_cast<std::ptrdiff_t>(2 * from));
  }
  // A note not played again soon is let go, and made again when it is: the
  // made notes of a whole section would be tens of megabytes.
  const auto soon = static_cast<int64_t>(KEEP_SECONDS * rate_);
  std::unordered_set<uint64_t> keep;
  for (size_t i = 0; i < events_.size(); ++i)
    if (!placed_[i] && events_[i].at < from + n + soon) keep.insert(events_[i].key);
  // Swapping with an empty vector gives the memory back, which clear() does not promise, and marks
  // the note as not made, so notesFor() can list it again.
  for (auto& [key, m] : made_)
    if (!m.samples.empty() && !keep.count(key)) std::vector<float>().swap(m.samples);
}

void Song::mixAll(float roomSize, float damp, float wet) {
  constexpr int64_t STRETCH = 65536;  // over a second: the reverb's two sides on two threads
  Reverb rv(rate_, roomSize, damp);
  placed_.assign(events_.size(), false);
  for (int64_t from = 0; from < dry_.frames; from += STRETCH) {
    const int64_t n = std::min(STRETCH, dry_.frames - from);
    // Making has to come first: mixStretch() would add nothing for a note without samples and
    // still mark it placed, so it would be lost.
    makeNotes(notesFor(from, n));
    mixStretch(rv, wet, from, n);
  }
  events_.clear();
  made_.clear();
}

void Song::render() {
  makeNotes(unmade());
  placeEvents();
}

bool Song::mixStep(float roomSize, float damp, float wet) {
  // A few notes, or a quarter second of the reverb, a step: a few milliseconds.
  if (loop_) {
    // A looping song's notes wrap onto its start: every note made, then its
    // send whole.
    if (!listed_) {
      todo_ = unmade();
      listed_ = true;
    }
    if (nextNote_ < todo_.size()) {
      for (const size_t end = std::min(todo_.size(), nextNote_ + NOTES_PER_STEP); nextNote_ < end; ++nextNote_)
        makeNote(*todo_[nextNote_]);
      return false;
    }
    if (!reverb_) {
      placeEvents();
      reverb_ = std::make_unique<ReverbPass>(dry_, send_, roomSize, damp, wet, 3.5, loop_);
      return false;
    }
    return reverb_->step(rate_ / 4);
  }
  // The others a stretch at a time: its notes made a few a step, then the
  // stretch mixed, reverb and all.
  if (!stretchReverb_) {
    stretchReverb_ = std::make_unique<Reverb>(rate_, roomSize, damp);
    placed_.assign(events_.size(), false);
    return false;
  }
  if (wetDone_ < dry_.frames) {
    const int64_t n = std::min<int64_t>(rate_ / 4, dry_.frames - wetDone_);
    if (!listed_) {
      todo_ = notesFor(wetDone_, n);
      nextNote_ = 0;
      listed_ = true;
    }
    if (nextNote_ < todo_.size()) {
      for (const size_t end = std::min(todo_.size(), nextNote_ + NOTES_PER_STEP); nextNote_ < end; ++nextNote_)
        makeNote(*todo_[nextNote_]);
      return false;
    }
    mixStretch(*stretchReverb_, wet, wetDone_, n);
    wetDone_ += n;
    // Makes the next call list the notes of the following stretch.
    listed_ = false;
    return false;
  }
  events_.clear();
  made_.clear();
  return true;
}

Buffer Song::takeMix() {
  // The pass was built on dry_, so it is dropped before dry_ is moved out. If a sink took the
  // stretches, the buffer given back has its frame count but no samples.
  reverb_.reset();
  stretchReverb_.reset();
  return std::move(dry_);
}

void Song::chordNotes(Inst inst, double beat, double beats, const std::vector<int>& pitches, float vel, float spread,
                      float send) {
  const size_t n = pitches.size();
  for (size_t k = 0; k < n; ++k) {
    // Pitches run evenly from -spread to spread: three with 0.5 go to -0.5, 0 and 0.5. A lone
    // pitch sits in the middle, which also avoids dividing by 0.
    const float pan = n > 1 ? spread * (2.0f * static_cast<float>(k) / static_cast<float>(n - 1) - 1.0f) : 0.0f;
    // A hand never lands every finger at once.
    note(inst, beat + 0.012 * static_cast<double>(k) * rng_.uni(), beats, static_cast<float>(pitches[k]),
         vel * (k == n - 1 ? 1.0f : 0.85f), pan, send);
  }
}

Buffer Song::mix(float roomSize, float damp, float wet) {
  if (loop_) {
    render();
    dry_.reverbFrom(send_, roomSize, damp, wet, 3.5, loop_);
    return std::move(dry_);
  }
  mixAll(roomSize, damp, wet);
  return std::move(dry_);
}

namespace {

// A made section in the working file: where its frames start, how many.
struct Spilled {
  uint64_t at = 0;
  // 0 means the section is held in memory instead. The start is in bytes but this is in stereo
  // frames: 1000 frames take 8000 bytes.
  int64_t frames = 0;
};

// One form's sections, made one by one or all at once, then laid end to end.
struct FormWork {
  static constexpr double TAIL = 3.5;  // seconds a section may ring into the next
  int rate;
  float bpm;
  std::string form, letters;
  uint64_t seed;
  std::function<void(Song&, char)> write;
  float swing8, swing16;
  Room room;
  float peakDb;
  std::vector<std::unique_ptr<Song>> songs;
  std::vector<std::optional<Buffer>> parts;
  // Where there is a cache, the sections made wait in a working file beside
  // it rather than in memory (each is megabytes of floats).
  std::shared_ptr<pf::ScratchFile> scratch = pf::ScratchFile::make();
  std::vector<Spilled> spilled;

  FormWork(int r, float b, const std::string& f, uint64_t s, std::function<void(Song&, char)> w, float s8, float s16,
           Room rm, float peak)
      : rate(r), bpm(b), form(f), seed(s), write(std::move(w)), swing8(s8), swing16(s16), room(rm), peakDb(peak) {
    // A section that comes back is made once: AABA gives the letters AB. songs, parts and spilled
    // share the index of letters.
    for (char c : form)
      if (letters.find(c) == std::string::npos) letters += c;
    songs.resize(letters.size());
    parts.resize(letters.size());
    spilled.resize(letters.size());
  }

  // Section k's song, its mix going to the working file when there is one.
  std::unique_ptr<Song> toMix(size_t k) {
    auto song = written(k);
    if (scratch) {
      // The section starts at the present end of the file and its stretches are taken to follow
      // without a gap, so no other section may write until this one is mixed.
      spilled[k] = {scratch->size(), 0};
      song->streamTo([this, k](const float* lr, int64_t n) {
        spilled[k].frames += n;
        return scratch->append(lr, static_cast<size_t>(n) * 2 * sizeof(float));
      });
    }
    return song;
  }
  // After section k's song is mixed (what mix()/takeMix() gave): kept, or
  // all made again in memory if the working file failed.
  void mixed(size_t k, Buffer b, const Song& song) {
    // After a failure the file is given up for the rest of the form. Earlier sections that lay in
    // it are written and mixed again from their seeds, and clearing spilled makes FormSource look
    // for them in parts.
    if (scratch && song.sinkFailed()) {
      scratch.reset();
      for (size_t j = 0; j < k; ++j)
        if (spilled[j].frames > 0) parts[j].emplace(written(j)->mix(room.size, room.damp, room.wet));
      spilled.assign(letters.size(), {});
      b = written(k)->mix(room.size, room.damp, room.wet);
    }
    parts[k].emplace(std::move(b));
  }

  std::unique_ptr<Song> written(size_t k) const {
    // The seed depends on the letter, so sections differ from one another, but one letter gives
    // the same notes whenever it is written.
    auto s = std::make_unique<Song>(rate, bpm, 8, false, seed * 31 + static_cast<uint64_t>(letters[k]), TAIL);
    // Swing has to be set before write(), as note() turns beats into seconds at once.
    s->swing8 = swing8;
    s->swing16 = swing16;
    write(*s, letters[k]);
    return s;
  }

  std::unique_ptr<pf::audio::SampleSource> source();
};

// The track laid out from its sections as it is read: a frame is the sum of
// the sections over it (a section's tail rings into the next, the last one's
// onto the start) added in the order the sections are placed, so it comes out
// as if the whole track had been laid out first. Then the mean is taken off
// each channel and the peak brought to peakDb, as a finished loop.
class FormSource final : public pf::audio::SampleSource {
 public:
  FormSource(int rate, double trackSeconds, double sectionSeconds, std::vector<size_t> placed,
             std::vector<Buffer> parts, std::vector<Spilled> spilled, std::shared_ptr<pf::ScratchFile> scratch,
             float peakDb)
      : parts_(std::move(parts)), spilled_(std::move(spilled)), scratch_(std::move(scratch)), peakDb_(peakDb) {
    // An empty buffer, wanted just for its frameAt(). Each start is worked out from k rather than
    // added to the last, so rounding does not pile up along the track.
    const Buffer track(rate, 2, 0.0);
    frames_ = static_cast<int64_t>(std::llround(trackSeconds * rate));
    for (size_t k = 0; k < placed.size(); ++k)
      at_.emplace_back(track.frameAt(sectionSeconds * static_cast<double>(k)), placed[k]);
  }
  size_t size() const override { return static_cast<size_t>(frames_) * 2; }

  // Returns false while there is more to do. read() needs the mean and gain found here, so call
  // this until it gives true. 60 s at 48000 Hz is 2880000 frames, 22 stretches for each of the two
  // passes.
  bool prepare() override {
    // A stretch a call: the mean of each channel first, then the peak.
    constexpr int64_t STRETCH = 1 << 17;
    if (frames_ <= 0) return true;
    if (scan_ < frames_) {
      const int64_t n = std::min(STRETCH, frames_ - scan_);
      lay(scan_, n);
      for (int64_t k = 0; k < n; ++k) {
        sum_[0] += x_[static_cast<size_t>(2 * k)];
        sum_[1] += x_[static_cast<size_t>(2 * k + 1)];
      }
      scan_ += n;
      if (scan_ == frames_)
        for (int c = 0; c < 2; ++c) mean_[c] = static_cast<float>(sum_[c] / static_cast<double>(frames_));
      return false;
    }
    if (peakScan_ < frames_) {
      const int64_t n = std::min(STRETCH, frames_ - peakScan_);
      lay(peakScan_, n);
      // Taking off the mean moves the peak, so this pass waits for the first. Samples alternate
      // left and right, and k & 1 picks the channel.
      for (int64_t k = 0; k < 2 * n; ++k) peak_ = std::max(peak_, std::fabs(x_[static_cast<size_t>(k)] - mean_[k & 1]));
      peakScan_ += n;
      if (peakScan_ < frames_) return false;
      gain_ = peak_ > 0.0f ? dbGain(peakDb_) / peak_ : 1.0f;
    }
    return true;
  }

  void read(size_t from, size_t n, float* out) override {
    if (n == 0) return;
    // from and n count single samples and may begin or end inside a frame: from = 5 and n = 4 lay
    // frames 2 to 4 and skip one sample.
    const auto f0 = static_cast<int64_t>(from / 2);
    const auto f1 = static_cast<int64_t>((from + n + 1) / 2);
    lay(f0, f1 - f0);
    const size_t skip = from - static_cast<size_t>(2 * f0);
    for (size_t i = 0; i < n; ++i) {
      const size_t v = skip + i;
      float y = x_[v] - mean_[(from + i) & 1];
      if (peak_ > 0.0f) y *= gain_;
      out[i] = y;
    }
  }

  bool failed() const override { return failed_; }

 private:
  // x_ = the laid-out frames [f0, f0 + n).
  void lay(int64_t f0, int64_t n) {
    x_.assign(static_cast<size_t>(2 * n), 0.0f);
    for (const auto& [at, part] : at_) {
      const Buffer& p = parts_[part];
      const bool inFile = spilled_[part].frames > 0;
      const int64_t frames = inFile ? spilled_[part].frames : p.frames;
      // A part past the track's end wraps round (perhaps more than once).
      for (int64_t lap = 0; f0 - at + lap * frames_ < frames; ++lap) {
        // Each lap shifts the part back by one track length. In a track of 1000 frames, a part of
        // 300 placed at 900 has on lap 1, for the first 100 frames, k0 = 100 and k1 = 200, so its
        // frames 100 to 199 land on the track's 0 to 99.
        const int64_t k0 = std::max<int64_t>(0, f0 - at + lap * frames_);
        const int64_t k1 = std::min<int64_t>(frames, f0 + n - at + lap * frames_);
        if (k1 <= k0) continue;
        const float* src = nullptr;
        if (!inFile) {
          src = p.data.data() + 2 * k0;
        } else {
          read_.resize(static_cast<size_t>(2 * (k1 - k0)));
          if (!scratch_->read(spilled_[part].at + static_cast<uint64_t>(k0) * 2 * sizeof(float),
                              read_.size() * sizeof(float), read_.data())) {
            // The failed piece sounds as silence, and failed_ stays set from then on.
            failed_ = true;
            std::fill(read_.begin(), read_.end(), 0.0f);
          }
          src = read_.data();
        }
        float* d = x_.data() + 2 * (k0 + at - lap * frames_ - f0);
        for (int64_t i = 0; i < 2 * (k1 - k0); ++i) d[i] += src[i] * 1.0f;
      }
    }
  }

  std::vector<Buffer> parts_;
  std::vector<Spilled> spilled_;  // parts in the working file instead
  std::shared_ptr<pf::ScratchFile> scratch_;
  std::vector<float> read_;
  bool failed_ = false;
  std::vector<std::pair<int64_t, size_t>> at_;  // where each placed section starts, and which part it is
  int64_t frames_ = 0;
  float peakDb_;
  // Holds the stretch laid last, for prepare() and read() alike, so calls on one source must not
  // overlap.
  std::vector<float> x_;
  int64_t scan_ = 0, peakScan_ = 0;
  double sum_[2] = {0.0, 0.0};
  float mean_[2] = {0.0f, 0.0f};
  float peak_ = 0.0f, gain_ = 1.0f;
};

std::unique_ptr<pf::audio::SampleSource> FormWork::source() {
  std::vector<size_t> placed;
  for (char c : form) placed.push_back(letters.find(c));
  std::vector<Buffer> made;
  // The parts are moved out, so call this once, after mixed() has filled each of them. The working
  // file is shared with the source and so outlives this object.
  for (auto& p : parts) made.push_back(std::move(*p));
  parts.clear();
  return std::make_unique<FormSource>(rate, formSeconds(bpm, form), 8 * 4 * 60.0 / bpm, std::move(placed),
                                      std::move(made), spilled, scratch, peakDb);
}

}  // namespace

std::unique_ptr<pf::audio::SampleSource> formSource(int rate, float bpm, const std::string& form, uint64_t seed,
                                                    const std::function<void(Song&, char)>& write, float swing8,
                                                    float swing16, Room room, float peakDb) {
  FormWork w(rate, bpm, form, seed, write, swing8, swing16, room, peakDb);
  // One section at a time: each holds its notes and dry bus until it is
  // mixed, and its notes are made on helper threads anyway.
  pf::audio::NoDenormals flush;
  for (size_t k = 0; k < w.letters.size(); ++k) {
    auto song = w.toMix(k);
    Buffer b = song->mix(w.room.size, w.room.damp, w.room.wet);
    w.mixed(k, std::move(b), *song);
  }
  return w.source();
}

std::vector<float> renderForm(int rate, float bpm, const std::string& form, uint64_t seed,
                              const std::function<void(Song&, char)>& write, float swing8, float swing16, Room room,
                              float peakDb) {
  return pf::audio::readAll(*formSource(rate, bpm, form, seed, write, swing8, swing16, room, peakDb));
}

pf::audio::ClipPlan formPlan(int rate, float bpm, const std::string& form, uint64_t seed,
                             std::function<void(Song&, char)> write, float swing8, float swing16, Room room,
                             float peakDb) {
  auto w = std::make_shared<FormWork>(rate, bpm, form, seed, std::move(write), swing8, swing16, room, peakDb);
  pf::audio::ClipPlan plan;
  for (size_t k = 0; k < w->letters.size(); ++k) {
    plan.chains.push_back({
        [w, k] {
          w->songs[k] = w->toMix(k);
          return true;
        },
        [w, k] {
          if (!w->songs[k]->mixStep(w->room.size, w->room.damp, w->room.wet)) return false;
          w->mixed(k, w->songs[k]->takeMix(), *w->songs[k]);
          // Lets the section's song go as soon as its mix has been taken.
          w->songs[k].reset();
          return true;
        },
    });
  }
  // The track is laid out as it is read, a stretch a step (ClipLibrary).
  plan.source = [w] { return w->source(); };
  return plan;
}

pf::audio::ClipPlan Song::finishPlan(std::shared_ptr<Song> song, float peakDb, float roomSize, float damp, float wet) {
  pf::audio::ClipPlan plan;
  // The step and the finish share one song. The finish moves the mix out of it, so it may run
  // once, after the step has returned true.
  plan.chains.push_back({[song, roomSize, damp, wet] { return song->mixStep(roomSize, damp, wet); }});
  // What finish() does after the mix.
  plan.finish = [song, peakDb] {
    Buffer b = song->takeMix();
    if (song->loop_) b.finishLoop(peakDb);
    else b.finishOneShot(peakDb, 0.003, 1.2);
    return std::move(b.data);
  };
  return plan;
}

std::vector<float> Song::finish(float peakDb, float roomSize, float damp, float wet) {
  Buffer b = mix(roomSize, damp, wet);
  if (loop_) b.finishLoop(peakDb);
  else b.finishOneShot(peakDb, 0.003, 1.2);
  return std::move(b.data);
}

namespace {

struct Cell {
  std::vector<std::pair<double, double>> notes;  // beat in bar, length in beats
};

// Cells at odd places hold five to seven notes, the others four or five. pickCell() counts on that
// order and on there being eight.
const std::vector<Cell>& cells() {
  static const std::vector<Cell> c = {
      {{{0, 1}, {1, .5}, {1.5, .5}, {2, 1.5}}},
      {{{.5, .5}, {1, .5}, {1.5, 1}, {2.5, .5}, {3, 1}}},
      {{{0, .75}, {.75, .75}, {1.5, .5}, {2, 2}}},
      {{{0, .5}, {.5, .5}, {1, .5}, {1.5, .5}, {2, .5}, {2.5, 1.5}}},
      {{{1, .5}, {1.5, .5}, {2, .5}, {2.5, .5}, {3, 1}}},
      {{{0, .5}, {.5, 1}, {1.5, .5}, {2, .5}, {2.5, .5}, {3, .5}, {3.5, .5}}},
      {{{0, 1.5}, {1.5, .5}, {2, 1}, {3, 1}}},
      {{{0, .5}, {.5, .5}, {1, 1}, {2, .5}, {2.5, .5}, {3, 1}}},
  };
  return c;
}

const std::vector<Cell>& cadences() {
  static const std::vector<Cell> c = {{{{0, 1}, {1, 3}}}, {{{0, .5}, {.5, .5}, {1, 3}}}, {{{0, 3}}}};
  return c;
}

bool inChord(const Chord& c, int pitch) {
  for (int t : c.tones)
    if (((pitch - c.root - t) % 12 + 12) % 12 == 0) return true;
  return false;
}

}  // namespace

// Writes a tune in phrases of eight bars. It moves by index through pool, the scale notes from lo
// to hi, so a step is a scale step and not a semitone. Two bars set a motif, four play its contour
// again, and two move freely to a cadence. chordPerBar starts over when it is shorter than the
// tune.
std::vector<MelodyNote> writeMelody(const std::vector<Chord>& chordPerBar, int bars, const MelodyStyle& style,
                                    Rng& rng) {
  std::vector<int> pool;
  for (int p = style.lo; p <= style.hi; ++p)
    if (std::find(style.scale.begin(), style.scale.end(), p % 12) != style.scale.end()) pool.push_back(p);
  std::vector<MelodyNote> out;
  if (pool.size() < 5 || chordPerBar.empty()) return out;
  const int top = static_cast<int>(pool.size()) - 1;
  const int centre = top / 2;
  auto snap = [&](int idx, const Chord& c) {
    // Looks outward up to three scale notes, the lower side first; with no chord tone in reach the
    // index stays as it was.
    for (int d = 0; d <= 3; ++d)
      for (int s : {idx - d, idx + d})
        if (s >= 0 && s <= top && inChord(c, pool[static_cast<size_t>(s)])) return s;
    return idx;
  };
  // A scale note a semitone from a chord tone rubs against the harmony; take
  // the next scale note instead.
  auto avoidRub = [&](int idx, const Chord& c) {
    auto rubs = [&](int i) {
      const int p = pool[static_cast<size_t>(i)];
      // Over a C major triad, F rubs against E and B against C, while D and A pass.
      return !inChord(c, p) && (inChord(c, p - 1) || inChord(c, p + 1));
    };
    for (int s : {idx, idx + 1, idx - 1, idx + 2, idx - 2})
      if (s >= 0 && s <= top && !rubs(s)) return s;
    return snap(idx, c);
  };
  auto pickCell = [&]() -> const Cell& {
    const auto& cs = cells();
    // Busy styles lean to the cells with more notes (the odd ones).
    const int k = rng.below(4) * 2 + (rng.chance(style.busy) ? 1 : 0);
    return cs[static_cast<size_t>(k)];
  };
  auto step = [&](int idx) {
    // The steps add up to 0, so the table itself pulls neither up nor down. More than three places
    // from the centre, a step outward is turned back 60 % of the time.
    static const int steps[] = {-2, -1, -1, 0, 1, 1, 2, -3, 3, 1, -1};
    int d = steps[rng.below(11)];
    if (idx > centre + 3 && d > 0 && rng.chance(0.6f)) d = -d;
    if (idx < centre - 3 && d < 0 && rng.chance(0.6f)) d = -d;
    return std::clamp(idx + d, 0, top);
  };
  // When bars is not a multiple of eight, the last phrase is cut short and has no cadence: 12 bars
  // give a phrase of eight and one of four.
  for (int phrase = 0; phrase * 8 < bars; ++phrase) {
    const Cell& x = pickCell();
    const Cell& y = pickCell();
    const Cell& z = pickCell();
    const Cell& w = pickCell();
    const Cell& cad = cadences()[static_cast<size_t>(rng.below(3))];
    // The first, third and fifth bars share a rhythm, as do the second and sixth, which lets the
    // motif be heard again.
    const Cell* shape[8] = {&x, &y, &x, &z, &x, &y, &w, &cad};
    std::vector<int> motif[2];  // scale steps of the first two bars
    int idx = snap(centre + rng.below(3) - 1, chordPerBar[static_cast<size_t>(phrase * 8) % chordPerBar.size()]);
    const int startIdx = idx;
    for (int bar = 0; bar < 8 && phrase * 8 + bar < bars; ++bar) {
      const int absBar = phrase * 8 + bar;
      const Chord& c = chordPerBar[static_cast<size_t>(absBar) % chordPerBar.size()];
      if (bar == 4) idx = startIdx;  // the restatement starts where the phrase did
      size_t m = 0;
      for (auto [beat, len] : shape[bar]->notes) {
        int next;
        if (bar < 2) {
          next = out.empty() && bar == 0 && m == 0 ? idx : step(idx);
          // The step is stored before the note is fitted to the chord, so later bars repeat the
          // contour and not the corrections.
          motif[bar].push_back(next - idx);
        } else if (bar < 6) {
          // The motif's contour again, over this bar's chord.
          const auto& mv = motif[bar % 2];
          // A bar can have more notes than the motif it follows, so the motif's steps are gone
          // through again from the start.
          next = std::clamp(idx + (mv.empty() ? 0 : mv[m % mv.size()]), 0, top);
        } else {
          next = step(idx);
        }
        const bool strong = beat == 0.0 || beat == 2.0;
        // Beats 0 and 2, and the whole last bar, are pulled to chord tones; elsewhere a scale note
        // is kept unless it rubs.
        if (strong || bar == 7) next = snap(next, c);
        else next = avoidRub(next, c);
        idx = next;
        float vel = (strong ? 0.85f : 0.7f) + 0.08f * rng.bi();
        // Lengths are cut to 92 %, which leaves a small gap before the next note: one beat becomes
        // 0.92.
        out.push_back({absBar * 4.0 + beat, len * 0.92, pool[static_cast<size_t>(idx)], vel});
        ++m;
      }
    }
  }
  return out;
}

}  // namespace snd
