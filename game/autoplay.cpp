#include "game/autoplay.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/StopSignals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Game-clock seconds as the real clock the script waits on measures them.
double slowOf(const pf::Engine& e) {
  return std::max(1.0, static_cast<double>(e.unscaledDeltaTime()) / pf::Engine::MAX_FRAME_TIME);
}

std::string wait(double seconds, double slow) { return "wait " + std::to_string(seconds * slow) + "\n"; }

// Runs script lines to their end (menus are driven exactly like a player would).
bool script(pf::Engine& e, const std::string& text, double slow) {
  pf::ScriptRunner r(e);
  r.out = [](const std::string& s) { pf::logWarn("autoplay: " + s); };
  r.waitLimit *= slow;
  r.loadText(text);
  r.attach();
  const double limit = e.unscaledTime() + 600.0 * slow;
  while (!r.finished() && e.unscaledTime() < limit && !e.quitRequested()) e.frame();
  e.beforeInput = nullptr;
  return r.finished() && r.exitCode() == 0;
}

}  // namespace

// The bot: places the ball, then swipes up with a varied slant and speed,
// and sometimes steers after the release, as a player would. It moves in
// readings of its hand (FingerClock), so it plays alike at every frame rate.
class AutoplayDriver::Bot {
 public:
  explicit Bot(uint64_t seed) : rng_(seed) {}

  /// The game has run a frame: it has heard every reading so far.
  void frameStart() { fresh_ = true; }

  /// One reading of the hand, `age` seconds before the coming frame's poll.
  void step(pf::Engine& e, mainScript& m, float age) {
    pf::Input& in = e.input();
    const float W = m.screenWidth, H = m.TAP_RECT_HEIGHT;
    auto down = [&](pf::Vec2 p) { in.pushPointerDown(finger_ = p, age), fresh_ = false; };
    auto move = [&](pf::Vec2 p) { in.pushPointerMove(finger_ = p, age), fresh_ = false; };
    auto up = [&](pf::Vec2 p) { in.pushPointerUp(finger_ = p, age), fresh_ = false; };
    switch (phase_) {
      case Phase::Idle: {
        // What the game shows is read only once it has heard the last reading.
        if (!fresh_) return;
        const bool ready = m.curScreen == SCREENS::InGame && m.screenToGoAfterMenuAnim == SCREENS::Null && !m.shotStarted && !m.bGamePaused &&
                           !m.bGameComplete && !m.aiPlaying;
        if (!ready) return;
        if (m.scorecardActive && m.scorecardAnimValue < 0.02f && !m.ballReachedEnd) {
          // The card waits for a tap on the lower screen to hand over.
          down({W * 0.5f, H * 0.5f});
          phase_ = Phase::CloseCard;
          return;
        }
        if (m.scorecardActive) return;
        plan(W, H, m);
        down({x_, y0_});
        phase_ = Phase::Place;
        frame_ = 0;
        return;
      }
      case Phase::CloseCard:
        up({W * 0.5f, H * 0.5f});
        phase_ = Phase::Idle;
        return;
      case Phase::Place: {
        // Drag sideways to the chosen start point, a few pixels a reading.
        if (std::fabs(x_ - placeX_) > 1.0f) {
          x_ += std::clamp(placeX_ - x_, -12.0f, 12.0f);
          move({x_, y0_});
          return;
        }
        phase_ = Phase::Swipe;
        frame_ = 0;
        sx_ = x_;
        crossed_ = false;
        return;
      }
      case Phase::Swipe: {
        ++frame_;
        const float t = std::min(1.0f, static_cast<float>(frame_) / static_cast<float>(swipeFrames_));
        move({sx_ + slant_ * t, y0_ + length_ * t});
        // After-throw spin throws as the finger crosses the line; the hand
        // notices a reading later and turns to steering.
        if (t >= 1.0f || crossed_) {
          phase_ = Phase::Steer;
          frame_ = 0;
        }
        crossed_ = crossed_ || (m.saveData.spinAfterThrow && finger_.y > y0_ + H);
        return;
      }
      case Phase::Steer: {
        ++frame_;
        if (frame_ <= steerFrames_) {
          move({finger_.x + steer_, finger_.y});
          return;
        }
        up(finger_);
        phase_ = Phase::Wait;
        return;
      }
      case Phase::Wait:
        if (fresh_ && !m.shotStarted) phase_ = Phase::Idle;
        return;
    }
  }

