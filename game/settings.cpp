/*
 * Builds the settings in layers, later ones winning: defaults, the JSON file, environment
 * variables, then overrides. Values pass as text through assign, except PINDRIFT_SCORES_SECRET,
 * which is stored directly. load fills a fresh object and publishes it at the end, so nothing from
 * an earlier load lingers.
 */
#include "game/settings.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/JsonReader.h"
#include "platform/Log.h"

namespace {
// True means the key is known, not that the value was accepted: a bad number is logged here and
// the earlier layer's value stays.
bool assign(BuildSettings& s, const std::string& key, const std::string& value) {
  std::string* str = nullptr;
  if (key == "scoreServerUrl") str = &s.scoreServerUrl;
  else if (key == "scoreServerSecret") str = &s.scoreServerSecret;
  else if (key == "URL_GAME") str = &s.URL_GAME;
  else if (key == "URL_VG_WEBSITE") str = &s.URL_VG_WEBSITE;
  else if (key == "URL_PRIVACY_POLICY") str = &s.URL_PRIVACY_POLICY;
  else if (key == "URL_FB_PAGE") str = &s.URL_FB_PAGE;
  else if (key == "URL_TWITTER") str = &s.URL_TWITTER;
  else if (key == "URL_YOUTUBE") str = &s.URL_YOUTUBE;
  else if (key == "URL_GMG_STORE") str = &s.URL_GMG_STORE;
  else if (key == "cheatName") str = &s.cheatName;
  if (str) {
    *str = value;
    return true;
  }
  if (key == "consoleTapThreshold") {
    char* end = nullptr;
    long v = std::strtol(value.c_str(), &end, 10);
    // The end check refuses trailing text such as "12px"; empty text parses as 0 and fails v > 0.
    if (end && *end == '\0' && v > 0 && v < 1000) {
      s.consoleTapThreshold = static_cast<int>(v);
      return true;
    }
    pf::logWarn("setting consoleTapThreshold must be a whole number from 1 to 999");
    return true;
  }
  if (key == "multisampling") {
    if (value == "auto" || value == "\"auto\"" || value == "0") s.multisampling = 0;
    else if (value == "1" || value == "2" || value == "4") s.multisampling = value[0] - '0';
    else pf::logWarn("setting multisampling must be auto, 1, 2 or 4");
    return true;
  }
  return false;
}
const char* KEYS[] = {"scoreServerUrl", "scoreServerSecret", "URL_GAME",    "URL_VG_WEBSITE", "URL_PRIVACY_POLICY",
                      "URL_FB_PAGE",    "URL_TWITTER",       "URL_YOUTUBE", "URL_GMG_STORE",  "cheatName",
                      "consoleTapThreshold", "multisampling"};
}  // namespace

BuildSettings& BuildSettings::current() {
  static BuildSettings s;
  return s;
}

void BuildSettings::load(const std::string& file, const std::map<std::string, std::string>& overrides) {
  BuildSettings s;
  std::string error;
  bool missing = false;
  // A missing file is passed over silently; one that exists but cannot be parsed gets the warning
  // below.
  if (auto j = pf::readJsonFile(file, error, missing); j || !missing) {
    if (j && j->is_object()) {
      for (auto it = j->begin(); it != j->end(); ++it) {
        // dump() turns a JSON number 12 into "12", so file values parse like environment text.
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
  // A key known to assign but absent from KEYS cannot be set from the environment.
  for (const char* k : KEYS) {
    const std::string env = std::string("PINDRIFT_") + k;
    if (const char* v = std::getenv(env.c_str())) assign(s, k, v);
  }
  if (const char* v = std::getenv("PINDRIFT_SCORES_SECRET")) s.scoreServerSecret = v;
  for (auto& [k, v] : overrides)
    if (!assign(s, k, v)) pf::logWarn("unknown setting \"" + k + "\"");
  // Assigns into the one static object, so references already taken from current() see the new
  // values.
  current() = s;
}
