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
    // Taking the lock orders the wake-up after a waiter's check of done().
    { std::lock_guard lock(mu); }
    done.notify_all();
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

// Claiming is the QUEUED -> RUNNING exchange, so a job runs exactly once
// whether a worker or a waiting caller gets to it first.
bool Job::tryRun() {
  int expected = QUEUED;
  if (!state_.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) return false;
  work_();
  work_ = nullptr;
  state_.store(DONE, std::memory_order_release);
  return true;
}

JobRef Jobs::submit(std::function<void()> work) {
  auto j = std::make_shared<Job>(std::move(work));
  Pool& p = pool();
  {
    std::lock_guard lock(p.mu);
    p.queue.push_back(j);
    if constexpr (HAVE_THREADS) p.start();
  }
  p.work.notify_one();
  return j;
}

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
  do {
    JobRef j;
    {
      std::lock_guard lock(p.mu);
      if (p.queue.empty()) return;
      j = std::move(p.queue.front());
      p.queue.pop_front();
    }
    p.run(*j);
  } while (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < budgetMs);
}

bool Jobs::threaded() { return HAVE_THREADS; }

size_t Jobs::queued() {
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  return p.queue.size();
}

}  // namespace pf
