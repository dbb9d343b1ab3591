// Cold launch to the main menu: the logo hand-over, the level wait, the
// ordered bring-up and the screen-shape adaptation.
#include <cmath>
#include <fstream>

#include "GameFixture.h"
#include "platform/Camera.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/ui/Text.h"
#include "startup/logo.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;

namespace {

using Startup = GameFixture;

// Steps the engine frame by frame and notes the clock the first time each stage is seen: logo
// fading, main scene up, lane scene up. The gaps between those times are then compared with the
// expected waits, so the order of the stages is checked as well as their lengths.
TEST_F(Startup, LogoHandsOverAndBringUpRunsFourSecondsAfterTheLevel) {
  boot();
  logo* l = engine->find("LogoController")->get<logo>();
  ASSERT_NE(l, nullptr);
  // -1 means not seen yet. It keeps each time from being overwritten on later frames, and a stage
  // that never happens fails the greater-than assertions after the loop.
  double handOver = -1, mainUp = -1, levelUp = -1;
  // The cap of 1200 frames turns a launch that hangs into a failed assertion instead of an endless
  // loop.
  for (int k = 0; k < 60 * 20 && !(theMainScript() && theMainScript()->levelLoadingDone); ++k) {
    engine->frame();
    // The order of these conditions matters: l points into the logo scene, so the main scene's
    // absence and the controller's presence are tested before l is read.
    if (handOver < 0 && !engine->sceneByName("main") && engine->find("LogoController") && !l->loading && l->asyncLoading) {
      handOver = engine->unscaledTime();
      // Progress is held at 0.9 and 0.9 × 1.11 = 0.999, so the smoothed value must have reached
      // about 0.899 before the fade may begin.
      EXPECT_GE(l->loadingSmoothValue * 1.11, 0.998) << "the bar is full when the logo fades";
      EXPECT_FLOAT_EQ(l->asyncLoading->progress(), 0.9f) << "held at 0.9 until released";
    }
    if (mainUp < 0 && engine->sceneByName("main")) {
      mainUp = engine->unscaledTime();
      EXPECT_EQ(engine->sceneByName("logo"), nullptr) << "main replaced the logo scene";
    }
    if (levelUp < 0 && engine->sceneByName("pindrift")) levelUp = engine->unscaledTime();
  }
  ASSERT_GT(handOver, 2.5);
  EXPECT_NEAR(mainUp - handOver, 0.7, 0.05);
  ASSERT_GT(levelUp, 0);
  // The loop stops on the first frame with levelLoadingDone set, so the clock still reads the
  // moment of the bring-up. This has to be measured before another frame is run.
  EXPECT_NEAR(engine->unscaledTime() - levelUp, 4.0, 0.05);
  mainScript& m = game();
  EXPECT_EQ(m.curScreen, MainMenu);
  engine->frame();
  EXPECT_EQ(engine->find("FirstLoadingParent"), nullptr) << "the first-loading display goes at the end";
  EXPECT_EQ(engine->find("Canvas/AllParent/About/BG/TextGroup/Version")->get<pf::Text>()->text(), "v1.75");
  // Index 0 is left out; the screens at 1 to 17 must all be hidden while the main menu is current.
  for (int s = 1; s < 18; ++s) EXPECT_FALSE(m.screensObjArray[static_cast<size_t>(s)]->activeSelf()) << SCREEN_NAMES[s];
  EXPECT_FALSE(engine->find("levelParent")->activeSelf());
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << "every looked-up node exists: " << errors.front();
}

// At real frame rates the lane takes long enough to load that a ball left to
// fall drops into it before its collider exists, and then rests sunk in it.
TEST_F(Startup, TheBallWaitsForTheLaneWhereTheScenePutIt) {
  boot();
  // The push is given once, on the first frame where the ball is found. The assertion after the
  // loop proves that it was given, since without it the position check would show nothing.
  bool pushed = false;
  for (int k = 0; k < 60 * 20 && !(theMainScript() && theMainScript()->levelLoadingDone); ++k) {
    if (pf::Node* ball = engine->find("ball"); ball && !pushed) {
      // As if a long frame had let it fall for a moment.
      ball->get<pf::RigidBody>()->velocity = pf::Vec3(0.0f, -30.0f, 0.0f);
      pushed = true;
    }
    engine->frame();
  }
  ASSERT_TRUE(pushed);
  // The comparison is exact. At 30 units a second a single step of 1/60 s would already lower the
  // ball by 0.5, so one step of falling is enough to fail.
  EXPECT_EQ(game().ballStartPos, pf::Vec3(0.0f, 1.0f, 0.0f)) << "on the lane, radius 1 above it";
  EXPECT_FALSE(game().thisRigidbody->isKinematic) << "a rolling ball from the bring-up on";
}

TEST_F(Startup, OtherSceneLoadDuringTheWaitCancelsTheBringUp) {
  boot();
  while (!engine->sceneByName("pindrift")) engine->frame();
  // Stops inside the four-second wait, so that the bring-up is still pending when the other scene
  // reports in.
  runOk("wait 3\n");
  // Any non-level scene finishing its load cancels the pending bring-up.
  game().OnLevelFinishedLoading("somethingElse", pf::LoadMode::Additive);
  // 3 + 2 = 5 seconds have now passed since the lane loaded, beyond the four after which an
  // uncancelled bring-up would have run.
  runOk("wait 2\n");
  EXPECT_FALSE(game().levelLoadingDone);
  // Reporting the lane again starts a full new wait, with no credit for time already spent:
  // nothing at 3.9 seconds, done by 4.1.
  game().OnLevelFinishedLoading("pindrift", pf::LoadMode::Additive);
  runOk("wait 3.9\n");
  EXPECT_FALSE(game().levelLoadingDone);
  runOk("wait 0.2\n");
  EXPECT_TRUE(game().levelLoadingDone);
}

// Only the exact text "Player 1" in the first name is cleared at bring-up. A different case or a
// trailing space counts as a name the player chose and is kept.
TEST_F(Startup, SavedRecordFixesAtBringUp) {
  std::filesystem::create_directories(dataDir);
  struct Case { std::string firstName; std::string after; };
  const Case cases[] = {{"Player 1", ""}, {"player 1", "player 1"}, {"Player 1 ", "Player 1 "}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    // Entry 0 already 1 with entry 3 still 0: left as it is.
    std::ofstream(saveFile()) << R"({"vgPlayerID":"ABCDEFGHKL","playerNames":[")" << c.firstName
                              << R"(","B","C","D"],"ballsUnlocked":[1,0,0,0]})";
    // The save file has to be complete on disk before this launch, because the launch is what
    // reads it.
    bootToMenu();
    EXPECT_EQ(game().saveData.playerNames[0], c.after) << c.firstName;
    EXPECT_EQ(game().saveData.ballsUnlocked[3], 0);
    EXPECT_EQ(mainScript::vgPlayerStaticID, "ABCDEFGHKL");
  }
}

