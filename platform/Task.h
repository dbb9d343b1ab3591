#pragma once
// Resumable tasks as C++20 coroutines. A task belongs to a component, starts
// at once, and waits with co_await nextFrame(), endOfFrame(), seconds(t)
// (game time), realSeconds(t) or request(r).
// Engine interface: game code may include this header.
#include <coroutine>
#include <exception>
#include <utility>

namespace pf {

class Component;

/// Something a task can wait for (an HTTP request, a scene load, ...).
class Pending {
 public:
  virtual ~Pending() = default;
  virtual bool isDone() const = 0;
};

class Task {
 public:
  struct promise_type {
    Component* owner = nullptr;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

enum class WaitKind { NextFrame, EndOfFrame, GameTime, RealTime, Request };

/// Awaitable that parks the task with the engine's task runner.
struct TaskWait {
  WaitKind kind;
  double amount = 0.0;
  const Pending* pending = nullptr;
  bool await_ready() const noexcept { return kind == WaitKind::Request && pending && pending->isDone(); }
  void await_suspend(Task::Handle h);
  void await_resume() const noexcept {}
};

inline TaskWait nextFrame() { return {WaitKind::NextFrame}; }
inline TaskWait endOfFrame() { return {WaitKind::EndOfFrame}; }
inline TaskWait seconds(double t) { return {WaitKind::GameTime, t}; }
inline TaskWait realSeconds(double t) { return {WaitKind::RealTime, t}; }
inline TaskWait request(const Pending& p) { return {WaitKind::Request, 0.0, &p}; }

}  // namespace pf
