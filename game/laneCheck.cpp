// The lane's integrity check. Sections: the watcher (what it counts, frame
// by frame); the extreme throws (input fed like a finger); the run.
#include "game/laneCheck.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "game/autoplay.h"
#include "game/boot.h"
#include "game/mainScript.h"
#include "game/tuning.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Script.h"
#include "platform/StopSignals.h"

namespace {

// The closed box of the level scene (inner faces, with a pin's reach to
// spare) and the out-of-play shelf's top, 12.5 below the deck.
constexpr float BOX_X = 8.3f, BOX_Z0 = -12.6f, BOX_Z1 = 109.6f, BOX_TOP = 9.0f;
constexpr float SHELF_TOP = -Tuning::OUT_OF_PLAY_DROP;
// A ball is given this much game time to be resolved.
constexpr double RESOLVE_LIMIT = 30.0;

// Marks its pin as touched when a ball or another pin meets it.
class TouchMark : public pf::ComponentT<TouchMark> {
 public:
  const char* typeName() const override { return "TouchMark"; }
  bool touched = false;
  void onCollisionEnter(const pf::Collision& c) override {
    if (c.other && c.other->attachedBody()) touched = true;
  }
};

// Lying down, off the deck or out of play: no doubt that the pin is down
// (a pin leaning up to 60 degrees on a kickback may count either way).
bool plainlyDown(const pf::Node& pin) {
  const pf::Vec3 p = pin.worldPosition();
  return pin.up().y < 0.5f || p.y < 0.5f || p.z > 101.0f || std::fabs(p.x) > 6.0f;
}

class Watcher {
 public:
  Watcher(LaneCheckCounts& c, const LaneCheckOptions& o) : c_(c), o_(o) {}

  /// After every frame.
  void frame(pf::Engine& e, mainScript& m) {
    ++c_.frames;
    if (!m.pinsObjArray[0]) return;
    if (!marks_[0]) attach(m);
    if (m.shotStarted && !shot_) begin(e, m);
    if (!shot_) return;
    // The pocket boost pushes every pin without touching it.
    if (m.hitStarted && !hit_) {
      hit_ = true;
      if (m.thisTransform) hitAt_ = m.thisTransform->worldPosition();
      if (boostable_ && Tuning::inPocketBoostWindow(hitAt_.x))
        for (TouchMark* t : marks_) t->touched = true;
    }
    for (size_t k = 0; k < 10; ++k) {
      pf::Node* pin = m.pinsObjArray[k];
      if (m.fallenArray[k] == 1 && !counted_[k]) {
        counted_[k] = true;
        downThisBall_ += (downThisBall_.empty() ? "pin " : ", pin ") + std::to_string(k);
        if (!marks_[k]->touched) fault(c_.downUntouched, "pin " + std::to_string(k) + " counted down untouched");
      }
      const pf::Vec3 p = pin->worldPosition();
      const bool onShelf = m.fallenArray[k] == 1 && std::fabs(p.y - (SHELF_TOP + 1.35f)) < 0.2f;
      const bool inside = p.y >= SHELF_TOP - 1.0f && p.y <= BOX_TOP && std::fabs(p.x) <= BOX_X && p.z >= BOX_Z0 && p.z <= BOX_Z1;
      if ((!inside || (p.y < -4.5f && !onShelf)) && !outside_[k]) {
        outside_[k] = true;
        fault(c_.pinsOutside, "pin " + std::to_string(k) + " outside the box at " + where(p));
      }
      lastDownStanding_[k] = m.fallenArray[k] == 0 && plainlyDown(*pin);
    }
    if (m.shotStarted && e.time() - start_ > RESOLVE_LIMIT) {
      fault(c_.unresolved, "a ball unresolved after " + std::to_string(RESOLVE_LIMIT) + " s");
      stalled = true;
    }
    if (!m.shotStarted) end(m);
  }

  bool stalled = false;

