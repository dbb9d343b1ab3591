// The shared helpers: easing, random ranges and the preference store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/Files.h"
#include "platform/JsonReader.h"
#include "platform/Math.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

namespace {

TEST(Helpers, SmoothDampArrivesWithoutOvershoot) {
  // The caller owns both value and speed, so vel must keep its value from one call to the next.
  // 120 steps of 1/60 s make 2 s, over 13 times the 0.15 s smoothing time, which leaves room to
  // settle within 1e-4.
  float v = 0, vel = 0;
  float prev = v;
  for (int i = 0; i < 120; ++i) {
    v = pf::smoothDamp(v, 1.0f, vel, 0.15f, 1.0f / 60.0f);
    // ASSERT ends the test at the first bad frame. Together the two checks demand a rise that
    // neither passes 1 nor falls back, so a value swinging around the target fails even if it ends
    // up close.
    ASSERT_LE(v, 1.0f);
    ASSERT_GE(v, prev);
    prev = v;
  }
  EXPECT_NEAR(v, 1.0f, 1e-4f);
  // A huge step stops at the target rather than passing it.
  vel = 0;
  // One step of 1 s is a hundred times the 0.01 s smoothing time.
  const float big = pf::smoothDamp(0.0f, 1.0f, vel, 0.01f, 1.0f);
  EXPECT_LE(big, 1.0f);
  EXPECT_NEAR(big, 1.0f, 1e-3f);
  // The angle form takes the short way round.
  float av = 0;
  // From 350 to 10 is 20 degrees up through 360 or 340 degrees down, so a first step above 350
  // shows the upward way was chosen.
  const float a = pf::smoothDampAngle(350.0f, 10.0f, av, 0.1f, 1.0f / 60.0f);
  EXPECT_GT(a, 350.0f);
}

TEST(Helpers, SmoothStepAndTriangleWave) {
  // The third argument is held to 0..1: -1 gives the start 2, 7 gives the end 4, and halfway gives
  // the middle, 3.
  EXPECT_FLOAT_EQ(pf::smoothStep(2, 4, -1), 2);
  EXPECT_FLOAT_EQ(pf::smoothStep(2, 4, 0.5f), 3);
  EXPECT_FLOAT_EQ(pf::smoothStep(2, 4, 7), 4);
  const float L = 0.5f;
  // The wave climbs to L and returns to 0 every 2L. With L = 0.5, 0.75 is 0.25 past the peak and
  // so gives 0.25, 1.25 repeats 0.25 one period on, and -0.25 matches 0.75 one period back.
  const std::pair<float, float> cases[] = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.25f}, {1.0f, 0}, {1.25f, 0.25f}, {-0.25f, 0.25f}};
  for (auto [v, want] : cases) EXPECT_NEAR(pf::triangleWave(v, L), want, 1e-6f) << v;
}

TEST(Helpers, RandomRangesIncludeBothEnds) {
  // A fixed seed makes the draws repeatable, so this cannot pass on one run and fail on the next.
  pf::Random::seed(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int k = pf::Random::rangeInt(0, 7);
    ASSERT_GE(k, 0);
    ASSERT_LE(k, 7);
    seen.insert(k);
  }
  // Every draw lay in 0..7, so eight distinct values mean both ends came up.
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
  // Exact equality is meant here: reseeding must discard all state left by earlier draws.
  EXPECT_EQ(a, pf::Random::range(0, 100));
}

TEST(Helpers, PreferenceStoreKeepsKindsAndSurvivesReload) {
  const std::string dir = ::testing::TempDir() + "/pd_prefs";
  // Preferences left by an earlier run would otherwise be loaded. The folder is set before the
  // reload, which reads from it.
  std::filesystem::remove_all(dir);
  pf::Files::setDataDir(dir);
  pf::Prefs::reload();
  pf::Prefs::setInt("n", 3);
  pf::Prefs::setFloat("f", 0.25f);
  pf::Prefs::setString("s", "Zoë");
  // Replaces the values in memory with those on disk, so the reads below test what was saved.
  pf::Prefs::reload();
  EXPECT_EQ(pf::Prefs::getInt("n"), 3);
  EXPECT_FLOAT_EQ(pf::Prefs::getFloat("f"), 0.25f);
  EXPECT_EQ(pf::Prefs::getString("s"), "Zoë");
  EXPECT_EQ(pf::Prefs::getInt("s", -1), -1) << "a string key does not read as an int";
  EXPECT_TRUE(pf::Prefs::hasKey("f"));
  pf::Prefs::deleteKey("f");
  EXPECT_FALSE(pf::Prefs::hasKey("f"));
  pf::Prefs::deleteAll();
  // Without this reload, the check on "n" would only show that memory was cleared, not the file.
  pf::Prefs::reload();
  EXPECT_FALSE(pf::Prefs::hasKey("n"));
  for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(pf::Prefs::path()).parent_path()))
    EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << "temporary file left behind: " << f.path();
  // The data folder is shared by the whole process, so it must not stay on this test's folder.
  pf::Files::setDataDir("");
}

