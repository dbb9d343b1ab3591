// Play through the real input path: the swipe rules, the computer's turn, the
// time trial, the scorecard hand-over and the results screen.
#include <set>

#include "GameFixture.h"
#include "frontend/termScript.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/ui/Text.h"

// The game's enums by their short names, as the controller reads them.
using enum GAME_MODE;
using enum MODE_TYPE;
using enum TERM;

namespace {

using Play = GameFixture;

TEST_F(Play, SwipeRules) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  const float H = m.TAP_RECT_HEIGHT;  // 300 px on a 960 px screen
  struct Case {
    const char* name;
    bool spinAfterThrow;
    std::string script;
    bool throws;
  };
  const Case cases[] = {
      {"press in the pause square", true, "swipe 40 40 40 700 0.2\n", false},
      {"press above the throw zone", true, "swipe 270 400 270 900 0.2\n", false},
      {"release too low", true, "swipe 270 100 270 190 0.2\n", false},
      {"early throw while the finger is down", true, "press 270 100\nmove 270 300\nmove 270 450\n", true},
      {"throw on release in swipe-spin mode", false, "swipe 270 100 270 600 0.2\n", true},
  };
  for (const Case& c : cases) {
    m.saveData.spinAfterThrow = c.spinAfterThrow;
    m.shotStarted = false;
    runOk(c.script + "release\nframes 2\n");
    EXPECT_EQ(m.shotStarted, c.throws) << c.name;
    if (m.shotStarted) {
      EXPECT_GE(m.shootForce, 30.0f) << c.name;
      EXPECT_LE(m.shootForce, 70.0f) << c.name;
    }
    m.cancelInvoke("resetBall");
    m.resetBall();  // ball back, rack settled, next ball
  }
  (void)H;
}

// The help overlay of the first launches says "SWIPE UP FROM HERE" over the
// ball: the swipe it invites closes it and throws; any other touch only closes it.
TEST_F(Play, TheFirstSwipeOnTheHelpOverlayThrows) {
  struct Case {
    const char* name;
    bool spinAfterThrow;
    std::string script;
    bool throws;
  };
  const Case cases[] = {
      {"a swipe from the ball, after-throw spin", true, "swipe 270 100 270 600 0.2\n", true},
      {"a swipe from the ball, in-swipe spin", false, "swipe 270 100 270 600 0.2\n", true},
      {"a finger held on the ball past the throw line", true, "press 270 100\nmove 270 300\nmove 270 450\n", true},
      {"a tap on the ball", true, "press 270 100\nrelease\n", false},
      {"a swipe above the throw zone", true, "swipe 270 480 270 900 0.2\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dataDir);  // a first launch
    bootToMenu();
    runOk(startSingle("Al", false) + "tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n");
    mainScript& m = game();
    ASSERT_EQ(m.curScreen, SCREENS::Help);
    m.saveData.spinAfterThrow = c.spinAfterThrow;
    runOk(c.script + "frames 2\n");
    EXPECT_EQ(m.shotStarted, c.throws);
    EXPECT_EQ(m.saveData.tpTotalThrows, c.throws ? 1 : 0);
    EXPECT_EQ(m.screenToGoAfterMenuAnim, SCREENS::InGame) << "the overlay closes";
    runOk("release\nwait 1\n");
    EXPECT_EQ(m.curScreen, SCREENS::InGame);
    EXPECT_EQ(m.saveData.tpTotalThrows, c.throws ? 1 : 0) << "one throw, and the lift throws nothing more";
  }
}

TEST_F(Play, SwipeDurationAndBend) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  m.saveData.spinAfterThrow = false;
  // A slow swipe always leaves at the minimum speed.
  runOk("swipe 270 100 270 700 1.2\nframes 2\n");
  ASSERT_TRUE(m.shotStarted);
  EXPECT_FLOAT_EQ(m.shootForce, 30.0f);
  EXPECT_FLOAT_EQ(m.spinValue, 0.0f) << "a straight swipe has no spin";
  m.resetBall();
  // Swing left of the start and come back right: positive spin, aimed at the turn.
  runOk("press 300 100\nmove 250 250\nmove 200 400\nmove 260 600\nrelease\nframes 2\n");
  ASSERT_TRUE(m.shotStarted);
  EXPECT_FLOAT_EQ(m.tapEndPos.x, 200.0f);
  EXPECT_NEAR(m.spinValue, (260.0f - 200.0f) / 540.0f * 20.0f, 1e-4f);
  EXPECT_NEAR(m.shootAngle, (200.0f - 300.0f) / 540.0f, 1e-5f);
  m.resetBall();
  // After-throw mode: moving the same finger steers at once.
  m.saveData.spinAfterThrow = true;
  runOk("press 270 100\nmove 270 300\nmove 270 450\nframes 1\n");
  ASSERT_TRUE(m.shotStarted);
  const float vx = m.thisRigidbody->velocity.x;
  runOk("move 320 450\nframes 1\n");
  EXPECT_GT(m.thisRigidbody->velocity.x, vx);
  runOk("release\n");
  // A second swipe while rolling throws nothing and counts nothing.
  const int throws = m.saveData.tpTotalThrows;
  runOk("swipe 270 100 270 700 0.2\nframes 2\n");
  EXPECT_EQ(m.saveData.tpTotalThrows, throws);
}

