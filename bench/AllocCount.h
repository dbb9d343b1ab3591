#pragma once
// Heap allocations counted by the benchmark's replacement of operator new
// (every thread), so a benchmark can report what a frame allocates.
#include <cstdint>

long allocCount();
/// Bullet's own allocations (through btAlignedAlloc, not operator new).
long bulletAllocCount();
/// Bytes the game's own allocations hold now: operator new called from this
/// executable's code (the game and engine), and Bullet's blocks; not what
/// shared libraries (the GL driver, its shader compiler) allocate.
int64_t ownHeapBytes();
/// The most ownHeapBytes() has been since the start (or the last reset).
int64_t ownHeapPeakBytes();
void resetOwnHeapPeak();
