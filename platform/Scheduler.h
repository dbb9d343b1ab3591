#pragma once
// Delayed calls of named operations, in game time. Scheduling and cancelling
// are O(log n); a frame with nothing due costs one comparison. The trees'
// nodes come from free lists, so a steady game (repeating calls included)
// allocates nothing here.
// Engine interface: game code may include this header.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/Names.h"

namespace pf {

class Component;

namespace detail {
/// Fixed-size blocks kept on a free list once released; freed with the pool.
class BlockPool {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();
  void* take(size_t bytes);
  void give(void* p) noexcept;

 private:
  struct Free {
    Free* next;
  };
  Free* free_ = nullptr;
  Free* owned_ = nullptr;  // every block ever made, chained through a header
  size_t bytes_ = 0;
};

/// Allocator of single tree nodes from a BlockPool.
template <class T>
struct PoolAllocator {
  using value_type = T;
  BlockPool* pool;
  explicit PoolAllocator(BlockPool* p) noexcept : pool(p) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& o) noexcept : pool(o.pool) {}
  T* allocate(size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(pool->take(sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n != 1) ::operator delete(p);
    else pool->give(p);
  }
  template <class U>
  bool operator==(const PoolAllocator<U>& o) const noexcept { return pool == o.pool; }
};
}  // namespace detail

class Scheduler {
 public:
  Scheduler();
  /// Schedules op on c after delay seconds; repeat > 0 repeats every repeat
  /// seconds, repeat < 0 runs once. A zero delay runs on a later frame.
  void schedule(Component* c, std::string_view op, double now, float delay, float repeat, uint64_t frame);
  void cancel(Component* c, std::string_view op);
  void cancelAll(Component* c);
  bool pending(const Component* c, std::string_view op) const;
  /// Runs every call due at game time now that was scheduled before this
  /// frame, in due order.
  void runDue(double now, uint64_t frame);
  size_t size() const { return byTime_.size(); }

 private:
  struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due < o.due || (due == o.due && seq < o.seq); }
  };
  struct Entry {
    Component* comp;
    NameId op;
    float repeat;
    uint64_t frame;  // frame it was (re)scheduled on
  };
  using Owner = std::pair<const Component*, NameId>;
  void add(const Key& k, const Entry& e);
  void eraseIndex(const Owner& owner, uint64_t seq);

  // Declared first: the trees give their nodes back to them when destroyed.
  std::unique_ptr<detail::BlockPool> timePool_, ownerPool_;
  std::map<Key, Entry, std::less<Key>, detail::PoolAllocator<std::pair<const Key, Entry>>> byTime_;
  std::multimap<Owner, Key, std::less<Owner>, detail::PoolAllocator<std::pair<const Owner, Key>>> byOwner_;
  uint64_t seq_ = 0;
};

}  // namespace pf
