// pindrift: the game. It opens a window and draws with GLES 3; headless runs
// use the virtual clock and no window; offscreen runs draw without a display
// on the virtual clock (screenshots in CI); --script drives any of them
// through scripted input.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/replayStrip.h"
#include "content/gen/ui/UiArt.h"
#include "game/autoplay.h"
#include "game/boot.h"
#include "game/commandLine.h"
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

// The lane's integrity check: its counts on stdout, 1 when any is not zero.
int runLaneCheckProgram(const CommandLine& cl) {
  LaneCheckOptions lc;
  lc.autoBalls = cl.laneCheckBalls;
  lc.contentDir = cl.boot.contentDir;
  lc.frameRate = cl.boot.frameRate;
  if (cl.boot.seed) lc.seed = *cl.boot.seed;
  lc.log = [](const std::string& s) { std::printf("%s\n", s.c_str()); };
  const LaneCheckCounts c = runLaneCheck(lc);
  if (pf::stopSignal() != 0) return pf::stopStatus();
  std::printf("%s\n", c.summary().c_str());
  return c.clean() ? 0 : 1;
}

int runAutoplayProgram(CommandLine& cl) {
  AutoplayOptions& ap = cl.autoplayOptions;
  ap.contentDir = cl.boot.contentDir;
  if (cl.boot.seed) ap.seed = *cl.boot.seed;
  ap.frameRate = cl.boot.frameRate;
  ap.dataDir = cl.boot.dataDir;
  ap.width = cl.boot.width;
  ap.height = cl.boot.height;
  return runAutoplay(ap);
}

// Loads every scene file and reports each: 1 when any is missing or faulty.
int checkSceneFiles(pf::Engine& engine) {
  int bad = 0;
  for (const char* name : {"logo", "main", "pindrift"}) {
    auto text = pf::Files::readText(engine.contentDir() + "/scenes/" + name + ".json");
    std::string err;
    if (!text) {
      std::printf("%s: missing\n", name);
      ++bad;
    } else if (!engine.parseScene(name, *text, err)) {
      std::printf("%s\n", err.c_str());
      ++bad;
    } else {
      std::printf("%s: ok\n", name);
    }
  }
  return bad ? 1 : 0;
}

struct Screen {
  std::unique_ptr<pf::Window> window;
  std::unique_ptr<pf::Renderer> renderer;
};

