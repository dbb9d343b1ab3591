/*
 * Copies 16-bit frames of a clip from its cache entry into a ring, and keeps the list of rings
 * that need filling. A stream handed to add() is topped up by each fillAll() pass, whether a
 * caller or the reader thread makes it. The two sides of a ring share only atomics: need_ says
 * which slots may be overwritten, filled_ which may be read.
 */
#include "platform/audio/Stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/GenCache.h"
#include "platform/Threads.h"

namespace pf::audio {

// clip must not be null. At 44100 frames per second the ring holds 88200 frames; low rates still
// get 4096.
ClipStream::ClipStream(std::shared_ptr<const Clip> clip)
    : clip_(std::move(clip)),
      channels_(std::max(1, clip_->channels)),
      length_(clip_->frames()),
      capacity_(std::max<int64_t>(4096, std::llround(RING_SECONDS * clip_->rate))),
      ring_(static_cast<size_t>(capacity_ * channels_), 0) {
  // Broken from the start, so fill() never takes a remainder by a zero length or reads through a
  // null file.
  if (!clip_->file || length_ <= 0) broken_ = true;
}

bool ClipStream::fill() {
  if (broken_.load(std::memory_order_relaxed)) return false;
  const int64_t need = need_.load(std::memory_order_acquire);
  int64_t u = std::max(filled_.load(std::memory_order_relaxed), need);  // behind: on from where the voice is
  // Frames from need up to end map to distinct slots, so nothing the voice may still read is
  // overwritten.
  const int64_t end = need + capacity_;
  const auto frameBytes = static_cast<uint64_t>(channels_) * 2;
  while (u < end) {
    int64_t k = u;
    if (clip_->loop) {
      k %= length_;
      if (k < 0) k += length_;
    } else if (u < 0 || u >= length_) {
      // The slot still holds an older frame, so silence has to be written.
      std::fill_n(ring_.data() + slot(u) * channels_, channels_, int16_t{0});
      ++u;
      continue;
    }
    // The scale comes first in the entry, then the frames.
    const uint64_t byte = 4 + static_cast<uint64_t>(k) * frameBytes;
    const size_t b = static_cast<size_t>(byte / CacheEntry::BLOCK);
    if (b != blockIndex_) {
      if (!clip_->file->readBlock(b, block_)) {
        blockIndex_ = SIZE_MAX;
        broken_.store(true, std::memory_order_release);
        // Frames copied before the failure are still published and can play.
        filled_.store(u, std::memory_order_release);
        return false;
      }
      blockIndex_ = b;
    }
    const auto off = static_cast<size_t>(byte - static_cast<uint64_t>(b) * CacheEntry::BLOCK);
    int64_t n = static_cast<int64_t>((block_.size() - std::min(off, block_.size())) / frameBytes);
    // One copy stops at the clip's end and at the ring's end: from slot 88000 of 88200, at most
    // 200 frames.
    n = std::min({n, end - u, length_ - k, capacity_ - slot(u)});
    if (n <= 0) {  // the block is shorter than the entry says
      broken_.store(true, std::memory_order_release);
      filled_.store(u, std::memory_order_release);
      return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(block_.data()) + off;
    int16_t* d = ring_.data() + slot(u) * channels_;
    for (int64_t i = 0; i < n * channels_; ++i)
      d[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    u += n;
  }
  filled_.store(end, std::memory_order_release);
  return true;
}

namespace streams {
namespace {

struct Registry {
  std::mutex mu;      // the list
  std::mutex fillMu;  // one filler at a time
  std::vector<std::shared_ptr<ClipStream>> list;
};
// Never destroyed: the reader thread may still run while the process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}
std::atomic<uint64_t> g_underruns{0};

}  // namespace

void add(std::shared_ptr<ClipStream> s) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.list.push_back(std::move(s));
}

void fillAll() {
  Registry& r = registry();
  // Gives fill() its single thread, and keeps another pass's live copies out of the use counts
  // below.
  std::lock_guard fill(r.fillMu);
  std::vector<std::shared_ptr<ClipStream>> live, gone;
  {
    std::lock_guard lock(r.mu);
    // A count of one means only this list still holds the stream.
    for (auto& s : r.list) (s.use_count() == 1 ? gone : live).push_back(s);
    r.list = live;
  }
  // File reads happen without r.mu, so add() and count() do not wait for them.
  for (auto& s : live) s->fill();
  // gone's rings and files are let go here, not on the device thread.
}

void startReader() {
  if (!HAVE_THREADS) return;
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      while (true) {
        fillAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }).detach();
  });
}

size_t count() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.list.size();
}

uint64_t underruns() { return g_underruns.load(std::memory_order_relaxed); }
void countUnderrun() { g_underruns.fetch_add(1, std::memory_order_relaxed); }

}  // namespace streams

}  // namespace pf::audio
