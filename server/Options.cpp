/*
 * Turns the command line and the secret's source into an Options. parseOptions walks argv once,
 * checks each name against the help text, then stores the value in the server, service or
 * top-level settings, stopping at the first bad one with a message in error. readSecret is a
 * separate step that needs secretFile filled in, so it has to come after parseOptions. A failure
 * can leave Options partly changed, since earlier arguments are already stored.
 */
#include "server/Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace scores {
namespace {

// The whole string must be a decimal number within lo..hi, both included. On failure out keeps its
// value, which lets callers pass an option field directly. Overflow makes strtol return the limit
// of long, which lies outside the ranges used here.
bool toInt(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

std::string trim(std::string s) {
  const char* ws = " \t\r\n";
  s.erase(0, s.find_first_not_of(ws));
  const size_t e = s.find_last_not_of(ws);
  // When s is all white space the first erase has already emptied it, and e is npos, so the erase
  // starts at 0.
  s.erase(e == std::string::npos ? 0 : e + 1);
  return s;
}

// An option is one --help lists: the text is the one list of them, so none
// can be parsed and left out of it.
bool listedOption(const std::string& name) {
  const std::string text = usageText();
  // The line break and exactly two spaces tie a match to the start of an option line, so names
  // mentioned in descriptions, which are indented further, do not count.
  for (size_t at = text.find("\n  " + name); at != std::string::npos; at = text.find("\n  " + name, at + 1)) {
    // The 3 is the line break and two spaces before the name. The character after it must end the
    // name: "--max-c" is followed by "o" in "--max-connections", so the search moves on and
    // finally fails.
    const char after = text[at + 3 + name.size()];
    if (after == ' ' || after == '\n') return true;
  }
  return false;
}

}  // namespace

// listedOption reads this text, so its layout matters: an option's line needs two spaces, the
// name, then a space or line break. A new option needs both a line here and a branch in
// parseOptions.
const char* usageText() {
  return "Usage: pindrift-scores [options]\n"
         "Serves the online high-score table of the game.\n"
         "\n"
         "  --host ADDR           address to listen on (default 127.0.0.1)\n"
         "  --port N              port to listen on (default 8088; 0 picks a free one)\n"
         "  --data-dir DIR        folder of the SQLite file (default ./scores-data)\n"
         "  --db SPEC             sqlite (default: DIR/scores.db), sqlite:FILE, or a\n"
         "                        postgresql://user@host/db connection string\n"
         "  --secret-file FILE    file holding the shared secret (used when\n"
         "                        PINDRIFT_SCORES_SECRET is not set)\n"
         "  --games LIST          comma-separated game IDs served (default 29)\n"
         "  --rate-limit N        submissions per address and minute (default 60; 0: none)\n"
         "  --secret-failures N   wrong secrets per address and minute; past them the\n"
         "                        address's submissions get 429 (default 10; 0: none)\n"
         "  --count-per-minute N  fastest a player's count may grow since their last\n"
         "                        accepted submission, else 422 (default 12; 0: none)\n"
         "  --max-count N         highest count the table takes (default 100000)\n"
         "  --threads N           threads reading and answering requests (default:\n"
         "                        four per core, at least 64); a connection waiting\n"
         "                        between requests holds none\n"
         "  --max-connections N   open connections in all (default: from the file\n"
         "                        limit, at most 20000); near it waiting ones get\n"
         "                        less time, at it the longest waiting is closed\n"
         "  --max-connections-per-address N\n"
         "                        open connections one address may hold (default 16,\n"
         "                        at most half the threads); more get 429\n"
         "  --request-timeout S   seconds a client has to send a whole request (default 10)\n"
         "  --max-body BYTES      longest request body accepted (default 2048); bodies\n"
         "                        need a Content-Length, chunked ones get 411\n"
         "  --watch-pid PID       stop when process PID has ended (a local server\n"
         "                        that lives as long as the game)\n"
         "  --web-root DIR        also serve the game's web build from DIR (tools/build-web\n"
         "                        makes build/web); / is the game\n"
         "  --allow-origin ORIGIN let pages from ORIGIN (e.g. https://games.example)\n"
         "                        call the table (CORS)\n"
         "  --trust-proxy CIDRS   proxies (e.g. 127.0.0.1/32,10.0.0.0/8) whose\n"
         "                        X-Forwarded-For names the client for limits and caps\n"
         "  --metrics-from CIDRS  clients that may read /metrics (default: loopback)\n"
         "  --version             the program's version (and the build's commit)\n"
         "  --help                this text\n"
         "\n"
         "Endpoints: GET /games/highscores/get-scores.php?id=N (25 lines id,name,count),\n"
         "POST /games/highscores/submit-score.php (form: secretKey, playerName, gameScore,\n"
         "gameId, uid, pl), GET /health, GET /metrics.\n"
         "On start the server prints \"listening on http://HOST:PORT\" on stdout.\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (a == "--help" || a == "-h") {
      // Returns at once, so later arguments are not checked, while options before this one have
      // been stored.
      o.help = true;
      return true;
    }
    if (a == "--version") {
      o.version = true;
      return true;
    }
    // The comma expression sets error and then returns false; the same form is used for the other
    // one-line failures.
    if (a.rfind("--", 0) != 0) return error = "unexpected argument " + a, false;
    // --name=value as well as --name value.
    std::string v;
    const size_t eq = a.find('=');
    if (eq != std::string::npos) {
      v = a.substr(eq + 1);
      a.resize(eq);
    }
    if (!listedOption(a)) return error = "unknown option " + a, false;
    if (eq == std::string::npos) {
      if (k + 1 >= argc) return error = a + " needs a value", false;
      v = argv[++k];
    }
    if (a == "--host") o.server.host = v;
    else if (a == "--port") {
      if (!toInt(v, 0, 65535, o.server.port)) return error = "--port takes 0 to 65535", false;
    } else if (a == "--data-dir") o.dataDir = v;
    else if (a == "--db") o.db = v;
    else if (a == "--secret-file") o.secretFile = v;
    else if (a == "--games") {
      // The list replaces what was there, so a repeated --games keeps only its last list.
      o.service.games.clear();
      std::stringstream ss(v);
      std::string item;
      while (std::getline(ss, item, ',')) {
        int g = 0;
        // Trimming lets "29, 30" through as two IDs. An empty item, as in "29,,30", is refused by
        // toInt.
        if (!toInt(trim(item), 0, 999999999, g)) return error = "--games takes IDs like 29,30", false;
        o.service.games.push_back(g);
      }
      // An empty value yields no items at all, so the loop alone would not catch it.
      if (o.service.games.empty()) return error = "--games needs at least one ID", false;
    } else if (a == "--rate-limit") {
      if (!toInt(v, 0, 1000000000, o.service.rateLimitPerMinute)) return error = "--rate-limit takes a count", false;
    } else if (a == "--secret-failures") {
      if (!toInt(v, 0, 1000000, o.service.secretFailuresPerMinute))
        return error = "--secret-failures takes a count", false;
    } else if (a == "--count-per-minute") {
      if (!toInt(v, 0, 1000000, o.service.countPerMinute)) return error = "--count-per-minute takes a count", false;
    } else if (a == "--max-count") {
      int m = 0;
      if (!toInt(v, 1, 999999999, m)) return error = "--max-count takes 1 to 999999999", false;
      o.service.maxCount = m;
    } else if (a == "--max-connections") {
      if (!toInt(v, 16, 1 << 20, o.server.maxConnections)) return error = "--max-connections takes 16 to 1048576", false;
    } else if (a == "--max-connections-per-address") {
      // ScoreServer lowers this further to half the threads, but not below 1: with 8 threads a
      // value of 16 becomes 4.
      if (!toInt(v, 1, 1024, o.server.maxConnectionsPerAddress))
        return error = "--max-connections-per-address takes 1 to 1024", false;
    } else if (a == "--request-timeout") {
      int sec = 0;
      if (!toInt(v, 1, 3600, sec)) return error = "--request-timeout takes 1 to 3600 seconds", false;
      // The upper bound of 3600 seconds gives 3,600,000 ms, well within an int.
      o.server.requestTimeoutMs = sec * 1000;
    } else if (a == "--threads") {
      if (!toInt(v, 1, 1024, o.server.threads)) return error = "--threads takes 1 to 1024", false;
    } else if (a == "--max-body") {
      int b = 0;
      if (!toInt(v, 256, 1 << 20, b)) return error = "--max-body takes 256 to 1048576", false;
      o.server.maxBody = static_cast<size_t>(b);
    } else if (a == "--web-root") {
      std::error_code ec;
      // The error_code form returns false for a path that cannot be examined instead of throwing,
      // so that case gets the same message as a missing folder.
      if (!std::filesystem::is_directory(v, ec)) return error = "--web-root: no folder " + v, false;
      o.server.webRoot = v;
    } else if (a == "--allow-origin") {
      // A line break inside a response header would end it and begin another, so none may get into
      // the origin.
      if (v.find_first_of("\r\n") != std::string::npos || (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0))
        return error = "--allow-origin takes an origin like https://games.example", false;
      o.server.allowOrigin = v;
    } else if (a == "--trust-proxy" || a == "--metrics-from") {
      // A reference, so parseBlocks appends to the option itself: repeating the option adds
      // blocks, unlike --games. ScoreServer fills in loopback only when metricsFrom is empty, so
      // naming clients here drops loopback unless it is listed too.
      auto& blocks = a == "--trust-proxy" ? o.server.trustProxy : o.server.metricsFrom;
      std::string bad;
      if (!parseBlocks(v, blocks, bad)) return error = a + " takes address blocks like 10.0.0.0/8, not " + bad, false;
    } else if (a == "--watch-pid") {
      // Starts at 1 because 0 in watchPid means that no process is watched.
      if (!toInt(v, 1, 1 << 30, o.watchPid)) return error = "--watch-pid takes a process ID", false;
    } else {
      // Reached by names that pass listedOption but have no branch above, such as "--help=1",
      // which the exact comparison with "--help" does not match.
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

bool readSecret(Options& o, std::string& error) {
  // An empty variable counts as unset and falls through to the file. A set one wins, and the file
  // is then not opened.
  if (const char* s = std::getenv("PINDRIFT_SCORES_SECRET"); s && *s) {
    o.service.secret = s;
  } else if (!o.secretFile.empty()) {
    std::ifstream f(o.secretFile);
    if (!f) return error = "cannot read the secret file " + o.secretFile + ": " + std::strerror(errno), false;
    std::stringstream ss;
    ss << f.rdbuf();
    // The file's text is trimmed so that the line break editors leave at the end does not become
    // part of the secret. The environment value is taken exactly as it is.
    o.service.secret = trim(ss.str());
  }
  // Covers both having no source and a file that is empty or only white space, so success means a
  // non-empty secret.
  if (o.service.secret.empty())
    return error = "no shared secret: set PINDRIFT_SCORES_SECRET or give --secret-file", false;
  return true;
}

}  // namespace scores
