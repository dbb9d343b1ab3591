// Replaces the global operator new so benchmarks can count allocations.
#include <atomic>
#include <cstdlib>
#include <new>

#include <LinearMath/btAlignedAllocator.h>

#include "bench/AllocCount.h"

namespace {
// Atomic because any thread may allocate; relaxed order is enough, as the counters guard no other
// data.
std::atomic<long> g_allocs{0}, g_bulletAllocs{0};

// Bullet allocates through functions of its own (malloc underneath).
void* bulletAlloc(size_t n) {
  g_bulletAllocs.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure, so one byte is asked for.
  return std::malloc(n ? n : 1);
}
void bulletFree(void* p) { std::free(p); }
// The initialiser installs both hooks together, so blocks from bulletAlloc go back through the
// matching free.
const bool g_bulletCounted = [] {
  btAlignedAllocSetCustom(&bulletAlloc, &bulletFree);
  return true;
}();
}  // namespace

long allocCount() { return g_allocs.load(std::memory_order_relaxed); }
long bulletAllocCount() { return g_bulletAllocs.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Every delete form must use free, because both new forms above take their memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
