#include "platform/Scheduler.h"

#include <algorithm>
#include <new>

#include "platform/Component.h"

namespace pf {

namespace detail {

BlockPool::~BlockPool() {
  while (owned_) {
    Free* next = owned_->next;
    ::operator delete(owned_);
    owned_ = next;
  }
}

void* BlockPool::take(size_t bytes) {
  // One block size per pool (its tree's node); the header keeps each block
  // on the owned list so the pool can free them all.
  bytes_ = std::max(bytes_, bytes);
  if (free_ && bytes <= bytes_) {
    Free* f = free_;
    free_ = f->next;
    return f;
  }
  constexpr size_t HEADER = alignof(std::max_align_t);
  auto* raw = static_cast<char*>(::operator new(HEADER + bytes_));
  auto* h = reinterpret_cast<Free*>(raw);
  h->next = owned_;
  owned_ = h;
  return raw + HEADER;
}

void BlockPool::give(void* p) noexcept {
  auto* f = static_cast<Free*>(p);
  f->next = free_;
  free_ = f;
}

}  // namespace detail

Scheduler::Scheduler()
    : timePool_(std::make_unique<detail::BlockPool>()),
      ownerPool_(std::make_unique<detail::BlockPool>()),
      byTime_(std::less<Key>(), detail::PoolAllocator<std::pair<const Key, Entry>>(timePool_.get())),
      byOwner_(std::less<Owner>(), detail::PoolAllocator<std::pair<const Owner, Key>>(ownerPool_.get())) {}

void Scheduler::add(const Key& k, const Entry& e) {
  byTime_.emplace(k, e);
  byOwner_.emplace(Owner{e.comp, e.op}, k);
}

void Scheduler::schedule(Component* c, std::string_view op, double now, float delay, float repeat, uint64_t frame) {
  add(Key{now + std::max(0.0f, delay), ++seq_}, Entry{c, nameId(op), repeat, frame});
}

void Scheduler::eraseIndex(const Owner& owner, uint64_t seq) {
  auto [b, e] = byOwner_.equal_range(owner);
  for (auto it = b; it != e; ++it)
    if (it->second.seq == seq) {
      byOwner_.erase(it);
      return;
    }
}

void Scheduler::cancel(Component* c, std::string_view op) {
  auto [b, e] = byOwner_.equal_range(Owner{c, nameId(op)});
  for (auto it = b; it != e; ++it) byTime_.erase(it->second);
  byOwner_.erase(b, e);
}

void Scheduler::cancelAll(Component* c) {
  for (auto it = byOwner_.lower_bound(Owner{c, 0}); it != byOwner_.end() && it->first.first == c;) {
    byTime_.erase(it->second);
    it = byOwner_.erase(it);
  }
}

bool Scheduler::pending(const Component* c, std::string_view op) const {
  return byOwner_.find(Owner{c, nameId(op)}) != byOwner_.end();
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
    const Entry e = it->second;
    byTime_.erase(it);
    eraseIndex(Owner{e.comp, e.op}, k.seq);
    cursor = k;
    // Keep the cadence: the next run is counted from this one's due time.
    if (e.repeat > 0.0f) add(Key{k.due + e.repeat, ++seq_}, e);
    e.comp->callOp(e.op);
  }
}

}  // namespace pf
