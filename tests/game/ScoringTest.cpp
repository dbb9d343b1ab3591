// Ten-pin scoring and turn order, driven ball by ball through the same
// resolution path a rolled ball takes (counting, resetBall, switchTurn).
#include <gtest/gtest.h>

#include <filesystem>

#include "game/mainScript.h"
#include "game/registerGame.h"
#include "game/settings.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/Prefs.h"

// The game's enums by their short names, as the controller reads them.
using enum GAME_MODE;
using enum MODE_TYPE;

namespace {

struct Scoring : ::testing::Test {
  std::unique_ptr<pf::Engine> e;
  std::unique_ptr<mainScript> m;
  void SetUp() override {
    const std::string dir = ::testing::TempDir() + "/pd_scoring_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    pf::Files::setDataDir(dir);
    pf::Prefs::reload();
    registerGameComponents();
    BuildSettings::current() = BuildSettings();
    e = std::make_unique<pf::Engine>(pf::EngineOptions{});
    m = std::make_unique<mainScript>();
  }
  void TearDown() override { pf::Files::setDataDir(""); }

  void begin(int players, MODE_TYPE type = NORMAL) {
    m->gameMode = TEN_PIN;
    m->modeType = type;
    m->playerCount = players;
    m->startGame();
  }
  // One ball that knocks down `pins` of the standing pins.
  void roll(int pins) {
    m->beginShot();
    for (int k = 0; k < 10 && pins > 0; ++k)
      if (m->fallenArray[static_cast<size_t>(k)] == 0) {
        m->fallTriggerOnExit(k);
        --pins;
      }
    m->resetBall();
  }
  void rollAll(const std::vector<int>& balls) {
    for (int b : balls) roll(b);
  }
  std::vector<std::string> boxes(int p) const {
    auto& row = m->eachShotScoreString[static_cast<size_t>(p)];
    return std::vector<std::string>(row.begin(), row.end());
  }
  std::vector<int> totals(int p) const {
    auto& row = m->runningTotalScoreArray[static_cast<size_t>(p)];
    return std::vector<int>(row.begin(), row.end());
  }
};

TEST_F(Scoring, WorkedExample) {
  begin(1);
  rollAll({10, 7, 3, 9, 0, 10, 10, 10, 8, 1, 0, 10, 10, 10, 7, 3});
  EXPECT_EQ(boxes(0), (std::vector<std::string>{" ", "X", "7", "/", "9", "0", " ", "X", " ", "X", " ", "X", "8", "1",
                                                "0", "/", " ", "X", "X", "7", "/"}));
  EXPECT_EQ(totals(0), (std::vector<int>{20, 39, 48, 78, 106, 125, 134, 154, 181, 201}));
  EXPECT_EQ(m->strikeSpareArray[0][9], 1) << "frame 10 keeps the mark of its first result";
  EXPECT_TRUE(m->bGameComplete);
  EXPECT_TRUE(m->isInvoking("gameCompleteInvoke"));
}

struct GameCase {
  const char* name;
  std::vector<int> balls;
  int final;
  int tenthMark;
  int strikes, spares;  // lifetime counters after a one-player game
};

TEST_F(Scoring, WholeGames) {
  const GameCase cases[] = {
      {"perfect", std::vector<int>(12, 10), 300, 1, 12, 0},
      {"all spares with 0 first, then X", {0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 0, 10, 10}, 110, 2, 1, 10},
      {"nines", {9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 7, 2}, 90, 0, 0, 0},
      {"tenth X 7 /", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 7, 3}, 20, 1, 1, 1},
      {"tenth 7 / X", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 3, 10}, 20, 2, 1, 1},
      {"gutter game", std::vector<int>(20, 0), 0, 0, 0, 0},
  };
  for (const GameCase& c : cases) {
    SetUp();
    begin(1);
    rollAll(c.balls);
    EXPECT_TRUE(m->bGameComplete) << c.name;
    EXPECT_EQ(m->runningTotalScoreArray[0][9], c.final) << c.name;
    EXPECT_EQ(m->strikeSpareArray[0][9], c.tenthMark) << c.name;
    EXPECT_EQ(m->saveData.tpTotalStrikes, c.strikes) << c.name;
    EXPECT_EQ(m->saveData.tpTotalSpares, c.spares) << c.name;
    EXPECT_EQ(m->throwNumber[0], static_cast<int>(c.balls.size())) << c.name;
  }
}

