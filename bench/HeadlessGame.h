#pragma once
// A headless game for the benchmarks: booted in a fresh data folder of its
// own and started by the bot, as autoplay starts one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "game/autoplay.h"
#include "game/boot.h"
#include "platform/Engine.h"
#include "platform/Log.h"

/// Null, with the benchmark skipped and the reason given, when the game would not start.
inline std::unique_ptr<pf::Engine> startHeadlessGame(benchmark::State& st, const char* folder, uint64_t seed,
                                                     const AutoplayOptions& o) {
  pf::setLogLevel(pf::LogLevel::Error);
  const std::string data = std::filesystem::temp_directory_path() / folder;
  std::filesystem::remove_all(data);
  BootOptions b;
  b.dataDir = data;
  b.seed = seed;
  auto engine = bootGame(b);
  if (!engine || !autoplayStartGame(*engine, o)) {
    st.SkipWithError("the game did not start");
    return nullptr;
  }
  return engine;
}