TEST_F(Play, SidewaysPlacementStopsAtTheLimit) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  std::string s = "press 100 100\n";
  for (int x = 150; x <= 540; x += 50) s += "move " + std::to_string(x) + " 100\n";
  runOk(s + "release\nframes 1\n");
  EXPECT_FALSE(m.shotStarted);
  EXPECT_FLOAT_EQ(m.thisTransform->worldPosition().x, mainScript::BALL_OFFSET_LIMIT);
}

TEST_F(Play, ComputerTurn) {
  bootToMenu();
  runOk(startVsCpu("Ann") + "bowl 10\n");
  mainScript& m = game();
  EXPECT_EQ(m.currentTurn, 1);
  runOk("wait 3.1\n");  // the card closes by itself 3 s after the human's ball
  EXPECT_TRUE(m.aiPlaying);
  EXPECT_EQ(m.curPlayerName, "CPU");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/BottomBlinkingText"), "THINKING...");
  // Touches are ignored during its turn.
  const pf::Vec3 before = m.thisTransform->worldPosition();
  runOk("swipe 270 100 400 700 0.2\nframes 1\n");
  EXPECT_FALSE(m.shotStarted);
  EXPECT_NEAR(m.thisTransform->worldPosition().x, before.x, 1e-2f) << "the ball was not moved sideways";
  // Think 1 s, slide at most 4 s, aim 1.2 s, throw.
  int frames = 0;
  while (!m.shotStarted && frames++ < 60 * 8) engine->frame();
  ASSERT_TRUE(m.shotStarted);
  const pf::Vec3 v = m.thisRigidbody->velocity;
  EXPECT_LE(std::fabs(v.x), 0.6f + 1e-5f);
  EXPECT_FALSE(engine->find("Canvas/AllParent/InGame/BottomBlinkingText")->activeSelf());
  EXPECT_EQ(m.saveData.tpTotalThrows, 1) << "the computer's balls are not counted";

  // Its second ball lines up with the lowest-numbered standing pin.
  m.curShot = 1;
  m.fallenArray = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  m.aiStep2();
  EXPECT_FLOAT_EQ(m.aiMoveBallTarget, m.pinsObjArray[1]->worldPosition().x);
  m.curShot = 0;

  // Leaving mid-turn leaves nothing pending that could throw later.
  m.aiStart();
  m.quitToMainMenu();
  runOk("wait 8\n");
  EXPECT_FALSE(m.aiPlaying);
  EXPECT_FALSE(m.isInvoking("aiStep3"));
}

