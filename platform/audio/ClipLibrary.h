#pragma once
// Named clips the game plays. Content registers a generator per name with the
// clip's exact length; the samples are made on worker threads once a device
// that needs them opens, so a silent device never pays for them.
// Engine back end, open to the sound generators that register clips here.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Clip.h"

namespace pf::audio {

/// A long clip's finished samples handed over a stretch at a time, so they
/// are never held whole as floats (a music track is millions of them).
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  /// Values in all (frames × channels).
  virtual size_t size() const = 0;
  /// What reading needs first (a level found over the whole clip): a bounded
  /// piece of work a call; true once done.
  virtual bool prepare() = 0;
  /// Values [from, from + n) into out (after prepare()).
  virtual void read(size_t from, size_t n, float* out) = 0;
  /// Its working data could not be read back (a disk fault): what it gave
  /// is not the clip.
  virtual bool failed() const { return false; }
};
/// Every value of a source (prepared here), for tests and the plain generators.
std::vector<float> readAll(SampleSource& src);

/// A long clip's work in small pieces, for a build without threads that
/// spreads it across frames. Each chain is independent of the others; a
/// chain's steps run in order, each called until it returns true, doing a
/// bounded piece of work (a few milliseconds) per call.
struct ClipPlan {
  std::vector<std::vector<std::function<bool()>>> chains;
  /// After every chain: the samples (as ClipDef::generate gives them)…
  std::function<std::vector<float>()> finish;
  /// …or, for a long clip, a source of them read a stretch at a time.
  std::function<std::unique_ptr<SampleSource>()> source;
};

/// How one named clip is made.
struct ClipDef {
  double seconds = 1.0;  ///< exact length; the generator must fill round(seconds × rate) frames
  int channels = 1;      ///< 1 or 2
  bool loop = false;     ///< repeats seamlessly (music, the rolling rumble)
  /// Interleaved samples at the given rate (frames × channels values).
  std::function<std::vector<float>(int rate)> generate;
  /// Optional: the same samples in pieces (used where there are no threads).
  std::function<ClipPlan(int rate)> plan;
  /// Optional, for a long clip: its samples as a source (used instead of
  /// generate by the library, which turns them into 16 bits a stretch at a
  /// time).
  std::function<std::unique_ptr<SampleSource>(int rate)> source;
  /// Kept in the generated-content cache and played from there through a
  /// small buffer rather than held in memory (music). Without a cache it is
  /// held whole like any other clip.
  bool stream = false;
  /// Made by one worker at a time (music: its working buffers are many times
  /// the clip, so a few made at once would multiply the game's peak memory).
  bool oneAtATime = false;
};

class ClipLibrary {
 public:
  /// The process-wide library (never destroyed before its workers finish).
  static ClipLibrary& instance();
  ~ClipLibrary();

  /// Adds or replaces a clip definition. Call before generation starts.
  void add(const std::string& name, ClipDef def);
  bool has(const std::string& name) const;
  /// Null when unknown.
  const ClipDef* def(const std::string& name) const;
  /// Every registered name, sorted.
  std::vector<std::string> names() const;
  /// Length of a clip in frames at rate; 0 when unknown.
  int64_t frames(const std::string& name, int rate) const;

  /// Starts making every clip at rate on up to `threads` workers (0: one;
  /// below 0, or without threads: none, makeSlice makes them). Clips already made at another rate are made again.
  void generateAll(int rate, int threads = 0);
  /// The rate clips are made at (the last generateAll, else 44100).
  int rate() const;
  /// The samples of name, waiting for a worker that is making it, or making
  /// it on this thread when nobody has started. Null when unknown.
  std::shared_ptr<const Clip> get(const std::string& name);
  /// Waits until every started clip is made.
  void waitAll();
  /// Made at the current rate, so get() returns at once.
  bool ready(const std::string& name) const;
  /// Made in steps (a plan): long enough that making it at once would stall.
  bool madeInSteps(const std::string& name) const;
  /// Without workers: makes name next, before the rest of the queue.
  void makeNext(const std::string& name);
  /// Without workers, generateAll only queues the clips; this makes them on
  /// the calling thread for about budgetMs (at least one step), clips with a
  /// plan a step at a time. False once none is left.
  bool makeSlice(double budgetMs);
  /// Drops made samples (tests, benchmarks).
  void clearSamples();
  /// Drops one made clip (its stream broke: the cache entry went bad under
  /// it): read from the cache or made again when next wanted.
  void forget(const std::string& name);
  /// A streamed clip read into memory whole (writing it out, tests); a held
  /// one as it is. Null when its entry can no longer be read.
  static std::shared_ptr<const Clip> whole(const std::shared_ptr<const Clip>& clip);

 private:
  enum class State { Pending, Making, Ready };
  struct Entry {
    ClipDef def;
    State state = State::Pending;
    std::shared_ptr<const Clip> pcm;
  };
  std::shared_ptr<const Clip> make(const std::string& name, const ClipDef& def, int rate) const;
  // The samples an earlier run kept, when still good.
  static std::shared_ptr<const Clip> fromCache(const std::string& name, const ClipDef& def, int rate);
  void workerLoop(std::vector<std::string> order);
  void joinWorkers();

  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::map<std::string, Entry> entries_;
  int rate_ = 44100;
  size_t nextJob_ = 0;
  std::vector<std::string> queued_;  // generateAll's order
  int oneAtATimeMaking_ = 0;         // workers making a oneAtATime clip
  // A clip's samples turned into the clip a stretch a step (kept in the
  // cache, or played from it).
  class Finisher;
  // The planned clip makeSlice is part-way through.
  struct InProgress {
    std::string name;
    ClipDef def;
    int rate = 0;
    ClipPlan plan;
    size_t chain = 0, step = 0;
    std::unique_ptr<Finisher> finish;  // after the plan
    ~InProgress();
  };
  std::unique_ptr<InProgress> current_;
  bool stepCurrent();  // one step; true once the clip is made
  std::shared_ptr<const Clip> finishClip(const std::string& name, const ClipDef& def, int rate,
                                         std::vector<float> samples) const;
  static std::shared_ptr<Clip> emptyClip(const ClipDef& def, int rate);

  // The samples a generator made, made the registered length.
  static void fixLength(const std::string& name, const ClipDef& def, int rate, std::vector<float>& samples);
  // Into the cache, when there is one.
  static void keep(const std::string& name, const ClipDef& def, int rate, const Clip& clip);
  std::vector<std::thread> workers_;
};

}  // namespace pf::audio
