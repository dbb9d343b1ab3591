#include "platform/Audio.h"

#include "platform/Engine.h"
#include "platform/Node.h"

namespace pf {

float AudioSource::defaultClipSeconds = 60.0f;

std::vector<PlayRecord>& audioPlayLog() {
  static std::vector<PlayRecord> log;
  return log;
}

namespace {
void record(const AudioSource& s, const std::string& clip, float vol, bool oneShot) {
  auto& log = audioPlayLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 1024);
  log.push_back({Engine::get().time(), s.node() ? s.node()->path() : "", clip, vol, oneShot});
}
}  // namespace

void AudioSource::play() {
  playing_ = true;
  playingUntil = Engine::get().unscaledTime() + defaultClipSeconds;
  record(*this, clip, volume, false);
}

void AudioSource::playOneShot(const std::string& c, float volumeScale) { record(*this, c, volume * volumeScale, true); }

void AudioSource::stop() { playing_ = false; }

bool AudioSource::isPlaying() const {
  if (!playing_) return false;
  return loop || Engine::get().unscaledTime() < playingUntil;
}

void AudioSource::awake() {
  if (playOnAwake) play();
}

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
