#pragma once
// Heap allocations counted by the benchmark's replacement of operator new
// (every thread), so a benchmark can report what a frame allocates.
long allocCount();
/// Bullet's own allocations (through btAlignedAlloc, not operator new).
long bulletAllocCount();
