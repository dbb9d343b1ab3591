#pragma once
// The engine's audio module: one output device for the process (SDL2), the
// mixer behind it and the bookkeeping of the sources that play through it.
//
// Headless runs (the virtual clock), PINDRIFT_AUDIO=off, or a machine with no
// usable device get the silent device: voices keep exact time on the engine's
// unscaled clock and nothing is mixed or made. The real program opens the
// device once, the first time a source needs it, and starts making every clip
// on worker threads.
//
// PINDRIFT_AUDIO_DUMP=DIR writes every clip as DIR/NAME.wav when the system
// first starts (any run, headless included), e.g.
//   PINDRIFT_AUDIO_DUMP=/tmp/wav build/x/pindrift --headless --quit-after 0.1
// Engine back end: only the engine (platform/) includes this header.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Engine.h"
#include "platform/audio/Mixer.h"

namespace pf {
class AudioSource;
}

namespace pf::audio {

class AudioSystem : public Module {
 public:
  /// The process's audio system, attached to the running engine.
  static AudioSystem& get();
  /// Null when nothing has used audio yet.
  static AudioSystem* existing();

  /// Starts clip on the source; false when the clip is unknown (warned once).
  bool start(AudioSource& s, const std::string& clip, float scale, bool main);
  void stop(const AudioSource& s);
  bool isPlaying(const AudioSource& s) const;
  /// The source is going away.
  void forget(AudioSource& s);

  /// True while no device mixes (headless, none found, or turned off).
  bool silent() const { return !useDevice_; }
  int rate() const;
  Mixer& mixer() { return *mixer_; }

  /// Makes every registered clip and writes DIR/NAME.wav; false when a file
  /// could not be written.
  static bool dumpClips(const std::string& dir, int rate = 44100);

  void onLateFrame() override;

 private:
  AudioSystem();
  void attach(Engine& e);
  bool openDevice();
  static void callback(void* self, unsigned char* stream, int len);

  Engine* engine_ = nullptr;
  std::weak_ptr<int> alive_;
  std::unique_ptr<Mixer> mixer_;
  std::vector<AudioSource*> sources_;
  // Without threads: sources told to play a long clip still being made; each
  // starts once its clip is ready rather than stalling a frame to finish it.
  struct Deferred {
    AudioSource* source;
    std::string clip;
    float scale;
    bool main;
  };
  std::vector<Deferred> deferred_;
  // Each source's own clip as last started (a streamed one is started again
  // if its cache entry goes bad under it).
  struct Playing {
    std::string clip;
    float scale;
  };
  std::unordered_map<const AudioSource*, Playing> playing_;
  void restartBrokenStreams();
  uint64_t underrunsLogged_ = 0;
  void dropDeferred(const AudioSource& s);
  std::unordered_set<std::string> warned_;
  uint32_t device_ = 0;
  bool silentLogged_ = false;
  std::atomic<bool> useDevice_{false};
  double pending_ = 0.0;  // silent device: frames owed to the clock
};

}  // namespace pf::audio