 private:
  enum class Phase { Idle, CloseCard, Place, Swipe, Steer, Wait };
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

  float normal(float mean, float sd) { return std::normal_distribution<float>(mean, sd)(rng_); }

  // Plays like a steady amateur: an angled line on a full rack, the middle
  // of what is left on a second ball, with a hand that is never quite exact.
  void plan(float W, float H, const mainScript& m) {
    y0_ = H * 0.3f;
    x_ = W * 0.5f;
    if (!handChosen_) {
      handChosen_ = true;
      hand_ = uniform(0.0f, 1.0f) < 0.8f ? 1.0f : -1.0f;  // mostly right-handed
    }
    if (m.curShot == 0) {
      // A full rack: start a little to the side and cross back toward the
      // pocket at an angle, the line that carries the pins best.
      placeX_ = W * 0.5f + hand_ * uniform(0.0f, 30.0f);
      slant_ = -hand_ * uniform(-4.0f, 22.0f);
    } else {
      // Pins left standing: aim at the middle of what is left.
      float sum = 0;
      int n = 0;
      for (size_t k = 0; k < 10; ++k)
        if (m.fallenArray[k] == 0 && m.pinsObjArray[k]) {
          sum += m.pinsObjArray[k]->worldPosition().x;
          ++n;
        }
      const float target = normal(n > 0 ? sum / static_cast<float>(n) : 0.0f, 0.8f);
      // Start a little to the side; a pixel of drag moves the ball ~0.015 units.
      const float offsetPx = hand_ * uniform(0.0f, 30.0f);
      placeX_ = W * 0.5f + offsetPx;
      const float startX = offsetPx * 500.0f / (W * 60.0f);
      // About 2 s to the pins; sideways speed is 25 units/s per screen width.
      slant_ = (target - startX) / (25.0f * 2.0f) * W;
    }
    length_ = H * uniform(1.15f, 1.8f);
    swipeFrames_ = static_cast<int>(uniform(5.0f, 16.0f));
    steerFrames_ = uniform(0.0f, 1.0f) < 0.2f ? static_cast<int>(uniform(2.0f, 8.0f)) : 0;
    steer_ = uniform(-2.0f, 2.0f);
  }

  std::mt19937_64 rng_;
  Phase phase_ = Phase::Idle;
  float x_ = 0, y0_ = 0, placeX_ = 0, sx_ = 0, slant_ = 0, length_ = 0, steer_ = 0;
  int frame_ = 0, swipeFrames_ = 8, steerFrames_ = 0;  // counted in readings of the hand
  bool handChosen_ = false, crossed_ = false, fresh_ = true;
  pf::Vec2 finger_{0.0f};
  float hand_ = 1.0f;
};

namespace {

// The results screen has arrived, its buttons show and no menu animation
// runs: a tap on "play again" now is taken, not dropped.
bool resultsSettled(const mainScript& m) {
  return m.curScreen == SCREENS::GameOver && m.screenToGoAfterMenuAnim == SCREENS::Null && !m.bAnimateGui &&
         m.btnAnimValue == m.btnAnimTarget && m.gameOverButtonsParent && m.gameOverButtonsParent->activeInHierarchy();
}

// Taps "play again" once the results can take it, and checks that a new game
// began; a dropped tap is tried again rather than reported as a game.
bool playAgain(pf::Engine& e, mainScript& m) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double slow = slowOf(e), limit = e.unscaledTime() + 30.0 * slow;
    while (!resultsSettled(m) && e.unscaledTime() < limit && !e.quitRequested()) e.frame();
    if (e.quitRequested()) return false;
    if (!resultsSettled(m)) break;
    if (!script(e, "tap Canvas/AllParent/GameOver/ButtonsPlace/Buttons/PlayAgainBtn\n" + wait(1, slow), slow))
      return false;
    if (!m.bGameComplete) return true;
    pf::logWarn("autoplay: the play-again tap was not taken; trying again");
  }
  std::fprintf(stderr, "autoplay: no new game began after the results\n");
  return false;
}

