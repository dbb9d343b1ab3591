// Clips made a slice at a time (the web build has no threads): the same
// samples as made in one go, in many small steps, and a clip wanted
// half-made is finished at once.
#include <gtest/gtest.h>

#include "content/audio/AudioClips.h"
#include "content/audio/Generators.h"
#include "platform/audio/ClipLibrary.h"

namespace {

using pf::audio::ClipLibrary;
using pf::audio::ClipPlan;

constexpr int RATE = 11000;  // whole frames for a half and a tenth of a second

TEST(ClipSlices, AMusicTrackInPiecesIsTheTrack) {
  ClipPlan plan = snd::musicTrackPlan(RATE, 2);
  ASSERT_FALSE(plan.chains.empty());
  int steps = 0;
  for (auto& chain : plan.chains)
    for (auto& step : chain)
      for (bool done = false; !done; ++steps) done = step();
  ASSERT_TRUE(plan.source);
  const std::vector<float> pieces = pf::audio::readAll(*plan.source());
  EXPECT_EQ(pieces, snd::musicTrack(RATE, 2)) << "the same samples either way";
  // How long a step takes is the web figures' business; here, that the work is cut up.
  EXPECT_GT(steps, 20);
}

// The clips made in steps come out as made in one go, to the last bit: the
// cheers and the end-of-game sounds (their random draws in the same order),
// and the library turning a plan's samples into 16 bits a stretch at a time.
TEST(ClipSlices, PlannedClipsAreTheClipsMadeInOneGo) {
  registerAudioClips();
  ClipLibrary lib;
  const std::vector<std::string> names = {"cheer_strike_0", "cheer_strike_1",     "cheer_spare_1", "cheer_spare_2",
                                          "game_complete",  "game_complete_tune", "music_track_2"};
  for (const std::string& n : names) {
    const pf::audio::ClipDef* def = ClipLibrary::instance().def(n);
    ASSERT_TRUE(def && def->plan) << n;
    lib.add(n, *def);
  }
  lib.generateAll(RATE, -1);
  int steps = 0;
  while (lib.makeSlice(0.0)) ++steps;
  EXPECT_GT(steps, 200);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    pf::audio::Clip whole;
    whole.setSamples(lib.def(n)->generate(RATE));
    ASSERT_TRUE(lib.ready(n));
    const auto stepped = lib.get(n);
    EXPECT_EQ(stepped->scale, whole.scale);
    EXPECT_TRUE(stepped->pcm == whole.pcm);
  }
}

TEST(ClipSlices, LibraryMakesQueuedClipsASliceAtATime) {
  ClipLibrary lib;
  int wholeCalls = 0, stepCalls = 0;
  pf::audio::ClipDef planned{0.5, 1, false,
                             [&](int r) {
                               ++wholeCalls;
                               return std::vector<float>(static_cast<size_t>(r / 2), 0.25f);
                             },
                             [&](int r) {
                               ClipPlan p;
                               auto left = std::make_shared<int>(5);
                               p.chains = {{[&stepCalls, left] {
                                 ++stepCalls;
                                 return --*left == 0;
                               }}};
                               p.finish = [r] { return std::vector<float>(static_cast<size_t>(r / 2), 0.25f); };
                               return p;
                             }};
  lib.add("planned", planned);
  lib.add("short", {0.1, 1, false, [](int r) { return std::vector<float>(static_cast<size_t>(r / 10), 0.5f); }});
  lib.generateAll(RATE, -1);  // no workers: makeSlice does the work
  // A zero budget still makes progress: one step a call.
  int calls = 0;
  while (lib.makeSlice(0.0)) ++calls;
  EXPECT_EQ(stepCalls, 5);
  EXPECT_EQ(wholeCalls, 0) << "the planned clip came from its steps";
  EXPECT_GE(calls, 5);
  ASSERT_TRUE(lib.get("planned"));
  EXPECT_EQ(lib.get("planned")->size(), static_cast<size_t>(RATE / 2));
  EXPECT_EQ(lib.get("short")->size(), static_cast<size_t>(RATE / 10));

  // Wanted before its slices are through: finished there and then.
  lib.clearSamples();
  stepCalls = 0;
  lib.generateAll(RATE, -1);
  lib.makeSlice(0.0);  // starts one of the two
  lib.makeSlice(0.0);
  auto pcm = lib.get("planned");
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->size(), static_cast<size_t>(RATE / 2));
  EXPECT_LE(stepCalls, 5) << "no step runs twice";
  EXPECT_EQ(wholeCalls, stepCalls == 0 ? 1 : 0);
}

}  // namespace
