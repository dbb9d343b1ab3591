// Whole games on the real physics: a game of real swipes plays to the
// results, and the autoplay bot finishes games in every mode with totals
// that agree with their boxes.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "GameFixture.h"

namespace {

using WholeGame = GameFixture;

TEST_F(WholeGame, RealSwipesPlayToTheResults) {
  bootToMenu();
  runOk(startSingle("Sam"));
  mainScript& m = game();
  // Quick, nearly straight swipes from the middle of the throw zone, each
  // once the last ball is resolved (a slow ball takes longer).
  for (int k = 0; k < 21; ++k) {
    for (int f = 0; f < 60 * 15 && (m.shotStarted || m.ballReachedEnd); ++f) engine->frame();
    if (m.bGameComplete) break;
    runOk("swipe 272 100 " + std::to_string(276 + (k % 3)) + " 520 0.12\nframes 2\n");
    EXPECT_TRUE(m.shotStarted) << "ball " << k + 1 << " was not thrown";
  }
  runOk("wait 6\nexpect-active Canvas/AllParent/GameOver true\n");
  EXPECT_TRUE(m.bGameComplete);
  EXPECT_GE(m.runningTotalScoreArray[0][9], 0);
  EXPECT_EQ(m.saveData.tpGamesPlayed, 1);
  EXPECT_GE(m.saveData.tpTotalThrows, 11);
}

// Sum of a player's frames from the boxes alone, the way a scorer reads them.
int scoreFromBoxes(const std::vector<std::string>& boxes) {
  std::vector<int> balls;
  std::vector<int> firstOfFrame;
  int prev = 0;
  for (size_t b = 0; b < boxes.size(); ++b) {
    const std::string& x = boxes[b];
    if (x.empty() || x == " ") continue;
    int pins = x == "X" ? 10 : x == "/" ? 10 - prev : std::stoi(x);
    balls.push_back(pins);
    prev = (x == "X" || x == "/") ? 0 : pins;
    (void)firstOfFrame;
  }
  int total = 0;
  size_t i = 0;
  for (int f = 0; f < 10 && i < balls.size(); ++f) {
    if (balls[i] == 10) {
      total += 10 + balls.at(i + 1) + balls.at(i + 2);
      i += 1;
    } else if (balls[i] + balls.at(i + 1) == 10) {
      total += 10 + balls.at(i + 2);
      i += 2;
    } else {
      total += balls[i] + balls[i + 1];
      i += 2;
    }
  }
  return total;
}

TEST(Autoplay, EveryModeFinishesWithTotalsThatAgreeWithTheBoxes) {
  struct Case { const char* args; int players; int seed; };
  const Case cases[] = {{"--mode ten-pin --players 1 --games 2", 1, 11}, {"--mode ten-pin --players 3", 3, 12},
                        {"--mode vs-cpu", 2, 13},
                        // A phone's frame rate: the first menu tap once came while the
                        // menu still slid in and was lost.
                        {"--mode ten-pin --players 1 --frame-rate 30", 1, 14},
                        // Past the longest step the game clock takes (a third of a
                        // second) it runs behind the real one; every mode still plays.
                        {"--mode ten-pin --players 2 --frame-rate 1", 2, 15},
                        {"--mode vs-cpu --frame-rate 1", 2, 16},
                        {"--mode time-trial --frame-rate 1", 1, 17},
                        // This seed's "play again" tap once came while the results still
                        // animated: the first game's line was printed twice.
                        {"--mode time-trial --games 2", 1, 27}};
  for (const Case& c : cases) {
    const int seed = c.seed;
    const std::string dir = ::testing::TempDir() + "/pd_autoplay_" + std::to_string(seed) + "_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    const std::string cmd = std::string(PINDRIFT_BINARY) + " --headless --autoplay --log-level error --seed " +
                            std::to_string(seed) + " --data-dir " + dir + " " + c.args;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[8192];
    while (fgets(buf, sizeof buf, p)) out += buf;
    ASSERT_EQ(pclose(p), 0) << c.args << "\n" << out;
    std::istringstream lines(out);
    std::string line;
    int games = 0;
    while (std::getline(lines, line)) {
      auto g = nlohmann::json::parse(line);
      ++games;
      // A line repeated from a game that never began took no game time.
      EXPECT_GT(g["simulatedSeconds"].get<double>(), 20.0) << line;
      ASSERT_EQ(g["players"].size(), static_cast<size_t>(c.players)) << line;
      for (auto& pl : g["players"]) {
        if (!pl.contains("boxes")) {
          EXPECT_GE(pl["final"].get<int>(), 0);
          continue;
        }
        const auto boxes = pl["boxes"].get<std::vector<std::string>>();
        EXPECT_EQ(scoreFromBoxes(boxes), pl["final"].get<int>()) << line;
        EXPECT_GE(pl["balls"].get<int>(), 11);
        EXPECT_LE(pl["balls"].get<int>(), 21);
      }
    }
    EXPECT_EQ(games, std::string(c.args).find("--games 2") != std::string::npos ? 2 : 1) << c.args;
    // Every line is a game the statistics counted.
    std::ifstream save(dir + "/save.dat");
    const auto record = nlohmann::json::parse(save, nullptr, false);
    ASSERT_TRUE(record.is_object()) << c.args;
    EXPECT_EQ(record["tpGamesPlayed"], games) << c.args;
    save.close();
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
