#pragma once
// The game program's command line: one row an option (its name, its value,
// its help and what it sets) in a table that parseCommandLine reads and
// usageText lists, so an option cannot be taken without being shown.
#include <optional>
#include <string>

#include "game/autoplay.h"
#include "game/boot.h"
#include "platform/Log.h"

struct CommandLine {
  BootOptions boot = drawing();
  std::string script;
  double quitAfter = -1.0;  ///< game-clock seconds; below 0: no limit
  bool checkScenes = false;
  bool offscreen = false;
  std::string replayStrip;
  bool autoplay = false;
  AutoplayOptions autoplayOptions;
  int laneCheckBalls = -1;  ///< below 0: no lane check
  bool frameRateGiven = false;
  std::optional<pf::LogLevel> logLevel;
  bool help = false, version = false;

 private:
  static BootOptions drawing() {
    BootOptions o;
    o.headless = false;  // the program draws unless told not to
    return o;
  }
};

/// Reads argv[1..argc-1] into out. False, with the one line that says why,
/// for an unknown option, a missing value or a value the option refuses.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

/// The --help text: "Usage: pindrift [options]" and a line or more an option.
std::string usageText();
