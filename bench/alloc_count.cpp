// Replaces the global operator new so benchmarks can count allocations, and
// the bytes the game's own allocations hold: those made from code in this
// executable (the game and its engine are linked in statically), not from
// shared libraries such as the GL driver's compiler.
#include <LinearMath/btAlignedAllocator.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/AllocCount.h"

extern "C" char __executable_start;  // this executable's code, from the linker
extern "C" char __etext;

namespace {
std::atomic<long> g_allocs{0}, g_bulletAllocs{0};
std::atomic<int64_t> g_ownLive{0}, g_ownPeak{0};

void addOwn(int64_t n) {
  const int64_t now = g_ownLive.fetch_add(n, std::memory_order_relaxed) + n;
  int64_t peak = g_ownPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_ownPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Every block carries its size and whether it was counted as the game's, so
// a delete from anywhere takes off what its new added.
struct alignas(16) Head {
  uint64_t size;
  uint64_t own;
};

void* allocate(std::size_t n, const void* caller) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  auto* h = static_cast<Head*>(std::malloc(sizeof(Head) + (n ? n : 1)));
  if (!h) throw std::bad_alloc();
  const char* c = static_cast<const char*>(caller);
  h->size = n;
  h->own = c >= &__executable_start && c < &__etext;
  if (h->own) addOwn(static_cast<int64_t>(n));
  return h + 1;
}
void release(void* p) noexcept {
  if (!p) return;
  Head* h = static_cast<Head*>(p) - 1;
  if (h->own) g_ownLive.fetch_sub(static_cast<int64_t>(h->size), std::memory_order_relaxed);
  std::free(h);
}

// Bullet allocates through functions of its own (malloc underneath); its
// blocks are the game's physics, so they count as the game's.
void* bulletAlloc(size_t n) {
  g_bulletAllocs.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (p) addOwn(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void bulletFree(void* p) {
  if (p) g_ownLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
const bool g_bulletCounted = [] {
  btAlignedAllocSetCustom(&bulletAlloc, &bulletFree);
  return true;
}();
}  // namespace

long allocCount() { return g_allocs.load(std::memory_order_relaxed); }
long bulletAllocCount() { return g_bulletAllocs.load(std::memory_order_relaxed); }
int64_t ownHeapBytes() { return g_ownLive.load(std::memory_order_relaxed); }
int64_t ownHeapPeakBytes() { return g_ownPeak.load(std::memory_order_relaxed); }
void resetOwnHeapPeak() { g_ownPeak.store(g_ownLive.load(std::memory_order_relaxed), std::memory_order_relaxed); }

void* operator new(std::size_t n) { return allocate(n, __builtin_return_address(0)); }
void* operator new[](std::size_t n) { return allocate(n, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
