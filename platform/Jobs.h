#pragma once
// Background work (generated textures, meshes and sprites). Natively jobs
// run on a few worker threads; in a build without threads (HAVE_THREADS in
// platform/Threads.h, the browser build) they run on the main thread instead,
// a slice of them each frame (the engine calls runSlice), so callers work the
// same either way. Work that would take longer than a frame can come in
// steps (submitSteps): a slice then stops between two steps, and the job
// goes on in the next frame's slice.
// Engine interface: game code may include this header.
#include <atomic>
#include <functional>
#include <memory>

namespace pf {

/// One queued piece of work, done in one go or in steps.
class Job {
 public:
  explicit Job(std::function<void()> work);
  /// Work in steps: each call does one step and returns true after the last.
  static std::shared_ptr<Job> inSteps(std::function<bool()> step);
  /// Finished (its effects are visible to the thread that sees this).
  bool done() const { return state_.load(std::memory_order_acquire) == DONE; }
  /// Runs the rest of the work here if no other thread is running it; true
  /// if it ran. (Used by the pool: whoever claims the job runs it.)
  bool tryRun();
  /// Like tryRun, but stops after the step that reaches budgetMs (at least
  /// one step runs); the job can be claimed again to go on. True once done.
  bool runFor(double budgetMs);

 private:
  Job() = default;
  friend class Jobs;
  enum : int { QUEUED, RUNNING, DONE };
  std::function<bool()> step_;
  std::atomic<int> state_{QUEUED};
  bool counted_ = false;  // submitted: counts in Jobs::pending until done
};

using JobRef = std::shared_ptr<Job>;

class Jobs {
 public:
  /// Queues work, first in first out.
  static JobRef submit(std::function<void()> work);
  /// Queues work in steps (Job::inSteps): it may be spread over frames.
  static JobRef submitSteps(std::function<bool()> step);
  /// Runs the job on this thread if nobody has started it, else waits for
  /// the worker that has. Returns once it is done.
  static void wait(Job& j);
  /// Main thread, once a frame. Without threads: runs queued jobs, a step
  /// of a job in steps at a time, until budgetMs have passed (at least one
  /// step when any is queued). With threads: nothing.
  static void runSlice(double budgetMs);
  /// Whether jobs run on worker threads.
  static bool threaded();
  /// Jobs queued and not started.
  static size_t queued();
  /// Jobs submitted and not finished (queued, running or stopped between
  /// steps).
  static size_t pending();

 private:
  static JobRef enqueue(JobRef j);
};

}  // namespace pf