TEST_F(Scoring, FramesScoreOnlyWhenTheirBonusIsKnown) {
  begin(1);
  roll(9);
  EXPECT_EQ(m->runningTotalScoreArray[0][0], -1) << "after a first ball of 9 the frame is open to change";
  EXPECT_EQ(m->curShot, 1);
  roll(0);
  EXPECT_EQ(boxes(0)[0], "9");
  EXPECT_EQ(boxes(0)[1], "0");
  EXPECT_EQ(m->runningTotalScoreArray[0][0], 9);
  roll(10);
  roll(10);
  EXPECT_EQ(m->runningTotalScoreArray[0][1], -1) << "a strike after a strike waits for the third ball";
  roll(10);
  EXPECT_EQ(m->runningTotalScoreArray[0][1], 39);
  roll(3);
  roll(4);
  // The strike two back and the open frame it closes are scored together.
  EXPECT_EQ(m->runningTotalScoreArray[0][2], 39 + 23);
  EXPECT_EQ(m->runningTotalScoreArray[0][3], 39 + 23 + 17);
  EXPECT_EQ(m->runningTotalScoreArray[0][4], 39 + 23 + 17 + 7);
}

TEST_F(Scoring, OpenTenthEndsAfterTwoBalls) {
  begin(1);
  rollAll(std::vector<int>(18, 0));
  roll(4);
  EXPECT_FALSE(m->bGameComplete);
  roll(3);
  EXPECT_TRUE(m->bGameComplete);
  EXPECT_EQ(m->runningTotalScoreArray[0][9], 7);
}

TEST_F(Scoring, MultiplayerWinner) {
  // Player 0 strikes every ball; player 1 throws 9 then the spare, and 5 last.
  begin(2);
  for (int f = 0; f < 9; ++f) {
    roll(10);
    roll(9);
    roll(1);
  }
  rollAll({10, 10, 10});
  rollAll({9, 1, 5});
  EXPECT_TRUE(m->bGameComplete);
  EXPECT_EQ(m->runningTotalScoreArray[0][9], 300);
  EXPECT_EQ(m->runningTotalScoreArray[1][9], 186);
  EXPECT_EQ(m->passNPlayWinner, 0);
  EXPECT_EQ(m->saveData.tpTotalStrikes, 0) << "lifetime counters count only one-player games";
  EXPECT_EQ(m->saveData.tpTotalSpares, 0);

  // Three players 90, 90, 70: a tie goes to the later player.
  SetUp();
  begin(3);
  for (int f = 0; f < 9; ++f)
    for (int p = 0; p < 3; ++p) rollAll({p == 2 ? 7 : 9, 0});
  rollAll({9, 0, 9, 0, 7, 0});
  EXPECT_TRUE(m->bGameComplete);
  EXPECT_EQ(m->passNPlayWinner, 1);
}

TEST_F(Scoring, TurnsPassAfterTheFrameAndStayInTheTenth) {
  begin(2);
  struct Step { int pins; int turnAfter; int frameAfter; };
  const Step steps[] = {
      {10, 1, 0},  // strike passes the turn at once
      {3, 1, 0}, {7, 0, 1},  // spare passes after the second ball; the cycle ends
      {2, 0, 1}, {3, 1, 1},  // open frame passes after the second ball
  };
  for (const Step& s : steps) {
    roll(s.pins);
    EXPECT_EQ(m->currentTurn, s.turnAfter);
    EXPECT_EQ(m->curFrame, s.frameAfter);
  }
  // Finish frames 2..9 with open frames for both.
  roll(0);
  roll(0);
  for (int f = 2; f < 9; ++f) rollAll({0, 0, 0, 0});
  ASSERT_EQ(m->curFrame, 9);
  ASSERT_EQ(m->currentTurn, 0);
  roll(10);
  EXPECT_EQ(m->currentTurn, 0) << "a tenth-frame strike keeps the turn";
  roll(10);
  EXPECT_EQ(m->currentTurn, 0);
  roll(10);
  EXPECT_EQ(m->currentTurn, 1) << "the turn passes once the tenth is scored";
  rollAll({1, 2});
  EXPECT_EQ(m->currentTurn, 0);
  EXPECT_EQ(m->curFrame, 9);
  EXPECT_TRUE(m->bGameComplete);
}

TEST_F(Scoring, CheatsEndEarlyOrStrikeEverything) {
  begin(1);
  m->CHEAT_ENABLED = true;
  roll(5);
  roll(2);
  EXPECT_TRUE(m->bGameComplete) << "one scored frame ends the game";

  SetUp();
  m->saveData.playerNames[0] = "Varlo";
  begin(1);
  for (int k = 0; k < 12; ++k) roll(k % 3);  // whatever the pins show
  EXPECT_EQ(m->runningTotalScoreArray[0][9], 300);
}

TEST_F(Scoring, CompletionIsScheduledOnce) {
  // With the early end, the second scoring pass of an open frame must not
  // schedule a second completion.
  begin(1);
  m->CHEAT_ENABLED = true;
  roll(3);
  roll(4);
  e->runFor(1.5);
  EXPECT_FALSE(m->isInvoking("gameCompleteInvoke"));
}

}  // namespace
