// How games end as players meet them: results that name every player, an
// early end that never shows a negative total, "TIME'S UP" that stays up, a
// confirmation that acts once, and no rolling sound once the ball is gone.
#include "GameFixture.h"
#include "frontend/termScript.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/ui/UiSystem.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;
using enum TERM;

namespace {

using Endings = GameFixture;

const char* const NAMES[] = {"Ann", "Ben", "Cat", "Dan"};

/// From the main menu to a pass-and-play game of the first n names.
std::string startPassAndPlay(int n, bool first) {
  return startPassNPlay(std::vector<std::string>(NAMES, NAMES + n), first);
}

TEST_F(Endings, ResultsListEveryPlayerOnceTiesInTurnOrder) {
  struct Case {
    const char* name;
    std::vector<int> totals;  // frame 1 of each player; the console's cheat ends the game there
    const char* list;         // "" for the draw panel
    const char* winner;
  };
  const Case cases[] = {
      {"two, no tie", {7, 9}, "Ben :  9\nAnn :  7", "Ben"},
      {"two, level", {8, 8}, "", ""},
      {"three, two level on top", {9, 9, 7}, "Ann :  9\nBen :  9\nCat :  7", "Ben"},
      {"three, all level", {6, 6, 6}, "Ann :  6\nBen :  6\nCat :  6", "Cat"},
      {"four, no tie", {5, 9, 7, 8}, "Ben :  9\nDan :  8\nCat :  7\nAnn :  5", "Ben"},
      {"four, two level in the middle", {4, 8, 8, 2}, "Ben :  8\nCat :  8\nAnn :  4\nDan :  2", "Cat"},
      {"four, all level", {3, 3, 3, 3}, "Ann :  3\nBen :  3\nCat :  3\nDan :  3", "Dan"},
  };
  bootToMenu();
  mainScript& m = game();
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.CHEAT_ENABLED = true;
    const int n = static_cast<int>(c.totals.size());
    std::string s = startPassAndPlay(n, first);
    first = false;
    for (int t : c.totals) s += "bowl " + std::to_string(t / 2) + "\nbowl " + std::to_string(t - t / 2) + "\n";
    runOk(s + "wait 1.5\nexpect-active Canvas/AllParent/GameOver true\n");
    const bool draw = std::string(c.list).empty();
    EXPECT_EQ(engine->find("Canvas/AllParent/GameOver/Panels/Draw")->activeSelf(), draw);
    EXPECT_EQ(engine->find("Canvas/AllParent/GameOver/Panels/PassNPlay")->activeSelf(), !draw);
    if (!draw) {
      EXPECT_EQ(text(*engine, "Canvas/AllParent/GameOver/Panels/PassNPlay/AllScoresText"), c.list);
      EXPECT_EQ(text(*engine, "Canvas/AllParent/GameOver/Panels/PassNPlay/NameText"), c.winner);
    }
    m.quitToMainMenu();
    runOk("wait 1\n");
  }
}

TEST_F(Endings, TheEarlyEndCheatShowsAndSavesTheLastScoredFrame) {
  struct Case {
    const char* balls;
    int total;
  };
  const Case cases[] = {{"bowl 3\nbowl 4\n", 7}, {"bowl 3\nbowl 7\nbowl 5\n", 15}};
  bootToMenu();
  mainScript& m = game();
  int sum = 0;
  bool first = true;
  for (const Case& c : cases) {
    m.CHEAT_ENABLED = true;
    runOk(startSingle("Al", first) + c.balls + "wait 1.5\n");
    first = false;
    EXPECT_EQ(text(*engine, "Canvas/AllParent/GameOver/Panels/SinglePlayer/ScoreText"), std::to_string(c.total)) << c.balls;
    sum += c.total;
    EXPECT_EQ(m.saveData.tpTotalScore, sum) << c.balls;
    m.quitToMainMenu();
    runOk("wait 1\n");
  }
  EXPECT_EQ(m.saveData.tpBestScore, 15);
  EXPECT_NE(readSave().find("\"tpTotalScore\":22"), std::string::npos) << readSave();
}