TEST_F(Startup, ScreenShapes) {
  struct Case { int w, h; float scorecardScale; float camLimit; bool widened; };
  const Case cases[] = {
      {1536, 2048, 0.8f, 2.5f, false},  // 4:3
      {1080, 1920, 1.0f, 3.0f, false},  // 16:9
      {1080, 2160, 1.0f, 3.0f, true},   // taller
  };
  for (const Case& c : cases) {
    // Clears what the previous shape's run saved, so each case starts as a first launch.
    std::filesystem::remove_all(dataDir);
    bootToMenu(c.w, c.h);
    mainScript& m = game();
    EXPECT_FLOAT_EQ(engine->find("Canvas/AllParent/InGame/ScorecardParent")->localScale.x, c.scorecardScale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(m.camPosLimitX, c.camLimit);
    const float fov = engine->find("Camera")->get<pf::Camera>()->fieldOfView;
    if (c.widened) {
      const float aspect = static_cast<float>(c.w) / static_cast<float>(c.h);
      // Converts the vertical field of view to the horizontal one. The target 35.98 is what 60
      // degrees vertical gives at 9:16: 2 × atan(tan 30° × 0.5625). At 1080x2160 the aspect is
      // 0.5, so the vertical angle must grow to about 66 degrees to show the same width of lane.
      const float horizontal = glm::degrees(2.0f * std::atan(std::tan(glm::radians(fov) / 2.0f) * aspect));
      EXPECT_NEAR(horizontal, 35.98346f, 1e-3f);
      EXPECT_FLOAT_EQ(m.defaultFOV, fov);
    } else {
      // The 4:3 screen keeps 60 as well: the angle is widened for screens taller than 16:9 and is
      // not narrowed for wider ones.
      EXPECT_FLOAT_EQ(fov, 60.0f);
    }
  }
}

}  // namespace