// After the human's frame the turn is the computer's, but it starts only
// when the card closes (3 s, or a tap). A second ball thrown promptly lets the
// first ball's timer close the card early, and in that gap a swipe on the ball
// rolled the computer's ball for it, or a double tap chose its ball.
TEST_F(Play, TheHumanNeverThrowsTheComputersBall) {
  bootToMenu();
  runOk(startVsCpu("Ann") + "bowl 3\nbowl 4\nframes 2\n");
  mainScript& m = game();
  ASSERT_EQ(m.currentTurn, 1);
  ASSERT_FALSE(m.aiPlaying);
  ASSERT_EQ(m.scorecardAnimTarget, 1.0f) << "the gap: the card is already closing";
  runOk("swipe 270 100 280 700 0.15\nframes 1\npress 270 100\nrelease\nframes 2\npress 270 100\nrelease\nwait 0.5\n");
  EXPECT_FALSE(m.shotStarted && !m.aiPlaying) << "a swipe in the computer's turn threw its ball";
  EXPECT_FALSE(m.bBallSelectionActive) << "a double tap in the computer's turn chose its ball";
  EXPECT_EQ(m.saveData.tpTotalThrows, 2);
  // The computer still takes its turn; a scripted ball is the human's, as a swipe.
  for (int k = 0; k < 60 * 60 && !m.aiPlaying; ++k) engine->frame();
  EXPECT_TRUE(m.aiPlaying);
  for (int k = 0; k < 60 * 90 && m.currentTurn == 1; ++k) engine->frame();
  runOk("bowl 5\n");
  EXPECT_EQ(m.currentTurn, 0);
  EXPECT_EQ(m.eachShotScoreArray[0][2], 5) << "the scripted ball was the human's";
  EXPECT_EQ(m.saveData.tpTotalThrows, 3);
}

TEST_F(Play, ComputerSpeedsStayInRange) {
  bootToMenu();
  mainScript& m = game();
  std::set<int> speeds;
  for (int k = 0; k < 400; ++k) {
    m.aiStep3();
    const pf::Vec3 v = m.thisRigidbody->velocity;
    ASSERT_EQ(v.z, std::floor(v.z));
    ASSERT_GE(v.z, 50.0f);
    ASSERT_LE(v.z, 69.0f);
    ASSERT_LE(std::fabs(v.x), 0.6f);
    speeds.insert(static_cast<int>(v.z));
  }
  EXPECT_EQ(speeds.size(), 20u) << "every whole speed from 50 to 69 comes up";
}

TEST_F(Play, TimeTrial) {
  bootToMenu();
  runOk("tap Canvas/AllParent/MainMenu/TimeTrialBtn\nwait 1\n"
        "expect-text Canvas/AllParent/EnterName/Title TIME TRIAL\n"
        "type Canvas/AllParent/EnterName/NamePlayer1 Tia\n"
        "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\ntap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n"
        "press 270 480\nrelease\nwait 1\n"
        "expect-text Canvas/AllParent/InGame/RightTextParent/BG/Text 2m \n"
        "expect-active Canvas/AllParent/InGame/ScorecardParent false\n");
  mainScript& m = game();
  auto* term = engine->find("Canvas/AllParent/InGame/TermDisplayParent/TermDisplay")->get<termScript>();
  const int scores[] = {10, 30, 60, 100, 150};
  for (int k = 0; k < 5; ++k) {
    runOk("bowl 10\n");
    EXPECT_EQ(m.scoreValue, scores[k]);
  }
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/MultiplierTextParent/BG/Text"), "x6");
  EXPECT_EQ(ui::getText(term->termText), "+15 sec");
  EXPECT_EQ(m.ttCurrentTime, 135);
  runOk("bowl 7\n");
  EXPECT_EQ(m.scoreValue, 150 + 7 * 6) << "the multiplier before the ball applies";
  EXPECT_EQ(m.ttScoreMultiplier, 1);
  EXPECT_EQ(m.continuousStrikesArray[0], 0);
  EXPECT_EQ(ui::getText(term->termText), "7 PINS");

  // Pausing stops the clock.
  const std::string left = text(*engine, "Canvas/AllParent/InGame/RightTextParent/BG/Text");
  runOk("back\nwait 30\ntap Canvas/AllParent/Pause/ResumeBtn\nwait 0.5\n");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/RightTextParent/BG/Text"), left);

  // Run the clock out.
  runOk("wait 130\n");
  EXPECT_TRUE(m.bGameComplete);
  EXPECT_EQ(ui::getText(term->termText), "TIME'S UP");
  runOk("wait 3\nexpect-active Canvas/AllParent/GameOver/Panels/SinglePlayer true\n"
        "expect-text Canvas/AllParent/GameOver/Panels/SinglePlayer/ScoreText " + std::to_string(m.scoreValue) + "\n");
  EXPECT_EQ(m.saveData.ttBestScore, m.scoreValue);
  EXPECT_EQ(m.saveData.tpBestScore, 0) << "ten-pin records are untouched";
  EXPECT_EQ(m.saveData.tpGamesPlayed, 1);
}

