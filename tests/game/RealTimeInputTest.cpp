// Throwing as a player meets it: at the frame rates phones really give, a
// quick swipe may start, cross the throw line and end inside one frame. A
// swipe from anywhere on the ball's picture throws on every screen shape, with
// the force and direction the same swipe gives at 60 fps.
#include <map>
#include <regex>

#include "GameFixture.h"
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

}  // namespace