 private:
  void attach(mainScript& m) {
    for (size_t k = 0; k < 10; ++k) marks_[k] = m.pinsObjArray[k]->addComponent<TouchMark>();
  }
  void begin(pf::Engine& e, mainScript& m) {
    shot_ = true;
    hit_ = false;
    start_ = e.time();
    lost0_ = m.lostBallCount;
    boostable_ = m.totalFallenPins == 0;
    for (size_t k = 0; k < 10; ++k) {
      counted_[k] = m.fallenArray[k] == 1;
      outside_[k] = false;
      lastDownStanding_[k] = false;
      // Pins still standing start this ball untouched.
      if (!counted_[k]) marks_[k]->touched = false;
    }
    gutter_ = reachedEnd_ = false;
    pinsThisBall_ = 0;
    downThisBall_.clear();
    hitAt_ = pf::Vec3(0.0f);
  }
  // The frame after resetBall: the flags of the ball are cleared, so what
  // it did was read on the frames before.
  void end(mainScript& m) {
    shot_ = false;
    ++c_.balls;
    // A ball cut short by the end of a game is not resolved; it counts no pins.
    if (reachedEnd_)
      for (size_t k = 0; k < 10; ++k)
        if (lastDownStanding_[k]) fault(c_.standingWhileDown, "pin " + std::to_string(k) + " counted standing while down");
    if (gutter_ && pinsThisBall_ > 0)
      fault(c_.gutterKnocks, "a gutter ball knocked " + std::to_string(pinsThisBall_) + " pins (" + downThisBall_ + "), its first contact " +
                                 (hit_ ? "at " + where(hitAt_) : std::string("none")));
    if (m.lostBallCount != lost0_) fault(c_.rescued, "a ball resolved by the lost-ball net");
  }

 public:
  /// The per-ball flags, read while the ball is still running.
  void track(const mainScript& m) {
    if (!shot_ || !m.shotStarted) return;
    gutter_ = m.enteredGutterballTrigger;
    pinsThisBall_ = m.fallenPinsCurShot;
    reachedEnd_ = m.ballReachedEnd;
  }

 private:
  static std::string where(const pf::Vec3& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
  }
  void fault(int& count, const std::string& what) {
    ++count;
    if (o_.log) o_.log("ball " + std::to_string(c_.balls + 1) + ": " + what);
  }

