#pragma once
// A list of listeners added from code. Listeners are runtime wiring, so a
// cloned component starts with none (as a copied prefab would).
// Engine interface: a UI component or type game code may include.
#include <functional>
#include <utility>
#include <vector>

namespace pf {

template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;
  Signal() = default;
  Signal(const Signal&) {}
  Signal& operator=(const Signal&) = delete;

  void add(Fn fn) {
    if (fn) fns_.push_back(std::move(fn));
  }
  void clear() { fns_.clear(); }
  size_t size() const { return fns_.size(); }
  /// Runs the listeners in the order they were added. Runs a copy, so a
  /// listener may add, clear or destroy the owner without breaking the loop.
  void operator()(Args... a) const {
    if (fns_.empty()) return;
    const std::vector<Fn> copy = fns_;
    for (const Fn& f : copy) f(a...);
  }

 private:
  std::vector<Fn> fns_;
};

}  // namespace pf
