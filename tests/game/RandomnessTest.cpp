// Randomness as players meet it: every install its own player ID whatever the
// seed, a windowed launch its own game, and a seed that repeats a game.
#include <cstdlib>
#include <optional>
#include <set>

#include "GameFixture.h"
#include "persistence/SaveSystem.h"
#include "platform/Random.h"

namespace {

using Randomness = GameFixture;

/// The first draws of the game's stream right after a launch.
std::vector<int> drawsAfterBoot(bool headless, std::optional<uint64_t> seed) {
  ::setenv("PINDRIFT_AUDIO", "off", 1);  // a windowed boot would open the sound device
  BootOptions o;
  o.dataDir = ::testing::TempDir() + "/pd_random_draws";
  o.headless = headless;
  o.seed = seed;
  auto e = bootGame(o);
  EXPECT_TRUE(e);
  std::vector<int> v;
  for (int k = 0; k < 8; ++k) v.push_back(pf::Random::rangeInt(0, 15));  // e.g. eight random balls
  return v;
}

TEST_F(Randomness, EveryInstallHasItsOwnIdWhateverTheSeed) {
  std::set<std::string> ids;
  for (int install = 0; install < 3; ++install) {
    std::filesystem::remove_all(dataDir);
    bootToMenu();  // headless: the same fixed seed every time
    const std::string id = game().saveData.vgPlayerID;
    EXPECT_EQ(id.size(), 10u);
    EXPECT_EQ(id.find_first_of("0IJO"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 3u) << "fresh installs share an ID";

  // Making an ID neither reads nor moves the game's stream.
  pf::Random::seed(3);
  const int plain = pf::Random::rangeInt(0, 1 << 30);
  pf::Random::seed(3);
  SaveSystem().generatePlayerID();
  EXPECT_EQ(pf::Random::rangeInt(0, 1 << 30), plain);
}

TEST_F(Randomness, WindowedLaunchesDifferAndASeedRepeats) {
  EXPECT_NE(drawsAfterBoot(false, std::nullopt), drawsAfterBoot(false, std::nullopt)) << "two windowed launches";
  EXPECT_EQ(drawsAfterBoot(false, 7), drawsAfterBoot(false, 7)) << "--seed fixes a windowed run";
  EXPECT_EQ(drawsAfterBoot(true, std::nullopt), drawsAfterBoot(true, DEFAULT_SEED)) << "headless runs repeat";
  EXPECT_NE(drawsAfterBoot(true, 7), drawsAfterBoot(true, 8));
}

}  // namespace
