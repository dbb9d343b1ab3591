#pragma once
// While alive, the current thread treats denormal floats as zero. Decaying
// filters and envelopes otherwise crawl through denormals at a hundred times
// the normal cost per operation.
// Engine helper, also used by the sound generators.
#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace pf::audio {

class NoDenormals {
 public:
#if defined(__SSE__) || defined(_M_X64)
  NoDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }  // FTZ | DAZ
  ~NoDenormals() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#else
  NoDenormals() {}
#endif
 public:
  NoDenormals(const NoDenormals&) = delete;
  NoDenormals& operator=(const NoDenormals&) = delete;
};

}  // namespace pf::audio
