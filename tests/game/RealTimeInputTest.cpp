// Throwing as a player meets it: at the frame rates phones really give, a
// quick swipe may start, cross the throw line and end inside one frame. A
// swipe from anywhere on the ball's picture throws on every screen shape, with
// the force and direction the same swipe gives at 60 fps.
#include <map>
#include <regex>

#include "GameFixture.h"
#include "game/autoplay.h"
#include "platform/Camera.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"

namespace {

using RealTimeInput = GameFixture;

/// The ball's picture on screen: the extremes of its sphere projected by the game camera.
struct Picture {
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
};

Picture ballPicture(pf::Engine& e, mainScript& m) {
  Picture pic;
  const pf::Camera* cam = m.cameraObjCamera;
  const auto* sphere = m.node()->get<pf::SphereCollider>();
  if (!cam || !sphere) return pic;
  const pf::Mat4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
  const pf::Vec3 c = m.thisTransform->worldPosition();
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j <= 30; ++j) {
      const float th = static_cast<float>(i) / 60.0f * 6.2832f, ph = static_cast<float>(j) / 30.0f * 3.1416f;
      const pf::Vec3 p = c + sphere->radius * pf::Vec3(std::sin(ph) * std::cos(th), std::cos(ph), std::sin(ph) * std::sin(th));
      const pf::Vec4 q = vp * pf::Vec4(p, 1.0f);
      const float x = (q.x / q.w * 0.5f + 0.5f) * static_cast<float>(e.screenWidth());
      const float y = (q.y / q.w * 0.5f + 0.5f) * static_cast<float>(e.screenHeight());
      pic.left = std::min(pic.left, x), pic.right = std::max(pic.right, x);
      pic.bottom = std::min(pic.bottom, y), pic.top = std::max(pic.top, y);
    }
  return pic;
}

/// A script whose waits last `factor` times as long.
std::string slowerWaits(const std::string& script, double factor) {
  static const std::regex wait(R"(^wait ([0-9.]+)$)", std::regex::multiline);
  std::string out;
  auto at = script.cbegin();
  for (std::sregex_iterator m(script.begin(), script.end(), wait), end; m != end; ++m) {
    out.append(at, (*m)[0].first);
    out += "wait " + std::to_string(std::stod((*m)[1].str()) * factor);
    at = (*m)[0].second;
  }
  return out.append(at, script.cend());
}

struct Throw {
  bool thrown = false;
  float force = 0, angle = 0;
};

TEST_F(RealTimeInput, ASwipeOnTheBallThrowsAlikeAtEveryFrameRateAndScreenShape) {
  const std::pair<int, int> shapes[] = {{540, 960}, {720, 1280}, {1080, 2160}, {768, 1024}};
  // 60 first: the reference. 2 fps is past the longest frame the game clock
  // steps, as a browser on a loaded machine can fall to.
  const double rates[] = {60, 2, 10, 15, 30, 120};
  for (auto [w, h] : shapes) {
    std::map<std::string, Throw> reference;
    for (double fps : rates) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(static_cast<int>(fps)) + " fps");
      std::filesystem::remove_all(dataDir);  // each a first launch
      // Past the longest step the game clock takes, it runs slower than the
      // real one: the menu comes that much later.
      const double slower = std::max(1.0, 1.0 / fps / pf::Engine::MAX_FRAME_TIME);
      boot(w, h, fps);
      runOk("wait " + std::to_string(11 * slower) + "\n");
      ASSERT_TRUE(game().levelLoadingDone);
      runOk(slowerWaits(startSingle("Al") + "wait 2\n", slower));  // the camera has come back to the ball
      mainScript& m = game();
      const Picture pic = ballPicture(*engine, m);
      ASSERT_LT(pic.top, m.TAP_RECT_HEIGHT) << "the whole resting ball lies in the throw zone";
      ASSERT_TRUE(pic.left > m.pauseBtnSize.x || pic.bottom > m.pauseBtnSize.y) << "nor reaches the pause button";
      const float cx = (pic.left + pic.right) / 2, cy = (pic.bottom + pic.top) / 2;
      const float mx = (pic.right - pic.left) * 0.05f, my = (pic.top - pic.bottom) * 0.05f;
      const std::pair<const char*, pf::Vec2> starts[] = {{"centre", {cx, cy}},
                                                         {"top", {cx, pic.top - my}},
                                                         {"bottom", {cx, pic.bottom + my}},
                                                         {"left", {pic.left + mx, cy}},
                                                         {"right", {pic.right - mx, cy}},
                                                         {"above the zone", {cx, m.TAP_RECT_HEIGHT + 2}}};
      for (bool afterThrow : {true, false}) {
        m.saveData.spinAfterThrow = afterThrow;
        // Slow enough that the force is not at a limit, so a timing error would show.
        const float seconds = afterThrow ? 0.4f : 0.55f;
        for (auto [name, p] : starts) {
          const std::string key = std::string(afterThrow ? "after-throw spin, " : "in-swipe spin, ") + name;
          pf::Random::seed(99);  // the same speed draw for the same swipe
          const pf::Vec2 end = p + pf::Vec2(0.03f * static_cast<float>(w), 0.55f * static_cast<float>(h));
          runOk("swipe " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(end.x) + " " +
                std::to_string(end.y) + " " + std::to_string(seconds) + "\nframes 2\n");
          Throw t{m.shotStarted, m.shootForce, m.shootAngle};
          const bool above = std::string(name) == "above the zone";
          EXPECT_EQ(t.thrown, !above) << key;
          if (fps == 60) {
            reference[key] = t;
            if (t.thrown) {
              EXPECT_GT(t.force, 30.0f) << key;
              EXPECT_LT(t.force, 70.0f) << key;
            }
          } else if (t.thrown) {
            EXPECT_NEAR(t.force, reference[key].force, 1e-3f) << key;
            EXPECT_NEAR(t.angle, reference[key].angle, 1e-5f) << key;
          }
          if (t.thrown) {
            m.cancelInvoke("resetBall");
            m.resetBall();
          }
        }
      }
    }
  }
}

