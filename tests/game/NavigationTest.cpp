// Screen changes, deferred actions, the back key and the menu background.
#include "GameFixture.h"
#include "platform/Node.h"
#include "platform/ui/CanvasGroup.h"

// The game's enums by their short names, as the controller reads them.
using enum GAME_MODE;
using enum MODE_TYPE;
using enum SCREENS;

namespace {

using Navigation = GameFixture;

// Frames until no change is pending and the in-animation has finished.
void settle(pf::Engine& e, mainScript& m) {
  for (int k = 0; k < 300 && (m.screenToGoAfterMenuAnim != Null || mainScript::btnAnimValue != m.btnAnimTarget); ++k) e.frame();
}

TEST_F(Navigation, TransitionThresholdsAndSwap) {
  bootToMenu();
  mainScript& m = game();
  m.switchScreen(About);
  m.switchScreen(Stats);  // the second request of the frame wins
  float lastOut = 0;
  int frames = 0;
  while (m.curScreen == MainMenu && frames++ < 200) {
    lastOut = mainScript::btnAnimValue;
    engine->frame();
  }
  EXPECT_EQ(m.curScreen, Stats);
  EXPECT_EQ(m.prevScreen, MainMenu) << "both requests recorded the shown screen";
  EXPECT_GE(lastOut, 0.95f - 1e-6f);
  EXPECT_EQ(mainScript::btnAnimValue, 1.0f) << "snapped to 1 at the swap";
  EXPECT_FALSE(engine->find("Canvas/AllParent/MainMenu")->activeSelf());
  EXPECT_TRUE(engine->find("Canvas/AllParent/Stats")->activeSelf());
  float before = 1;
  while (mainScript::btnAnimValue != 0.0f && frames++ < 400) {
    before = mainScript::btnAnimValue;
    engine->frame();
  }
  EXPECT_LT(before, 0.003f + 1e-6f);
  EXPECT_FALSE(mainScript::bAnimateGui);

  // The same screen again animates out and in and shows it.
  m.switchScreen(Stats);
  engine->frame();
  EXPECT_GT(mainScript::btnAnimValue, 0.0f);
  settle(*engine, m);
  EXPECT_EQ(m.curScreen, Stats);
}

TEST_F(Navigation, DeferredActionsRunAfterTheSwap) {
  bootToMenu();
  runOk(startSingle("Al") + "back\nwait 1\n");
  mainScript& m = game();
  ASSERT_EQ(m.curScreen, Pause);
  m.resumeGameFunction();
  int swapFrame = -1, resumeFrame = -1;
  for (int k = 0; k < 200 && resumeFrame < 0; ++k) {
    engine->frame();
    if (swapFrame < 0 && m.curScreen == InGame) swapFrame = k;
    if (engine->timeScale() == 1.0f) resumeFrame = k;
  }
  ASSERT_GE(swapFrame, 0);
  EXPECT_GT(resumeFrame, swapFrame) << "the time scale comes back on a later frame";

  // An action with no screen parks everything out; the next request starts
  // again from in place.
  m.doThisAfterAnim<&mainScript::resumeGameTimeScale>();
  for (int k = 0; k < 60; ++k) engine->frame();
  EXPECT_EQ(mainScript::btnAnimValue, 1.0f);
  m.switchScreen(Pause);
  EXPECT_EQ(mainScript::btnAnimValue, 0.0f);
}

TEST_F(Navigation, BackKeyPerScreen) {
  bootToMenu();
  mainScript& m = game();
  struct Case {
    SCREENS from;
    GAME_MODE mode;
    MODE_TYPE type;
    int players;
    bool complete;
    SCREENS to;
  };
  const Case cases[] = {
      {MainMenu, TEN_PIN, NORMAL, 1, false, MainMenu},
      {ModeSelect, TEN_PIN, NORMAL, 1, false, MainMenu},
      {EnterName, TEN_PIN, NORMAL, 3, false, ModeSelect},   // pass and play
      {EnterName, TEN_PIN, NORMAL, 1, false, MainMenu},
      {EnterName, TIME_TRIAL, NORMAL, 1, false, MainMenu},
      {EnterName, TEN_PIN, VS_CPU, 2, false, MainMenu},
      {About, TEN_PIN, NORMAL, 1, false, MainMenu},
      {BallSelect, TEN_PIN, NORMAL, 1, false, BallSelect},
      {Stats, TEN_PIN, NORMAL, 1, true, GameOver},
      {Stats, TEN_PIN, NORMAL, 1, false, MainMenu},
      {Rules, TEN_PIN, NORMAL, 1, false, EnterName},
      {HighScores, TEN_PIN, NORMAL, 1, false, MainMenu},
      {RateGameMsg, TEN_PIN, NORMAL, 1, false, MainMenu},
      {Tips, TEN_PIN, NORMAL, 1, false, Tips},
      {Console, TEN_PIN, NORMAL, 1, false, About},
  };
  for (const Case& c : cases) {
    m.switchScreen(c.from);
    settle(*engine, m);
    m.gameMode = c.mode;
    m.modeType = c.type;
    m.playerCount = c.players;
    m.bGameComplete = c.complete;
    m.gameNameTargetPos = 1;
    runOk("back\nwait 1\n");
    EXPECT_EQ(m.curScreen, c.to) << screenName(c.from);
    const bool titleBack = c.to == MainMenu && c.from != About && c.from != RateGameMsg && c.from != MainMenu;
    if (titleBack) {
      EXPECT_EQ(m.gameNameTargetPos, 0.0f) << screenName(c.from);
    }
  }
  m.bGameComplete = false;
}

TEST_F(Navigation, SettingsBackSavesAndReturnsWhereItCameFrom) {
  bootToMenu();
  mainScript& m = game();
  m.switchScreen(Settings);
  settle(*engine, m);
  m.saveData.musicVolVal = 0.25f;
  runOk("back\nwait 1\n");
  EXPECT_EQ(m.curScreen, MainMenu);
  EXPECT_NE(readSave().find("\"musicVolVal\":0.25"), std::string::npos);
}

TEST_F(Navigation, MenuBackgroundFades) {
  bootToMenu();
  mainScript& m = game();
  pf::Node* bg = engine->find("Canvas/BG");
  pf::Node* lane = engine->find("levelParent");
  m.fadeInOutMenuBG(false);
  EXPECT_TRUE(lane->activeSelf()) << "the lane shows at once";
  runOk("wait 0.5\n");
  EXPECT_FALSE(bg->activeSelf());
  m.fadeInOutMenuBG(true);
  EXPECT_TRUE(bg->activeSelf());
  runOk("wait 0.3\n");
  EXPECT_TRUE(m.bMenuBgFading);
  runOk("wait 0.1\n");
  EXPECT_FALSE(m.bMenuBgFading);
  EXPECT_FLOAT_EQ(bg->get<pf::CanvasGroup>()->alpha, 1.0f);
  EXPECT_FALSE(lane->activeSelf()) << "hidden once fully covered";
}

TEST_F(Navigation, TitleHidesWhenOutAndStaysInGame) {
  bootToMenu();
  mainScript& m = game();
  pf::Node* title = engine->find("Canvas/AllParent/GameName");
  m.gameNameTargetPos = 1;
  runOk("wait 1\n");
  EXPECT_FALSE(title->activeSelf());
  m.gameNameTargetPos = 0;
  runOk("frames 1\n");
  EXPECT_TRUE(title->activeSelf()) << "shown as soon as it heads back in";
  m.curScreen = InGame;
  const float pos = mainScript::gameNamePos;
  runOk("wait 0.5\n");
  EXPECT_EQ(mainScript::gameNamePos, pos) << "the title never moves in game";
  m.curScreen = MainMenu;
}

}  // namespace

// A script's tap is a finger that goes down and comes up a frame later: it
// must wait for the control to stop sliding, or the release lands on the next
// button sliding into its place and nothing happens. The menu first slides in
// right after start-up, which is when "wait 9" scripts tap; at 60 fps the step
// between frames is small enough to hide this.
TEST_F(Navigation, AScriptTapWaitsForTheMenuToSettleAtEveryFrameRate) {
  for (double fps : {15.0, 30.0, 45.0, 60.0}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
    std::filesystem::remove_all(dataDir);
    boot(540, 960, fps);
    runOk("wait 9\ntap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\n");
    EXPECT_EQ(game().curScreen, EnterName);
  }
}