nlohmann::ordered_json report(const mainScript& m, uint64_t seed, const std::string& mode, double sim, double wall) {
  nlohmann::ordered_json g;
  g["seed"] = seed;
  g["mode"] = mode;
  g["players"] = nlohmann::ordered_json::array();
  for (int p = 0; p < m.playerCount; ++p) {
    const size_t k = static_cast<size_t>(p);
    nlohmann::ordered_json pj;
    pj["name"] = (m.modeType == MODE_TYPE::VS_CPU && p == 1) ? std::string("CPU") : m.saveData.playerNames[k];
    int strikes = 0, spares = 0;
    if (m.gameMode == GAME_MODE::TEN_PIN) {
      std::vector<std::string> boxes(m.eachShotScoreString[k].begin(), m.eachShotScoreString[k].end());
      for (const auto& b : boxes) {
        strikes += b == "X";
        spares += b == "/";
      }
      pj["boxes"] = boxes;
      pj["frames"] = m.runningTotalScoreArray[k];
      pj["final"] = m.runningTotalScoreArray[k][9];
    } else {
      pj["final"] = m.scoreValue;
    }
    pj["balls"] = m.throwNumber[k];
    pj["strikes"] = strikes;
    pj["spares"] = spares;
    g["players"].push_back(pj);
  }
  g["simulatedSeconds"] = sim;
  g["wallSeconds"] = wall;
  return g;
}

}  // namespace

double slowdownAt(double frameRate) { return std::max(1.0, 1.0 / frameRate / pf::Engine::MAX_FRAME_TIME); }

AutoplayDriver::AutoplayDriver(uint64_t seed) : bot_(std::make_unique<Bot>(seed * 7919 + 17)) {}
AutoplayDriver::~AutoplayDriver() = default;

void AutoplayDriver::frame(pf::Engine& e, mainScript& m) {
  // Close the help overlay when it shows.
  if (m.curScreen == SCREENS::Help && m.screenToGoAfterMenuAnim == SCREENS::Null) {
    e.input().pushPointerDown({10, 500});
    e.frame();
    e.input().pushPointerUp({10, 500});
  }
  bot_->frameStart();
  hand_.beforeFrame(e.unscaledTime(), e.unscaledDeltaTime(), [&](float age) { bot_->step(e, m, age); });
  e.frame();
}

namespace {
const char* menuButton(const AutoplayOptions& o) {
  if (o.mode == "ten-pin") return o.players == 1 ? "MainMenu/SinglePlayerBtn" : "MainMenu/PassNPlayBtn";
  if (o.mode == "time-trial") return "MainMenu/TimeTrialBtn";
  if (o.mode == "vs-cpu") return "MainMenu/VsCpuBtn";
  return nullptr;
}
}  // namespace