// A browser page on a busy machine hears input only between frames, and its
// frames can last half a second: a whole swipe may reach the game a frame
// after it happened, each event older than the frame that reads it.
TEST_F(RealTimeInput, ASwipeHeardAFrameLateKeepsTheFingersTime) {
  bootToMenu(540, 960, 10);
  runOk(startSingle("Al") + "wait 2\n");
  mainScript& m = game();
  const Picture pic = ballPicture(*engine, m);
  const pf::Vec2 c((pic.left + pic.right) / 2, (pic.bottom + pic.top) / 2);
  for (bool afterThrow : {true, false}) {
    SCOPED_TRACE(afterThrow ? "after-throw spin" : "in-swipe spin");
    m.saveData.spinAfterThrow = afterThrow;
    pf::Input& in = engine->input();
    in.pushPointerDown(c, 0.55f);
    in.pushPointerMove(c + pf::Vec2(0, 150), 0.45f);
    in.pushPointerMove(c + pf::Vec2(0, 520), 0.35f);  // past the throw line
    in.pushPointerUp(c + pf::Vec2(0, 520), 0.25f);
    runOk("frames 2\n");
    ASSERT_TRUE(m.shotStarted);
    // After-throw spin throws as the finger crosses the line, the other on release.
    EXPECT_NEAR(m.tapEndTime - m.tapStartTime, afterThrow ? 0.2f : 0.3f, 1e-3f);
    m.cancelInvoke("resetBall");
    m.resetBall();
  }
}

/// Where the ball is at the start of every physics step of a roll.
class BallTrace : public pf::ComponentT<BallTrace> {
 public:
  const char* typeName() const override { return "BallTrace"; }
  mainScript* game = nullptr;
  std::vector<pf::Vec3> steps;
  void fixedUpdate() override {
    if (game && game->shotStarted && game->thisTransform) steps.push_back(game->thisTransform->worldPosition());
  }
  /// The ball's x as it passes z (linear between steps 0.02 s apart); NaN if it never did.
  float xAt(float z) const {
    for (size_t i = 1; i < steps.size(); ++i)
      if (steps[i - 1].z < z && steps[i].z >= z)
        return glm::mix(steps[i - 1].x, steps[i].x, (z - steps[i - 1].z) / (steps[i].z - steps[i - 1].z));
    return std::nanf("");
  }
};

struct Feel {
  float place = 0;             // ball x when it leaves the hand
  float force = 0, angle = 0;  // the launch
  float drift = 0;             // sideways travel from there to the front of the rack
};

