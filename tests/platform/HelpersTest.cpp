// The shared helpers: easing, random ranges and the preference store.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/Files.h"
#include "platform/Math.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

namespace {

TEST(Helpers, SmoothDampArrivesWithoutOvershoot) {
  float v = 0, vel = 0;
  float prev = v;
  for (int i = 0; i < 120; ++i) {
    v = pf::smoothDamp(v, 1.0f, vel, 0.15f, 1.0f / 60.0f);
    ASSERT_LE(v, 1.0f);
    ASSERT_GE(v, prev);
    prev = v;
  }
  EXPECT_NEAR(v, 1.0f, 1e-4f);
  // A huge step stops at the target rather than passing it.
  vel = 0;
  const float big = pf::smoothDamp(0.0f, 1.0f, vel, 0.01f, 1.0f);
  EXPECT_LE(big, 1.0f);
  EXPECT_NEAR(big, 1.0f, 1e-3f);
  // The angle form takes the short way round.
  float av = 0;
  const float a = pf::smoothDampAngle(350.0f, 10.0f, av, 0.1f, 1.0f / 60.0f);
  EXPECT_GT(a, 350.0f);
}

TEST(Helpers, SmoothStepAndTriangleWave) {
  EXPECT_FLOAT_EQ(pf::smoothStep(2, 4, -1), 2);
  EXPECT_FLOAT_EQ(pf::smoothStep(2, 4, 0.5f), 3);
  EXPECT_FLOAT_EQ(pf::smoothStep(2, 4, 7), 4);
  const float L = 0.5f;
  const std::pair<float, float> cases[] = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.25f}, {1.0f, 0}, {1.25f, 0.25f}, {-0.25f, 0.25f}};
  for (auto [v, want] : cases) EXPECT_NEAR(pf::triangleWave(v, L), want, 1e-6f) << v;
}

TEST(Helpers, RandomRangesIncludeBothEnds) {
  pf::Random::seed(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int k = pf::Random::rangeInt(0, 7);
    ASSERT_GE(k, 0);
    ASSERT_LE(k, 7);
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 8u);
  for (int i = 0; i < 2000; ++i) {
    const float f = pf::Random::range(0.5f, 1.0f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 1.0f);
  }
  // Same seed, same draws.
  pf::Random::seed(3);
  const float a = pf::Random::range(0, 100);
  pf::Random::seed(3);
  EXPECT_EQ(a, pf::Random::range(0, 100));
}

TEST(Helpers, PreferenceStoreKeepsKindsAndSurvivesReload) {
  const std::string dir = ::testing::TempDir() + "/pd_prefs";
  std::filesystem::remove_all(dir);
  pf::Files::setDataDir(dir);
  pf::Prefs::reload();
  pf::Prefs::setInt("n", 3);
  pf::Prefs::setFloat("f", 0.25f);
  pf::Prefs::setString("s", "Zoë");
  pf::Prefs::reload();
  EXPECT_EQ(pf::Prefs::getInt("n"), 3);
  EXPECT_FLOAT_EQ(pf::Prefs::getFloat("f"), 0.25f);
  EXPECT_EQ(pf::Prefs::getString("s"), "Zoë");
  EXPECT_EQ(pf::Prefs::getInt("s", -1), -1) << "a string key does not read as an int";
  EXPECT_TRUE(pf::Prefs::hasKey("f"));
  pf::Prefs::deleteKey("f");
  EXPECT_FALSE(pf::Prefs::hasKey("f"));
  pf::Prefs::deleteAll();
  pf::Prefs::reload();
  EXPECT_FALSE(pf::Prefs::hasKey("n"));
  EXPECT_FALSE(std::filesystem::exists(pf::Prefs::path() + ".tmp")) << "no temporary file left behind";
  pf::Files::setDataDir("");
}

}  // namespace