bool autoplayStartGame(pf::Engine& e, const AutoplayOptions& o) {
  const char* menuBtn = menuButton(o);
  if (!menuBtn || o.players < 1 || o.players > 4) return false;
  const double slow = slowdownAt(o.frameRate);
  std::string start = wait(9, slow) + "tap Canvas/AllParent/" + std::string(menuBtn) + "\n" + wait(1, slow);
  if (o.mode == "ten-pin" && o.players > 1)
    start += "tap Canvas/AllParent/ModeSelect/" + std::to_string(o.players) + "PlayersBtn\n" + wait(1, slow);
  const char* names[] = {"Ada", "Bo", "Cy", "Di"};
  for (int p = 0; p < (o.mode == "ten-pin" ? o.players : 1); ++p)
    start += "type Canvas/AllParent/EnterName/NamePlayer" + std::to_string(p + 1) + " " + names[p] + "\n";
  start += "tap Canvas/AllParent/EnterName/StartGameBtn\n" + wait(1, slow);
  if (!script(e, start, slow)) return false;
  mainScript* m = theMainScript();
  return m->curScreen != SCREENS::Tips || script(e, "tap Canvas/AllParent/Tips/ContinueBtn\n" + wait(1, slow), slow);
}

bool autoplayPlayAgain(pf::Engine& e) { return playAgain(e, *theMainScript()); }

namespace {
// The games from the first ball on, with a line for each.
int playGames(pf::Engine& e, const AutoplayOptions& o) {
  mainScript* m = theMainScript();

  AutoplayDriver driver(o.seed);
  for (int g = 0; g < o.games; ++g) {
    const auto wall0 = Clock::now();
    const double sim0 = e.time();
    const int counted0 = m->saveData.tpGamesPlayed;
    // Play until the results.
    const double limit = e.unscaledTime() + 60.0 * 30 * slowdownAt(o.frameRate);
    while (!m->bGameComplete && e.unscaledTime() < limit && !e.quitRequested()) {
      driver.frame(e, *m);
      if (o.watch && !o.watch(e, *m)) return 0;
    }
    if (e.quitRequested()) break;
    if (!m->bGameComplete) {
      std::fprintf(stderr, "autoplay: game %d did not finish\n", g + 1);
      return 1;
    }
    if (!script(e, wait(3.5, slowdownAt(o.frameRate)), slowdownAt(o.frameRate))) return 1;
    // Every line is a game the statistics counted.
    if (m->saveData.tpGamesPlayed != pf::countUp(counted0)) {
      std::fprintf(stderr, "autoplay: game %d ended without being counted\n", g + 1);
      return 1;
    }
    const double sim = e.time() - sim0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    if (o.printGames) {
      std::printf("%s\n", report(*m, o.seed, o.mode, sim, wall).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      std::fflush(stdout);
    }
    if (g + 1 < o.games && !playAgain(e, *m)) return 1;
  }
  return 0;
}
}  // namespace

int runAutoplay(const AutoplayOptions& o) {
  if (!menuButton(o) || o.games < 1 || o.players < 1 || o.players > 4 || (o.mode != "ten-pin" && o.players != 1)) {
    std::fprintf(stderr, "autoplay: --mode ten-pin|time-trial|vs-cpu, --players 1..4 (ten-pin only), --games N >= 1\n");
    return 2;
  }
  BootOptions b;
  b.headless = true;
  b.seed = o.seed;
  b.width = o.width;
  b.height = o.height;
  b.frameRate = o.frameRate;
  b.contentDir = o.contentDir;
  b.dataDir = o.dataDir.empty() ? (std::filesystem::temp_directory_path() /
                                   ("pindrift-autoplay-" + std::to_string(o.seed) + "-" + std::to_string(::getpid())))
                                      .string()
                                : o.dataDir;
  if (o.dataDir.empty()) std::filesystem::remove_all(b.dataDir);
  auto engine = bootGame(b);
  if (!engine) return 1;
  struct Cleanup {
    std::string dir;
    bool own;
    ~Cleanup() {
      std::error_code ec;
      if (own) std::filesystem::remove_all(dir, ec);
    }
  } cleanup{b.dataDir, o.dataDir.empty()};
  pf::Engine& e = *engine;

  const int status = autoplayStartGame(e, o) ? playGames(e, o) : 1;
  // Stopped by a signal: the save is written as on quitting.
  if (pf::stopSignal() != 0) {
    saveGameOnExit();
    return pf::stopStatus();
  }
  return status;
}
