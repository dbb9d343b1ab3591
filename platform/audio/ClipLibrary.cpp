/*
 * Makes sound clips from their definitions, or reads them back from the generated-content cache,
 * and hands them out by name. An entry goes from Pending through Making to Ready, and mu_ guards
 * the entries, the rate and the queue while the slow work runs unlocked. Worker threads from
 * generateAll() take clips by themselves; without them makeSlice() advances one clip at a time
 * through current_, and get() makes a missing clip in the caller. Streamed and stepped clips are
 * completed by Finisher, which finds the peak, then stores 16-bit values in memory or a cache
 * entry.
 */
#include "platform/audio/ClipLibrary.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/GenCache.h"
#include "platform/Log.h"
#include "platform/Threads.h"
#include "platform/audio/Denormals.h"

namespace pf::audio {

ClipLibrary& ClipLibrary::instance() {
  static ClipLibrary lib;
  return lib;
}

// The threads must be joined before they are destroyed, since destroying a joinable std::thread
// ends the program.
ClipLibrary::~ClipLibrary() { joinWorkers(); }

void ClipLibrary::add(const std::string& name, ClipDef def) {
  std::lock_guard lock(mu_);
  // Adding a known name replaces its definition and drops its samples, so the next get() makes it
  // anew.
  Entry& e = entries_[name];
  e.def = std::move(def);
  e.def.channels = std::clamp(e.def.channels, 1, 2);
  e.def.seconds = std::max(0.0, e.def.seconds);
  e.state = State::Pending;
  e.pcm.reset();
}

bool ClipLibrary::has(const std::string& name) const {
  std::lock_guard lock(mu_);
  return entries_.count(name) != 0;
}

const ClipDef* ClipLibrary::def(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(name);
  // The pointer is used after the lock is gone. Map nodes do not move, so it stays valid when
  // other clips are added, but add() with the same name rewrites what it points to.
  return it == entries_.end() ? nullptr : &it->second.def;
}

std::vector<std::string> ClipLibrary::names() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (auto& [n, e] : entries_) out.push_back(n);
  return out;
}

int64_t ClipLibrary::frames(const std::string& name, int rate) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return 0;
  // Computed from the definition, so it works before the clip is made: 1.5 seconds at 48000 Hz are
  // 72000 frames.
  return static_cast<int64_t>(std::llround(it->second.def.seconds * rate));
}

int ClipLibrary::rate() const {
  std::lock_guard lock(mu_);
  return rate_;
}

namespace {

// What a clip's samples depend on besides the generators' version.
std::string cacheInputs(const ClipDef& def, int rate) {
  // Half a second of looping mono at 44100 Hz gives "rate 44100 channels 1 frames 22050 loop".
  // What is written here must cover whatever changes the samples' layout, or an old entry would be
  // taken for the new clip.
  return "rate " + std::to_string(rate) + " channels " + std::to_string(def.channels) + " frames " +
         std::to_string(std::llround(def.seconds * rate)) + (def.loop ? " loop" : "");
}

// The 16-bit samples as kept: the scale's bits, then the values, little-end first.
std::string clipBytes(const Clip& c) {
  std::string b(4 + c.pcm.size() * 2, '\0');
  uint32_t bits;
  std::memcpy(&bits, &c.scale, 4);
  for (int k = 0; k < 4; ++k) b[static_cast<size_t>(k)] = static_cast<char>((bits >> (8 * k)) & 0xff);
  // A little-endian machine already holds the values in the kept order, so they are copied in one
  // go; others write each value byte by byte below.
  if constexpr (std::endian::native == std::endian::little) {
    if (!c.pcm.empty()) std::memcpy(b.data() + 4, c.pcm.data(), c.pcm.size() * 2);
    return b;
  }
  for (size_t i = 0; i < c.pcm.size(); ++i) {
    const auto v = static_cast<uint16_t>(c.pcm[i]);
    b[4 + 2 * i] = static_cast<char>(v & 0xff);
    b[5 + 2 * i] = static_cast<char>(v >> 8);
  }
  return b;
}

}  // namespace

namespace {

// The scale at the front of a kept clip's bytes.
float scaleOf(const uint8_t* p) {
  // Built with shifts, so the result does not depend on the machine's byte order.
  uint32_t bits = 0;
  for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(p[k]) << (8 * k);
  float scale;
  std::memcpy(&scale, &bits, 4);
  return scale;
}

void appendScale(std::string& b, float scale) {
  uint32_t bits;
  std::memcpy(&bits, &scale, 4);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((bits >> (8 * k)) & 0xff));
}

