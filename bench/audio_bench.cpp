// Cost of making every game clip at start-up, and of mixing a busy moment
// (music, the rolling loop, a strike's crashes and a cheer) on the device
// thread. Run: build/release/bench/pindrift_bench --benchmark_filter=Audio
//
// Mixing share of one core = time per 1024-frame buffer / buffer length
// (21.3 ms at 48 kHz) = 100 / realtime_x per cent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "content/audio/AudioClips.h"
#include "platform/GenCache.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/Mixer.h"

namespace {

using pf::audio::ClipLibrary;

double residentMB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0.0;
  char line[256];
  double mb = 0.0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) mb = std::atof(line + 6) / 1024.0;
  std::fclose(f);
  return mb;
}

// Every clip, on the worker threads the game uses (one per core).
void BM_AudioGenerateAll(benchmark::State& state) {
  registerAudioClips();
  auto& lib = ClipLibrary::instance();
  for (auto _ : state) {
    lib.clearSamples();
    lib.generateAll(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    lib.waitAll();
  }
  state.counters["threads"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_AudioGenerateAll)
    ->Args({48000, 0})
    ->Args({48000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Memory of the sound with a device open (the drawn-game benchmarks run on a
// silent one), without a cache (every clip held whole): the samples kept, and
// how far the process grows while they are made on the game's workers. Meaningful only as the first thing a process
// does (bench/run gives it its own).
void BM_AudioPeakMemory(benchmark::State& state) {
  registerAudioClips();
  auto& lib = ClipLibrary::instance();
  for (auto _ : state) {
    lib.clearSamples();
    const double before = residentMB();
    lib.generateAll(48000, 0);
    lib.waitAll();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    double kept = 0.0;
    for (const std::string& n : lib.names())
      if (auto c = lib.get(n)) kept += static_cast<double>(c->size() * sizeof(c->pcm[0]));
    state.counters["keptMB"] = kept / (1024.0 * 1024.0);
    state.counters["peakRiseMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0 - before;
  }
}
BENCHMARK(BM_AudioPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with the generated-sound cache of a player's data folder (the
// game's own case: the music then plays from it, not held): arg 0 empties it
// first (a first launch: made, then kept), 1 reads what an earlier process
// kept (the next launch). Each in a fresh process.
void BM_AudioPeakMemoryKept(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "pd_audio_kept").string();
  if (state.range(0) == 0) std::filesystem::remove_all(dir);
  pf::GenCache::open(dir);
  registerAudioClips();
  auto& lib = ClipLibrary::instance();
  for (auto _ : state) {
    lib.clearSamples();
    const double before = residentMB();
    const auto t0 = std::chrono::steady_clock::now();
    lib.generateAll(48000, 0);
    lib.waitAll();
    state.counters["readyMs"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peakRiseMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0 - before;
    state.counters["cacheHits"] = pf::GenCache::stats().hits;
    // Held in memory once made: the music plays from the cache.
    double kept = 0.0;
    for (const std::string& n : lib.names())
      if (auto c = lib.get(n)) kept += static_cast<double>(c->size() * sizeof(c->pcm[0]));
    state.counters["keptMB"] = kept / (1024.0 * 1024.0);
  }
  pf::GenCache::open("");
}
BENCHMARK(BM_AudioPeakMemoryKept)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One clip at a time on one thread, to see where the time goes.
void BM_AudioGenerateClip(benchmark::State& state) {
  registerAudioClips();
  const auto names = audioClipNames();
  const std::string& name = names[static_cast<size_t>(state.range(0))];
  const auto* def = ClipLibrary::instance().def(name);
  for (auto _ : state) benchmark::DoNotOptimize(def->generate(48000));
  state.SetLabel(name);
}
BENCHMARK(BM_AudioGenerateClip)->DenseRange(0, 18)->Unit(benchmark::kMillisecond)->Iterations(1);

// Without threads (the web build) the clips are made between frames, a step
// at a time: the longest single step is the longest the page's thread is
// held for sound. Reported with the clip it belongs to.
void BM_AudioLongestStep(benchmark::State& state) {
  // A first launch: what is made is also kept, in an empty cache.
  const std::string dir = (std::filesystem::temp_directory_path() / "pd_audio_steps").string();
  std::filesystem::remove_all(dir);
  pf::GenCache::open(dir);
  registerAudioClips();
  auto& lib = ClipLibrary::instance();
  const auto names = lib.names();
  for (auto _ : state) {
    lib.clearSamples();
    lib.generateAll(48000, -1);
    double longest = 0.0, total = 0.0;
    std::string where;
    std::vector<bool> was(names.size(), false);
    for (bool more = true; more;) {
      const auto t0 = std::chrono::steady_clock::now();
      more = lib.makeSlice(0.0);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      total += ms;
      // The clip a step belongs to: the next one to come out ready.
      std::string made;
      for (size_t k = 0; k < names.size(); ++k)
        if (!was[k] && lib.ready(names[k])) {
          was[k] = true;
          made = names[k];
        }
      if (ms > longest) {
        longest = ms;
        where = made.empty() ? "(a step of a clip under way)" : made;
      }
    }
    state.counters["longestStepMs"] = longest;
    state.counters["totalMs"] = total;
    state.SetLabel(where);
  }
  pf::GenCache::open("");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AudioLongestStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

pf::audio::ClipRef noiseClip(int rate, int channels, double seconds) {
  auto c = std::make_shared<pf::audio::Clip>();
  c->rate = rate;
  c->channels = channels;
  std::vector<float> samples(static_cast<size_t>(seconds * rate) * static_cast<size_t>(channels));
  uint32_t x = 1;
  for (float& s : samples) s = static_cast<float>((x = x * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
  c->setSamples(samples);
  return {c, c->frames(), rate};
}

// A strike at its busiest: music, rolling, two crashes, the pins' cheer and
// a click, all at once, clips at `clipRate` into a 48 kHz device.
void BM_AudioMixBusy(benchmark::State& state) {
  const int deviceRate = 48000, clipRate = static_cast<int>(state.range(0)), frames = 1024;
  pf::audio::Mixer m(deviceRate);
  const auto music = noiseClip(clipRate, 2, 70.0), rolling = noiseClip(clipRate, 1, 4.0);
  const auto crash = noiseClip(clipRate, 2, 2.6), cheer = noiseClip(clipRate, 2, 4.2),
             click = noiseClip(clipRate, 1, 0.08);
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  int64_t n = 0;
  for (auto _ : state) {
    if (n++ % 100 == 0) {
      m.clear();
      m.play(1, music, 0.75f, 1.0f, true, true);
      m.play(2, rolling, 0.9f, 1.0f, true, true);
      m.play(3, crash, 1.0f, 1.0f, false, false);
      m.play(3, crash, 1.0f, 1.0f, false, false);
      m.play(3, cheer, 1.0f, 1.0f, false, false);
      m.play(4, click, 1.0f, 1.0f, false, false);
    }
    m.setSourceGain(2, 0.5f + 0.4f * static_cast<float>(n % 7) / 7.0f);  // the rolling volume follows the ball
    m.render(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of audio mixed per second of one core: the share of a core is 100 / this, in per cent.
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames / deviceRate, benchmark::Counter::kIsRate);
  state.counters["voices"] = m.voiceCount();
}
BENCHMARK(BM_AudioMixBusy)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

}  // namespace
