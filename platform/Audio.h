#pragma once
// Audio sources. Until a device mixer is attached every source is silent, but
// what would have played is recorded so scripts and tests can read it.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/FieldReader.h"

namespace pf {

struct PlayRecord {
  double time;          ///< game time of the play
  std::string source;   ///< path of the source's node
  std::string clip;
  float volume;
  bool oneShot;
};

/// Recent plays, oldest first (bounded).
std::vector<PlayRecord>& audioPlayLog();

class AudioSource : public ComponentT<AudioSource> {
 public:
  const char* typeName() const override { return "AudioSource"; }
  std::string clip;
  float volume = 1.0f;
  bool loop = false;
  bool playOnAwake = false;

  void play();
  void playOneShot(const std::string& c, float volumeScale = 1.0f);
  void stop();
  bool isPlaying() const;
  /// Game time at which a non-looping play ends (set by the mixer from the
  /// clip's length; until then a clip plays for clipSeconds).
  double playingUntil = 0.0;
  static float defaultClipSeconds;

  void awake() override;
  void load(FieldReader& r) override;
  void dump(Json& j) const override;

 private:
  bool playing_ = false;
};

}  // namespace pf
