#pragma once
// Background work (generated textures, meshes and sprites). Natively jobs
// run on a few worker threads; in a build without threads (HAVE_THREADS in
// platform/Threads.h, the browser build) they run on the main thread instead,
// a slice of them each frame (the engine calls runSlice), so callers work the
// same either way.
// Engine interface: game code may include this header.
#include <atomic>
#include <functional>
#include <memory>

namespace pf {

/// One queued piece of work.
class Job {
 public:
  explicit Job(std::function<void()> work) : work_(std::move(work)) {}
  /// Finished (its effects are visible to the thread that sees this).
  bool done() const { return state_.load(std::memory_order_acquire) == DONE; }
  /// Runs the work here if no other thread has started it; true if it ran.
  /// (Used by the pool: whoever claims the job first runs it, once.)
  bool tryRun();

 private:
  enum : int { QUEUED, RUNNING, DONE };
  std::function<void()> work_;
  std::atomic<int> state_{QUEUED};
};

using JobRef = std::shared_ptr<Job>;

class Jobs {
 public:
  /// Queues work, first in first out.
  static JobRef submit(std::function<void()> work);
  /// Runs the job on this thread if nobody has started it, else waits for
  /// the worker that has. Returns once it is done.
  static void wait(Job& j);
  /// Main thread, once a frame. Without threads: runs queued jobs until
  /// budgetMs have passed (at least one when any is queued). With threads:
  /// nothing.
  static void runSlice(double budgetMs);
  /// Whether jobs run on worker threads.
  static bool threaded();
  /// Jobs queued and not started.
  static size_t queued();
};

}  // namespace pf