// A finger drags the ball sideways, swipes up past the throw line and, in
// after-throw spin mode, sweeps sideways while the ball rolls; in in-swipe
// spin mode the swipe bends out and back. The panel reads it 60 times a
// second (FingerClock) whatever the frame rate, each reading with its age.
Feel throwAlongFingerPath(pf::Engine& e, mainScript& m, pf::Vec2 c, bool afterThrow) {
  m.saveData.spinAfterThrow = afterThrow;
  pf::Random::seed(99);  // the same speed draw for the same swipe
  BallTrace* trace = m.node()->get<BallTrace>();
  if (!trace) trace = m.node()->addComponent<BallTrace>();
  trace->game = &m;
  trace->steps.clear();
  const float W = m.screenWidth, H = m.TAP_RECT_HEIGHT;
  // Seconds since the press: placement to 0.3, swipe to 0.5, steering to 1.
  auto finger = [&](float t) {
    if (t <= 0.3f) return c + pf::Vec2(0.11f * W * t / 0.3f, 0);
    const float u = std::min(1.0f, (t - 0.3f) / 0.2f);
    pf::Vec2 p = c + pf::Vec2(0.11f * W, 2.0f * H * u);
    p.x += afterThrow ? 0.04f * W * u : -0.15f * W * std::sin(3.1416f * u);  // slant, or out and back
    if (afterThrow && t > 0.5f) p.x += 0.3f * W * std::min(1.0f, (t - 0.5f) / 0.5f);
    return p;
  };
  const int last = afterThrow ? 60 : 30;  // the lift, in readings
  int n = 0;
  Feel f;
  FingerClock hand;
  while (n <= last || m.shotStarted) {
    if (!m.shotStarted) f.place = m.thisTransform->worldPosition().x;
    hand.beforeFrame(e.unscaledTime(), e.unscaledDeltaTime(), [&](float age) {
      if (n > last) return;
      const pf::Vec2 p = finger(static_cast<float>(n) / 60.0f);
      if (n == 0) e.input().pushPointerDown(p, age);
      else if (n < last) e.input().pushPointerMove(p, age);
      else e.input().pushPointerUp(p, age);
      ++n;
    });
    e.frame();
    if (m.shotStarted && f.force == 0) f.force = m.shootForce, f.angle = m.shootAngle;
    if (m.ballReachedEnd) break;
  }
  f.drift = trace->xAt(m.pinsObjArray[0]->worldPosition().z - 3.0f) - f.place;
  m.cancelInvoke("resetBall");
  m.resetBall();
  return f;
}

// What a finger does depends on how far and how fast it moved, never on how
// many frames the phone drew meanwhile; 60 fps is the feel as tuned.
TEST_F(RealTimeInput, TheSameFingerPathPlacesLaunchesAndSteersAlikeAtEveryFrameRate) {
  std::map<bool, Feel> reference;
  for (double fps : {60.0, 10.0, 15.0, 30.0, 120.0}) {
    std::filesystem::remove_all(dataDir);
    bootToMenu(540, 960, fps);
    runOk(startSingle("Al") + "wait 2\n");
    mainScript& m = game();
    const Picture pic = ballPicture(*engine, m);
    const pf::Vec2 c((pic.left + pic.right) / 2, (pic.bottom + pic.top) / 2);
    for (bool afterThrow : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps, " +
                   (afterThrow ? "after-throw spin" : "in-swipe spin"));
      const Feel f = throwAlongFingerPath(*engine, m, c, afterThrow);
      ASSERT_GT(f.force, 0.0f) << "thrown";
      ASSERT_FALSE(std::isnan(f.drift)) << "reached the rack";
      if (fps == 60.0) {
        reference[afterThrow] = f;
        EXPECT_GT(std::fabs(f.place), 0.25f) << "placed off the middle";
        EXPECT_GT(std::fabs(f.drift), 1.0f) << "steered or spun well aside";
        continue;
      }
      const Feel& r = reference[afterThrow];
      EXPECT_NEAR(f.place, r.place, 0.01f * std::fabs(r.place));
      EXPECT_NEAR(f.force, r.force, 0.01f * r.force);
      EXPECT_NEAR(f.angle, r.angle, 0.01f * std::fabs(r.angle));
      EXPECT_NEAR(f.drift, r.drift, 0.01f * std::fabs(r.drift));
    }
  }
}

// A slow frame can hold a whole swipe across the chooser: it turns the
// carousel as many balls as the same swipe does at 60 fps.
TEST_F(RealTimeInput, ALongSwipeTurnsTheChooserAsFarAtEveryFrameRate) {
  int at60 = -1;
  for (double fps : {60.0, 10.0}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
    std::filesystem::remove_all(dataDir);
    bootToMenu(540, 960, fps);
    runOk(startSingle("Al") + "back\nwait 1\ntap Canvas/AllParent/Pause/SelectBallBtn\nwait 1\n");
    mainScript& m = game();
    ASSERT_TRUE(m.bBallSelectionActive);
    m.saveData.selectedBall[0] = 0;
    runOk("swipe 60 500 480 500 0.1\nframes 2\n");
    if (fps == 60.0) {
      at60 = m.saveData.selectedBall[0];
      EXPECT_GE(at60, 3) << "a swipe across the screen turns several balls";
    } else {
      EXPECT_EQ(m.saveData.selectedBall[0], at60);
    }
  }
}

}  // namespace