TEST_F(Play, InGameTimeText) {
  const std::pair<int, const char*> cases[] = {{120, "2m "}, {135, "2m 15s"}, {59, "59s"}, {60, "1m "}, {61, "1m 1s"}, {0, ""}, {-5, ""}};
  for (auto [t, want] : cases) EXPECT_EQ(mainScript::formatInGameTime(t), want) << t;
}

TEST_F(Play, ScorecardHandOver) {
  bootToMenu();
  runOk(startPassNPlay({"Ann", "Ben"}) + "bowl 10\nwait 1\n");
  mainScript& m = game();
  ASSERT_TRUE(m.scorecardActive);
  EXPECT_EQ(m.currentTurn, 1);
  runOk("press 270 900\nrelease\nwait 1\n");  // above 60 % of the height: stays
  EXPECT_TRUE(m.scorecardActive);
  runOk("press 270 300\nrelease\nwait 1\n");  // the lower part closes it and hands over
  EXPECT_FALSE(m.scorecardActive);
  EXPECT_EQ(m.curPlayerName, "Ben");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/CurTurnDisplay/Name"), "Ben");
  // Peeking with the arrow and closing does not pass anything on.
  m.curPlayerName = "peek";
  ASSERT_EQ(m.curTurnAnimTarget, 0.0f) << "Ben's banner is up";
  m.onClickScorecardArrow();
  EXPECT_EQ(m.curTurnAnimTarget, 1.0f) << "the banner, drawn over the card, steps aside while it is open";
  runOk("wait 1\npress 270 300\nrelease\nwait 1\n");
  EXPECT_EQ(m.curPlayerName, "peek");
  EXPECT_EQ(m.curTurnAnimTarget, 0.0f) << "and comes back as it closes";
  // The name buttons show each card; the shown player's cannot be pressed.
  m.showScorecard();
  m.scorecardNamesBtnsOnClick(0);
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/ScorecardParent/Scorecard/Score1"), "X");
  EXPECT_FALSE(ui::isInteractable(engine->find("Canvas/AllParent/InGame/ScorecardParent/NamesGroup/NameBtn0")));
  EXPECT_TRUE(ui::isInteractable(engine->find("Canvas/AllParent/InGame/ScorecardParent/NamesGroup/NameBtn1")));
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/ScorecardParent/Scorecard/Total0"), "") << "an unknown total shows nothing";
}

struct PanelCase {
  const char* name;
  GAME_MODE mode;
  MODE_TYPE type;
  int players;
  std::array<int, 4> totals;
  int best;  // tpBestScore before
  const char* panel;
  bool particles;
  bool newBest;
};

