// The start of a drawn (offscreen) game, each figure from a fresh process,
// since generated art is kept for the life of one (bench/run starts one per
// figure): launch to the first drawn frame, the longest frame from then
// until the main menu shows, and peak memory with a ball rolling.
// Run: build/release/bench/pindrift_bench --benchmark_filter=Startup
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench/AllocCount.h"
#include "game/autoplay.h"
#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/GenCache.h"
#include "platform/Jobs.h"
#include "platform/Log.h"
#include "platform/Window.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/render/Renderer.h"
#include "platform/ui/draw/Sprites.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
// This thread's CPU time: steadier than the wall clock on a busy machine,
// and what a stall of the main thread is made of.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

struct Drawn {
  std::unique_ptr<pf::Window> window;
  std::unique_ptr<pf::Engine> engine;
  std::unique_ptr<pf::Renderer> renderer;
  /// One frame drawn to the end, as a device would show it.
  void frame() {
    engine->frame();
    renderer->finish();
  }
};

// A "Name:   N kB" line of /proc/self/status, in MB (0 where there is none).
double statusMB(const char* name) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0.0;
  char line[256];
  double mb = 0.0;
  const size_t n = std::strlen(name);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, name, n) == 0) mb = std::atof(line + n) / 1024.0;
  std::fclose(f);
  return mb;
}

// Opens the window and boots as the program does, drawing every frame. With
// kept, generated art and sound are kept in (and read from) the data folder's
// cache as a player's launches do; clearFirst empties that folder.
bool launch(Drawn& d, int w, int h, std::string& err, bool kept = false, bool clearFirst = true) {
  pf::setLogLevel(pf::LogLevel::Error);
  pf::WindowOptions wo;
  wo.offscreen = true;
  wo.width = w;
  wo.height = h;
  d.window = pf::Window::open(wo, err);
  if (!d.window) return false;
  const std::string data = std::filesystem::temp_directory_path() / (kept ? "pd_startup_kept" : "pd_startup_bench");
  if (clearFirst) std::filesystem::remove_all(data);
  BootOptions o;
  o.dataDir = data;
  o.keepGenerated = kept;
  o.width = w;
  o.height = h;
  d.engine = bootGame(o);
  if (!d.engine) return false;
  d.renderer = std::make_unique<pf::Renderer>(*d.engine);
  if (!d.renderer->ok()) return false;
  pf::Window* win = d.window.get();
  d.renderer->present = [win] { win->swap(); };
  return true;
}

void BM_StartupFirstFrame(benchmark::State& st) {
  for (auto _ : st) {
    const auto t0 = Clock::now();
    const double c0 = threadCpuMs();
    Drawn d;
    std::string err;
    if (!launch(d, 540, 960, err)) {
      st.SkipWithError(("cannot draw: " + err).c_str());
      return;
    }
    d.frame();
    const double first = msSince(t0), firstCpu = threadCpuMs() - c0;
    // Every frame until the main menu is up and settled (the logo, the
    // change to the menu and its first second).
    double worst = 0.0, worstLogoToMenu = 0.0, worstCpu = 0.0;
    bool menu = false;
    double menuAt = 0.0;
    for (int guard = 0; guard < 60 * 30; ++guard) {
      const auto f0 = Clock::now();
      const double fc0 = threadCpuMs();
      d.frame();
      const double ms = msSince(f0);
      worst = std::max(worst, ms);
      worstCpu = std::max(worstCpu, threadCpuMs() - fc0);
      mainScript* m = theMainScript();
      if (m) worstLogoToMenu = std::max(worstLogoToMenu, ms);
      if (!menu && m && m->curScreen == SCREENS::MainMenu && m->screenToGoAfterMenuAnim == SCREENS::Null) {
        menu = true;
        menuAt = d.engine->unscaledTime();
      }
      if (menu && d.engine->unscaledTime() > menuAt + 1.0) break;
    }
    st.counters["firstFrameMs"] = first;
    st.counters["firstFrameCpuMs"] = firstCpu;
    st.counters["worstFrameCpuMs"] = worstCpu;
    st.counters["worstFrameMs"] = worst;
    st.counters["worstMenuFrameMs"] = worstLogoToMenu;
    st.counters["menuShown"] = menu ? 1 : 0;
  }
}
BENCHMARK(BM_StartupFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

double processCpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-3;
}

