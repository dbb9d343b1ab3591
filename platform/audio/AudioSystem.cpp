/*
 * Plays clips through one mixer that an SDL device pulls from or, on the silent device, only has
 * its time moved forward. get() creates the system on first use and attaches it to the running
 * engine, which calls onLateFrame() to pass on volumes, refill streams and begin deferred starts.
 * start() looks a clip up in ClipLibrary and hands it to the mixer. SDL runs callback() on its own
 * thread, and the atomic useDevice_ tells it whether to render or write silence. Sources are raw
 * pointers, so forget() must come before one is destroyed.
 */
#include "platform/audio/AudioSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Audio.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Threads.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/Stream.h"
#include "platform/audio/Wav.h"

namespace pf::audio {

namespace {

constexpr int SILENT_RATE = 44100;

AudioSystem*& instance() {
  // Never destroyed: sources may outlive static destruction order.
  static AudioSystem* s = nullptr;
  return s;
}

bool envOff() {
  const char* v = std::getenv("PINDRIFT_AUDIO");
  if (!v) return false;
  const std::string s = v;
  return s == "off" || s == "0" || s == "silent" || s == "none";
}

}  // namespace

AudioSystem::AudioSystem() : mixer_(std::make_unique<Mixer>(SILENT_RATE)) {}

AudioSystem* AudioSystem::existing() { return instance(); }

AudioSystem& AudioSystem::get() {
  AudioSystem*& s = instance();
  if (!s) {
    s = new AudioSystem;
    if (const char* dir = std::getenv("PINDRIFT_AUDIO_DUMP"); dir && *dir) dumpClips(dir);
  }
  // Tried on every call, so a system first used without an engine, or kept across a change of
  // engine, is attached by the next call that finds one.
  if (Engine::exists()) s->attach(Engine::get());
  return *s;
}

void AudioSystem::attach(Engine& e) {
  // Once attach() has returned, the listener's copy of the token is the one strong reference, so
  // alive_ expires when that engine drops its listeners. The address alone would not do: a new
  // engine could be allocated where the old one was.
  if (engine_ == &e && !alive_.expired()) return;
  if (engine_ && !alive_.expired()) {
    engine_->removeModule(this);
    engine_->removeSceneLoadedListener(this);
  }
  // The old engine's sources are gone with its scenes.
  mixer_->clear();
  sources_.clear();
  pending_ = 0.0;
  auto token = std::make_shared<int>(0);
  alive_ = token;
  e.addSceneLoadedListener(this, [token](const std::string&, LoadMode) {});
  e.addModule(this);
  engine_ = &e;

  if (e.virtualClock() || envOff()) {
    if (!silentLogged_) {
      logInfo(e.virtualClock() ? "audio: silent device (headless)" : "audio: silent device (PINDRIFT_AUDIO=off)");
      silentLogged_ = true;
    }
    useDevice_ = false;
    return;
  }
  // A device opened for an earlier engine is used again.
  useDevice_ = device_ != 0 || openDevice();
}

bool AudioSystem::openDevice() {
  static bool failedOnce = false;
  // One failure is remembered for the rest of the process, so later attaches go to the silent
  // device without a second warning.
  if (failedOnce) return false;
  auto fail = [&](const std::string& why) {
    failedOnce = true;
    logWarn("audio: no sound device (" + why + "); the game runs on without sound");
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioSystem::callback;
  want.userdata = this;
  // Only the rate may differ from what was asked; SDL converts format and channel count itself.
  // Hence have.freq, not 48000, goes to the mixer and the clips.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) return fail(SDL_GetError());
  device_ = id;
  // Clips are made at the device's rate so the common case needs no resampling.
  mixer_ = std::make_unique<Mixer>(have.freq);
  ClipLibrary::instance().generateAll(have.freq);
  streams::startReader();
  const char* driver = SDL_GetCurrentAudioDriver();
  logInfo("audio: " + std::string(driver ? driver : "?") + " device at " + std::to_string(have.freq) + " Hz, " +
          std::to_string(have.samples) + "-frame buffer");
  // SDL opens devices paused, so callback() cannot run before this line and does not see the mixer
  // being replaced.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void AudioSystem::callback(void* self, unsigned char* stream, int len) {
  auto* a = static_cast<AudioSystem*>(self);
  // len is in bytes and a stereo float frame takes 8, so 8192 bytes are 1024 frames.
  const int frames = len / static_cast<int>(2 * sizeof(float));
  if (!a->useDevice_) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  a->mixer_->render(reinterpret_cast<float*>(stream), frames);
}

int AudioSystem::rate() const { return mixer_->rate(); }

bool AudioSystem::start(AudioSource& s, const std::string& clip, float scale, bool main) {
  ClipLibrary& lib = ClipLibrary::instance();
  if (clip.empty() || !lib.has(clip)) {
    if (warned_.insert(clip).second) logWarn("audio: no clip named \"" + clip + "\"");
    return false;
  }
  dropDeferred(s);
  if (!HAVE_THREADS && useDevice_ && main && lib.madeInSteps(clip) && !lib.ready(clip)) {
    // Music: a moment's silence while its last slices are made, not a frame
    // of hundreds of milliseconds making them now.
    lib.makeNext(clip);
    // The old sound ends now although the new one is only queued.
    mixer_->stop(s.audioId());
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
    deferred_.push_back({&s, clip, scale, main});
    return true;
  }
  ClipRef ref;
  ref.rate = mixer_->rate();
  if (useDevice_) {
    ref.pcm = lib.get(clip);
    if (!ref.pcm) return false;
    ref.rate = ref.pcm->rate;
    ref.frames = ref.pcm->frames();
  } else {
    // The silent device needs only the length: 2 seconds at 44100 Hz are 88200 frames.
    ref.frames = lib.frames(clip, ref.rate);
  }
  if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
  // play() takes the volume itself, so it is marked as handed over; onLateFrame() sends it again
  // only after a change.
  s.syncedVolume_ = s.volume;
  mixer_->play(s.audioId(), ref, s.volume, scale, main && s.loop, main);
  if (main) playing_[&s] = {clip, scale};
  return true;
}

void AudioSystem::stop(const AudioSource& s) {
  dropDeferred(s);
  mixer_->stop(s.audioId());
}

bool AudioSystem::isPlaying(const AudioSource& s) const {
  // A deferred start counts: the game would otherwise pick another track.
  for (const Deferred& d : deferred_)
    if (d.source == &s) return true;
  return mixer_->isPlaying(s.audioId());
}

void AudioSystem::dropDeferred(const AudioSource& s) {
  std::erase_if(deferred_, [&](const Deferred& d) { return d.source == &s; });
}

void AudioSystem::forget(AudioSource& s) {
  dropDeferred(s);
  playing_.erase(&s);
  mixer_->forget(s.audioId());
  std::erase(sources_, &s);
}

namespace {
constexpr double CLIP_MS_PER_FRAME = 8.0;
}  // namespace

void AudioSystem::onLateFrame() {
  // Game code sets volumes as plain fields; hand changes to the mixer once a frame.
  for (AudioSource* s : sources_)
    if (s->volume != s->syncedVolume_) {
      s->syncedVolume_ = s->volume;
      mixer_->setSourceGain(s->audioId(), s->volume);
    }
  if (useDevice_) {
    streams::fillAll();
    restartBrokenStreams();
    // Said when it first happens and then at every doubling, not each frame.
    if (const uint64_t n = streams::underruns(); n > underrunsLogged_ && n >= 2 * underrunsLogged_) {
      logInfo("audio: the music ran short of samples (" + std::to_string(n) + " blocks so far)");
      // After a report at 1 the next comes at 2 or more; if that one finds 5, the next waits for
      // 10.
      underrunsLogged_ = n;
    }
  }
  // Without worker threads the clips are made here, a few milliseconds a
  // frame, so the frame rate holds while the music is synthesised.
  if (!HAVE_THREADS && useDevice_) {
    ClipLibrary& lib = ClipLibrary::instance();
    lib.makeSlice(CLIP_MS_PER_FRAME);
    for (size_t i = 0; i < deferred_.size();) {
      if (!lib.ready(deferred_[i].clip)) {
        ++i;
        continue;
      }
      // Copied and erased first, because start() calls dropDeferred() on this same vector. i stays
      // put, as the next element has moved into its place.
      const Deferred d = deferred_[i];
      deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(i));
      start(*d.source, d.clip, d.scale, d.main);
    }
  }
  if (useDevice_ || !engine_) return;
  // The fraction is carried over so voices do not drift: at 44100 Hz a frame of 1/64 s owes
  // 689.0625 samples, so 689 are advanced and the sixteenth such frame advances 690.
  pending_ += static_cast<double>(engine_->unscaledDeltaTime()) * mixer_->rate();
  const double whole = std::floor(pending_);
  pending_ -= whole;
  mixer_->advance(static_cast<int64_t>(whole));
}

void AudioSystem::restartBrokenStreams() {
  const std::vector<uint64_t> broken = mixer_->brokenStreams();
  if (broken.empty()) return;
  ClipLibrary& lib = ClipLibrary::instance();
  // Loops over a copy, so nothing start() does to sources_ can disturb it.
  for (AudioSource* s : std::vector<AudioSource*>(sources_)) {
    if (std::find(broken.begin(), broken.end(), s->audioId()) == broken.end()) continue;
    auto it = playing_.find(s);
    if (it == playing_.end()) {
      mixer_->stop(s->audioId());
      continue;
    }
    const Playing p = it->second;
    logWarn("audio: \"" + p.clip + "\" could no longer be read from the cache; made again");
    // Back to Pending first, or get() inside start() would return the same broken clip.
    lib.forget(p.clip);
    start(*s, p.clip, p.scale, true);
  }
}

bool AudioSystem::dumpClips(const std::string& dir, int rate) {
  ClipLibrary& lib = ClipLibrary::instance();
  if (!Files::makeDirs(dir)) {
    logError("audio: cannot make " + dir);
    return false;
  }
  // This also sets the library's rate; a device opened later at another rate has the clips made
  // again for it.
  lib.generateAll(rate);
  bool ok = true;
  for (const std::string& name : lib.names()) {
    // get() waits for the clip or makes it, and whole() reads a streamed one back into memory. A
    // failure clears ok, but the remaining clips are still written.
    auto pcm = ClipLibrary::whole(lib.get(name));
    if (!pcm || !writeWav(dir + "/" + name + ".wav", *pcm)) ok = false;
  }
  logInfo("audio: wrote " + std::to_string(lib.names().size()) + " clips to " + dir);
  return ok;
}

}  // namespace pf::audio