TEST_F(Endings, TimesUpStaysUpWhenALateBallIsResolved) {
  bootToMenu();
  runOk("tap Canvas/AllParent/MainMenu/TimeTrialBtn\nwait 1\ntype Canvas/AllParent/EnterName/NamePlayer1 Tia\n"
        "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\ntap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n"
        "press 270 480\nrelease\nwait 1\nbowl 10\nbowl 10\nbowl 10\nbowl 10\n");
  mainScript& m = game();
  ASSERT_EQ(m.scoreValue, 100);
  // A fifth strike still rolling when the clock runs out, resolved after it.
  const double left = m.ttCurrentTime - (engine->time() - m.ttGameStartTime);
  runOk("wait " + std::to_string(left - 1.5) + "\n");  // the clock ends the game with under 1 s left
  ASSERT_FALSE(m.bGameComplete);
  m.beginShot();
  for (int k = 0; k < 10; ++k) m.fallTriggerOnExit(k);
  m.onBallReachedEnd();
  for (int f = 0; f < 60 * 5 && m.shotStarted; ++f) engine->frame();
  ASSERT_TRUE(m.bGameComplete);
  auto* term = engine->find("Canvas/AllParent/InGame/TermDisplayParent/TermDisplay")->get<termScript>();
  EXPECT_EQ(ui::getText(term->termText), "TIME'S UP");
  EXPECT_EQ(term->lastTerm, NONE);
  runOk("wait 2\nexpect-text Canvas/AllParent/GameOver/Panels/SinglePlayer/ScoreText 100\n");
}

TEST_F(Endings, AConfirmationActsOncePerShowing) {
  bootToMenu();
  mainScript& m = game();
  int answers = 0;
  mainScript::addOperation("countAnswer", [&answers](mainScript&) { ++answers; });
  m.registerOps();
  const std::string yes = "Canvas/AllParent/MessageBox/BG/Buttons/Btn2";
  for (int showing = 1; showing <= 2; ++showing) {
    m.messageBoxCancelYes("SURE?", "", "countAnswer", {"CANCEL", "YES"});
    runOk("wait 1\n");
    // Three quick taps, all in one slow frame.
    const pf::Vec2 c = pf::screenRectOf(*engine->find(yes)).center();
    for (int k = 0; k < 3; ++k) {
      engine->input().pushPointerDown(c);
      engine->input().pushPointerUp(c);
    }
    runOk("wait 1\n");
    EXPECT_NE(m.curScreen, MessageBox);
    EXPECT_EQ(answers, showing);
  }
}

TEST_F(Endings, NoRollingSoundOnceTheBallIsGone) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  pf::AudioSource* rolling = m.ballRollingAudioSource;
  auto rollingPlays = [] {
    int n = 0;
    for (const auto& p : pf::audioPlayLog()) n += p.clip == "ball_rolling";
    return n;
  };
  // Quitting while the ball rolls.
  runOk("swipe 270 100 270 600 0.2\nwait 0.3\n");
  ASSERT_TRUE(rolling->isPlaying());
  const int plays = rollingPlays();
  runOk("back\nwait 1\ntap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\ntap Canvas/AllParent/MessageBox/BG/Buttons/Btn2\n"
        "wait 1\n");
  ASSERT_EQ(m.curScreen, MainMenu);
  EXPECT_FALSE(rolling->isPlaying());
  // The hidden lane is silent even if something starts the source.
  rolling->play();
  runOk("wait 2\n");
  EXPECT_EQ(rolling->volume, 0.0f);
  rolling->stop();
  EXPECT_EQ(rollingPlays(), plays + 1) << "only the play started here";
  // A new game started while the ball rolls.
  runOk(startSingle("Al", false) + "swipe 270 100 270 600 0.2\nwait 0.3\n");
  ASSERT_TRUE(rolling->isPlaying());
  m.startGame();
  EXPECT_FALSE(rolling->isPlaying());
}

}  // namespace