// A player's first launch (nothing kept: every texture, sprite, clip and
// track made, and kept) and the next one (read back): wall time until the
// main menu shows and until every piece of art and sound is ready, and the
// CPU the whole process spent on the way. The sound is made at 48 kHz as an
// open device has it made. Arg 0 empties the cache first, 1 keeps what an
// earlier process left (bench/run runs 0, then 1, each in a fresh process).
void BM_StartupKept(benchmark::State& st) {
  const bool warm = st.range(0) != 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    const double c0 = processCpuMs();
    Drawn d;
    std::string err;
    if (!launch(d, 540, 960, err, true, !warm)) {
      st.SkipWithError(("cannot draw: " + err).c_str());
      return;
    }
    auto& clips = pf::audio::ClipLibrary::instance();
    clips.generateAll(48000);
    d.frame();
    auto allMade = [&] {
      if (pf::Jobs::pending() != 0 || d.renderer->texturesWaiting() != 0) return false;
      for (const std::string& n : clips.names())
        if (!clips.ready(n)) return false;
      return true;
    };
    double menuMs = 0.0, readyMs = 0.0;
    for (int guard = 0; guard < 60 * 120 && (menuMs == 0.0 || readyMs == 0.0); ++guard) {
      d.frame();
      mainScript* m = theMainScript();
      if (menuMs == 0.0 && m && m->curScreen == SCREENS::MainMenu) menuMs = msSince(t0);
      if (readyMs == 0.0 && allMade()) readyMs = msSince(t0);
    }
    st.counters["menuMs"] = menuMs;
    st.counters["readyMs"] = readyMs;
    st.counters["cpuMs"] = processCpuMs() - c0;
    const pf::GenCache::Stats cs = pf::GenCache::stats();
    st.counters["cacheHits"] = cs.hits;
    st.counters["cacheStored"] = cs.stored;
    st.counters["cacheMB"] = static_cast<double>(cs.bytes) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_StartupKept)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory of a drawn game at a screen size, a ball rolling.
void BM_StartupPeakMemory(benchmark::State& st) {
  const int w = static_cast<int>(st.range(0)), h = w * 16 / 9;
  for (auto _ : st) {
    Drawn d;
    std::string err;
    if (!launch(d, w, h, err)) {
      st.SkipWithError(("cannot draw: " + err).c_str());
      return;
    }
    AutoplayOptions o;
    o.width = w;
    o.height = h;
    // The menus (each screen drawn), then a ball rolled with every third
    // frame drawn: peaks come from what is alive, not from how often it draws.
    d.renderer->drawEveryFrame = false;
    d.frame();
    if (!autoplayStartGame(*d.engine, o)) {
      st.SkipWithError("the game did not start");
      return;
    }
    mainScript& m = *theMainScript();
    AutoplayDriver driver(1);
    size_t gpuPeak = 0;
    for (int f = 0; f < 60 * 8 && !m.bGameComplete; ++f) {
      d.renderer->drawEveryFrame = f % 3 == 0;
      driver.frame(*d.engine, m);
      d.renderer->finish();
      gpuPeak = std::max(gpuPeak, d.renderer->stats().gpuBytes());
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    st.counters["peakMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    // What is resident now, split: the process's own data (heap, GL buffers,
    // stacks) and mapped files (mostly the GL driver's code, which a phone's
    // GPU driver would not have in this form).
    st.counters["anonMB"] = statusMB("RssAnon:");
    st.counters["fileMB"] = statusMB("RssFile:");
    st.counters["throws"] = m.throwNumber[0];
    // What the game itself holds: its own heap (not the GL driver's) and
    // what it has asked the GPU to keep.
    constexpr double MB = 1024.0 * 1024.0;
    st.counters["ownHeapMB"] = static_cast<double>(ownHeapBytes()) / MB;
    st.counters["ownHeapPeakMB"] = static_cast<double>(ownHeapPeakBytes()) / MB;
    const pf::RenderStats& rs = d.renderer->stats();
    st.counters["gpuMB"] = static_cast<double>(rs.gpuBytes()) / MB;
    st.counters["gpuPeakMB"] = static_cast<double>(gpuPeak) / MB;
    st.counters["gpuTexturesMB"] = static_cast<double>(rs.textureBytes) / MB;
    st.counters["gpuBuffersMB"] = static_cast<double>(rs.bufferBytes) / MB;
    st.counters["gpuScreenMB"] = static_cast<double>(rs.screenBytes) / MB;
    st.counters["spriteAtlasMB"] = static_cast<double>(pf::SpriteAtlas::get().bytes()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_StartupPeakMemory)->Arg(540)->Arg(1080)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
