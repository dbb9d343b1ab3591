// Each piece of generated art made on this thread, one at a time: what a
// browser without worker threads spends on art at a first launch, and the
// longest piece (textures made in steps are made whole here; PD_ART_PIECES=1
// lists every piece).
// Run: build/release/bench/pindrift_bench --benchmark_filter=ArtPieces
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "content/gen/Generators.h"
#include "content/gen/ui/UiArt.h"
#include "platform/render/Assets.h"
#include "platform/render/Png.h"
#include "platform/ui/draw/Sprites.h"

namespace {

void BM_ArtPieces(benchmark::State& st) {
  registerContentGenerators();
  registerUiArt();
  using Clock = std::chrono::steady_clock;
  for (auto _ : st) {
    double total = 0.0, longest = 0.0;
    std::string longestName;
    auto timed = [&](const std::string& name, auto&& make) {
      const auto t0 = Clock::now();
      make();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      total += ms;
      if (ms > longest) longest = ms, longestName = name;
      if (std::getenv("PD_ART_PIECES")) std::printf("%8.1f ms  %s\n", ms, name.c_str());
    };
    double packMs = 0.0, unpackMs = 0.0;
    for (const std::string& n : pf::Assets::textureNames()) {
      pf::Assets::releaseTexture(n);
      const pf::ImageData* img = nullptr;
      timed("texture " + n, [&] { benchmark::DoNotOptimize(img = pf::Assets::texture(n)); });
      // Packing for the cache (a first launch) and unpacking (the next).
      if (img) {
        auto t0 = Clock::now();
        const std::vector<uint8_t> packed = pf::packPixels(img->rgba, img->width);
        packMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::vector<uint8_t> back;
        t0 = Clock::now();
        pf::unpackPixels(packed, img->width, img->rgba.size(), back);
        unpackMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      }
      pf::Assets::releaseTexture(n);
    }
    st.counters["packMs"] = packMs;
    st.counters["unpackMs"] = unpackMs;
    for (const std::string& n : pf::Sprites::names())
      timed("sprite " + n, [&] { benchmark::DoNotOptimize(pf::Sprites::def(n)->make()); });
    st.counters["totalMs"] = total;
    st.counters["longestMs"] = longest;
    st.SetLabel(longestName);
  }
}
BENCHMARK(BM_ArtPieces)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
