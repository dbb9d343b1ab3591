// Instant replay's recording: what keeping one physics step of a rolling
// ball costs (the ball, its mesh, its shadow and ten pins copied into the
// buffer reserved at start-up), the heap allocations it makes, and the room
// one ball's buffer takes.
// Run: build/release/bench/pindrift_bench --benchmark_filter=ReplayRecordStep
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/AllocCount.h"
#include "bench/HeadlessGame.h"
#include "game/autoplay.h"
#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Log.h"
#include "platform/Script.h"

namespace {

void BM_ReplayRecordStep(benchmark::State& st) {
  AutoplayOptions o;
  auto engine = startHeadlessGame(st, "pd_replay_bench", 5, o);
  if (!engine) return;
  pf::Engine& e = *engine;
  mainScript& m = *theMainScript();
  // A ball on its way: the pins and the ball are where a real roll puts them.
  AutoplayDriver driver(o.seed);
  for (int guard = 0; guard < 60 * 60 && !(m.shotStarted && m.replayRecording.steps() > 50); ++guard)
    driver.frame(e, m);
  if (!m.shotStarted) {
    st.SkipWithError("no ball was thrown");
    return;
  }
  long allocs = 0, steps = 0;
  for (auto _ : st) {
    if (m.replayRecording.steps() >= ReplayRecording::MAX_STEPS) {
      st.PauseTiming();
      m.replayRecording.begin();
      st.ResumeTiming();
    }
    const long before = allocCount();
    m.replayRecordStep();
    allocs += allocCount() - before;
    ++steps;
  }
  st.counters["allocs/step"] = steps ? static_cast<double>(allocs) / static_cast<double>(steps) : 0.0;
  st.counters["bufferKB"] = static_cast<double>(ReplayRecording::MAX_BYTES) / 1024.0;
  st.counters["longestBallSteps"] = static_cast<double>(ReplayRecording::MAX_STEPS);
}
BENCHMARK(BM_ReplayRecordStep)->Unit(benchmark::kNanosecond);

}  // namespace