TEST(Helpers, CountsStopAtTheirMaximumAndNeverGoBelowZero) {
  EXPECT_EQ(pf::countUp(0), 1);
  EXPECT_EQ(pf::countUp(41, 259), 300);
  EXPECT_EQ(pf::countUp(INT_MAX), INT_MAX);
  // A plain int sum would overflow here, which is undefined in C++, so the limit has to be applied
  // without forming that sum in an int.
  EXPECT_EQ(pf::countUp(INT_MAX - 10, 300), INT_MAX);
  // -7 is first raised to 0, then the default step of 1 is added.
  EXPECT_EQ(pf::countUp(-7), 1) << "a negative count restarts from zero";
  EXPECT_EQ(pf::countUp(5, -3), 5) << "a count never goes down";
}

// The one JSON reader: limits first, then the parser.
TEST(Helpers, JsonReaderLimitsSizeAndDepthAndKeepsHugeNumbersApart) {
  struct Row {
    const char* what;
    std::string text;
    bool ok;
    const char* errorPart;
  };
  // The depth limit is inclusive: 64 passes, 65 fails. The row of 100,000 opening braces is also
  // invalid JSON, yet must be reported as nested, which shows that depth is checked before
  // parsing. The size row is 200,002 bytes with its quotes, against a limit of 200,000.
  const Row rows[] = {
      {"plain", R"({"a":[1,{"b":"[[[["}]})", true, ""},
      {"64 deep", std::string(64, '[') + std::string(64, ']'), true, ""},
      {"65 deep", std::string(65, '[') + std::string(65, ']'), false, "nested"},
      {"100,000 deep", std::string(100000, '{') , false, "nested"},
      {"brackets inside strings do not count", "[\"" + std::string(100, '[') + "\\\"\"]", true, ""},
      {"past the size", "\"" + std::string(200000, 'x') + "\"", false, "larger than"},
      {"not JSON", "{oops", false, "not valid"},
  };
  for (const Row& r : rows) {
    std::string error;
    auto j = pf::parseJson(r.text, error, pf::JsonLimits{200000, 64});
    EXPECT_EQ(j.has_value(), r.ok) << r.what << ": " << error;
    EXPECT_NE(error.find(r.errorPart), std::string::npos) << r.what << ": " << error;
  }
  // A number past a double costs only itself: it reads as the largest double.
  std::string error;
  // 400 nines are close to 1e400, while a double ends near 1.8e308. 1e-999 is too small for a
  // double and reads as 0.
  auto j = pf::parseJson("{\"a\":" + std::string(400, '9') + ",\"b\":-1e999,\"c\":1e-999,\"d\":7}", error);
  ASSERT_TRUE(j) << error;
  EXPECT_EQ((*j)["a"].get<double>(), DBL_MAX);
  EXPECT_EQ((*j)["b"].get<double>(), -DBL_MAX);
  EXPECT_EQ((*j)["c"].get<double>(), 0.0);
  EXPECT_EQ((*j)["d"].get<int>(), 7);
}

TEST(Helpers, OnlyRegularFilesAreRead) {
  const std::string dir = ::testing::TempDir() + "/pd_files";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The unnamed stream closes at the end of the statement, so all 5000 bytes are written before
  // the read.
  std::ofstream(dir + "/big") << std::string(5000, 'x');
  // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so the kind
  // of file must be checked before reading. The link is judged by what it points to.
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir + "/zero");
  EXPECT_TRUE(pf::Files::read(dir + "/big").text);
  EXPECT_TRUE(pf::Files::read(dir + "/none").missing);
  for (const char* name : {"fifo", "zero", ""}) {
    const auto r = pf::Files::read(dir + "/" + name);
    EXPECT_FALSE(r.text) << name;
    EXPECT_FALSE(r.missing) << name;
    EXPECT_EQ(r.error, "not a regular file") << name;
  }
  // One byte under the file's size: the read is refused as a whole, not cut to 4999 bytes.
  const auto r = pf::Files::read(dir + "/big", 4999);
  EXPECT_FALSE(r.text);
  EXPECT_NE(r.error.find("larger than 4999"), std::string::npos) << r.error;
}

// Two writers of one file at once (two games on one folder once shared one
// temporary name, and one's rename failed): every write lands whole.
TEST(Helpers, AtomicWritersOfOneFileEachUseTheirOwnTemporary) {
  const std::string dir = ::testing::TempDir() + "/pd_atomic";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/save.dat";
  std::atomic<int> failed{0};
  // Both threads use the locals by reference, so they must be joined before the test returns.
  // Failures are only counted here and checked after the joins.
  auto writer = [&](char c) {
    for (int k = 0; k < 200; ++k)
      if (!pf::Files::writeAtomic(path, std::string(4096, c))) ++failed;
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  EXPECT_EQ(failed, 0);
  const std::string text = pf::Files::readText(path).value_or("");
  // Either writer may finish last, but a mix of letters, a short file or a missing one matches
  // neither string.
  EXPECT_TRUE(text == std::string(4096, 'a') || text == std::string(4096, 'b'));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
      << "no temporary file left behind";
}

// A preference file the store cannot read is kept aside, never overwritten,
// and values past what the caller's type holds are clamped.
TEST(Helpers, PreferenceStoreSurvivesHostileFiles) {
  const std::string dir = ::testing::TempDir() + "/pd_prefs_bad";
  pf::Files::setDataDir(dir);
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Three ways to be unusable: nested too deep, a string one byte over 1 MiB, and valid JSON that
  // is an array instead of an object.
  for (const std::string& text : {deep, std::string("{\"a\":\"") + std::string((1 << 20) + 1, 'x') + "\"}",
                                  std::string("[1]")}) {
    // Emptying the folder each round frees the name ending in .bad-1, which the check below
    // expects.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/prefs.json") << text;
    pf::Prefs::reload();
    EXPECT_EQ(pf::Prefs::getInt("n", 5), 5);
    pf::Prefs::setInt("n", 6);  // this wrote a 200 KB deep file back and overflowed the stack
    // The copy must equal the original byte for byte, even after a setting has been saved.
    EXPECT_EQ(pf::Files::readText(dir + "/prefs.json.bad-1").value_or(""), text);
  }
  // Nowhere to move it (every spare name taken): left as it is, never written
  // over (it once was, by the next setting saved).
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Takes the spare names from 1 to 999.
  for (int n = 1; n < 1000; ++n) std::ofstream(dir + "/prefs.json.bad-" + std::to_string(n)) << "x";
  std::ofstream(dir + "/prefs.json") << "{not json";
  pf::Prefs::reload();
  pf::Prefs::setInt("n", 7);
  EXPECT_EQ(pf::Files::readText(dir + "/prefs.json").value_or(""), "{not json");
  EXPECT_EQ(pf::Prefs::getInt("n"), 7) << "the run goes on with its settings in memory";
  // 1099511627776 is 2^40, whose low 32 bits are all zero, so cutting it to an int would give 0
  // instead of INT_MAX. 1e300 is likewise far past the largest float, about 3.4e38.
  std::ofstream(dir + "/prefs.json")
      << R"({"big":{"k":"int","v":1099511627776},"low":{"k":"int","v":-9223372036854775808},)"
      << R"("huge":{"k":"float","v":1e300},"tiny":{"k":"float","v":-1e300}})";
  pf::Prefs::reload();
  EXPECT_EQ(pf::Prefs::getInt("big"), INT_MAX);
  EXPECT_EQ(pf::Prefs::getInt("low"), INT_MIN);
  EXPECT_EQ(pf::Prefs::getFloat("huge"), FLT_MAX);
  EXPECT_EQ(pf::Prefs::getFloat("tiny"), -FLT_MAX);
  pf::Prefs::setFloat("inf", INFINITY);
  EXPECT_FALSE(pf::Prefs::hasKey("inf")) << "JSON would write it as null";
  pf::Files::setDataDir("");
}

}  // namespace
