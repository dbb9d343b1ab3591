// Real autoplay frames of a one-player game (headless): time per frame and
// heap allocations per frame in steady play, while a ball rolls and between
// balls. The end of a game and the next one's start are left out.
// Run: build/release/bench/pindrift_bench --benchmark_filter=GameFrame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/AllocCount.h"
#include "bench/HeadlessGame.h"
#include "game/autoplay.h"
#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Log.h"
#include "platform/Script.h"

namespace {

void BM_GameFrame(benchmark::State& st) {
  AutoplayOptions o;
  auto engine = startHeadlessGame(st, "pd_game_bench", 3, o);
  if (!engine) return;
  pf::Engine& e = *engine;
  mainScript& m = *theMainScript();
  AutoplayDriver driver(o.seed);
  auto nextGame = [&] {
    pf::ScriptRunner r(e);
    r.loadText("wait 3.5\n");
    r.attach();
    while (!r.finished()) e.frame();
    e.beforeInput = nullptr;
    autoplayPlayAgain(e);
  };
  // One whole game first, so every container has met its largest size.
  while (!m.bGameComplete) driver.frame(e, m);
  nextGame();

  long rolling = 0, between = 0, rollFrames = 0, betweenFrames = 0, worst = 0;
  double rollNs = 0, betweenNs = 0;
  long bullet = 0;
  for (auto _ : st) {
    if (m.bGameComplete) {
      st.PauseTiming();
      nextGame();
      st.ResumeTiming();
    }
    const bool roll = m.shotStarted;
    const long before = allocCount(), bulletBefore = bulletAllocCount();
    const auto t0 = std::chrono::steady_clock::now();
    driver.frame(e, m);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    const long n = allocCount() - before;
    if (m.bGameComplete) continue;  // the results screen opening
    bullet += bulletAllocCount() - bulletBefore;
    worst = std::max(worst, n);
    (roll ? rolling : between) += n;
    (roll ? rollNs : betweenNs) += ns;
    ++(roll ? rollFrames : betweenFrames);
  }
  auto per = [](long n, long frames) { return frames ? static_cast<double>(n) / static_cast<double>(frames) : 0.0; };
  st.counters["allocs/frame"] = per(rolling + between, rollFrames + betweenFrames);
  st.counters["allocs/rollFrame"] = per(rolling, rollFrames);
  st.counters["allocs/betweenFrame"] = per(between, betweenFrames);
  st.counters["allocsMax"] = static_cast<double>(worst);
  // Not in the figures above: Bullet's pair and contact bookkeeping.
  st.counters["bulletAllocs/frame"] = per(bullet, rollFrames + betweenFrames);
  st.counters["usRollFrame"] = per(static_cast<long>(rollNs), rollFrames) / 1000.0;
  st.counters["usBetweenFrame"] = per(static_cast<long>(betweenNs), betweenFrames) / 1000.0;
}
// About three games of 1/60 s frames.
BENCHMARK(BM_GameFrame)->Iterations(24000)->Unit(benchmark::kMicrosecond);

}  // namespace
