#pragma once
// The float mixer: voices of clips on sources, resampled to the device rate,
// summed, limited. The game thread starts and stops voices; the device thread
// renders (or, with no device, advances them in time without mixing).
// Engine back end: only the engine (platform/) includes this header.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/Clip.h"
#include "platform/audio/Limiter.h"
#include "platform/audio/Stream.h"

namespace pf::audio {

/// A clip to play: its samples when the device needs them, and always its
/// length, so a silent device keeps exact time without making samples.
struct ClipRef {
  std::shared_ptr<const Clip> pcm;  ///< may be null (silent device); may be streamed
  int64_t frames = 0;               ///< length in frames at `rate`
  int rate = 44100;
};

class Mixer {
 public:
  /// rate: device frames per second; maxVoices: sounds at once (the oldest
  /// one-shot gives way when full).
  explicit Mixer(int rate = 44100, int maxVoices = 48);
  int rate() const { return rate_; }

  /// Starts clip on source. main: the source's own clip (a new one replaces
  /// it); otherwise a one-shot that overlaps whatever the source plays.
  /// gain is the source's volume, scale the one-shot's own factor.
  void play(uint64_t source, const ClipRef& clip, float gain, float scale, bool loop, bool main);
  /// Stops every voice of the source (a few milliseconds' fade, no click).
  void stop(uint64_t source);
  /// Drops the source's voices at once (the source is gone).
  void forget(uint64_t source);
  /// The source's volume; live voices glide to it within one block.
  void setSourceGain(uint64_t source, float gain);
  /// Whether any voice of the source still plays (fading-out ones do not count).
  bool isPlaying(uint64_t source) const;
  int voiceCount() const;
  /// Sources whose streamed clip can no longer be read (its cache entry went
  /// bad while playing): they play silence until started again.
  std::vector<uint64_t> brokenStreams() const;
  void clear();

  /// Device thread: interleaved stereo float output.
  void render(float* lr, int frames);
  /// Silent device: moves every voice on by frames without mixing.
  void advance(int64_t frames);

  /// Overall level before the limiter.
  void setMasterGain(float g);

  /// Frames per block: gain changes glide over one block.
  static constexpr int BLOCK = 256;

 private:
  struct Voice {
    uint64_t source = 0;
    std::shared_ptr<const Clip> pcm;
    std::shared_ptr<ClipStream> stream;  // a streamed clip's frames
    int64_t frames = 0;
    double pos = 0.0;    // in clip frames
    int64_t lap = 0;     // times a loop has come round (streamed frames are counted on)
    double step = 1.0;   // clip frames per device frame
    bool loop = false;
    bool main = false;
    bool stopping = false;
    float scale = 1.0f;
    float target = 1.0f;  // source gain × scale
    float gain = 1.0f;    // applied gain at the start of the next block
    float fade = 1.0f;    // stop fade, 1 → 0
    uint64_t serial = 0;
  };
  void mixVoice(Voice& v, float* lr, int frames);
  void mixStreamed(Voice& v, float* lr, int frames);
  bool advanceVoice(Voice& v, int64_t frames);  // false when it ended
  void beginStop(Voice& v);

  mutable std::mutex mu_;
  int rate_;
  size_t maxVoices_;
  std::vector<Voice> voices_;
  std::vector<float> block_;
  uint64_t serial_ = 0;
  float master_ = 1.0f;
  Limiter limiter_;
};

}  // namespace pf::audio
