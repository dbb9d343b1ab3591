#include "platform/Audio.h"

#include <atomic>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/audio/AudioSystem.h"

namespace pf {

std::vector<PlayRecord>& audioPlayLog() {
  static std::vector<PlayRecord> log;
  return log;
}

namespace {
void record(const AudioSource& s, const std::string& clip, float vol, bool oneShot) {
  auto& log = audioPlayLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 1024);
  log.push_back({Engine::exists() ? Engine::get().time() : 0.0, s.node() ? s.node()->path() : "", clip, vol, oneShot});
}
}  // namespace

uint64_t AudioSource::nextId() {
  static std::atomic<uint64_t> n{0};
  return ++n;
}

// A copy is a new source: it shares no voices with the original.
AudioSource::AudioSource(const AudioSource& o)
    : ComponentT<AudioSource>(o), clip(o.clip), volume(o.volume), loop(o.loop), playOnAwake(o.playOnAwake) {}

AudioSource::~AudioSource() {
  if (auto* a = audio::AudioSystem::existing()) a->forget(*this);
}

void AudioSource::play() {
  record(*this, clip, volume, false);
  audio::AudioSystem::get().start(*this, clip, 1.0f, true);
}

void AudioSource::playOneShot(const std::string& c, float volumeScale) {
  record(*this, c, volume * volumeScale, true);
  audio::AudioSystem::get().start(*this, c, volumeScale, false);
}

void AudioSource::stop() {
  if (auto* a = audio::AudioSystem::existing()) a->stop(*this);
}

bool AudioSource::isPlaying() const {
  const auto* a = audio::AudioSystem::existing();
  return a && a->isPlaying(*this);
}

void AudioSource::awake() {
  // The first source brings the audio system up (and the device open), so
  // clips are being made well before anything plays.
  audio::AudioSystem::get();
  if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::load(FieldReader& r) {
  r.field("clip", clip);
  r.field("volume", volume);
  r.field("loop", loop);
  r.field("playOnAwake", playOnAwake);
}

void AudioSource::dump(Json& j) const {
  j["clip"] = clip;
  j["volume"] = volume;
  j["loop"] = loop;
  j["playing"] = isPlaying();
}

}  // namespace pf
