/*
 * Builds one settings object by laying sources over its defaults, so a later source wins key by
 * key. Nearly every value passes through assign, which finds the key in a single table and either
 * stores the text or hands it to a parser. load works on a local copy and writes it to the shared
 * object as its last step, so current() gives plain defaults until load has run.
 */
#include "game/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"

namespace {
// The end pointer rejects trailing text such as "12px", and the range check rejects an empty
// value, which strtol reads as 0. A refusal leaves the setting untouched.
bool parseTapThreshold(BuildSettings& s, const std::string& value) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  if (!end || *end != '\0' || v <= 0 || v >= 1000) return false;
  s.consoleTapThreshold = static_cast<int>(v);
  return true;
}

bool parseMultisampling(BuildSettings& s, const std::string& value) {
  // The quoted form can arrive from the environment or an override, where no quotes are stripped.
  if (value == "auto" || value == "\"auto\"" || value == "0") s.multisampling = 0;
  else if (value == "1" || value == "2" || value == "4") s.multisampling = value[0] - '0';
  else return false;
  return true;
}

// One row a setting: the settings file, PINDRIFT_<key> in the environment and
// --set key=value all read this table.
struct Setting {
  const char* key;
  // Each row sets either text or parse; assign calls parse unchecked when text is null.
  std::string BuildSettings::*text = nullptr;                   // taken as it stands
  bool (*parse)(BuildSettings&, const std::string&) = nullptr;  // else parsed; false: refused
  const char* expects = "";                                     // what a refused value must be
};
const Setting SETTINGS[] = {
    {"scoreServerUrl", &BuildSettings::scoreServerUrl},
    {"scoreServerSecret", &BuildSettings::scoreServerSecret},
    {"URL_GAME", &BuildSettings::URL_GAME},
    {"URL_VG_WEBSITE", &BuildSettings::URL_VG_WEBSITE},
    {"URL_PRIVACY_POLICY", &BuildSettings::URL_PRIVACY_POLICY},
    {"URL_FB_PAGE", &BuildSettings::URL_FB_PAGE},
    {"URL_TWITTER", &BuildSettings::URL_TWITTER},
    {"URL_YOUTUBE", &BuildSettings::URL_YOUTUBE},
    {"URL_GMG_STORE", &BuildSettings::URL_GMG_STORE},
    {"cheatName", &BuildSettings::cheatName},
    {"consoleTapThreshold", nullptr, parseTapThreshold, "a whole number from 1 to 999"},
    {"multisampling", nullptr, parseMultisampling, "auto, 1, 2 or 4"},
};

// False for a key no setting has; a refused value keeps the default and warns.
bool assign(BuildSettings& s, const std::string& key, const std::string& value) {
  for (const Setting& row : SETTINGS) {
    if (key != row.key) continue;
    if (row.text) s.*row.text = value;
    else if (!row.parse(s, value)) pf::logWarn("setting " + key + " must be " + row.expects);
    // True even for a refused value, so the caller doesn't also report the key as unknown.
    return true;
  }
  return false;
}
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  // For " a b " the first kept index is 1 and the last 3, giving length 3: "a b". Dropping \r lets
  // files with CRLF line ends read alike.
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The player's NAME = VALUE lines ('#' starts a comment line; a value may be
// in double quotes). The secret is taken only from a file no one else can
// read, as with any file that holds a password.
void readUserFile(BuildSettings& s, const std::string& file) {
  const pf::Files::ReadResult r = pf::Files::read(file, 64 * 1024);
  if (!r.text) {
    if (!r.missing) pf::logWarn("settings file " + file + " not read: " + r.error);
    return;
  }
  struct stat st {};
  // 077 covers the group and other permission bits: mode 0600 passes, 0640 does not. A failed stat
  // counts as not private.
  const bool private_ = ::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
  size_t at = 0;
  for (int no = 1; at < r.text->size(); ++no) {
    size_t end = r.text->find('\n', at);
    // A last line without a newline runs to the end of the text; at then passes the size and ends
    // the loop.
    if (end == std::string::npos) end = r.text->size();
    const std::string line = trimmed(r.text->substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=', so a URL value may contain more of them.
    const size_t eq = line.find('=');
    const std::string where = file + ":" + std::to_string(no);
    if (eq == std::string::npos || eq == 0) {
      pf::logWarn(where + ": not NAME = VALUE; ignored");
      continue;
    }
    const std::string key = trimmed(line.substr(0, eq));
    std::string value = trimmed(line.substr(eq + 1));
    // The size test keeps a lone quote from matching as both ends. Spaces inside the quotes
    // survive, as trimming came first.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (key == "scoreServerSecret" && !private_) {
      pf::logWarn(where + ": the secret is ignored while others may read the file (chmod 600 " + file + ")");
      continue;
    }
    if (!assign(s, key, value)) pf::logWarn(where + ": unknown setting \"" + key + "\"");
  }
}
}  // namespace

std::string BuildSettings::userFile() {
  // A relative XDG_CONFIG_HOME is passed over in favour of the home directory.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
    return std::string(x) + "/pindrift/pindrift.conf";
  const std::string home = pf::Files::homeDir();
  return home.empty() ? "" : home + "/.config/pindrift/pindrift.conf";
}

BuildSettings& BuildSettings::current() {
  static BuildSettings s;
  return s;
}

void BuildSettings::load(const std::string& file, const std::map<std::string, std::string>& overrides,
                         const std::string& userFile) {
  BuildSettings s;
  std::string error;
  bool missing = false;
  // A missing file is skipped silently; one that is unreadable or not an object warns and leaves
  // the defaults.
  if (auto j = pf::readJsonFile(file, error, missing); j || !missing) {
    if (j && j->is_object()) {
      for (auto it = j->begin(); it != j->end(); ++it) {
        // dump would keep the quotes on a string, so it serves only other types: the number 12
        // becomes "12" for the parser.
        const std::string v = it->is_string() ? it->get<std::string>() : it->dump();
        if (it.key() == "scoreServerSecret") {
          pf::logWarn("settings file holds a secret; it belongs in PINDRIFT_SCORES_SECRET and is ignored here");
          continue;
        }
        if (!assign(s, it.key(), v)) pf::logWarn("unknown setting \"" + it.key() + "\" in " + file);
      }
    } else {
      pf::logWarn("settings file " + file + " is not a JSON object" + (j ? "" : " (" + error + ")") + "; using defaults");
    }
  }
  if (!userFile.empty()) readUserFile(s, userFile);
  for (const Setting& row : SETTINGS) {
    const std::string env = std::string("PINDRIFT_") + row.key;
    // A variable set to nothing still counts, and empties a text setting.
    if (const char* v = std::getenv(env.c_str())) assign(s, row.key, v);
  }
  // Runs after the loop, so it beats the secret from the player's file, yet an override can still
  // replace it.
  if (const char* v = std::getenv("PINDRIFT_SCORES_SECRET")) s.scoreServerSecret = v;
  for (auto& [k, v] : overrides)
    if (!assign(s, k, v)) pf::logWarn("unknown setting \"" + k + "\"");
  current() = s;
}
