#include "platform/Jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/Threads.h"

namespace pf {
namespace {

struct Pool {
  std::mutex mu;
  std::condition_variable work;  // a job was queued, or the pool stops
  std::condition_variable done;  // a job finished
  std::deque<JobRef> queue;
  bool stopping = false;
  std::vector<std::thread> workers;

  ~Pool() {
    {
      std::lock_guard lock(mu);
      stopping = true;
      queue.clear();
    }
    work.notify_all();
    for (auto& t : workers) t.join();
  }

  void start() {
    if (!workers.empty()) return;
#ifdef __GLIBC__
    // Jobs make big buffers (images) that the main thread frees once they
    // are on the GPU; from a worker's arena glibc would keep them as the
    // process's memory. Mapped directly, they go back at once.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // A few: the main thread keeps a core, and the GL driver wants others.
    const unsigned n = std::clamp(std::thread::hardware_concurrency() / 2u, 1u, 4u);
    for (unsigned k = 0; k < n; ++k) workers.emplace_back([this] { loop(); });
  }

  void loop() {
    std::unique_lock lock(mu);
    while (true) {
      work.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      JobRef j = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      run(*j);
      lock.lock();
    }
  }

  void run(Job& j) {
    if (!j.tryRun()) return;
    notifyDone();
  }
  void notifyDone() {
    // Taking the lock orders the wake-up after a waiter's check of done().
    { std::lock_guard lock(mu); }
    done.notify_all();
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

std::atomic<size_t> g_pending{0};

}  // namespace

Job::Job(std::function<void()> work)
    : step_([w = std::move(work)] {
        w();
        return true;
      }) {}

std::shared_ptr<Job> Job::inSteps(std::function<bool()> step) {
  std::shared_ptr<Job> j(new Job);
  j->step_ = std::move(step);
  return j;
}

// Claiming is the QUEUED -> RUNNING exchange, so only one thread runs a job
// at a time, whether a worker or a waiting caller gets to it first; a job
// stopped between steps goes back to QUEUED for the next claimer.
bool Job::tryRun() { return runFor(-1.0); }

bool Job::runFor(double budgetMs) {
  int expected = QUEUED;
  if (!state_.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) return state_ == DONE;
  const auto start = std::chrono::steady_clock::now();
  auto spent = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
  bool finished;
  do {
    finished = step_();
  } while (!finished && (budgetMs < 0.0 || spent() < budgetMs));
  if (!finished) {
    state_.store(QUEUED, std::memory_order_release);
    return false;
  }
  step_ = nullptr;
  state_.store(DONE, std::memory_order_release);
  if (counted_) g_pending.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

JobRef Jobs::enqueue(JobRef j) {
  Pool& p = pool();
  j->counted_ = true;
  g_pending.fetch_add(1, std::memory_order_acq_rel);
  {
    std::lock_guard lock(p.mu);
    p.queue.push_back(j);
    if constexpr (HAVE_THREADS) p.start();
  }
  p.work.notify_one();
  return j;
}

JobRef Jobs::submit(std::function<void()> work) { return enqueue(std::make_shared<Job>(std::move(work))); }
JobRef Jobs::submitSteps(std::function<bool()> step) { return enqueue(Job::inSteps(std::move(step))); }

void Jobs::wait(Job& j) {
  Pool& p = pool();
  if (j.done()) return;
  p.run(j);
  std::unique_lock lock(p.mu);
  p.done.wait(lock, [&] { return j.done(); });
}

void Jobs::runSlice(double budgetMs) {
  if constexpr (HAVE_THREADS) return;
  Pool& p = pool();
  const auto start = std::chrono::steady_clock::now();
  double left = budgetMs;
  do {
    JobRef j;
    {
      std::lock_guard lock(p.mu);
      if (p.queue.empty()) return;
      j = p.queue.front();
    }
    // A job stopped between steps stays first in the queue for next time.
    const bool finished = j->runFor(left);
    if (finished) {
      std::lock_guard lock(p.mu);
      if (!p.queue.empty() && p.queue.front() == j) p.queue.pop_front();
    }
    p.notifyDone();
    if (!finished) return;
    left = budgetMs - std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  } while (left > 0.0);
}

bool Jobs::threaded() { return HAVE_THREADS; }

size_t Jobs::pending() { return g_pending.load(std::memory_order_acquire); }

size_t Jobs::queued() {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  return p.queue.size();
}

}  // namespace pf
