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

#include "game/autoplay.h"
#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Log.h"
#include "platform/Window.h"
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

// Opens the window and boots as the program does, drawing every frame.
bool launch(Drawn& d, int w, int h, std::string& err) {
  pf::setLogLevel(pf::LogLevel::Error);
  pf::WindowOptions wo;
  wo.offscreen = true;
  wo.width = w;
  wo.height = h;
  d.window = pf::Window::open(wo, err);
  if (!d.window) return false;
  const std::string data = std::filesystem::temp_directory_path() / "pd_startup_bench";
  std::filesystem::remove_all(data);
  BootOptions o;
  o.dataDir = data;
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
    for (int f = 0; f < 60 * 8 && !m.bGameComplete; ++f) {
      d.renderer->drawEveryFrame = f % 3 == 0;
      driver.frame(*d.engine, m);
      d.renderer->finish();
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
    st.counters["spriteAtlasMB"] = static_cast<double>(pf::SpriteAtlas::get().bytes()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_StartupPeakMemory)->Arg(540)->Arg(1080)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