// Values as the cache keeps them, little-end first.
void appendValues(std::string& b, const int16_t* v, size_t n) {
  const size_t at = b.size();
  b.resize(at + 2 * n);
  if constexpr (std::endian::native == std::endian::little) {
    if (n) std::memcpy(b.data() + at, v, 2 * n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const auto u = static_cast<uint16_t>(v[i]);
    b[at + 2 * i] = static_cast<char>(u & 0xff);
    b[at + 2 * i + 1] = static_cast<char>(u >> 8);
  }
}

// A streamed clip: the entry checked, the samples left where they are.
std::shared_ptr<const Clip> streamedClip(std::shared_ptr<const CacheEntry> entry, const ClipDef& def, int rate) {
  const size_t want = static_cast<size_t>(std::llround(def.seconds * rate)) * static_cast<size_t>(def.channels);
  std::string first;
  // The entry must have exactly the size the definition asks for: 2 seconds of stereo at 48000 Hz
  // are 192000 values, so 384004 bytes with the scale. Anything else returns null and the clip is
  // made again.
  if (!entry || entry->size() != 4 + want * 2 || !entry->readBlock(0, first) || first.size() < 4) return nullptr;
  auto clip = std::make_shared<Clip>();
  clip->rate = rate;
  clip->channels = def.channels;
  clip->loop = def.loop;
  clip->scale = scaleOf(reinterpret_cast<const uint8_t*>(first.data()));
  // Each stored value is multiplied by the scale when played, so a zero, negative, infinite or NaN
  // scale would spoil the whole clip.
  if (!std::isfinite(clip->scale) || clip->scale <= 0.0f) return nullptr;
  clip->file = std::move(entry);
  clip->fileFrames = static_cast<int64_t>(want) / def.channels;
  return clip;
}

}  // namespace

std::vector<float> readAll(SampleSource& src) {
  // prepare() does its work in pieces and returns true when the samples can be read.
  while (!src.prepare()) {
  }
  std::vector<float> out(src.size());
  src.read(0, out.size(), out.data());
  return out;
}

