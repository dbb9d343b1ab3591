// Cost of building the UI's vertices for a frame with the main menu
// animating, the draw calls each screen needs and the atlases' memory.
// Run: build/release/bench/pindrift_bench --benchmark_filter=Ui
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "game/boot.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/ui/draw/GlyphAtlas.h"
#include "platform/ui/draw/Sprites.h"
#include "platform/ui/draw/UiBatcher.h"

namespace {

// Boots the game from an emptied data directory and runs frames until the script, prefixed with an
// 11-second wait, has finished. The cap of 200000 frames ends the loop even if the script never
// does. All of this happens before the caller's timed loop.
std::unique_ptr<pf::Engine> bootTo(const std::string& script) {
  pf::setLogLevel(pf::LogLevel::Error);
  BootOptions o;
  o.dataDir = (std::filesystem::temp_directory_path() / "pd_ui_bench").string();
  std::filesystem::remove_all(o.dataDir);
  auto e = bootGame(o);
  pf::ScriptRunner r(*e);
  r.loadText("wait 11\n" + script);
  r.attach();
  for (int guard = 0; guard < 200000 && !r.finished(); ++guard) e->frame();
  // The runner is a local of this function while the engine goes on to the caller, so the hook has
  // to be emptied before returning.
  e->beforeInput = nullptr;
  return e;
}

void BM_UiMainMenuFrame(benchmark::State& st) {
  auto e = bootTo("");
  pf::UiBatcher b;
  // One build before timing, so that work done only for the first build stays out of the measured
  // frames.
  b.build(540, 960);
  int relayouts = 0;
  for (auto _ : st) {
    e->frame();  // the title badge breathes, particles drift
    b.build(540, 960);
    // Summed over the timed frames; kAvgIterations later divides by their number, so 30 relayouts
    // in 10 frames are reported as 3.
    relayouts += b.textRelayouts();
    benchmark::DoNotOptimize(b.vertices().data());
  }
  st.counters["vertices"] = static_cast<double>(b.vertices().size());
  st.counters["drawCalls"] = b.drawCalls();
  st.counters["relayouts/frame"] = benchmark::Counter(relayouts, benchmark::Counter::kAvgIterations);
  st.counters["glyphAtlasKB"] = static_cast<double>(pf::GlyphAtlas::get().bytes()) / 1024.0;
  st.counters["spriteAtlasKB"] = static_cast<double>(pf::SpriteAtlas::get().bytes()) / 1024.0;
}
BENCHMARK(BM_UiMainMenuFrame)->Unit(benchmark::kMicrosecond);

// Draw calls of one screen (the build alone, no GL).
void BM_UiScreen(benchmark::State& st, const char* script) {
  // The engine is not advanced in the loop below, so each pass builds the same standing screen.
  auto e = bootTo(script);
  pf::UiBatcher b;
  for (auto _ : st) {
    b.build(540, 960);
    benchmark::DoNotOptimize(b.vertices().data());
  }
  // Read after the loop, so both figures describe the last build and are not sums over the
  // iterations.
  st.counters["drawCalls"] = b.drawCalls();
  st.counters["vertices"] = static_cast<double>(b.vertices().size());
}
BENCHMARK_CAPTURE(BM_UiScreen, settings, "tap Canvas/AllParent/MainMenu/ButtonsParent/SettingsBtn\nwait 1\n")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UiScreen, inGame,
                  "tap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\ntype Canvas/AllParent/EnterName/NamePlayer1 A\n"
                  "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\ntap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n"
                  "press 270 480\nrelease\nwait 1\nbowl 10\nwait 0.3\n")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
