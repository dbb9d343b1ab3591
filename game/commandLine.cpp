/*
 * Turns the program's arguments into a filled CommandLine and lists the same options as help. One
 * table drives both: parseCommandLine finds an argument's row by name, fetches the next argument
 * when the row names a value, and hands it to the row's take function, which checks and stores it;
 * usageText walks the same rows. The parse helpers share one contract: false on bad text, with the
 * output written on success alone, so a refused value leaves the earlier setting in place.
 */
#include "game/commandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// A whole number that fits, and nothing after it.
bool parseSeed(const char* s, uint64_t& out) {
  // strtoull by itself accepts leading spaces and a sign, and would wrap "-1" round to
  // 18446744073709551615, so the first character must be a digit.
  if (!s || *s < '0' || *s > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success; a stale ERANGE would refuse
  // a good number.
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
  // Written as a negated range so that "nan" is refused too: it fails both comparisons. Fractions
  // such as 59.94 pass. Text with no number leaves end at its start, which is not the terminator.
  if (*end != '\0' || !(v >= 1.0 && v <= 1000.0)) return false;
  out = v;
  return true;
}

// A whole number from lo to hi in plain digits, and nothing after it.
bool parseWhole(const char* s, long lo, long hi, long& out, const char** rest = nullptr) {
  // With rest given, trailing text is allowed and *rest points at it, so the caller must check
  // what follows; without it the number has to end the string.
  if (!s || *s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (errno == ERANGE || v < lo || v > hi || (!rest && *end != '\0')) return false;
  if (rest) *rest = end;
  out = v;
  return true;
}

// For "540x960" the first call reads 540 and stops at the x, and the second must use up "960"
// entirely. Both sides are limited to 64 to 16384 and are stored together, so a bad height does
// not leave a new width behind.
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
  // strtod also reads "inf" and turns 1e999 into infinity, hence the finite test. Negatives are
  // refused because a quitAfter below 0 means no limit.
  if (*end != '\0' || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

// The cast to int relies on the caller's hi fitting an int; the largest one in the table is
// 1000000.
bool parseCount(const char* s, long lo, long hi, int& out) {
  long n = 0;
  if (!parseWhole(s, lo, hi, n)) return false;
  out = static_cast<int>(n);
  return true;
}

bool parseLogLevel(const std::string& l, std::optional<pf::LogLevel>& out) {
  if (l == "debug") out = pf::LogLevel::Debug;
  else if (l == "info") out = pf::LogLevel::Info;
  else if (l == "warn") out = pf::LogLevel::Warn;
  else if (l == "error") out = pf::LogLevel::Error;
  else return false;
  return true;
}

using C = CommandLine;

// One row of the table. The take functions are lambdas without captures, so they convert to plain
// function pointers. A row may leave refused empty when its take cannot return false; otherwise
// the user would get an empty error line.
struct Option {
  const char* name;
  const char* value;                    ///< what follows it, as the help names it; "" for a flag
  const char* help;                     ///< "\n" starts a line of its own, indented under the first
  bool (*take)(C&, const char* value);  ///< false: the value is refused
  const char* refused = "";             ///< then this is the error
};

// Flag rows return the value of their assignment, which is true. The --mode row stores its text
// unchecked, leaving bad modes to runAutoplay's status 2.
const Option OPTIONS[] = {
    {"--headless", "", "no window; the virtual clock (1/60 s frames, see --frame-rate)",
     [](C& c, const char*) { return c.boot.headless = true; }},
    {"--offscreen", "", "draw without a display on the virtual clock (screenshots)",
     [](C& c, const char*) { return c.offscreen = true; }},
    {"--size", "WxH", "screen size in pixels (default 540x960)",
     [](C& c, const char* v) { return parseSize(v, c.boot.width, c.boot.height); }, "--size takes WxH, e.g. 540x960"},
    {"--data-dir", "DIR",
     "where the save and preference files live\n(default: PINDRIFT_DATA_DIR, else the user's data folder)",
     [](C& c, const char* v) { return c.boot.dataDir = v, true; }},
    {"--content-dir", "DIR",
     "the game's scene files and settings (default:\nPINDRIFT_CONTENT_DIR, else ../share/pindrift/content\nor content/ "
     "beside the program)",
     [](C& c, const char* v) { return c.boot.contentDir = v, true; }},
    {"--script", "FILE", "run a script of input commands; exit with its status",
     [](C& c, const char* v) { return c.script = v, true; }},
    {"--seed", "N",
     "seed of the game's random stream (a whole number);\ndefault: fresh each windowed launch, 1 headless",
     [](C& c, const char* v) {
       uint64_t seed = 0;
       if (!parseSeed(v, seed)) return false;
       c.boot.seed = seed;
       return true;
     },
     "--seed takes a whole number from 0 to 18446744073709551615"},
    {"--frame-rate", "N",
     "frames a second, 1 to 1000: the virtual clock's step\nheadless, the frame cap in a window (default 60)",
     [](C& c, const char* v) { return c.frameRateGiven = parseFrameRate(v, c.boot.frameRate); },
     "--frame-rate takes a number of frames a second from 1 to 1000"},
    {"--set", "NAME=VALUE", "override a build setting",
     [](C& c, const char* v) {
       const std::string kv = v;
       // The split is at the first '=', so "A=B=C" sets A to "B=C" and "A=" sets it to empty text,
       // while "=B" has no name and is refused. A repeated name keeps its last value.
       const size_t eq = kv.find('=');
       if (eq == std::string::npos || eq == 0) return false;
       c.boot.settings[kv.substr(0, eq)] = kv.substr(eq + 1);
       return true;
     },
     "--set takes NAME=VALUE"},
    {"--quit-after", "SECONDS", "stop after this much game clock",
     [](C& c, const char* v) { return parseSeconds(v, c.quitAfter); },
     "--quit-after takes a number of seconds, 0 or more"},
    {"--check-scenes", "", "load every scene file and report the first fault",
     [](C& c, const char*) { return c.checkScenes = true; }},
    {"--replay-strip", "FILE",
     "draw the best ball of the last finished game as one PNG\nof 8 frames across the hit (offscreen; exit 1 when "
     "none)",
     [](C& c, const char* v) { return c.replayStrip = v, true; }},
    {"--autoplay", "", "a seeded bot plays whole games; one JSON line per game",
     [](C& c, const char*) { return c.autoplay = true; }},
    {"--games", "N", "autoplay: how many games (default 1)",
     [](C& c, const char* v) { return parseCount(v, 1, 1000000, c.autoplayOptions.games); },
     "--games takes a number of games from 1 to 1000000"},
    {"--mode", "MODE", "autoplay: ten-pin, time-trial or vs-cpu (default ten-pin)",
     [](C& c, const char* v) { return c.autoplayOptions.mode = v, true; }},
    {"--players", "K", "autoplay: players of a ten-pin game, 1 to 4 (default 1)",
     [](C& c, const char* v) { return parseCount(v, 1, 4, c.autoplayOptions.players); },
     "--players takes a number of players from 1 to 4"},
    {"--lane-check", "BALLS",
     "the lane's integrity check: BALLS bot balls over the three\nmodes, then the extreme throws; prints the counts, "
     "exit "
     "1\nwhen any is not zero",
     [](C& c, const char* v) { return parseCount(v, 0, 1000000, c.laneCheckBalls); },
     "--lane-check takes a number of balls from 0 to 1000000"},
    {"--log-level", "LEVEL", "debug, info, warn or error (default info)",
     [](C& c, const char* v) { return parseLogLevel(v, c.logLevel); }, "--log-level takes debug, info, warn or error"},
    {"--version", "", "the program's version (and the build's commit)",
     [](C& c, const char*) { return c.version = true; }},
    {"--help", "", "this text", [](C& c, const char*) { return c.help = true; }},
};

// The pointer returned is into the static table, so it stays valid for the whole run; null means
// the name is unknown.
const Option* find(const std::string& name) {
  for (const Option& o : OPTIONS)
    if (name == o.name) return &o;
  // The recursion goes one level deep, since "--help" is a row of the table.
  return name == "-h" ? find("--help") : nullptr;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
  for (int k = 1; k < argc; ++k) {
    const Option* o = find(argv[k]);
    if (!o) {
      error = std::string("unknown option ") + argv[k];
      return false;
    }
    const char* value = nullptr;
    if (*o->value) {
      if (k + 1 >= argc) {
        error = std::string(o->name) + " needs a value";
        return false;
      }
      // The next argument is taken as it stands, even one that looks like an option: "--script
      // --help" names a script called "--help". Advancing k keeps the loop from reading it again
      // as an option.
      value = argv[++k];
    }
    // Options before a refused one have already been stored in out, so on false the caller should
    // not use it as a complete result.
    if (!o->take(out, value)) {
      error = o->refused;
      return false;
    }
    // --help and --version answer at once, whatever follows.
    if (out.help || out.version) return true;
  }
  return true;
}

std::string usageText() {
  constexpr size_t HELP_COLUMN = 24;
  std::string text = "Usage: pindrift [options]\n";
  for (const Option& o : OPTIONS) {
    std::string line = std::string("  ") + o.name + (*o.value ? std::string(" ") + o.value : std::string());
    // Pads to the help column, or by two spaces when the name is too long. "  --seed N" is 10
    // characters and gets 14 spaces; "  --quit-after SECONDS" is 22 and gets exactly 2. The test
    // also keeps the unsigned subtraction from going below zero.
    line += std::string(line.size() + 2 <= HELP_COLUMN ? HELP_COLUMN - line.size() : 2, ' ');
    for (const char* c = o.help; *c; ++c) {
      line += *c;
      if (*c == '\n') line += std::string(HELP_COLUMN, ' ');
    }
    text += line + "\n";
  }
  return text;
}