std::shared_ptr<const Clip> ClipLibrary::whole(const std::shared_ptr<const Clip>& clip) {
  // A null clip or one already in memory comes back as it is, without a copy.
  if (!clip || !clip->streamed()) return clip;
  auto w = std::make_shared<Clip>();
  w->rate = clip->rate;
  w->channels = clip->channels;
  w->loop = clip->loop;
  w->scale = clip->scale;
  w->pcm.resize(static_cast<size_t>(clip->fileFrames * clip->channels));
  std::string b;
  size_t at = 0;  // bytes of values copied
  for (size_t k = 0; k < clip->file->blocks(); ++k) {
    if (!clip->file->readBlock(k, b)) return nullptr;
    // Only the first block starts with the 4 scale bytes. With blocks of 65536 bytes it would give
    // 32766 values and a full later one 32768. Each block must hold whole values, since one split
    // across two is not joined here.
    const size_t skip = k == 0 ? 4 : 0;
    // Limited to the room left in pcm, so extra bytes in the entry cannot write past its end.
    const size_t n = std::min((b.size() - skip) / 2, w->pcm.size() - at / 2);
    const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + skip;
    for (size_t i = 0; i < n; ++i)
      w->pcm[at / 2 + i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    at += 2 * n;
  }
  return w;
}

std::shared_ptr<const Clip> ClipLibrary::fromCache(const std::string& name, const ClipDef& def, int rate) {
  // Null from here means only that nothing usable is kept; make() and makeSlice() then make the
  // clip.
  if (!GenCache::enabled()) return nullptr;
  if (def.stream) return streamedClip(GenCache::openEntry("sound", name, cacheInputs(def, rate)), def, rate);
  std::optional<std::string> b = GenCache::load("sound", name, cacheInputs(def, rate));
  const size_t want = static_cast<size_t>(std::llround(def.seconds * rate)) * static_cast<size_t>(def.channels);
  // The same size test as for a streamed clip, here on bytes already loaded.
  if (!b || b->size() != 4 + want * 2) return nullptr;
  auto clip = std::make_shared<Clip>();
  clip->rate = rate;
  clip->channels = def.channels;
  clip->loop = def.loop;
  uint32_t bits = 0;
  for (int k = 0; k < 4; ++k)
    bits |= static_cast<uint32_t>(static_cast<uint8_t>((*b)[static_cast<size_t>(k)])) << (8 * k);
  std::memcpy(&clip->scale, &bits, 4);
  if (!std::isfinite(clip->scale) || clip->scale <= 0.0f) return nullptr;
  clip->pcm.resize(want);
  const auto* p = reinterpret_cast<const uint8_t*>(b->data()) + 4;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(clip->pcm.data(), p, want * 2);
  } else {
    for (size_t i = 0; i < want; ++i)
      clip->pcm[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
  }
  return clip;
}

namespace {

// A plan's samples, made whole after all (the short clips made in steps).
class VectorSource final : public SampleSource {
 public:
  explicit VectorSource(std::vector<float> s) : s_(std::move(s)) {}
  size_t size() const override { return s_.size(); }
  bool prepare() override { return true; }
  // There is no range check: the caller keeps from + n within size(), as readNext() does.
  void read(size_t from, size_t n, float* out) override { std::copy_n(s_.data() + from, n, out); }

 private:
  std::vector<float> s_;
};

}  // namespace

// A source's samples into a clip, a stretch a step: their peak, then the
// values into the cache entry a streamed clip plays from, or into the clip
// (kept in the cache after, when there is one). Streamed but not kept (the
// cache is off, full or not writable): held whole after all.
class ClipLibrary::Finisher {
 public:
  Finisher(std::string name, ClipDef def, int rate, std::unique_ptr<SampleSource> src)
      : name_(std::move(name)), def_(std::move(def)), rate_(rate), src_(std::move(src)) {}

  /// One step; true once result() is made.
  bool step() {
    // 262144 values, which is about 2.7 seconds of stereo at 48000 Hz. Each call handles at most
    // one stretch, so makeSlice() can look at the clock in between.
    constexpr size_t STRETCH = size_t{1} << 18;
    switch (phase_) {
      case Phase::Prepare: {
        if (!src_->prepare()) return false;
        const size_t want =
            static_cast<size_t>(std::llround(def_.seconds * rate_)) * static_cast<size_t>(def_.channels);
        // A source of the wrong length is read whole, cut or padded by fixLength() and wrapped
        // again, so the later phases can count on n_ being the clip's exact length.
        if (src_->size() != want) {
          std::vector<float> s = readAll(*src_);
          fixLength(name_, def_, rate_, s);
          src_ = std::make_unique<VectorSource>(std::move(s));
        }
        n_ = src_->size();
        phase_ = Phase::Peak;
        return false;
      }
      case Phase::Peak: {
        if (done_ < n_) {
          const size_t len = readNext(STRETCH);
          // The peak starts at 1, so a quiet clip keeps the scale 1/32767. A loudest sample of 2.0
          // gives 2/32767 and is itself stored as 32767.
          peak_ = Clip::peakOf(buf_.data(), len, peak_);
          return false;
        }
        clip_ = emptyClip(def_, rate_);
        clip_->setPeak(peak_);
        // The second pass reads the source from the start again, because the scale is known only
        // after the whole first pass. A source must therefore allow its samples to be read more
        // than once.
        done_ = 0;
        phase_ = Phase::Whole;
        if (def_.stream && GenCache::enabled()) {
          writer_ = std::make_unique<GenCache::Writer>("sound", name_, cacheInputs(def_, rate_), 4 + 2 * n_);
          std::string head;
          appendScale(head, clip_->scale);
          // Streaming goes ahead only if the cache accepted the scale bytes; otherwise the phase
          // stays Whole and the clip is held in memory.
          if (writer_->append(head)) phase_ = Phase::Stream;
          else writer_.reset();
        }
        if (phase_ == Phase::Whole) clip_->pcm.resize(n_);
        return false;
      }
      case Phase::Stream: {
        if (done_ < n_) {
          const size_t from = done_, len = readNext(STRETCH);
          values_.resize(len);
          for (size_t i = 0; i < len; ++i) values_[i] = clip_->quantise(buf_[i]);
          bytes_.clear();
          appendValues(bytes_, values_.data(), len);
          // A refused stretch discards the whole entry and starts the values over in memory. The
          // scale is kept, so the peak need not be found again.
          if (!writer_->append(bytes_)) fallBackToWhole(from);
          return false;
        }
        // Asked after the last read and before the commit, so samples from a failed source do not
        // reach the cache.
        if (src_->failed()) return giveUp();
        if (auto entry = writer_->commitAndOpen()) {
          // From here the clip counts as streamed: pcm stays empty and frames() answers from
          // fileFrames.
          clip_->file = std::move(entry);
          clip_->fileFrames = static_cast<int64_t>(n_) / def_.channels;
          writer_.reset();
          phase_ = Phase::Done;
          return true;
        }
        fallBackToWhole(0);
        return false;
      }
      case Phase::Whole: {
        if (done_ < n_) {
          const size_t from = done_, len = readNext(STRETCH);
          for (size_t i = 0; i < len; ++i) clip_->pcm[from + i] = clip_->quantise(buf_[i]);
          return false;
        }
        if (src_->failed()) return giveUp();
        // The source and its buffer are released before clipBytes() makes a second copy of the
        // samples, which keeps the peak memory down.
        src_.reset();
        buf_ = {};
        // Kept in two steps: the bytes, then the cache's hash and write of them.
        if (!def_.stream && GenCache::enabled()) {
          bytes_ = clipBytes(*clip_);
          phase_ = Phase::Keep;
          return false;
        }
        phase_ = Phase::Done;
        return true;
      }
      case Phase::Keep:
        GenCache::store("sound", name_, cacheInputs(def_, rate_), bytes_);
        bytes_ = {};
        phase_ = Phase::Done;
        return true;
      case Phase::Done: return true;
    }
    return true;
  }
  // Moves the clip out, so it is called once, after step() has returned true.
  std::shared_ptr<const Clip> result() { return std::move(clip_); }

 private:
  enum class Phase { Prepare, Peak, Stream, Whole, Keep, Done };
  size_t readNext(size_t stretch) {
    // The last stretch is shorter: 700000 values are read as 262144, 262144 and 175712.
    const size_t len = std::min(stretch, n_ - done_);
    buf_.resize(len);
    src_->read(done_, len, buf_.data());
    done_ += len;
    return len;
  }
  // The samples are not the clip's: silence, kept nowhere, made again next launch.
  bool giveUp() {
    logError("audio: clip \"" + name_ + "\" could not be made (its working file failed); silent");
    writer_.reset();
    src_.reset();
    clip_->file.reset();
    // Silence of the full length, so the clip's duration is still right for whoever plays it. file
    // was reset above, because a set one would make the clip count as streamed.
    clip_->pcm.assign(n_, 0);
    phase_ = Phase::Done;
    return true;
  }
  // The cache would not take it: held whole, the values again from the start.
  void fallBackToWhole(size_t) {
    // Dropping the writer abandons the entry; setting done_ to 0 makes the Whole phase read every
    // value again, including those already written.
    writer_.reset();
    clip_->pcm.resize(n_);
    done_ = 0;
    phase_ = Phase::Whole;
  }
  std::string name_;
  ClipDef def_;
  int rate_;
  std::unique_ptr<SampleSource> src_;
  Phase phase_ = Phase::Prepare;
  size_t n_ = 0, done_ = 0;
  float peak_ = 1.0f;
  std::vector<float> buf_;
  std::vector<int16_t> values_;
  std::string bytes_;
  std::shared_ptr<Clip> clip_;
  std::unique_ptr<GenCache::Writer> writer_;
};

// Defaulted here, after Finisher is complete, because destroying the Finisher it owns needs the
// full type.
ClipLibrary::InProgress::~InProgress() = default;

std::shared_ptr<const Clip> ClipLibrary::make(const std::string& name, const ClipDef& def, int rate) const {
  // Works from its arguments and takes no lock. Callers pass copies of the definition and rate and
  // release mu_ first, so other threads can use the library meanwhile.
  if (auto kept = fromCache(name, def, rate)) return kept;
  if (def.source || def.stream) {
    // Lives to the end of the block, so it covers the Finisher's calls into the source as well as
    // the generator.
    NoDenormals flush;
    std::unique_ptr<SampleSource> src;
    if (def.source) {
      src = def.source(rate);
    } else {
      // Without a generator the vector is empty, and fixLength() logs that and fills the clip with
      // silence.
      std::vector<float> samples = def.generate ? def.generate(rate) : std::vector<float>{};
      fixLength(name, def, rate, samples);
      src = std::make_unique<VectorSource>(std::move(samples));
    }
    Finisher f(name, def, rate, std::move(src));
    while (!f.step()) {
    }
    return f.result();
  }
  std::vector<float> samples;
  if (def.generate) {
    NoDenormals flush;
    samples = def.generate(rate);
  }
  return finishClip(name, def, rate, std::move(samples));
}

std::shared_ptr<Clip> ClipLibrary::emptyClip(const ClipDef& def, int rate) {
  auto clip = std::make_shared<Clip>();
  clip->rate = rate;
  clip->channels = def.channels;
  clip->loop = def.loop;
  return clip;
}

void ClipLibrary::fixLength(const std::string& name, const ClipDef& def, int rate, std::vector<float>& samples) {
  const size_t want = static_cast<size_t>(std::llround(def.seconds * rate)) * static_cast<size_t>(def.channels);
  if (samples.size() != want) {
    logError("audio: clip \"" + name + "\" made " + std::to_string(samples.size()) + " samples, expected " +
             std::to_string(want));
    // Half a second of stereo at 48000 Hz needs 48000 values: 47998 get two zeros at the end, and
    // 48010 lose the last ten.
    samples.resize(want, 0.0f);
  }
}

void ClipLibrary::keep(const std::string& name, const ClipDef& def, int rate, const Clip& clip) {
  if (GenCache::enabled()) GenCache::store("sound", name, cacheInputs(def, rate), clipBytes(clip));
}

std::shared_ptr<const Clip> ClipLibrary::finishClip(const std::string& name, const ClipDef& def, int rate,
                                                    std::vector<float> samples) const {
  auto clip = emptyClip(def, rate);
  fixLength(name, def, rate, samples);
  // A bad generator must not take the mix down with it (not finite is 0).
  clip->setSamples(samples);
  keep(name, def, rate, *clip);
  return clip;
}

void ClipLibrary::generateAll(int rate, int threads) {
  // Earlier workers finish their whole list first, so none of them can still store a clip at the
  // old rate after rate_ changes.
  joinWorkers();
  std::vector<std::pair<double, std::string>> jobs;
  {
    std::lock_guard lock(mu_);
    rate_ = rate;
    for (auto& [n, e] : entries_) {
      // A clip ready at another rate is dropped and made again; one at the right rate stays and is
      // not queued.
      if (e.state == State::Ready && e.pcm && e.pcm->rate != rate) {
        e.state = State::Pending;
        e.pcm.reset();
      }
      // The weight is the amount of samples: 60 seconds of stereo weigh 120 and go before 90
      // seconds of mono at 90.
      if (e.state == State::Pending) jobs.emplace_back(e.def.seconds * e.def.channels, n);
    }
  }
  // Longest first, so the long tracks do not finish last on their own.
  std::sort(jobs.begin(), jobs.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<std::string> order;
  for (auto& j : jobs) order.push_back(j.second);
  if (order.empty()) return;
  // One by default: the music tracks, longer to make than every other clip
  // together, spread their own work over helper threads, and clips made side
  // by side would each hold their working buffers at once (every sound at
  // 48 kHz is made in under a second either way).
  unsigned n = threads > 0 ? static_cast<unsigned>(threads) : 1u;
  // More threads than clips would have nothing to do.
  n = std::min<unsigned>(n, static_cast<unsigned>(order.size()));
  {
    std::lock_guard lock(mu_);
    nextJob_ = 0;
    queued_ = order;
  }
  // A negative count asks for no workers even where threads exist.
  if (!HAVE_THREADS || threads < 0) return;  // makeSlice() works through the queue between frames
  // Each worker has its own copy of the list and picks by the entries' states, so the workers
  // share no position in it.
  for (unsigned k = 0; k < n; ++k) workers_.emplace_back([this, order] { workerLoop(order); });
}

void ClipLibrary::workerLoop(std::vector<std::string> order) {
  std::unique_lock lock(mu_);
  while (true) {
    // The first clip still waiting, in order, that may start now.
    std::map<std::string, Entry>::iterator pick = entries_.end();
    bool held = false;
    for (const std::string& name : order) {
      auto it = entries_.find(name);
      if (it == entries_.end() || it->second.state != State::Pending) continue;
      // A clip that must be made alone is passed over while another such clip is being made, and
      // the worker looks for a later one that can start.
      if (it->second.def.oneAtATime && oneAtATimeMaking_ > 0) {
        held = true;
        continue;
      }
      pick = it;
      break;
    }
    if (pick == entries_.end()) {
      // Nothing is Pending and nothing was held back, so this worker is done even if others are
      // still making clips.
      if (!held) return;
      ready_.wait(lock);  // until the one being made is done
      continue;
    }
    Entry& e = pick->second;
    // Marked before the lock is released, so no other worker or get() starts the same clip.
    e.state = State::Making;
    // Copied under the lock, because add() may replace the definition while make() runs without
    // it. The reference e stays good, as map nodes do not move and entries are not erased.
    const ClipDef def = e.def;
    const int rate = rate_;
    if (def.oneAtATime) ++oneAtATimeMaking_;
    lock.unlock();
    auto pcm = make(pick->first, def, rate);
    lock.lock();
    if (def.oneAtATime) --oneAtATimeMaking_;
    e.pcm = std::move(pcm);
    e.state = State::Ready;
    // Wakes get() calls waiting for this clip and workers held back by a clip made alone.
    ready_.notify_all();
  }
}

std::shared_ptr<const Clip> ClipLibrary::get(const std::string& name) {
  std::unique_lock lock(mu_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return nullptr;
  Entry& e = it->second;
  // Wanted before its slices are through: the rest of it now.
  if (current_ && current_->name == name) {
    // stepCurrent() takes mu_ itself when it stores the result, so holding it here would deadlock.
    lock.unlock();
    while (current_ && current_->name == name) stepCurrent();
    lock.lock();
  }
  // If a worker is already making the clip, its result is awaited rather than made twice.
  ready_.wait(lock, [&] { return e.state != State::Making; });
  // A clip kept from another rate does not count; it is made again below, on the caller's thread.
  if (e.state == State::Ready && e.pcm && e.pcm->rate == rate_) return e.pcm;
  e.state = State::Making;
  const ClipDef def = e.def;
  const int rate = rate_;
  lock.unlock();
  auto pcm = make(name, def, rate);
  lock.lock();
  e.pcm = pcm;
  e.state = State::Ready;
  ready_.notify_all();
  return pcm;
}

bool ClipLibrary::ready(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(name);
  // Answers from the state alone and neither waits for the clip nor makes it.
  return it != entries_.end() && it->second.state == State::Ready && it->second.pcm && it->second.pcm->rate == rate_;
}

bool ClipLibrary::madeInSteps(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.def.plan != nullptr;
}

void ClipLibrary::makeNext(const std::string& name) {
  std::lock_guard lock(mu_);
  // nextJob_ is the first place not yet taken; the limit keeps the iterators below within the
  // queue.
  nextJob_ = std::min(nextJob_, queued_.size());
  auto it = std::find(queued_.begin() + static_cast<std::ptrdiff_t>(nextJob_), queued_.end(), name);
  if (it != queued_.end()) {
    queued_.erase(it);
  } else {
    // Already through the queue and wanted again (forgotten): queued anew.
    auto e = entries_.find(name);
    // A clip that is Ready or being made needs no place in the queue.
    if (e == entries_.end() || e->second.state != State::Pending) return;
  }
  // With A B C D queued and nextJob_ at 1, asking for D gives A D B C. The clip in current_ is not
  // interrupted; D follows it.
  queued_.insert(queued_.begin() + static_cast<std::ptrdiff_t>(nextJob_), name);
}

void ClipLibrary::waitAll() {
  // Without workers the queue is worked through here.
  if (workers_.empty())
    while (makeSlice(1e9)) {
    }
  joinWorkers();
}

bool ClipLibrary::stepCurrent() {
  // current_ is used here without mu_, so makeSlice(), get() and joinWorkers() must share one
  // thread while a clip is in progress.
  InProgress& c = *current_;
  NoDenormals flush;
  // A loop and not a single test, so that empty chains are passed over too.
  while (c.chain < c.plan.chains.size() && c.step >= c.plan.chains[c.chain].size()) {
    ++c.chain;
    c.step = 0;
  }
  if (c.chain < c.plan.chains.size()) {
    // A step that returns false is called again next time; only true moves on. Chains therefore
    // run strictly one after another, each in order.
    if (c.plan.chains[c.chain][c.step]()) ++c.step;
    return false;
  }
  // Then the samples into the clip a stretch a step: a music track is
  // millions of samples, too many for one frame's share on a slow phone.
  if (!c.finish) {
    std::unique_ptr<SampleSource> src;
    if (c.plan.source) {
      src = c.plan.source();
    } else {
      std::vector<float> samples = c.plan.finish ? c.plan.finish() : std::vector<float>{};
      fixLength(c.name, c.def, c.rate, samples);
      src = std::make_unique<VectorSource>(std::move(samples));
    }
    // The plan's functions are destroyed here, so the source it returned must own what it still
    // needs.
    c.plan = {};  // and the plan's working buffers with it
    c.finish = std::make_unique<Finisher>(c.name, c.def, c.rate, std::move(src));
    return false;
  }
  if (!c.finish->step()) return false;
  std::shared_ptr<const Clip> pcm = c.finish->result();
  std::lock_guard lock(mu_);
  auto it = entries_.find(c.name);
  // If add() replaced the clip meanwhile, its state is Pending again and this result, made from
  // the old definition, is dropped.
  if (it != entries_.end() && it->second.state == State::Making) {
    it->second.pcm = std::move(pcm);
    it->second.state = State::Ready;
  }
  // c refers to the object destroyed here, so nothing after this line may use it.
  current_.reset();
  return true;
}

bool ClipLibrary::makeSlice(double budgetMs) {
  const auto start = std::chrono::steady_clock::now();
  auto spent = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  do {
    // continue in a do-while goes to the condition, so the time is checked after every step and at
    // least one step runs. With a budget of 8 ms and steps of 3 ms, the third ends at 9 ms and is
    // the last.
    if (current_) {
      stepCurrent();
      continue;
    }
    std::string name;
    ClipDef def;
    int rate = 0;
    {
      std::lock_guard lock(mu_);
      while (nextJob_ < queued_.size()) {
        auto it = entries_.find(queued_[nextJob_++]);
        // Clips already made through get() are skipped, as are names no longer waiting.
        if (it != entries_.end() && it->second.state == State::Pending) {
          name = it->first;
          def = it->second.def;
          rate = rate_;
          // Only a planned clip is marked here. A short one stays Pending for get(), which would
          // otherwise wait for a Making state that nobody ends.
          if (def.plan) it->second.state = State::Making;
          break;
        }
      }
    }
    // The queue holds nothing left to start, and current_ is empty at this point.
    if (name.empty()) return false;
    if (!def.plan) {
      get(name);  // a short clip: made in one piece
      continue;
    }
    if (auto kept = fromCache(name, def, rate)) {
      std::lock_guard lock(mu_);
      auto it = entries_.find(name);
      // Checked again because the lock was released while the cache was read.
      if (it != entries_.end() && it->second.state == State::Making) {
        it->second.pcm = std::move(kept);
        it->second.state = State::Ready;
        ready_.notify_all();
      }
      continue;
    }
    current_ = std::make_unique<InProgress>();
    current_->name = name;
    current_->rate = rate;
    current_->plan = def.plan(rate);
    // Moved last, since def.plan is called on the line above.
    current_->def = std::move(def);
  } while (spent() < budgetMs);
  return current_ || nextJob_ < queued_.size();
}

void ClipLibrary::joinWorkers() {
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
  std::lock_guard lock(mu_);
  queued_.clear();
  nextJob_ = 0;
  if (current_) {
    // Dropped half-made: it is made again when next wanted.
    auto it = entries_.find(current_->name);
    // Left as Making, the entry would keep a later get() waiting for good.
    if (it != entries_.end() && it->second.state == State::Making) it->second.state = State::Pending;
    current_.reset();
  }
}

void ClipLibrary::forget(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(name);
  // Only a finished clip is dropped; one being made is left to its maker. Whoever still holds the
  // old clip keeps it alive through the shared pointer.
  if (it != entries_.end() && it->second.state == State::Ready) {
    it->second.state = State::Pending;
    it->second.pcm.reset();
  }
}

void ClipLibrary::clearSamples() {
  // Joined first, so no worker can mark an entry Ready after the loop. Definitions and rate stay,
  // and get() makes each clip again when asked.
  joinWorkers();
  std::lock_guard lock(mu_);
  for (auto& [n, e] : entries_) {
    e.state = State::Pending;
    e.pcm.reset();
  }
}

}  // namespace pf::audio