TEST_F(Play, ResultsPanels) {
  bootToMenu();
  mainScript& m = game();
  m.saveData.playerNames = {"Ann", "Ben", "Cat", "Dan"};
  const PanelCase cases[] = {
      {"one player, new best", TEN_PIN, NORMAL, 1, {150, -1, -1, -1}, 120, "SinglePlayer", true, true},
      {"one player, equal to best", TEN_PIN, NORMAL, 1, {150, -1, -1, -1}, 150, "SinglePlayer", true, false},
      {"human beats the computer", TEN_PIN, VS_CPU, 2, {160, 140, -1, -1}, 0, "VsCPU", true, false},
      {"computer wins", TEN_PIN, VS_CPU, 2, {100, 140, -1, -1}, 0, "VsCPU", false, false},
      {"draw with the computer", TEN_PIN, VS_CPU, 2, {140, 140, -1, -1}, 0, "Draw", true, false},
      {"two players level", TEN_PIN, NORMAL, 2, {99, 99, -1, -1}, 0, "Draw", true, false},
      {"two players", TEN_PIN, NORMAL, 2, {150, 180, -1, -1}, 0, "PassNPlay", true, false},
  };
  for (const PanelCase& c : cases) {
    m.gameMode = c.mode;
    m.modeType = c.type;
    m.playerCount = c.players;
    for (size_t p = 0; p < 4; ++p) m.runningTotalScoreArray[p][9] = c.totals[p];
    m.passNPlayWinner = c.totals[1] > c.totals[0] ? 1 : 0;
    m.saveData.tpBestScore = c.best;
    const int games = m.saveData.tpGamesPlayed;
    m.gameCompleteEvent();
    for (const char* p : {"SinglePlayer", "VsCPU", "Draw", "PassNPlay"})
      EXPECT_EQ(engine->find(std::string("Canvas/AllParent/GameOver/Panels/") + p)->activeSelf(), std::string(p) == c.panel) << c.name << " " << p;
    EXPECT_EQ(engine->find("Canvas/AllParent/GameOver/ParticlesParent")->activeSelf(), c.particles) << c.name;
    EXPECT_EQ(engine->find("Canvas/AllParent/GameOver/Panels/SinglePlayer/NewBestScore")->activeSelf(), c.newBest) << c.name;
    EXPECT_EQ(m.saveData.tpGamesPlayed, games + 1) << c.name;
    EXPECT_FALSE(engine->find("Canvas/AllParent/GameOver/ButtonsPlace/Buttons")->activeSelf()) << "buttons wait 2 s";
    runOk("wait 2.1\n");
    EXPECT_TRUE(engine->find("Canvas/AllParent/GameOver/ButtonsPlace/Buttons")->activeSelf());
  }
  EXPECT_EQ(text(*engine, "Canvas/AllParent/GameOver/Panels/PassNPlay/AllScoresText"), "Ben :  180\nAnn :  150");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/GameOver/Panels/PassNPlay/NameText"), "Ben");
  EXPECT_EQ(m.saveData.tpBestScore, 0) << "only one-player games keep a best";
}

}  // namespace

namespace {

TEST_F(Play, ShotResolutionTermsAndSounds) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  auto* term = engine->find("Canvas/AllParent/InGame/TermDisplayParent/TermDisplay")->get<termScript>();
  // A gutter ball: announced as such, box "0", its sound 0.7 s after the end.
  m.beginShot();
  m.enteredGutterballTrigger = true;
  pf::audioPlayLog().clear();
  m.onBallReachedEnd();
  const double end = engine->time();
  runOk("wait 4\n");
  EXPECT_EQ(term->lastTerm, GUTTERBALL);
  EXPECT_EQ(m.eachShotScoreString[0][0], "0");
  const pf::PlayRecord* gutter = nullptr;
  for (auto& r : pf::audioPlayLog())
    if (r.clip == m.gutterballSounds.front()) gutter = &r;
  ASSERT_NE(gutter, nullptr);
  EXPECT_NEAR(gutter->time - end, 0.7, 0.02);

  // A ball that knocks nothing and misses the gutter.
  runOk("bowl 0\n");
  EXPECT_EQ(term->lastTerm, NONE);
  EXPECT_EQ(ui::getText(term->termText), "0 PIN");

  // A pin leaving its volume twice counts once.
  m.beginShot();
  m.fallTriggerOnExit(4);
  m.fallTriggerOnExit(4);
  EXPECT_EQ(m.totalFallenPins, 1);
  EXPECT_EQ(m.fallenPinsCurShot, 1);
  EXPECT_FALSE(engine->find("PinsDisplay/Front4")->activeSelf()) << "its marker goes";
  m.onBallReachedEnd();
  runOk("wait 4\n");
  EXPECT_EQ(ui::getText(term->termText), "1 PIN");
}

TEST_F(Play, FirstContactAndPocketBoost) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  pf::Collider* pin = m.pinsObjArray[0]->get<pf::Collider>();
  ASSERT_NE(pin, nullptr);
  struct Case { float ballX; int downBefore; bool boost; };
  const Case cases[] = {{0.2f, 0, false}, {0.8f, 0, true}, {-1.2f, 0, true}, {1.6f, 0, false}, {0.8f, 3, false}};
  for (const Case& c : cases) {
    m.resetPins();
    for (int k = 0; k < c.downBefore; ++k) m.fallTriggerOnExit(9 - k);
    m.beginShot();
    for (pf::RigidBody* b : m.pinsRigidbodyArray) b->pendingImpulse = pf::Vec3(0), b->hasPendingImpulse = false;
    pf::Vec3 p = m.thisTransform->worldPosition();
    p.x = c.ballX;
    p.z = m.pinStartPosArray[0].z - 2.0f;
    m.thisTransform->setWorldPosition(p);
    pf::audioPlayLog().clear();
    m.onCollisionEnter(pf::Collision{pin});
    bool any = false;
    for (pf::RigidBody* b : m.pinsRigidbodyArray) any = any || b->hasPendingImpulse;
    EXPECT_EQ(any, c.boost) << c.ballX << " with " << c.downBefore << " down";
    EXPECT_TRUE(m.hitStarted);
    EXPECT_EQ(pf::audioPlayLog().size(), c.downBefore > 6 ? 1u : 2u) << "two crash clips on a first ball";
    m.onCollisionEnter(pf::Collision{pin});
    EXPECT_EQ(pf::audioPlayLog().size(), c.downBefore > 6 ? 1u : 2u) << "first contact only";
  }
}

}  // namespace

