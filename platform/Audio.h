#pragma once
// Audio sources: a clip by name, a volume, loop, play / play once (overlapping)
// / stop / is-playing. They play through the audio system (platform/audio),
// which mixes on the device or, headless, keeps time silently. Every play is
// also recorded so scripts and tests can read what was heard.
// Engine interface: game code may include this header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"

namespace pf {

namespace audio {
class AudioSystem;
}

/// Plain values: the names are views of interned strings (platform/Names.h),
/// so recording a play allocates nothing.
struct PlayRecord {
  double time;               ///< game time of the play
  std::string_view source;   ///< path of the source's node when it first played
  std::string_view clip;
  float volume;         ///< the source's volume × the one-shot's scale
  bool oneShot;
};

/// Recent plays, oldest first (bounded).
std::vector<PlayRecord>& audioPlayLog();

class AudioSource : public ComponentT<AudioSource> {
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& o);
  ~AudioSource() override;
  const char* typeName() const override { return "AudioSource"; }
  std::string clip;      ///< name of the clip play() starts
  float volume = 1.0f;   ///< 0..1; changes reach sounds already playing within a frame
  bool loop = false;     ///< play() repeats the clip until stop()
  bool playOnAwake = false;

  /// Starts clip from the beginning, replacing the source's previous clip.
  void play();
  /// Plays c once on top of whatever the source plays, at volume × volumeScale.
  void playOneShot(const std::string& c, float volumeScale = 1.0f);
  /// Stops everything the source plays.
  void stop();
  /// Whether anything started on this source is still sounding.
  bool isPlaying() const;
  /// The source's key in the mixer (unique per instance, copies included).
  uint64_t audioId() const { return id_; }

  void awake() override;
  void onDisable() override;
  void fields(FieldVisitor& v) override;
  void dump(Json& j) const override;

 private:
  friend class audio::AudioSystem;
  uint64_t id_ = nextId();
  float syncedVolume_ = -1.0f;  // last volume handed to the mixer
  std::string_view path_;       // interned node path, taken at the first play
  void record(std::string_view clip, float vol, bool oneShot);
  static uint64_t nextId();
};

}  // namespace pf
