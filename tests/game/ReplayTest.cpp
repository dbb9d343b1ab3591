// Instant replay: the recording of a ball (every physics step, as it was
// simulated, without allocating), its clock and file, and that recording
// leaves the game exactly as it plays without it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "GameFixture.h"
#include "game/autoplay.h"
#include "game/replay.h"
#include "platform/Camera.h"
#include "platform/Physics.h"

namespace {

// A recording of n steps: the ball rolls down the middle at 20 units/s and
// the head pin tips over from the step given on.
ReplayRecording rolled(size_t n, int contact, int pins = 9, bool first = true) {
  ReplayRecording r;
  r.begin();
  for (size_t k = 0; k < n; ++k) {
    ReplayPose p;
    p.ballPos = pf::Vec3(0.1f, 1.0f, static_cast<float>(k) * 0.4f);
    p.ballMeshRot = pf::eulerDeg(pf::Vec3(static_cast<float>(k) * 7.0f, 0.0f, 0.0f));
    p.shadowPos = pf::Vec3(p.ballPos.x, 0.02f, p.ballPos.z);
    for (size_t i = 0; i < 10; ++i) p.pinPos[i] = pf::Vec3(static_cast<float>(i), 1.35f, 90.0f);
    if (contact >= 0 && static_cast<int>(k) >= contact)
      p.pinRot[0] = pf::eulerDeg(pf::Vec3(static_cast<float>(k - static_cast<size_t>(contact)), 0, 0));
    if (contact >= 0 && static_cast<int>(k) == contact) r.markContact();
    r.add(p);
  }
  r.finish(pins, first);
  return r;
}

TEST(ReplayClock, HalfSpeedFromJustBeforeTheHitToASecondAfter) {
  // 200 steps = 3.98 s recorded; the first pin touched at step 100 (2.0 s).
  const ReplayRecording hit = rolled(200, 100);
  const ReplayClock c(hit);
  EXPECT_NEAR(c.slowFrom, 1.7, 1e-6);
  EXPECT_NEAR(c.slowTo, 3.0, 1e-6);
  EXPECT_NEAR(c.end, std::min(hit.duration(), 2.0 + ReplayClock::END_AFTER), 1e-6);
  struct Row {
    double t, watched, want;
    const char* what;
  };
  const Row rows[] = {
      {0.0, 1.0, 1.0, "normal speed before the slow part"},
      {1.5, 0.4, 1.8, "0.2 s normal to its start, then 0.2 s watched at half speed"},
      {2.0, 1.0, 2.5, "half speed through the hit"},
      {2.9, 0.4, 3.2, "0.2 s watched to its end, then normal again"},
      {1.0, 10.0, c.end, "a long frame stops at the end"},
      {c.end, 0.1, c.end, "nothing after the end"},
  };
  for (const Row& r : rows) EXPECT_NEAR(c.advance(r.t, r.watched), r.want, 1e-6) << r.what;
  EXPECT_TRUE(c.finished(c.end));

  // A ball that touched no pin plays at normal speed to its last step.
  const ReplayRecording gutter = rolled(150, -1, 0);
  const ReplayClock g(gutter);
  EXPECT_LT(g.slowTo, 0.0);
  EXPECT_NEAR(g.end, gutter.duration(), 1e-9);
  EXPECT_NEAR(g.advance(1.0, 0.5), 1.5, 1e-9);
  // A touch in the very first steps: the slow part starts at the throw.
  EXPECT_EQ(ReplayClock(rolled(100, 5)).slowFrom, 0.0);
}

TEST(ReplayRecordingBuffer, WholeStepsAreTheirPosesAndBetweenIsABlend) {
  const ReplayRecording r = rolled(50, 20);
  for (size_t k = 0; k < r.steps(); ++k) {
    const ReplayPose p = r.poseAt(static_cast<double>(k) * ReplayRecording::STEP);
    EXPECT_EQ(p.ballPos, r.at(k).ballPos) << k;
    EXPECT_EQ(p.ballMeshRot, r.at(k).ballMeshRot) << k;
    EXPECT_EQ(p.pinRot[0], r.at(k).pinRot[0]) << k;
  }
  const ReplayPose half = r.poseAt(10.5 * ReplayRecording::STEP);
  EXPECT_NEAR(half.ballPos.z, 0.5f * (r.at(10).ballPos.z + r.at(11).ballPos.z), 1e-4f);
  EXPECT_NEAR(glm::length(half.ballMeshRot), 1.0f, 1e-5f);
  // Outside the recording: its first and last poses.
  EXPECT_EQ(r.poseAt(-1.0).ballPos, r.at(0).ballPos);
  EXPECT_EQ(r.poseAt(99.0).ballPos, r.at(r.steps() - 1).ballPos);
  // The longest ball fits in the room reserved at the start, under 1 MB.
  EXPECT_EQ(r.capacity(), ReplayRecording::MAX_STEPS);
  EXPECT_LE(ReplayRecording::MAX_BYTES, size_t{1} << 20);
  ReplayRecording full;
  for (size_t k = 0; k < ReplayRecording::MAX_STEPS + 10; ++k) full.add(ReplayPose{});
  EXPECT_EQ(full.steps(), ReplayRecording::MAX_STEPS);
  EXPECT_EQ(full.capacity(), ReplayRecording::MAX_STEPS);
}

TEST(ReplayFile, RoundTripsAndRefusesWhatItDidNotWrite) {
  const ReplayRecording r = rolled(120, 60, 8);
  const std::string bytes = r.serialize();
  ReplayRecording back;
  std::string err;
  ASSERT_TRUE(back.parse(bytes, err)) << err;
  EXPECT_TRUE(back.serialize() == bytes);
  EXPECT_EQ(back.steps(), 120u);
  EXPECT_EQ(back.contactStep(), 60);
  EXPECT_EQ(back.pins(), 8);
  EXPECT_TRUE(back.firstBall());
  EXPECT_TRUE(back.valid());

  auto withFloat = [&](size_t at, float v) {
    std::string b = bytes;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string b = bytes;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Row {
    std::string bytes;
    const char* what;
  };
  const Row rows[] = {
      {"", "empty"},
      {"PNG\x89 not a replay", "another file"},
      {bytes.substr(0, bytes.size() - 1), "cut short"},
      {bytes + "x", "longer than its count"},
      {withU32(4, 99), "a version not known"},
      {withU32(8, 0), "no steps"},
      {withU32(8, ReplayRecording::MAX_STEPS + 1), "more steps than a ball can have"},
      {withU32(12, 500), "a touch after its last step"},
      {withU32(16, 11), "eleven pins"},
      {withFloat(24 + 8, std::numeric_limits<float>::quiet_NaN()), "a NaN position"},
      {withFloat(24 + 4 * 50, std::numeric_limits<float>::infinity()), "an infinite pin"},
  };
  for (const Row& row : rows) {
    ReplayRecording x = rolled(10, -1);
    std::string e;
    EXPECT_FALSE(x.parse(row.bytes, e)) << row.what;
    EXPECT_FALSE(e.empty()) << row.what;
    EXPECT_FALSE(x.valid()) << row.what;
  }
}

class Replay : public GameFixture {
 protected:
  struct Seen {
    pf::Vec3 ball, shadow;
    pf::Quat mesh;
    std::array<pf::Vec3, 10> pinPos;
    std::array<pf::Quat, 10> pinRot;
  };
  Seen seen() {
    mainScript& m = game();
    Seen s;
    s.ball = m.thisTransform->localPosition;
    s.mesh = m.innerMeshTransform->localRotation;
    s.shadow = m.ballShadowObjTransform->localPosition;
    for (size_t k = 0; k < 10; ++k) {
      s.pinPos[k] = m.pinsObjArray[k]->localPosition;
      s.pinRot[k] = m.pinsObjArray[k]->localRotation;
    }
    return s;
  }
  static void expectPose(const ReplayPose& p, const Seen& s, const std::string& where) {
    EXPECT_EQ(p.ballPos, s.ball) << where;
    EXPECT_EQ(p.ballMeshRot, s.mesh) << where;
    EXPECT_EQ(p.shadowPos, s.shadow) << where;
    for (size_t k = 0; k < 10; ++k) {
      EXPECT_EQ(p.pinPos[k], s.pinPos[k]) << where << " pin " << k;
      EXPECT_EQ(p.pinRot[k], s.pinRot[k]) << where << " pin " << k;
    }
  }
};

TEST_F(Replay, EveryStepOfARolledBallIsKeptAsItWasSimulated) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  // The swipe runs on beside the frames watched here, so the first step of
  // the throw is seen too.
  pf::ScriptRunner swipe(*engine);
  swipe.loadText("swipe 270 100 270 600 0.2\n");
  swipe.attach();
  // Each frame with a physics step keeps what the frame before it showed.
  std::vector<Seen> shown;
  Seen before = seen();
  size_t steps = 0;
  for (int guard = 0; guard < 60 * 30 && !m.replayLastBall.valid(); ++guard) {
    engine->frame();
    // The resolution may come in the frame of the last step.
    const ReplayRecording& now = m.replayRecordingOn ? m.replayRecording : m.replayLastBall;
    ASSERT_LE(now.steps(), steps + 1) << "one step a frame at 60 frames a second";
    if (now.steps() == steps + 1) {
      expectPose(now.at(steps), before, "step " + std::to_string(steps));
      shown.push_back(before);
      ++steps;
    }
    before = seen();
  }
  engine->beforeInput = nullptr;
  ASSERT_TRUE(m.replayLastBall.valid());
  const ReplayRecording& r = m.replayLastBall;
  // From the throw to the resolution 3.5 s after the end of the lane.
  EXPECT_GT(r.steps(), 200u);
  EXPECT_EQ(shown.size(), r.steps());
  EXPECT_GE(r.contactStep(), 0) << "a straight ball down the middle touches the head pin";
  EXPECT_EQ(r.pins(), m.totalFallenPins == 0 ? 10 : m.totalFallenPins);
  EXPECT_TRUE(r.firstBall());
  // The pins move only after the touch.
  for (size_t k = 1; k < static_cast<size_t>(r.contactStep()); ++k) EXPECT_EQ(r.at(k).pinPos, r.at(0).pinPos) << k;
  EXPECT_NE(r.at(r.steps() - 1).pinPos, r.at(0).pinPos);
  // The buffers swap places, never grow: the ball kept is in the room reserved at the start.
  EXPECT_EQ(r.capacity(), ReplayRecording::MAX_STEPS);
  EXPECT_EQ(m.replayRecording.capacity(), ReplayRecording::MAX_STEPS);

  // Played back, every whole step shows what was simulated at it.
  m.watchReplay(r);
  ASSERT_TRUE(m.replayWatching());
  for (size_t k = 0; k < r.steps(); ++k) {
    m.poseReplay(r, static_cast<double>(k) * ReplayRecording::STEP);
    expectPose(r.at(k), seen(), "replayed step " + std::to_string(k));
    if (::testing::Test::HasFailure()) break;
  }
  m.endReplay();
}

TEST_F(Replay, TheBestBallIsTheMostPinsOnAFirstBallTheLatestOfEqualsAndIsFiledWhenTheGameEnds) {
  bootToMenu();
  mainScript& m = game();
  runOk(startSingle("Al") + "bowl 7\n");
  const std::string seven = m.replayLastBall.serialize();
  EXPECT_TRUE(m.replayBestBall.serialize() == seven);
  runOk("bowl 3\n");  // a spare: not a first ball
  EXPECT_EQ(m.replayLastBall.pins(), 3);
  EXPECT_FALSE(m.replayLastBall.firstBall());
  EXPECT_TRUE(m.replayBestBall.serialize() == seven);
  runOk("bowl 7\n");
  EXPECT_EQ(m.replayBestBall.pins(), 7);
  EXPECT_TRUE(m.replayBestBall.serialize() == m.replayLastBall.serialize()) << "the latest of equals";
  EXPECT_FALSE(std::filesystem::exists(mainScript::bestBallPath())) << "filed only when the game ends";

  // A new game forgets the last one's balls.
  runOk(
      "back\nwait 1\ntap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\ntap "
      "Canvas/AllParent/MessageBox/BG/Buttons/Btn2\nwait 2\n" +
      startSingle("Al", false));
  EXPECT_FALSE(m.replayLastBall.valid());
  EXPECT_FALSE(m.replayBestBall.valid());

  std::string rest;
  for (int k = 0; k < 12; ++k) rest += "bowl 10\n";
  runOk(rest + "wait 3\n");
  ASSERT_TRUE(m.bGameComplete);
  auto bytes = pf::Files::readText(mainScript::bestBallPath());
  ASSERT_TRUE(bytes);
  ReplayRecording filed;
  std::string err;
  ASSERT_TRUE(filed.parse(*bytes, err)) << err;
  EXPECT_EQ(filed.pins(), 10);
  EXPECT_TRUE(filed.serialize() == m.replayBestBall.serialize());
  // Never inside the save record.
  EXPECT_EQ(readSave().find("replay"), std::string::npos);
}

// Everything a replay may touch, to compare before and after it.
struct Lane {
  std::vector<pf::Vec3> pos, vel;
  std::vector<pf::Quat> rot;
  std::vector<bool> sleeping;
  pf::Vec3 camPos;
  pf::Quat camRot, mesh;
  float fov = 0, timeScale = 0;
  bool operator==(const Lane&) const = default;
};
Lane lane(pf::Engine& e, mainScript& m) {
  Lane l;
  auto body = [&](pf::Node* n, pf::RigidBody* b) {
    l.pos.push_back(n->localPosition);
    l.rot.push_back(n->localRotation);
    l.vel.push_back(b->velocity);
    l.vel.push_back(b->angularVelocity);
    l.sleeping.push_back(b->isSleeping());
  };
  body(m.thisTransform, m.thisRigidbody);
  for (size_t k = 0; k < 10; ++k) body(m.pinsObjArray[k], m.pinsRigidbodyArray[k]);
  l.pos.push_back(m.ballShadowObjTransform->localPosition);
  l.mesh = m.innerMeshTransform->localRotation;
  l.camPos = m.cameraObjTransform->localPosition;
  l.camRot = m.cameraObjTransform->localRotation;
  l.fov = m.cameraObjCamera->fieldOfView;
  l.timeScale = e.timeScale();
  return l;
}

TEST_F(Replay, ATapOrTheBackKeyEndsAReplayAndTheLaneIsAsItWas) {
  bootToMenu();
  mainScript& m = game();
  runOk(startSingle("Al") + "swipe 270 100 270 600 0.2\n");
  const char* BTN = "Canvas/AllParent/InGame/ScorecardParent/ReplayBtn";
  auto waitForCard = [&] {
    for (int guard = 0; guard < 60 * 20 && !engine->find(BTN)->activeInHierarchy(); ++guard) engine->frame();
    return engine->find(BTN)->activeInHierarchy();
  };
  struct Way {
    const char* what;
    bool tap;
  };
  for (const Way w : {Way{"a tap", true}, Way{"the back key", false}}) {
    // The card after a resolved ball offers the replay.
    ASSERT_TRUE(waitForCard()) << w.what;
    const Lane before = lane(*engine, m);
    const double gameTime = engine->time();
    m.watchReplay(m.replayLastBall);
    for (int k = 0; k < 90; ++k) engine->frame();
    ASSERT_TRUE(m.replayWatching()) << w.what;
    EXPECT_TRUE(engine->find("ReplayBadge")->activeInHierarchy());
    EXPECT_NE(lane(*engine, m).camPos, before.camPos) << "filmed from the replay camera";
    EXPECT_NE(lane(*engine, m).pos, before.pos) << "the recorded ball is shown";
    if (w.tap) engine->input().pushPointerDown({270, 300});
    else engine->input().pushBack();
    engine->frame();
    EXPECT_FALSE(m.replayWatching()) << w.what;
    EXPECT_FALSE(engine->find("ReplayBadge")->activeInHierarchy());
    EXPECT_TRUE(lane(*engine, m) == before) << w.what << ": the lane is as it was";
    EXPECT_EQ(engine->time(), gameTime) << "no game time passed while it played";
    if (w.tap) engine->input().pushPointerUp({270, 300});
    runOk("wait 0.5\n");
    EXPECT_EQ(m.curScreen, SCREENS::InGame) << w.what << " ends the replay only";
    EXPECT_TRUE(m.scorecardActive) << "the card still waits for its own tap";
    // The card still hands over, and the next ball rolls.
    runOk("press 270 300\nrelease\nwait 1\nswipe 270 100 270 600 0.2\n");
  }
  // Opened by its control and left alone, it ends by itself.
  ASSERT_TRUE(waitForCard());
  runOk(std::string("tap ") + BTN + "\n");
  EXPECT_TRUE(m.replayWatching());
  const double gameTime = engine->time();
  int frames = 0;
  for (; frames < 60 * 20 && m.replayWatching(); ++frames) engine->frame();
  EXPECT_FALSE(m.replayWatching());
  EXPECT_GT(frames, 60 * 3) << "the whole ball, slowed through the hit";
  EXPECT_EQ(engine->time(), gameTime) << "the game clock waited";
}

TEST_F(Replay, OfferedOnlyWhereTheGameWaitsForThePlayer) {
  bootToMenu();
  mainScript& m = game();
  auto shown = [&](const char* path) {
    return engine->find(std::string("Canvas/AllParent/") + path)->activeInHierarchy();
  };
  const char* CARD = "InGame/ScorecardParent/ReplayBtn";
  const char* PAUSE = "Pause/ReplayBtn";
  const char* RESULTS = "GameOver/ButtonsPlace/Buttons/ReplayBtn";
  // Before any ball there is nothing to watch.
  runOk(startSingle("Al") + "back\nwait 1\n");
  EXPECT_FALSE(shown(PAUSE));
  runOk("back\nwait 1\nbowl 4\nwait 0.5\n");
  EXPECT_TRUE(shown(CARD));
  runOk("back\nwait 1\n");
  EXPECT_TRUE(shown(PAUSE)) << "the last ball, from the pause screen";
  runOk(std::string("tap Canvas/AllParent/") + PAUSE + "\nwait 0.5\n");
  EXPECT_TRUE(m.replayWatching());
  EXPECT_TRUE(m.levelParentObj->activeSelf()) << "the lane is drawn for it behind the pause screen";
  runOk("back\nwait 0.5\n");
  EXPECT_FALSE(m.replayWatching());
  EXPECT_EQ(m.curScreen, SCREENS::Pause) << "the back key ended the replay, not the pause";
  EXPECT_TRUE(m.bGamePaused);
  EXPECT_EQ(engine->timeScale(), 0.0f) << "the game stays held";
  runOk("back\nwait 1\n");
  EXPECT_FALSE(m.bGamePaused) << "the next back key resumes";

  // Against the computer: not on the card, nor while the computer's turn is pending.
  runOk(
      "back\nwait 1\ntap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\ntap "
      "Canvas/AllParent/MessageBox/BG/Buttons/Btn2\nwait 2\n" +
      startVsCpu("Al", false) + "bowl 10\nwait 0.5\n");
  EXPECT_TRUE(m.computersTurn());
  EXPECT_FALSE(shown(CARD));
  runOk("back\nwait 1\n");
  EXPECT_EQ(m.curScreen, SCREENS::Pause);
  EXPECT_FALSE(shown(PAUSE)) << "the computer's turn is pending";
  runOk("back\nwait 1\n");
  for (int guard = 0; guard < 60 * 30 && m.computersTurn(); ++guard) engine->frame();
  runOk("wait 4\nback\nwait 1\n");
  EXPECT_FALSE(m.computersTurn());
  EXPECT_TRUE(shown(PAUSE)) << "the player's own turn again";
  runOk("back\nwait 1\n");

  // The time trial: never while its clock runs.
  runOk(
      "back\nwait 1\ntap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\ntap "
      "Canvas/AllParent/MessageBox/BG/Buttons/Btn2\nwait 2\n"
      "tap Canvas/AllParent/MainMenu/TimeTrialBtn\nwait 1\n" +
      enterNamesAndStart({"Al"}, false) + "bowl 6\nwait 0.5\n");
  ASSERT_EQ(m.gameMode, GAME_MODE::TIME_TRIAL);
  EXPECT_TRUE(m.replayLastBall.valid());
  EXPECT_FALSE(shown(CARD));
  runOk("back\nwait 1\n");
  EXPECT_FALSE(shown(PAUSE));
  runOk("back\nwait 1\n");
  // Its results offer the best ball.
  runOk("wait 130\n");
  ASSERT_TRUE(m.bGameComplete);
  EXPECT_TRUE(shown(RESULTS));
  runOk(std::string("tap Canvas/AllParent/") + RESULTS + "\nwait 0.5\n");
  EXPECT_TRUE(m.replayWatching());
  EXPECT_EQ(m.replayWatch.rec, &m.replayBestBall);
  runOk("back\nwait 0.5\n");
  EXPECT_FALSE(m.replayWatching());
  EXPECT_EQ(m.curScreen, SCREENS::GameOver) << "the back key ended the replay, not the results";
}

// The autoplay line of a game, without the wall-clock figure.
std::string autoplayLine(uint64_t seed, const std::function<bool(pf::Engine&, mainScript&)>& watch) {
  AutoplayOptions o;
  o.seed = seed;
  o.watch = watch;
  testing::internal::CaptureStdout();
  const int rc = runAutoplay(o);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  auto j = nlohmann::ordered_json::parse(out, nullptr, false);
  if (j.is_discarded()) return "unreadable: " + out;
  j.erase("wallSeconds");
  return j.dump();
}

TEST(ReplayAutoplay, AGameIsByteForByteTheSameWithRecordingOffOnAndEveryBallReplayed) {
  pf::setLogLevel(pf::LogLevel::Error);
  int recorded = 0;
  // The music's next track is drawn from the game's random stream when the
  // last one ends on the real clock, so any wait (a pause as much as a
  // replay) would move later draws: these games play without music.
  const std::string on = autoplayLine(21, [&](pf::Engine&, mainScript& m) {
    m.saveData.musicVolVal = 0;
    recorded = std::max(recorded, static_cast<int>(m.replayRecording.steps()));
    return true;
  });
  const std::string off = autoplayLine(21, [](pf::Engine&, mainScript& m) {
    m.saveData.musicVolVal = 0;
    m.replayRecordingEnabled = false;
    return true;
  });
  EXPECT_GT(recorded, 100);
  EXPECT_EQ(on, off);
  EXPECT_NE(on.find("\"final\""), std::string::npos) << on;
  // And with the whole replay watched on the card after every ball.
  int watched = 0;
  bool onThisCard = false;
  const std::string replayed = autoplayLine(21, [&](pf::Engine& e, mainScript& m) {
    m.saveData.musicVolVal = 0;
    if (!m.scorecardActive) onThisCard = false;
    if (!onThisCard && m.replayOfferedOnScorecard()) {
      onThisCard = true;
      m.watchReplay(m.replayLastBall);
      for (int guard = 0; guard < 60 * 60 && m.replayWatching(); ++guard) e.frame();
      watched += !m.replayWatching();
    }
    return true;
  });
  EXPECT_GE(watched, 11);
  EXPECT_EQ(on, replayed);
  pf::setLogLevel(pf::LogLevel::Info);
}

}  // namespace
