// pindrift --offscreen --replay-strip FILE.png: the best ball of the last
// finished game as one picture of eight frames, and one line when there is
// none to draw.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome pindrift(const std::string& args, const std::string& dir) {
  const std::string errFile = dir + "/stderr.txt";
  const std::string cmd = std::string(PINDRIFT_BINARY) + " --log-level error " + args + " > /dev/null 2> " + errFile;
  const int st = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = readFile(errFile);
  std::filesystem::remove(errFile);
  return r;
}

uint32_t bigEndian(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

TEST(ReplayStrip, DrawsTheLastGamesBestBallAndRefusesWithOneLineWhenThereIsNone) {
  const std::string dir = ::testing::TempDir() + "/pd_strip_" + std::to_string(getpid());
  const std::string data = dir + "/data", png = dir + "/strip.png";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(data);
  const std::string strip = "--offscreen --data-dir " + data + " --replay-strip " + png;

  // No game finished yet.
  Outcome r = pindrift(strip, dir);
  if (r.err.find("cannot draw") != std::string::npos) GTEST_SKIP() << "no GL here: " << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pindrift: --replay-strip: no best ball yet: finish a game first\n");
  EXPECT_FALSE(std::filesystem::exists(png));

  // A file that is not one of ours.
  std::ofstream(data + "/best-ball.replay") << "not a replay";
  r = pindrift(strip, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("best-ball.replay: not a replay file"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(png));

  // A finished game files its best ball; the strip is eight frames of it.
  ASSERT_EQ(pindrift("--headless --autoplay --seed 3 --data-dir " + data, dir).status, 0);
  r = pindrift(strip + " --size 270x480", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = readFile(png);
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // Eight frames of 135 x 240 with 6 pixels round and between them.
  EXPECT_EQ(bigEndian(bytes, 16), 8u * 135 + 9 * 6);
  EXPECT_EQ(bigEndian(bytes, 20), 240u + 2 * 6);
  // The strip never touched the save record.
  EXPECT_EQ(readFile(data + "/save.dat").find("replay"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