// A window (or an offscreen surface) and its renderer; -1 when they are up,
// else the exit status, having said why.
int openScreen(pf::Engine& engine, const CommandLine& cl, bool offscreen, Screen& screen) {
  pf::WindowOptions wo;
  wo.width = cl.boot.width;
  wo.height = cl.boot.height;
  wo.offscreen = offscreen;
  std::string err;
  screen.window = pf::Window::open(wo, err);
  if (screen.window) {
    screen.window->setIcon(gen::ui::appIcon(128));
    engine.setScreenSize(screen.window->width(), screen.window->height());
    screen.renderer = std::make_unique<pf::Renderer>(engine);
    if (!screen.renderer->ok()) {
      err = "the renderer failed";
      screen.renderer.reset();
      screen.window.reset();
    } else {
      pf::Window* w = screen.window.get();
      screen.renderer->present = [w] { w->swap(); };
      // Nobody watches an offscreen run: draw only for screenshots.
      screen.renderer->drawEveryFrame = !offscreen;
    }
  }
  if (screen.window) return -1;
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

// Frames until the game quits, the script ends, the clock limit passes or a
// stop signal comes; the exit status.
int runFrames(pf::Engine& engine, const CommandLine& cl, Screen& screen) {
  std::unique_ptr<pf::ScriptRunner> runner;
  if (!cl.script.empty()) {
    runner = std::make_unique<pf::ScriptRunner>(engine);
    if (screen.renderer) {
      pf::Renderer* r = screen.renderer.get();
      runner->screenshot = [r](const std::string& file) { return r->saveScreenshot(file); };
    }
    if (!runner->loadFile(cl.script)) return runner->exitCode();
    runner->attach();
  }
  pf::Window* window = screen.window.get();
  const auto frameBudget = std::chrono::duration<double>(cl.frameRateGiven ? 1.0 / cl.boot.frameRate
                                                                           : 1.0 / std::max(1, engine.targetFrameRate));
  auto next = std::chrono::steady_clock::now();
  while (!engine.quitRequested()) {
    if (window) {
      bool quit = false;
      window->pumpEvents(engine.input(), quit);
      if (quit) {
        saveGameOnExit();
        break;
      }
      if (window->width() != engine.screenWidth() || window->height() != engine.screenHeight())
        engine.setScreenSize(window->width(), window->height());
    }
    engine.frame();
    // Without vsync a real-clock run holds the target frame rate itself.
    // An asked-for frame rate is held even with vsync (slow devices, tests).
    if (!engine.virtualClock() && (cl.frameRateGiven || !(window && window->vsync()))) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameBudget);
      const auto now = std::chrono::steady_clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else next = now;
    }
    if (runner && runner->finished()) return runner->exitCode();
    if (cl.quitAfter >= 0 && engine.unscaledTime() >= cl.quitAfter) break;
  }
  if (pf::stopSignal() != 0) {
    saveGameOnExit();
    return pf::stopStatus();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pf::catchStopSignals();
  CommandLine cl;
  std::string error;
  if (!parseCommandLine(argc, argv, cl, error)) {
    // Usage on stderr, and only after a usage error.
    std::fprintf(stderr, "%s\n%s", error.c_str(), error.rfind("unknown option", 0) == 0 ? usageText().c_str() : "");
    return 2;
  }
  if (cl.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (cl.version) {
    if (*PINDRIFT_COMMIT) std::printf("pindrift %s (commit %s)\n", PINDRIFT_VERSION, PINDRIFT_COMMIT);
    else std::printf("pindrift %s\n", PINDRIFT_VERSION);
    return 0;
  }
  if (cl.logLevel) pf::setLogLevel(*cl.logLevel);
  BootOptions& o = cl.boot;

  // Without its content the game cannot show anything: say where it looked.
  const ContentLookup content = findContentDir(o.contentDir);
  if (!content.ok()) {
    std::fprintf(stderr, "pindrift: %s\n", content.error.c_str());
    return 2;
  }
  o.contentDir = content.dir;

  if (cl.laneCheckBalls >= 0) return runLaneCheckProgram(cl);

  // The strip is a picture: drawn offscreen, whatever else was asked.
  bool offscreen = cl.offscreen;
  if (!cl.replayStrip.empty()) {
    if (o.headless) {
      std::fprintf(stderr, "pindrift: --replay-strip draws: use --offscreen, not --headless\n");
      return 2;
    }
    offscreen = true;
  }

  // A scene check writes nothing; autoplay plays in a fresh folder of its own
  // unless given one.
  if (!cl.checkScenes && (!cl.autoplay || !o.dataDir.empty())) {
    if (const int st = takeDataFolder(o.dataDir, !o.headless && !offscreen && !cl.autoplay); st >= 0) return st;
  }
  if (cl.autoplay) return runAutoplayProgram(cl);

  const bool draw = !o.headless && !cl.checkScenes;
  // Offscreen runs keep the virtual clock, so a script makes the same
  // pictures on every machine; a scene check needs no device or fresh seed.
  if (offscreen || cl.checkScenes) o.headless = true;
  o.keepGenerated = draw || offscreen;
  // A game in a window reads the player's own settings file (the score
  // server a desktop launch cannot take from a shell); scripted runs read
  // only what they are given.
  if (draw && !offscreen) o.configFile = BuildSettings::userFile();
  auto engine = bootGame(o);
  if (!engine) return 2;  // the first scene would not load (the log says why)
  if (cl.checkScenes) return checkSceneFiles(*engine);
  // A scene that cannot load would leave the game on its loading screen for
  // good: refuse to start instead.
  if (const std::string fault = firstSceneFault(*engine); !fault.empty()) {
    std::fprintf(stderr, "pindrift: content folder %s: %s\n", engine->contentDir().c_str(), fault.c_str());
    return 2;
  }

  Screen screen;
  if (draw) {
    if (const int st = openScreen(*engine, cl, offscreen, screen); st >= 0) return st;
  }
  if (!cl.replayStrip.empty()) return runReplayStrip(*engine, *screen.renderer, cl.replayStrip);
  return runFrames(*engine, cl, screen);
}
