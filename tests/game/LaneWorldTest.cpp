// The lane as a closed world, in the real game: the integrity check over bot
// balls and extreme throws, lost balls resolved, the ball's shadow under the
// ball. (The rack left alone for half an hour is LaneTest's.)
#include "GameFixture.h"
#include "game/laneCheck.h"
#include "platform/Node.h"
#include "platform/Physics.h"

namespace {

using LaneWorld = GameFixture;

TEST_F(LaneWorld, IntegrityCountsAreZeroOverBotBallsAndExtremeThrowsAtAnyFrameRate) {
  long framesAt60 = 0;
  // 1 fps is past the longest step the game clock takes: it falls behind.
  for (double fps : {60.0, 1.0}) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    LaneCheckOptions o;
    o.autoBalls = 30;  // ten in each mode; tools/lane-check runs any number
    o.frameRate = fps;
    std::vector<std::string> faults;
    o.log = [&](const std::string& s) { faults.push_back(s); };
    const LaneCheckCounts c = runLaneCheck(o);
    EXPECT_TRUE(c.clean()) << c.summary() << "\n" << (faults.empty() ? "" : faults.front());
    EXPECT_GE(c.balls - c.extremeBalls, 30);
    EXPECT_EQ(c.extremeBalls, 18) << "every extreme throw was thrown and resolved";
    if (fps == 60.0) framesAt60 = c.frames;
    else EXPECT_LT(c.frames * 10, framesAt60) << "the balls ran on the slower clock";
  }
}

// A ball the lane fails to hold is still resolved, as if it had reached the
// end: the game goes on.
TEST_F(LaneWorld, LostBallIsResolvedAsIfItReachedTheEnd) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  struct Row {
    const char* why;
    pf::Vec3 at, velocity;
    double resolvedWithin;  // seconds after the throw
  };
  const Row rows[] = {
      {"fell below the lane", {0, -30, 50}, {0, 0, 0}, 0.5},
      {"left the lane's bounds sideways", {40, 1, 50}, {0, 0, 0}, 0.5},
      {"stopped half way down the lane", {0, 1, 40}, {0, 0, 0}, 20.2},
  };
  for (const Row& r : rows) {
    runOk("wait 1\n");
    if (m.scorecardActive) runOk("press 270 150\nrelease\nwait 1\n");
    const int balls = m.throwNumber[0];
    runOk("swipe 270 100 270 600 0.2\nframes 1\n");
    ASSERT_TRUE(m.shotStarted) << r.why;
    m.thisTransform->setWorldPosition(r.at);
    m.thisRigidbody->velocity = r.velocity;
    if (r.resolvedWithin > 1.0) {
      runOk("wait " + std::to_string(r.resolvedWithin - 1.2) + "\n");
      EXPECT_FALSE(m.ballReachedEnd) << r.why << ": a stopped ball is given 20 s";
    }
    runOk("wait " + std::to_string(std::min(r.resolvedWithin, 1.2)) + "\n");
    EXPECT_TRUE(m.ballReachedEnd) << r.why;
    runOk("wait 3.6\n");
    EXPECT_FALSE(m.shotStarted) << r.why << ": resolved 3.5 s later";
    EXPECT_EQ(m.throwNumber[0], balls + 1) << r.why << ": recorded";
  }
  EXPECT_EQ(m.lostBallCount, 3);
  // A game quit mid-roll hides the lane and its ball falls where the lane
  // was: that ball is never resolved.
  runOk("wait 1\n");
  if (m.scorecardActive) runOk("press 270 150\nrelease\nwait 1\n");
  runOk("swipe 270 100 270 600 0.2\nframes 1\n");
  ASSERT_TRUE(m.shotStarted);
  const int balls = m.throwNumber[0];
  m.quitToMainMenu();
  runOk("wait 25\n");
  EXPECT_EQ(m.lostBallCount, 3);
  EXPECT_EQ(m.throwNumber[0], balls);
}

// The ball rests on the lane, not in it; its body never turns, so the shadow
// cast along its down axis is always right under it.
TEST_F(LaneWorld, BallShadowStaysUnderTheBall) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  m.saveData.spinAfterThrow = true;
  runOk("press 270 100\nmove 330 100\nframes 30\n");
  EXPECT_NEAR(m.thisTransform->worldPosition().y, 1.0f, 0.005f) << "resting on the boards";
  float worst = 0.0f, worstTilt = 0.0f;
  auto measure = [&] {
    const pf::Vec3 b = m.thisTransform->worldPosition(), s = m.ballShadowObjTransform->worldPosition();
    if (b.z < 100.0f) worst = std::max(worst, glm::length(pf::Vec2(b.x - s.x, b.z - s.z)));
    worstTilt = std::max(worstTilt, 1.0f - m.thisTransform->up().y);
  };
  measure();
  // A quick angled throw, steered hard, into the rack and on to the pit.
  runOk("move 330 450\nframes 1\n");
  ASSERT_TRUE(m.shotStarted);
  for (int f = 0; f < 60 * 4 && !m.ballReachedEnd; ++f) {
    engine->input().pushPointerMove({330.0f + static_cast<float>(f % 20) * 10.0f, 450.0f});
    engine->frame();
    measure();
  }
  runOk("release\n");
  EXPECT_TRUE(m.ballReachedEnd);
  EXPECT_LE(worst, 0.05f) << "shadow beside the ball";
  EXPECT_LE(worstTilt, 1e-5f) << "the ball's body turned";
}

}  // namespace
