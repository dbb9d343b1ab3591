#pragma once
// Whether this build may start threads. A browser build without shared
// memory has none: work that runs on worker threads elsewhere runs on the
// main thread there, in pieces between frames.
// Engine interface: game code may include this header.
namespace pf {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool HAVE_THREADS = false;
#else
inline constexpr bool HAVE_THREADS = true;
#endif

}  // namespace pf
