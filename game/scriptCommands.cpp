// The game's own script commands: "bowl PINS" rolls a ball that knocks down
// the first PINS standing pins, through the same counting, end-of-lane,
// resolution, scoring and turn path as a rolled ball; "wait-network" holds
// the script until no web request is open (the virtual clock outruns the
// network), at most 10 s of real time.
#include <chrono>

#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Script.h"

namespace {

bool readyToThrow(const mainScript& m) {
  return m.levelLoadingDone && m.curScreen == SCREENS::InGame && m.screenToGoAfterMenuAnim == SCREENS::Null && !m.shotStarted &&
         !m.bGamePaused && !m.bGameComplete && !m.aiPlaying && !m.computersTurn() && !m.bBallSelectionActive;
}

pf::ScriptStep bowl(pf::ScriptRunner& run, const std::vector<std::string>& a, std::string& err) {
  if (a.size() != 2) {
    err = "bowl takes PINS";
    return {};
  }
  char* end = nullptr;
  const long pins = std::strtol(a[1].c_str(), &end, 10);
  if (!end || *end || a[1].empty() || pins < 0 || pins > 10) {
    err = "bowl takes PINS from 0 to 10";
    return {};
  }
  pf::Engine& e = run.engine();
  const double limit = e.unscaledTime() + run.waitLimit;
  auto phase = std::make_shared<int>(0);
  return [&run, &e, pins, limit, phase]() -> bool {
    mainScript* m = theMainScript();
    if (*phase == 0) {
      if (!m || !readyToThrow(*m)) {
        if (m && m->bGameComplete) {
          run.fail(1, "line " + std::to_string(run.lineNumber()) + ": bowl: the game is over");
          return true;
        }
        if (e.unscaledTime() > limit) {
          run.fail(1, "line " + std::to_string(run.lineNumber()) + ": bowl: the game never became ready to throw");
          return true;
        }
        return false;
      }
      const int standing = 10 - m->totalFallenPins;
      if (pins > standing) {
        run.fail(2, "line " + std::to_string(run.lineNumber()) + ": bowl " + std::to_string(pins) + ": only " +
                        std::to_string(standing) + " pins are standing");
        return true;
      }
      m->beginShot();
      int left = static_cast<int>(pins);
      for (int k = 0; k < 10 && left > 0; ++k)
        if (m->fallenArray[static_cast<size_t>(k)] == 0) {
          m->fallTriggerOnExit(k);
          --left;
        }
      m->onBallReachedEnd();
      *phase = 1;
      return false;
    }
    // Resolved once the ball is back and ready.
    return m && !m->shotStarted;
  };
}

pf::ScriptStep waitNetwork(pf::ScriptRunner& run, const std::vector<std::string>& a, std::string& err) {
  if (a.size() != 1) {
    err = "wait-network takes nothing";
    return {};
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  return [&run, limit]() -> bool {
    if (pf::HttpRequest::inFlight() == 0) return true;
    if (std::chrono::steady_clock::now() > limit) {
      run.fail(1, "line " + std::to_string(run.lineNumber()) + ": wait-network: requests still open after 10 s");
      return true;
    }
    pf::HttpRequest::waitForActivity(2);
    return false;
  };
}

}  // namespace

void registerGameScriptCommands() {
  pf::ScriptRunner::addCommand("bowl", bowl);
  pf::ScriptRunner::addCommand("wait-network", waitNetwork);
}
