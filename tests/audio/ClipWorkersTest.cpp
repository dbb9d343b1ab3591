// Clips made on worker threads: the music tracks (oneAtATime) never overlap,
// since each needs many times its own size while it is made, and the short
// clips go on beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Threads.h"
#include "platform/audio/ClipLibrary.h"

namespace {

using pf::audio::ClipDef;
using pf::audio::ClipLibrary;

TEST(ClipWorkers, OneAtATimeClipsAreNeverMadeTogether) {
  if (!pf::HAVE_THREADS) GTEST_SKIP() << "no threads in this build";
  std::atomic<int> heavyNow{0}, heavyMost{0}, lightDuringHeavy{0};
  auto heavy = [&](int r) {
    const int now = ++heavyNow;
    heavyMost = std::max(heavyMost.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    --heavyNow;
    return std::vector<float>(static_cast<size_t>(r / 10), 0.1f);
  };
  auto light = [&](int r) {
    if (heavyNow > 0) ++lightDuringHeavy;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::vector<float>(static_cast<size_t>(r / 10), 0.2f);
  };
  ClipLibrary lib;
  for (int k = 0; k < 3; ++k) {
    ClipDef d{0.1, 1, false, heavy, nullptr};
    d.oneAtATime = true;
    lib.add("heavy_" + std::to_string(k), d);
  }
  for (int k = 0; k < 4; ++k) lib.add("light_" + std::to_string(k), {0.1, 1, false, light, nullptr});
  lib.generateAll(1000, 4);
  lib.waitAll();
  EXPECT_EQ(heavyMost.load(), 1);
  EXPECT_GT(lightDuringHeavy.load(), 0) << "the others are made meanwhile";
  for (const std::string& n : lib.names()) {
    auto c = lib.get(n);
    ASSERT_TRUE(c) << n;
    EXPECT_EQ(c->size(), 100u) << n;
  }
}

}  // namespace
