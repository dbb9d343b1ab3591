#include "game/settings.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/JsonReader.h"
#include "platform/Log.h"

namespace {
bool parseTapThreshold(BuildSettings& s, const std::string& value) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  if (!end || *end != '\0' || v <= 0 || v >= 1000) return false;
  s.consoleTapThreshold = static_cast<int>(v);
  return true;
}

bool parseMultisampling(BuildSettings& s, const std::string& value) {
  if (value == "auto" || value == "\"auto\"" || value == "0") s.multisampling = 0;
  else if (value == "1" || value == "2" || value == "4") s.multisampling = value[0] - '0';
  else return false;
  return true;
}

// One row a setting: the settings file, PINDRIFT_<key> in the environment and
// --set key=value all read this table.
struct Setting {
  const char* key;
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
    return true;
  }
  return false;
}
}  // namespace

BuildSettings& BuildSettings::current() {
  static BuildSettings s;
  return s;
}

void BuildSettings::load(const std::string& file, const std::map<std::string, std::string>& overrides) {
  BuildSettings s;
  std::string error;
  bool missing = false;
  if (auto j = pf::readJsonFile(file, error, missing); j || !missing) {
    if (j && j->is_object()) {
      for (auto it = j->begin(); it != j->end(); ++it) {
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
  for (const Setting& row : SETTINGS) {
    const std::string env = std::string("PINDRIFT_") + row.key;
    if (const char* v = std::getenv(env.c_str())) assign(s, row.key, v);
  }
  if (const char* v = std::getenv("PINDRIFT_SCORES_SECRET")) s.scoreServerSecret = v;
  for (auto& [k, v] : overrides)
    if (!assign(s, k, v)) pf::logWarn("unknown setting \"" + k + "\"");
  current() = s;
}