namespace {

TEST_F(Play, HidingTheLaneDoesNotKnockPinsDown) {
  bootToMenu();
  runOk(startSingle("Al") + "bowl 3\n");
  mainScript& m = game();
  ASSERT_EQ(m.curShot, 1);
  const int down = m.totalFallenPins;
  // The pause menu's background covers and hides the lane, then shows it again.
  runOk("back\nwait 1\ntap Canvas/AllParent/Pause/ResumeBtn\nwait 1\n");
  EXPECT_EQ(m.totalFallenPins, down);
  runOk("back\nwait 1\ntap Canvas/AllParent/Pause/SelectBallBtn\nwait 1.5\ntap Canvas/AllParent/BallSelect/OkBtn\nwait 1\n");
  EXPECT_EQ(m.totalFallenPins, down);
}

}  // namespace

namespace {

TEST_F(Play, CameraFollowsWithinItsLimits) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  pf::Node* cam = engine->find("Camera");
  auto* camera = cam->get<pf::Camera>();
  // A ball far to the side: the camera follows only up to its limit.
  m.beginShot();
  m.thisTransform->setWorldPosition(pf::Vec3(4.4f, 1.0f, 30.0f));
  m.thisRigidbody->velocity = pf::Vec3(0.0f);
  m.thisRigidbody->isKinematic = true;
  runOk("wait 2\n");
  EXPECT_NEAR(cam->localPosition.x, m.camPosLimitX, 1e-2f);
  EXPECT_NEAR(cam->localPosition.z, 20.0f, 0.1f) << "ten units behind the ball";
  EXPECT_NEAR(camera->fieldOfView, m.defaultFOV + std::fabs(cam->localPosition.z - m.camTargetPos.z) / 3.0f, 1e-3f);
  // Past z 85 the camera stops at 75 and the view narrows back.
  m.thisTransform->setWorldPosition(pf::Vec3(0.0f, 1.0f, 95.0f));
  runOk("wait 3\n");
  EXPECT_NEAR(cam->localPosition.z, 75.0f, 0.05f);
  EXPECT_NEAR(camera->fieldOfView, m.defaultFOV, 0.05f);
  m.thisRigidbody->isKinematic = false;
}

}  // namespace

TEST_F(Play, ShadowsFollowWhatMovesAndStayPutOtherwise) {
  bootToMenu();
  runOk(startSingle("Ann") + "wait 1\n");
  mainScript& m = game();
  pf::LineRenderer* line = m.pinShadowLineRend[0];
  ASSERT_TRUE(line);
  const std::array<pf::Vec3, 2> standing = line->positions;
  EXPECT_LT(standing[0].y, 1.0f) << "the head pin's shadow lies on the boards";
  runOk("frames 30\n");
  EXPECT_EQ(line->positions, standing) << "a standing pin's shadow stays where it was";
  // The pin moved a little: its shadow goes with it.
  m.pinsObjArray[0]->localPosition.x += 0.5f;
  runOk("frames 2\n");
  EXPECT_NEAR(line->positions[0].x, standing[0].x + 0.5f, 0.05f);
  EXPECT_NEAR(line->positions[1].x, standing[1].x + 0.5f, 0.05f);
  // So does the ball's, placed sideways.
  const pf::Vec3 shadow = m.ballShadowObjTransform->worldPosition();
  m.thisTransform->localPosition.x += 1.0f;
  runOk("frames 1\n");
  EXPECT_NEAR(m.ballShadowObjTransform->worldPosition().x, shadow.x + 1.0f, 0.05f);
}
