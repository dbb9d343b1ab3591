#pragma once
// A voice's way to a streamed clip (a music track left in the generated-
// content cache): a ring of about two seconds of its frames, filled ahead from
// the cache entry by the game thread each frame (and natively by a reader
// thread as well), read by the device thread, which never waits for a file:
// frames not there yet play as silence and count as an underrun.
//
// Frames are numbered as the voice plays them, the loop unrolled: frame u is
// the clip's frame u mod length for a loop (u = -1 is its last frame, which
// the resampler reads before the first), silence outside a one-shot.
// Engine back end: only the engine (platform/) includes this header.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Clip.h"

namespace pf::audio {

class ClipStream {
 public:
  /// Seconds the ring holds.
  static constexpr double RING_SECONDS = 2.0;
  explicit ClipStream(std::shared_ptr<const Clip> clip);

  // The device thread.
  /// No frame before u is read any more (u never goes back).
  void release(int64_t u) { need_.store(u, std::memory_order_release); }
  /// Frames before this one are in the ring (from the released one on).
  int64_t filled() const { return filled_.load(std::memory_order_acquire); }
  /// Channel c of frame u, which must lie in [released, filled()).
  int16_t at(int64_t u, int c) const { return ring_[static_cast<size_t>(slot(u) * channels_ + c)]; }

  // The filling side (one thread at a time).
  /// Reads ahead as far as the ring allows; false once the entry is found
  /// damaged or gone short (the stream then stays where it is).
  bool fill();
  bool broken() const { return broken_.load(std::memory_order_acquire); }
  const std::shared_ptr<const Clip>& clip() const { return clip_; }

 private:
  int64_t slot(int64_t u) const {
    const int64_t s = u % capacity_;
    return s < 0 ? s + capacity_ : s;
  }
  std::shared_ptr<const Clip> clip_;
  int channels_;
  int64_t length_;
  int64_t capacity_;
  std::vector<int16_t> ring_;
  std::atomic<int64_t> need_{-1}, filled_{-1};
  std::atomic<bool> broken_{false};
  std::string block_;  // the entry's block last read
  size_t blockIndex_ = SIZE_MAX;
};

/// The streams in play: each voice of a streamed clip registers its own; a
/// stream nobody plays any more is dropped (and its ring freed) here, off the
/// device thread.
namespace streams {
void add(std::shared_ptr<ClipStream> s);
/// Fills every stream in play; safe from any thread but the device's.
void fillAll();
/// Natively: a reader thread that fills every few milliseconds as well, so
/// a long frame on the game thread does not starve the music. Once a process.
void startReader();
/// Streams in play, and blocks mixed short of frames since the process began.
size_t count();
uint64_t underruns();
void countUnderrun();
}  // namespace streams

}  // namespace pf::audio