  LaneCheckCounts& c_;
  const LaneCheckOptions& o_;
  TouchMark* marks_[10] = {};
  bool shot_ = false, hit_ = false, boostable_ = false, gutter_ = false, reachedEnd_ = false;
  int pinsThisBall_ = 0, lost0_ = 0;
  double start_ = 0.0;
  pf::Vec3 hitAt_{0.0f};
  std::string downThisBall_;
  bool counted_[10] = {}, outside_[10] = {}, lastDownStanding_[10] = {};
};

// ---------------------------------------------------------------- extreme throws

// A throw as a finger makes it: a path through points over some seconds,
// then, in after-throw spin mode, steering at full tilt one way until the
// ball reaches the end (the finger sweeps the screen, lifts and sweeps again).
struct Throw {
  const char* why;
  bool afterThrow;  // spin mode
  std::vector<pf::Vec2> path;
  float seconds;
  int steer;  // -1, 0, +1
};

std::vector<Throw> extremeThrows() {
  std::vector<Throw> t;
  for (bool after : {true, false}) {
    t.push_back({"full-width diagonal to the right, quick", after, {{10, 100}, {539, 210}}, 0.05f, 0});
    t.push_back({"full-width diagonal to the left, quick", after, {{539, 100}, {10, 210}}, 0.05f, 0});
    t.push_back({"fastest, straight", after, {{270, 100}, {270, 900}}, 0.05f, 0});
    t.push_back({"slowest, straight", after, {{270, 100}, {270, 500}}, 1.2f, 0});
    t.push_back({"sideways at the slowest, to the right", after, {{10, 100}, {539, 210}}, 1.2f, 0});
    t.push_back({"sideways at the slowest, to the left", after, {{539, 100}, {10, 210}}, 1.2f, 0});
    t.push_back({"fastest diagonal", after, {{10, 100}, {539, 900}}, 0.05f, 0});
  }
  t.push_back({"steered right all the way", true, {{270, 100}, {270, 450}}, 0.1f, +1});
  t.push_back({"steered left all the way", true, {{270, 100}, {270, 450}}, 0.1f, -1});
  t.push_back({"aimed left, bent back right as far as a swipe can", false, {{539, 100}, {10, 300}, {539, 500}}, 0.15f, 0});
  t.push_back({"aimed right, bent back left as far as a swipe can", false, {{10, 100}, {539, 300}, {10, 500}}, 0.15f, 0});
  return t;
}

std::string slowed(const char* script, double slow) {
  std::string out;
  for (const char* line = script; *line;) {
    const char* end = std::strchr(line, '\n');
    const std::string l(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
    out += l.rfind("wait ", 0) == 0 ? "wait " + std::to_string(std::stod(l.substr(5)) * slow) : l;
    out += "\n";
    line = end ? end + 1 : line + l.size();
  }
  return out;
}

// Past the longest step the game clock falls behind the real one the script
// waits on (slowdownAt): its waits and limits last `slow` times as long.
bool runScript(pf::Engine& e, const char* text, double slow) {
  pf::ScriptRunner r(e);
  r.waitLimit *= slow;
  r.loadText(slowed(text, slow));
  r.attach();
  const double limit = e.unscaledTime() + 600.0 * slow;
  while (!r.finished() && e.unscaledTime() < limit && !e.quitRequested()) e.frame();
  return r.finished() && r.exitCode() == 0;
}

// One frame with the watcher after it; false once the run cannot go on.
bool step(pf::Engine& e, mainScript& m, Watcher& w) {
  e.frame();
  w.track(m);
  w.frame(e, m);
  return !w.stalled && !e.quitRequested();
}

// Ready for a throw: the scorecard tapped away, a finished game replayed.
bool ready(pf::Engine& e, mainScript& m, Watcher& w, double slow) {
  const float W = m.screenWidth, H = m.TAP_RECT_HEIGHT;
  const double limit = e.unscaledTime() + 60.0 * slow;
  while (e.unscaledTime() < limit) {
    if (m.bGameComplete) {
      if (!runScript(e, "wait 4\ntap Canvas/AllParent/GameOver/ButtonsPlace/Buttons/PlayAgainBtn\nwait 1\n", slow))
        return false;
      continue;
    }
    const bool idle = m.curScreen == SCREENS::InGame && m.screenToGoAfterMenuAnim == SCREENS::Null && !m.shotStarted && !m.bGamePaused;
    if (idle && !m.scorecardActive) return true;
    if (idle && m.scorecardAnimValue < 0.02f) {
      e.input().pushPointerDown({W * 0.5f, H * 0.5f});
      if (!step(e, m, w)) return false;
      e.input().pushPointerUp({W * 0.5f, H * 0.5f});
    }
    if (!step(e, m, w)) return false;
  }
  return false;
}

// The finger of one throw, read 60 times a second whatever the frame rate
// (FingerClock): the press, the path, the steering, the lift.
bool throwOne(pf::Engine& e, mainScript& m, Watcher& w, const Throw& t, double slow) {
  if (!ready(e, m, w, slow)) return false;
  m.saveData.spinAfterThrow = t.afterThrow;
  pf::Input& in = e.input();
  const int readings = std::max(1, static_cast<int>(std::lround(t.seconds * 60.0f)));
  const int legs = static_cast<int>(t.path.size()) - 1;
  pf::Vec2 p = t.path.front();
  int n = 0;  // readings made
  bool lifted = false, relift = false;
  auto reading = [&](float age) {
    if (lifted) return;
    if (n == 0) {
      in.pushPointerDown(p, age);
    } else if (n <= readings) {
      const float u = static_cast<float>(n) / static_cast<float>(readings) * static_cast<float>(legs);
      const int leg = std::min(legs - 1, static_cast<int>(u));
      p = glm::mix(t.path[static_cast<size_t>(leg)], t.path[static_cast<size_t>(leg) + 1], u - static_cast<float>(leg));
      in.pushPointerMove(p, age);
    } else if (relift) {
      // Lifted at the screen's edge: down again at the other.
      p.x = t.steer > 0 ? 5.0f : m.screenWidth - 5.0f;
      in.pushPointerDown(p, age);
      relift = false;
    } else if (t.steer != 0 && m.shotStarted && !m.ballReachedEnd) {
      // 50 pixels a reading is the most the steering takes from one step.
      p.x += 50.0f * static_cast<float>(t.steer);
      relift = p.x < 5.0f || p.x > m.screenWidth - 5.0f;
      if (relift) in.pushPointerUp(p, age);
      else in.pushPointerMove(p, age);
    } else {
      in.pushPointerUp(p, age);
      lifted = true;
    }
    ++n;
  };
  FingerClock hand;
  while (!lifted) {
    hand.beforeFrame(e.unscaledTime(), e.unscaledDeltaTime(), reading);
    if (!step(e, m, w)) return false;
  }
  // Watched to its resolution.
  while (m.shotStarted)
    if (!step(e, m, w)) return false;
  return true;
}

LaneCheckCounts extremes(const LaneCheckOptions& o, LaneCheckCounts c, const std::string& dataDir) {
  BootOptions b;
  b.headless = true;
  b.seed = o.seed;
  b.dataDir = dataDir;
  b.contentDir = o.contentDir;
  b.frameRate = o.frameRate;
  const double slow = slowdownAt(o.frameRate);
  auto engine = bootGame(b);
  if (!engine) return c;
  pf::Engine& e = *engine;
  const int before = c.balls;
  Watcher w(c, o);
  if (!runScript(
          e,
          "wait 9\ntap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\n"
          "type Canvas/AllParent/EnterName/NamePlayer1 Edge\ntap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n",
          slow))
    return c;
  mainScript& m = *theMainScript();
  if (m.curScreen == SCREENS::Tips && !runScript(e, "tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n", slow)) return c;
  if (m.curScreen == SCREENS::Help && !runScript(e, "press 270 480\nrelease\nwait 1\n", slow)) return c;
  for (const Throw& t : extremeThrows()) {
    const int faults0 = c.unresolved + c.rescued + c.pinsOutside + c.downUntouched + c.standingWhileDown + c.gutterKnocks;
    if (!throwOne(e, m, w, t, slow)) {
      if (e.quitRequested()) break;  // stopped by a signal
      if (!w.stalled) ++c.unresolved;
      if (o.log) o.log(std::string("extreme throw \"") + t.why + "\" did not finish");
      break;
    }
    const int faults = c.unresolved + c.rescued + c.pinsOutside + c.downUntouched + c.standingWhileDown + c.gutterKnocks;
    if (faults != faults0 && o.log) o.log(std::string("  in the extreme throw \"") + t.why + "\"");
  }
  c.extremeBalls += c.balls - before;
  return c;
}

}  // namespace

std::string LaneCheckCounts::summary() const {
  return "balls " + std::to_string(balls) + " (extreme " + std::to_string(extremeBalls) + "), unresolved " +
         std::to_string(unresolved) + ", rescued by the lost-ball net " + std::to_string(rescued) + ", pins outside the box " +
         std::to_string(pinsOutside) + ", counted down untouched " + std::to_string(downUntouched) +
         ", counted standing while down " + std::to_string(standingWhileDown) + ", gutter balls that knocked pins " +
         std::to_string(gutterKnocks);
}

LaneCheckCounts runLaneCheck(const LaneCheckOptions& o) {
  LaneCheckCounts c;
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("pindrift-lanecheck-" + std::to_string(::getpid()))).string();
  const char* modes[] = {"ten-pin", "time-trial", "vs-cpu"};
  for (int k = 0; k < 3 && o.autoBalls > 0; ++k) {
    const int target = c.balls + (o.autoBalls - c.balls) / (3 - k);
    std::filesystem::remove_all(dir);
    LaneCheckCounts mine = c;
    Watcher w(mine, o);
    AutoplayOptions a;
    a.mode = modes[k];
    a.seed = o.seed + static_cast<uint64_t>(k);
    a.games = 1000;
    a.dataDir = dir;
    a.contentDir = o.contentDir;
    a.frameRate = o.frameRate;
    a.printGames = false;
    a.watch = [&](pf::Engine& e, mainScript& m) {
      w.track(m);
      w.frame(e, m);
      return !w.stalled && mine.balls < target;
    };
    const int status = runAutoplay(a);
    if (pf::stopSignal() != 0) break;
    if (status != 0 && !w.stalled) {
      ++mine.unresolved;
      if (o.log) o.log(std::string("autoplay in ") + modes[k] + " stopped early");
    }
    c = mine;
  }
  if (o.extremes && pf::stopSignal() == 0) {
    std::filesystem::remove_all(dir);
    c = extremes(o, c, dir);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return c;
}
