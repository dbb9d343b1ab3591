#include "platform/Scheduler.h"

#include <algorithm>

#include "platform/Component.h"

namespace pf {

void Scheduler::schedule(Component* c, const std::string& op, double now, float delay, float repeat, uint64_t frame) {
  const Key k{now + std::max(0.0f, delay), ++seq_};
  byTime_.emplace(k, Entry{c, op, repeat, frame});
  byOwner_.emplace(Owner{c, op}, k);
}

void Scheduler::eraseIndex(const Owner& owner, uint64_t seq) {
  auto [b, e] = byOwner_.equal_range(owner);
  for (auto it = b; it != e; ++it)
    if (it->second.seq == seq) {
      byOwner_.erase(it);
      return;
    }
}

void Scheduler::cancel(Component* c, const std::string& op) {
  auto [b, e] = byOwner_.equal_range(Owner{c, op});
  for (auto it = b; it != e; ++it) byTime_.erase(it->second);
  byOwner_.erase(b, e);
}

void Scheduler::cancelAll(Component* c) {
  for (auto it = byOwner_.lower_bound(Owner{c, std::string()}); it != byOwner_.end() && it->first.first == c;) {
    byTime_.erase(it->second);
    it = byOwner_.erase(it);
  }
}

bool Scheduler::pending(const Component* c, const std::string& op) const {
  return byOwner_.find(Owner{c, op}) != byOwner_.end();
}

void Scheduler::runDue(double now, uint64_t frame) {
  // Walk in due order; calls made this frame wait for the next one. Entries
  // may be added or cancelled by the calls themselves, so re-find each time.
  Key cursor{-1e300, 0};
  while (true) {
    auto it = byTime_.upper_bound(cursor);
    while (it != byTime_.end() && it->first.due <= now && it->second.frame >= frame) ++it;
    if (it == byTime_.end() || it->first.due > now) return;
    const Key k = it->first;
    Entry e = std::move(it->second);
    byTime_.erase(it);
    eraseIndex(Owner{e.comp, e.op}, k.seq);
    cursor = k;
    if (e.repeat > 0.0f) {
      // Keep the cadence: the next run is counted from this one's due time.
      const Key nk{k.due + e.repeat, ++seq_};
      byTime_.emplace(nk, Entry{e.comp, e.op, e.repeat, e.frame});
      byOwner_.emplace(Owner{e.comp, e.op}, nk);
    }
    e.comp->callOp(e.op);
  }
}

}  // namespace pf
