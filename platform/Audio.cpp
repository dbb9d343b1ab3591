/*
 * Turns each play into a log entry and then a start on the audio system, which makes the sound.
 * Starting goes through get(), which brings the system up, while stopping, asking and destruction
 * go through existing() and do nothing when there is no system.
 */
#include "platform/Audio.h"

#include <atomic>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Names.h"
#include "platform/Node.h"
#include "platform/audio/AudioSystem.h"

namespace pf {

namespace {
constexpr size_t PLAY_LOG_MAX = 4096;
}

std::vector<PlayRecord>& audioPlayLog() {
  static std::vector<PlayRecord> log = [] {
    std::vector<PlayRecord> v;
    v.reserve(PLAY_LOG_MAX);
    return v;
  }();
  return log;
}

void AudioSource::record(std::string_view c, float vol, bool oneShot) {
  auto& log = audioPlayLog();
  // A full log of 4096 drops its oldest 1024 at once, so the other 3072 are shifted once per 1024
  // plays instead of on each one.
  if (log.size() >= PLAY_LOG_MAX) log.erase(log.begin(), log.begin() + 1024);
  // Kept once taken: a source whose node is renamed or moved later is still logged under its first
  // path.
  if (path_.empty() && node()) path_ = nameOf(nameId(node()->path()));
  log.push_back({Engine::exists() ? Engine::get().time() : 0.0, path_, nameOf(nameId(c)), vol, oneShot});
}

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
  record(clip, volume, false);
  audio::AudioSystem::get().start(*this, clip, 1.0f, true);
}

void AudioSource::playOneShot(const std::string& c, float volumeScale) {
  // The log gets the product (volume 0.5 at scale 0.5 is recorded as 0.25), while the audio system
  // gets the source and the scale.
  record(c, volume * volumeScale, true);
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

void AudioSource::fields(FieldVisitor& v) {
  v("clip", clip);
  v("volume", volume);
  v("loop", loop);
  v("playOnAwake", playOnAwake);
}

void AudioSource::dump(Json& j) const {
  dumpFields(j);
  j["playing"] = isPlaying();
}

}  // namespace pf
