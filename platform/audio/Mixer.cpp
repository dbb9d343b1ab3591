/*
 * Mixes playing clips into one stereo output. Control calls add voices to a shared list or change
 * their targets, and render walks that list in blocks, adding each voice's samples, then applies
 * the master gain and the limiter. A voice ends by its fade reaching zero, at which point render
 * erases it, so a stop is a request that later rendering carries out. With no rendering, advance
 * moves the same voices through time instead. The list and the master gain are guarded by one
 * mutex, which the public methods take and the private helpers expect to be held already.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Denormals.h"

namespace pf::audio {

namespace {

// At 44100 Hz this is about 265 output frames, short enough to sound immediate but long enough to
// avoid a click.
constexpr float STOP_FADE_SECONDS = 0.006f;

// Frame k of a clip channel; outside the clip a one-shot is silent and a loop
// wraps round.
inline float at(const int16_t* s, int64_t frames, int ch, int c, int64_t k, bool loop) {
  if (k < 0 || k >= frames) {
    if (!loop) return 0.0f;
    // The remainder keeps the sign of k, hence the correction below: with 100 frames, k = -1 gives
    // -1 and then 99, the last frame. A zero length would divide by zero, so play admits no voice
    // without frames.
    k %= frames;
    if (k < 0) k += frames;
  }
  return static_cast<float>(s[k * ch + c]);
}

// Catmull-Rom between x0 and x1.
inline float cubic(float xm1, float x0, float x1, float x2, float t) {
  // The curve passes through its middle points: t = 0 gives x0 and t = 1 gives x1, so neighbouring
  // segments join without a step.
  const float c1 = 0.5f * (x1 - xm1);
  const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

}  // namespace

Mixer::Mixer(int rate, int maxVoices)
    : rate_(std::max(rate, 1000)), maxVoices_(static_cast<size_t>(std::max(maxVoices, 1))), limiter_(rate_) {
  // play makes room before it adds a voice, so the list stays within this reservation and does not
  // reallocate. The scratch block is also sized once, for BLOCK stereo frames.
  voices_.reserve(maxVoices_);
  block_.resize(static_cast<size_t>(BLOCK) * 2);
}

void Mixer::setMasterGain(float g) {
  std::lock_guard lock(mu_);
  master_ = std::max(0.0f, g);
}

void Mixer::play(uint64_t source, const ClipRef& clip, float gain, float scale, bool loop, bool main) {
  if (clip.frames <= 0 || clip.rate <= 0) return;
  std::shared_ptr<ClipStream> stream;
  if (clip.pcm && clip.pcm->streamed()) {
    // Its first seconds read now, on this (the game's) thread.
    stream = std::make_shared<ClipStream>(clip.pcm);
    // Done before the lock is taken, so render does not wait on mu_ while the stream is read.
    stream->fill();
    streams::add(stream);
  }
  std::lock_guard lock(mu_);
  if (main)
    for (Voice& v : voices_)
      if (v.source == source && v.main) beginStop(v);
  if (voices_.size() >= maxVoices_) {
    // Give way: the oldest one-shot, else the oldest voice.
    auto victim = voices_.end();
    // Voices not marked main go first, then the lowest serial. With main 3 and others 5 and 7,
    // voice 5 goes. A stopping voice has lost its main mark, so it also goes before a main one.
    // The victim is cut without a fade.
    for (auto it = voices_.begin(); it != voices_.end(); ++it) {
      const bool better = victim == voices_.end() || (!it->main && victim->main) ||
                          (it->main == victim->main && it->serial < victim->serial);
      if (better) victim = it;
    }
    voices_.erase(victim);
  }
  Voice v;
  v.source = source;
  v.pcm = clip.pcm;
  v.stream = std::move(stream);
  v.frames = clip.pcm ? clip.pcm->frames() : clip.frames;
  // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz mixer steps by 0.5.
  v.step = static_cast<double>(clip.pcm ? clip.pcm->rate : clip.rate) / rate_;
  v.loop = loop;
  v.main = main;
  v.scale = std::max(0.0f, scale);
  // Gain starts at its target, so the attack is not softened by a ramp. The scale is kept apart
  // because setSourceGain multiplies it in again.
  v.target = v.gain = std::max(0.0f, gain) * v.scale;
  v.serial = ++serial_;
  if (v.frames > 0) voices_.push_back(std::move(v));
}

void Mixer::beginStop(Voice& v) {
  v.stopping = true;
  v.main = false;
}

void Mixer::stop(uint64_t source) {
  std::lock_guard lock(mu_);
  for (Voice& v : voices_)
    if (v.source == source) beginStop(v);
}

void Mixer::forget(uint64_t source) {
  std::lock_guard lock(mu_);
  // Removed at once with no fade, unlike stop.
  std::erase_if(voices_, [source](const Voice& v) { return v.source == source; });
}

void Mixer::setSourceGain(uint64_t source, float gain) {
  gain = std::max(0.0f, gain);
  std::lock_guard lock(mu_);
  // Moves the target alone; the next mixed block ramps to it, which avoids a jump in level.
  for (Voice& v : voices_)
    if (v.source == source) v.target = gain * v.scale;
}

bool Mixer::isPlaying(uint64_t source) const {
  std::lock_guard lock(mu_);
  for (const Voice& v : voices_)
    if (v.source == source && !v.stopping) return true;
  return false;
}

std::vector<uint64_t> Mixer::brokenStreams() const {
  std::vector<uint64_t> out;
  std::lock_guard lock(mu_);
  for (const Voice& v : voices_)
    if (v.stream && !v.stopping && v.stream->broken() && std::find(out.begin(), out.end(), v.source) == out.end())
      out.push_back(v.source);
  return out;
}

int Mixer::voiceCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(voices_.size());
}

void Mixer::clear() {
  std::lock_guard lock(mu_);
  voices_.clear();
}

bool Mixer::advanceVoice(Voice& v, int64_t frames) {
  // A stopping voice is dropped outright, since there is no output in which its fade could be
  // heard.
  if (v.stopping) return false;
  v.pos += v.step * static_cast<double>(frames);
  if (v.pos < static_cast<double>(v.frames)) return true;
  if (!v.loop) return false;
  // Whole laps are counted before the position is wrapped. With 100 frames, position 90 and 260
  // output frames at step 0.5, the position becomes 220: two laps more, position 20.
  v.lap += static_cast<int64_t>(std::floor(v.pos / static_cast<double>(v.frames)));
  v.pos = std::fmod(v.pos, static_cast<double>(v.frames));
  return true;
}

void Mixer::advance(int64_t frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mu_);
  std::erase_if(voices_, [&](Voice& v) {
    // Nothing is heard here, so the gain needs no ramp.
    v.gain = v.target;
    return !advanceVoice(v, frames);
  });
}

void Mixer::mixVoice(Voice& v, float* lr, int n) {
  const float g0 = v.gain;
  // A ramp from 0.5 to 1 over four frames gives 0.5, 0.625, 0.75 and 0.875; the next block starts
  // at 1. n must be above zero, which render's loop ensures.
  const float dg = (v.target - g0) / static_cast<float>(n);
  const float fadeStep = v.stopping ? 1.0f / (STOP_FADE_SECONDS * static_cast<float>(rate_)) : 0.0f;
  if (v.stream) {
    mixStreamed(v, lr, n);
    return;
  }
  const Clip* c = v.pcm.get();
  if (!c || c->pcm.empty()) {
    // Samples not made (or not needed): keep time, add nothing.
    v.gain = v.target;
    // Zero fade is what makes render erase the voice after this block.
    if (v.stopping) v.fade = 0.0f;
    else if (!advanceVoice(v, n)) v.fade = 0.0f, v.stopping = true;
    return;
  }
  // Interpolated in the clip's own steps, then scaled (the curve is linear in them).
  const int16_t* s = c->pcm.data();
  const float sc = c->scale;
  const int ch = c->channels;
  const int64_t len = v.frames;
  // Equal rates on a whole frame need no interpolation, and adding 1.0 keeps the position whole
  // for the entire block.
  const bool whole = v.step == 1.0 && v.pos == std::floor(v.pos);
  float fade = v.fade;
  for (int i = 0; i < n; ++i) {
    if (!v.loop && v.pos >= static_cast<double>(len)) {
      fade = 0.0f;
      break;
    }
    const float g = (g0 + dg * static_cast<float>(i)) * fade;
    float l, r;
    if (whole) {
      const int64_t k = static_cast<int64_t>(v.pos);
      l = static_cast<float>(s[k * ch]) * sc;
      r = ch == 2 ? static_cast<float>(s[k * ch + 1]) * sc : l;
      v.pos += 1.0;
      if (v.loop && v.pos >= static_cast<double>(len)) v.pos -= static_cast<double>(len);
    } else {
      const int64_t k = static_cast<int64_t>(std::floor(v.pos));
      const float t = static_cast<float>(v.pos - static_cast<double>(k));
      auto chan = [&](int cc) {
        // All four points lie inside the clip, so the bounds and wrap checks in at can be skipped.
        if (k >= 1 && k + 2 < len) {
          const int16_t* p = s + (k - 1) * ch + cc;
          return sc * cubic(static_cast<float>(p[0]), static_cast<float>(p[ch]), static_cast<float>(p[2 * ch]),
                            static_cast<float>(p[3 * ch]), t);
        }
        return sc * cubic(at(s, len, ch, cc, k - 1, v.loop), at(s, len, ch, cc, k, v.loop), at(s, len, ch, cc, k + 1, v.loop),
                          at(s, len, ch, cc, k + 2, v.loop), t);
      };
      l = chan(0);
      r = ch == 2 ? chan(1) : l;
      v.pos += v.step;
      if (v.loop && v.pos >= static_cast<double>(len)) v.pos = std::fmod(v.pos, static_cast<double>(len));
    }
    lr[2 * i] += l * g;
    lr[2 * i + 1] += r * g;
    if (fadeStep > 0.0f) {
      fade -= fadeStep;
      if (fade <= 0.0f) {
        fade = 0.0f;
        break;
      }
    }
  }
  v.gain = v.target;
  v.fade = fade;
}

// mixVoice's arithmetic to the last bit, the frames read from the stream's
// ring instead of the clip (a frame not read in yet is silence).
void Mixer::mixStreamed(Voice& v, float* lr, int n) {
  const float g0 = v.gain;
  const float dg = (v.target - g0) / static_cast<float>(n);
  const float fadeStep = v.stopping ? 1.0f / (STOP_FADE_SECONDS * static_cast<float>(rate_)) : 0.0f;
  ClipStream& st = *v.stream;
  const Clip& c = *st.clip();
  const float sc = c.scale;
  const int ch = c.channels;
  const int64_t len = v.frames;
  const auto dlen = static_cast<double>(len);
  const bool whole = v.step == 1.0 && v.pos == std::floor(v.pos);
  // The resampler reads one frame back: nothing before that is wanted again.
  const int64_t first = v.lap * len + static_cast<int64_t>(std::floor(v.pos)) - 1;
  // Stream frames are numbered across laps: with 100 frames, lap 2 and position 30.5, first is
  // 229.
  st.release(first);
  // Read once, so the limit stays the same for the whole block even if more frames arrive
  // meanwhile.
  const int64_t filled = st.filled();
  bool shortOf = false;
  auto get = [&](int64_t k, int cc) -> float {
    if (!v.loop && (k < 0 || k >= len)) return 0.0f;
    // A k past the end runs on into the next lap: with 100 frames in lap 2, k = 100 becomes 300.
    const int64_t u = v.lap * len + k;
    if (u < first || u >= filled) {
      shortOf = true;
      return 0.0f;
    }
    return static_cast<float>(st.at(u, cc));
  };
  float fade = v.fade;
  for (int i = 0; i < n; ++i) {
    if (!v.loop && v.pos >= dlen) {
      fade = 0.0f;
      break;
    }
    const float g = (g0 + dg * static_cast<float>(i)) * fade;
    float l, r;
    if (whole) {
      const auto k = static_cast<int64_t>(v.pos);
      l = get(k, 0) * sc;
      r = ch == 2 ? get(k, 1) * sc : l;
      v.pos += 1.0;
      if (v.loop && v.pos >= dlen) {
        v.pos -= dlen;
        ++v.lap;
      }
    } else {
      const auto k = static_cast<int64_t>(std::floor(v.pos));
      const float t = static_cast<float>(v.pos - static_cast<double>(k));
      auto chan = [&](int cc) { return sc * cubic(get(k - 1, cc), get(k, cc), get(k + 1, cc), get(k + 2, cc), t); };
      l = chan(0);
      r = ch == 2 ? chan(1) : l;
      v.pos += v.step;
      if (v.loop && v.pos >= dlen) {
        // Lap and position must change together to keep the stream frame continuous: with 100
        // frames, lap 2 and position 101.5 become lap 3 and position 1.5, both frame 301.
        v.lap += static_cast<int64_t>(std::floor(v.pos / dlen));
        v.pos = std::fmod(v.pos, dlen);
      }
    }
    lr[2 * i] += l * g;
    lr[2 * i + 1] += r * g;
    if (fadeStep > 0.0f) {
      fade -= fadeStep;
      if (fade <= 0.0f) {
        fade = 0.0f;
        break;
      }
    }
  }
  // Counted once per block, however many frames were missing. The position moved on regardless, so
  // the voice keeps time.
  if (shortOf) streams::countUnderrun();
  v.gain = v.target;
  v.fade = fade;
}

void Mixer::render(float* lr, int frames) {
  NoDenormals flush;
  std::lock_guard lock(mu_);
  while (frames > 0) {
    const int n = std::min(frames, BLOCK);
    float* b = block_.data();
    std::fill(b, b + 2 * n, 0.0f);
    for (Voice& v : voices_) mixVoice(v, b, n);
    std::erase_if(voices_, [](const Voice& v) { return v.fade <= 0.0f; });
    // Applied ahead of the limiter, so a master gain above 1 still cannot exceed the ceiling: a
    // peak of 0.6 doubled to 1.2 is brought back to 0.89.
    if (master_ != 1.0f)
      for (int i = 0; i < 2 * n; ++i) b[i] *= master_;
    limiter_.process(b, n);
    // Overwrites the caller's buffer rather than adding to it.
    std::copy(b, b + 2 * n, lr);
    lr += 2 * n;
    frames -= n;
  }
}

}  // namespace pf::audio
