// pindrift: the game. It opens a window and draws with GLES 3; headless runs
// use the virtual clock and no window; offscreen runs draw without a display
// on the virtual clock (screenshots in CI); --script drives any of them
// through scripted input.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/replayStrip.h"
#include "content/gen/ui/UiArt.h"
#include "game/autoplay.h"
#include "game/boot.h"
#include "game/content.h"
#include "game/laneCheck.h"
#include "game/settings.h"
#include "pindrift/BuildInfo.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"
#include "platform/render/Renderer.h"

namespace {

// On stdout when asked for (--help), on stderr after a usage error.
void usage(FILE* to) {
  std::fputs(
      "Usage: pindrift [options]\n"
      "  --headless            no window; the virtual clock (1/60 s frames, see --frame-rate)\n"
      "  --offscreen           draw without a display on the virtual clock (screenshots)\n"
      "  --size WxH            screen size in pixels (default 540x960)\n"
      "  --data-dir DIR        where the save and preference files live\n"
      "                        (default: PINDRIFT_DATA_DIR, else the user's data folder)\n"
      "  --content-dir DIR     the game's scene files and settings (default:\n"
      "                        PINDRIFT_CONTENT_DIR, else ../share/pindrift/content\n"
      "                        or content/ beside the program)\n"
      "  --script FILE         run a script of input commands; exit with its status\n"
      "  --seed N              seed of the game's random stream (a whole number);\n"
      "                        default: fresh each windowed launch, 1 headless\n"
      "  --frame-rate N        frames a second, 1 to 1000: the virtual clock's step\n"
      "                        headless, the frame cap in a window (default 60)\n"
      "  --set NAME=VALUE      override a build setting\n"
      "  --quit-after SECONDS  stop after this much game clock\n"
      "  --check-scenes        load every scene file and report the first fault\n"
      "  --replay-strip FILE   draw the best ball of the last finished game as one PNG\n"
      "                        of 8 frames across the hit (offscreen; exit 1 when none)\n"
      "  --autoplay            a seeded bot plays whole games; one JSON line per game\n"
      "  --games N             autoplay: how many games (default 1)\n"
      "  --mode MODE           autoplay: ten-pin, time-trial or vs-cpu (default ten-pin)\n"
      "  --players K           autoplay: players of a ten-pin game, 1 to 4 (default 1)\n"
      "  --lane-check BALLS    the lane's integrity check: BALLS bot balls over the three\n"
      "                        modes, then the extreme throws; prints the counts, exit 1\n"
      "                        when any is not zero\n"
      "  --log-level LEVEL     debug, info, warn or error (default info)\n"
      "  --version             the program's version (and the build's commit)\n"
      "  --help                this text\n",
      to);
}

// A whole number that fits, and nothing after it.
bool parseSeed(const char* s, uint64_t& out) {
  if (!s || *s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  out = v;
  return true;
}

bool parseFrameRate(const char* s, double& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (*end != '\0' || !(v >= 1.0 && v <= 1000.0)) return false;
  out = v;
  return true;
}

// A whole number from lo to hi in plain digits, and nothing after it.
bool parseWhole(const char* s, long lo, long hi, long& out, const char** rest = nullptr) {
  if (!s || *s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (errno == ERANGE || v < lo || v > hi || (!rest && *end != '\0')) return false;
  if (rest) *rest = end;
  out = v;
  return true;
}

bool parseSize(const char* s, int& w, int& h) {
  long x = 0, y = 0;
  const char* at = nullptr;
  if (!parseWhole(s, 64, 16384, x, &at) || *at != 'x' || !parseWhole(at + 1, 64, 16384, y)) return false;
  w = static_cast<int>(x);
  h = static_cast<int>(y);
  return true;
}

// Seconds: a finite number, zero or more.
bool parseSeconds(const char* s, double& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

// One game per data folder: two at once would each write their own record
// over the other's. A second windowed launch (a desktop menu clicked twice)
// is no error; a second scripted or autoplay run is. -1: go on.
int takeDataFolder(const std::string& dir, bool windowed) {
  pf::Files::setDataDir(dir);
  std::string why;
  switch (pf::Files::lockDataDir(why)) {
    case pf::Files::Lock::Held: break;
    case pf::Files::Lock::Busy:
      if (windowed) {
        std::fprintf(stderr, "pindrift: already running with the data folder %s\n", pf::Files::dataDir().c_str());
        return 0;
      }
      std::fprintf(stderr, "pindrift: another game is running with the data folder %s\n", pf::Files::dataDir().c_str());
      return 2;
    case pf::Files::Lock::Failed:
      pf::logWarn("cannot lock the data folder (" + why + "): running without the lock");
      break;
  }
  pf::logInfo("data folder " + pf::Files::dataDir());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  pf::catchStopSignals();
  BootOptions o;
  o.headless = false;  // the program draws unless told not to
  std::string script;
  double quitAfter = -1.0;
  bool checkScenes = false;
  bool offscreen = false;
  std::string replayStrip;
  bool autoplay = false;
  int laneCheckBalls = -1;
  bool frameRateGiven = false;
  AutoplayOptions ap;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    auto value = [&](const char* name) -> const char* {
      if (k + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", name);
        std::exit(2);
      }
      return argv[++k];
    };
    if (a == "--headless") o.headless = true;
    else if (a == "--offscreen") offscreen = true;
    else if (a == "--replay-strip") replayStrip = value("--replay-strip");
    else if (a == "--size") {
      if (!parseSize(value("--size"), o.width, o.height)) {
        std::fprintf(stderr, "--size takes WxH, e.g. 540x960\n");
        return 2;
      }
    } else if (a == "--data-dir") o.dataDir = value("--data-dir");
    else if (a == "--content-dir") o.contentDir = value("--content-dir");
    else if (a == "--script") script = value("--script");
    else if (a == "--seed") {
      uint64_t seed = 0;
      if (!parseSeed(value("--seed"), seed)) {
        std::fprintf(stderr, "--seed takes a whole number from 0 to 18446744073709551615\n");
        return 2;
      }
      o.seed = seed;
    } else if (a == "--frame-rate") {
      if (!parseFrameRate(value("--frame-rate"), o.frameRate)) {
        std::fprintf(stderr, "--frame-rate takes a number of frames a second from 1 to 1000\n");
        return 2;
      }
      frameRateGiven = true;
    }
    else if (a == "--set") {
      const std::string kv = value("--set");
      const size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "--set takes NAME=VALUE\n");
        return 2;
      }
      o.settings[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (a == "--quit-after") {
      if (!parseSeconds(value("--quit-after"), quitAfter)) {
        std::fprintf(stderr, "--quit-after takes a number of seconds, 0 or more\n");
        return 2;
      }
    } else if (a == "--check-scenes") checkScenes = true;
    else if (a == "--autoplay") autoplay = true;
    else if (a == "--lane-check") {
      long n = 0;
      if (!parseWhole(value("--lane-check"), 0, 1000000, n)) {
        std::fprintf(stderr, "--lane-check takes a number of balls from 0 to 1000000\n");
        return 2;
      }
      laneCheckBalls = static_cast<int>(n);
    } else if (a == "--games" || a == "--players") {
      long n = 0;
      const bool games = a == "--games";
      if (!parseWhole(value(a.c_str()), 1, games ? 1000000 : 4, n)) {
        std::fprintf(stderr, games ? "--games takes a number of games from 1 to 1000000\n"
                                   : "--players takes a number of players from 1 to 4\n");
        return 2;
      }
      (games ? ap.games : ap.players) = static_cast<int>(n);
    } else if (a == "--mode") ap.mode = value("--mode");
    else if (a == "--log-level") {
      const std::string l = value("--log-level");
      if (l == "debug") pf::setLogLevel(pf::LogLevel::Debug);
      else if (l == "info") pf::setLogLevel(pf::LogLevel::Info);
      else if (l == "warn") pf::setLogLevel(pf::LogLevel::Warn);
      else if (l == "error") pf::setLogLevel(pf::LogLevel::Error);
      else {
        std::fprintf(stderr, "--log-level takes debug, info, warn or error\n");
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--version") {
      if (*PINDRIFT_COMMIT) std::printf("pindrift %s (commit %s)\n", PINDRIFT_VERSION, PINDRIFT_COMMIT);
      else std::printf("pindrift %s\n", PINDRIFT_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }

  // Without its content the game cannot show anything: say where it looked.
  const ContentLookup content = findContentDir(o.contentDir);
  if (!content.ok()) {
    std::fprintf(stderr, "pindrift: %s\n", content.error.c_str());
    return 2;
  }
  o.contentDir = content.dir;

  if (laneCheckBalls >= 0) {
    LaneCheckOptions lc;
    lc.autoBalls = laneCheckBalls;
    lc.contentDir = o.contentDir;
    lc.frameRate = o.frameRate;
    if (o.seed) lc.seed = *o.seed;
    lc.log = [](const std::string& s) { std::printf("%s\n", s.c_str()); };
    const LaneCheckCounts c = runLaneCheck(lc);
    if (pf::stopSignal() != 0) return pf::stopStatus();
    std::printf("%s\n", c.summary().c_str());
    return c.clean() ? 0 : 1;
  }

  // The strip is a picture: drawn offscreen, whatever else was asked.
  if (!replayStrip.empty()) {
    if (o.headless) {
      std::fprintf(stderr, "pindrift: --replay-strip draws: use --offscreen, not --headless\n");
      return 2;
    }
    offscreen = true;
  }

  // A scene check writes nothing; autoplay plays in a fresh folder of its own
  // unless given one.
  if (!checkScenes && (!autoplay || !o.dataDir.empty())) {
    if (const int st = takeDataFolder(o.dataDir, !o.headless && !offscreen && !autoplay); st >= 0) return st;
  }

  if (autoplay) {
    ap.contentDir = o.contentDir;
    if (o.seed) ap.seed = *o.seed;
    ap.frameRate = o.frameRate;
    ap.dataDir = o.dataDir;
    ap.width = o.width;
    ap.height = o.height;
    return runAutoplay(ap);
  }

  const bool draw = !o.headless && !checkScenes;
  // Offscreen runs keep the virtual clock, so a script makes the same
  // pictures on every machine; a scene check needs no device or fresh seed.
  if (offscreen || checkScenes) o.headless = true;
  o.keepGenerated = draw || offscreen;
  // A game in a window reads the player's own settings file (the score
  // server a desktop launch cannot take from a shell); scripted runs read
  // only what they are given.
  if (draw && !offscreen) o.configFile = BuildSettings::userFile();
  auto engine = bootGame(o);
  if (!engine) return 2;  // the first scene would not load (the log says why)
  // A scene that cannot load would leave the game on its loading screen for
  // good: refuse to start instead.
  if (!checkScenes) {
    if (const std::string fault = firstSceneFault(*engine); !fault.empty()) {
      std::fprintf(stderr, "pindrift: content folder %s: %s\n", engine->contentDir().c_str(), fault.c_str());
      return 2;
    }
  }

  if (checkScenes) {
    int bad = 0;
    for (const char* name : {"logo", "main", "pindrift"}) {
      auto text = pf::Files::readText(engine->contentDir() + "/scenes/" + name + ".json");
      std::string err;
      if (!text) {
        std::printf("%s: missing\n", name);
        ++bad;
      } else if (!engine->parseScene(name, *text, err)) {
        std::printf("%s\n", err.c_str());
        ++bad;
      } else {
        std::printf("%s: ok\n", name);
      }
    }
    return bad ? 1 : 0;
  }

  std::unique_ptr<pf::Window> window;
  std::unique_ptr<pf::Renderer> renderer;
  if (draw) {
    pf::WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.offscreen = offscreen;
    std::string err;
    window = pf::Window::open(wo, err);
    if (window) {
      window->setIcon(gen::ui::appIcon(128));
      engine->setScreenSize(window->width(), window->height());
      renderer = std::make_unique<pf::Renderer>(*engine);
      if (!renderer->ok()) {
        err = "the renderer failed";
        renderer.reset();
        window.reset();
      } else {
        pf::Window* w = window.get();
        renderer->present = [w] { w->swap(); };
        // Nobody watches an offscreen run: draw only for screenshots.
        renderer->drawEveryFrame = !offscreen;
      }
    }
    if (!window) {
      if (offscreen) {
        std::fprintf(stderr, "--offscreen: cannot draw: %s\n", err.c_str());
        return 1;
      }
      // A game that draws nowhere would run unseen and unstoppable from its
      // window: say what to do instead.
      if (err == pf::Window::NO_DISPLAY) std::fprintf(stderr, "pindrift: no display: use --headless or --offscreen\n");
      else std::fprintf(stderr, "pindrift: cannot draw (%s): use --headless or --offscreen\n", err.c_str());
      return 2;
    }
  }

  if (!replayStrip.empty()) return runReplayStrip(*engine, *renderer, replayStrip);

  std::unique_ptr<pf::ScriptRunner> runner;
  if (!script.empty()) {
    runner = std::make_unique<pf::ScriptRunner>(*engine);
    if (renderer) {
      pf::Renderer* r = renderer.get();
      runner->screenshot = [r](const std::string& file) { return r->saveScreenshot(file); };
    }
    if (!runner->loadFile(script)) return runner->exitCode();
    runner->attach();
  }
  const auto frameBudget =
      std::chrono::duration<double>(frameRateGiven ? 1.0 / o.frameRate : 1.0 / std::max(1, engine->targetFrameRate));
  auto next = std::chrono::steady_clock::now();
  while (!engine->quitRequested()) {
    if (window) {
      bool quit = false;
      window->pumpEvents(engine->input(), quit);
      if (quit) {
        saveGameOnExit();
        break;
      }
      if (window->width() != engine->screenWidth() || window->height() != engine->screenHeight())
        engine->setScreenSize(window->width(), window->height());
    }
    engine->frame();
    // Without vsync a real-clock run holds the target frame rate itself.
    // An asked-for frame rate is held even with vsync (slow devices, tests).
    if (!engine->virtualClock() && (frameRateGiven || !(window && window->vsync()))) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameBudget);
      const auto now = std::chrono::steady_clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else next = now;
    }
    if (runner && runner->finished()) return runner->exitCode();
    if (quitAfter >= 0 && engine->unscaledTime() >= quitAfter) break;
  }
  if (pf::stopSignal() != 0) {
    saveGameOnExit();
    return pf::stopStatus();
  }
  return 0;
}
