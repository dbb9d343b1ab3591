#include "persistence/SaveSystem.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/Files.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

namespace {
using json = nlohmann::ordered_json;

constexpr int PLAYER_ID_LENGTH = 10;
constexpr int BALL_COUNT = 16;
// Far beyond any real record (about 3 KB); past it the file is not ours.
constexpr size_t SAVE_MAX_BYTES = size_t{1} << 20;

// The file members in file order, each with its key. Writing and reading both
// walk this one list so the two can never disagree on names or order.
template <class Rec, class F>
void forEachMember(Rec& r, F&& f) {
  f("vgPlayerID", r.vgPlayerID);
  f("playerNames", r.playerNames);
  f("soundEnabled", r.soundEnabled);
  f("soundCheersEnabled", r.soundCheersEnabled);
  f("spinAfterThrow", r.spinAfterThrow);
  f("musicVolVal", r.musicVolVal);
  f("ballsUnlocked", r.ballsUnlocked);
  f("selectedBall", r.selectedBall);
  f("randomBall", r.randomBall);
  f("timePlayed", r.timePlayed);
  f("tpTotalStrikes", r.tpTotalStrikes);
  f("tpTotalSpares", r.tpTotalSpares);
  f("tpTotalThrows", r.tpTotalThrows);
  f("tpGamesPlayed", r.tpGamesPlayed);
  f("tpTotalScore", r.tpTotalScore);
  f("tpBestScore", r.tpBestScore);
  f("tpTotal300", r.tpTotal300);
  f("ttBestScore", r.ttBestScore);
  f("randomAlleyOn", r.randomAlleyOn);
  f("selectedGround", r.selectedGround);
  f("selectedMask", r.selectedMask);
  f("lusCurLevel", r.lusCurLevel);
  f("lusXpToLevelUp", r.lusXpToLevelUp);
  f("lusXpForProgress", r.lusXpForProgress);
  f("bShowHelp", r.bShowHelp);
}

// Each reader accepts only its own JSON type, and only values the field can
// hold; anything else leaves the field as it was.
bool readValue(const json& v, int& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT_MAX)) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < INT_MIN || i > INT_MAX) return false;
    out = static_cast<int>(i);
    return true;
  }
  return false;
}
bool readValue(const json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!(std::fabs(d) <= FLT_MAX)) return false;  // would not fit a float
  out = static_cast<float>(d);
  return true;
}
bool readValue(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
bool readValue(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// Lifetime counts: a value below zero reads as zero.
bool isCount(const char* key) {
  static const char* const COUNTS[] = {"timePlayed",  "tpTotalStrikes", "tpTotalSpares", "tpTotalThrows", "tpGamesPlayed",
                                       "tpTotalScore", "tpBestScore",    "tpTotal300",    "ttBestScore"};
  for (const char* c : COUNTS)
    if (std::string_view(c) == key) return true;
  return false;
}

// Applies a member's own range to a value read; false when it had to change it.
bool inRange(const char* key, int& v) {
  if (v < 0 && isCount(key)) {
    pf::logWarn(std::string("save file: count ") + key + " is below zero; read as 0");
    v = 0;
    return false;
  }
  return true;
}
bool inRange(const char* key, float& v) {
  if (std::string_view(key) == "musicVolVal" && !(v >= 0.0f && v <= 1.0f)) {
    pf::logWarn(std::string("save file: member ") + key + " is outside 0 to 1; default kept");
    v = SaveSystem().musicVolVal;
    return false;
  }
  return true;
}
template <class T>
bool inRange(const char*, T&) {
  return true;
}

// partial is set when the file held something this member could not take.
template <class T>
void readMember(const json& obj, const char* key, T& field, bool& partial) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  T value = field;
  if (!readValue(*it, value)) {
    pf::logWarn(std::string("save file: member ") + key + " has the wrong type or is out of range; default kept");
    partial = true;
    return;
  }
  if (!inRange(key, value)) partial = true;
  field = value;
}

// An array replaces the whole field with the length found; an entry of the
// wrong type takes the default entry at its index instead of losing the rest.
template <class T>
void readMember(const json& obj, const char* key, std::vector<T>& field, bool& partial) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_array()) {
    pf::logWarn(std::string("save file: member ") + key + " is not an array; default kept");
    partial = true;
    return;
  }
  std::vector<T> out;
  out.reserve(it->size());
  bool allRead = true;
  for (const json& e : *it) {
    const size_t i = out.size();
    T value = i < field.size() ? field[i] : T{};
    if (!readValue(e, value)) allRead = false;
    out.push_back(std::move(value));
  }
  if (!allRead) {
    pf::logWarn(std::string("save file: some entries of ") + key + " have the wrong type; defaults used");
    partial = true;
  }
  field = std::move(out);
}

template <class T>
void padTo(std::vector<T>& v, const std::vector<T>& defaults) {
  for (size_t i = v.size(); i < defaults.size(); ++i) v.push_back(defaults[i]);
}

// Other parts index the per-player arrays up to player 3, ballsUnlocked up to
// ball 15, and the ball textures by selectedBall; make all of that safe.
void makeUsable(SaveSystem& s) {
  const SaveSystem d;
  padTo(s.playerNames, d.playerNames);
  padTo(s.ballsUnlocked, d.ballsUnlocked);
  padTo(s.selectedBall, d.selectedBall);
  padTo(s.randomBall, d.randomBall);
  for (size_t i = 0; i < d.selectedBall.size(); ++i) {
    if (s.selectedBall[i] < 0 || s.selectedBall[i] >= BALL_COUNT) {
      pf::logWarn("save record: ball choice " + std::to_string(s.selectedBall[i]) + " of player " + std::to_string(i + 1) +
                  " is no ball; default used");
      s.selectedBall[i] = d.selectedBall[i];
    }
  }
}

// An old lifetime count: never below zero.
int prefCount(const char* key, int absent) { return std::max(0, pf::Prefs::getInt(key, absent)); }

bool prefFlag(const char* key, bool absent) { return pf::Prefs::getInt(key, absent ? 1 : 0) == 1; }

std::string indexedKey(const char* stem, size_t i) { return stem + std::to_string(i); }
}  // namespace

SaveSystem::SaveSystem() = default;

SaveSystem SaveSystem::Load() {
  const std::string path = pf::Files::dataDir() + fileName;
  SaveSystem result;
  bool mayWrite = true;
  const pf::Files::ReadResult file = pf::Files::read(path, SAVE_MAX_BYTES);
  if (!file.missing) {
    bool ok = false, partial = false;
    if (file.text) result = fromJson(*file.text, ok, partial);
    else pf::logWarn("save file " + path + ": " + file.error);
    if (ok) {
      result.fileName = fileName;
      result.characters = characters;
      // In memory only; the next write stores it.
      if (result.vgPlayerID.empty()) result.vgPlayerID = generatePlayerID();
      // The next write would lose what this record could not hold; keep the
      // file as it was for whoever wants it back.
      if (partial) {
        const std::string kept = pf::Files::copyAside(path, *file.text);
        if (!kept.empty()) pf::logWarn("save file read in part; the original is kept as " + kept);
      }
      return result;
    }
    // Keep the unreadable file for whoever wants to rescue it, and start over
    // the way a first run does so the game has a usable record and a good file.
    const std::string kept = pf::Files::moveAside(path);
    if (kept.empty()) {
      // Writing now would destroy the only copy; the next regular save will.
      pf::logError("save file unreadable and could not be moved aside; left in place: " + path);
      mayWrite = false;
    } else {
      pf::logWarn("save file unreadable, kept as " + kept + "; starting from the preference store");
    }
    result = SaveSystem();
  }
  result.fileName = fileName;
  result.characters = characters;
  migrateFromPrefs(result);
  makeUsable(result);
  if (mayWrite) Save(result);
  return result;
}

void SaveSystem::Save(const SaveSystem& saveData) {
  const std::string path = pf::Files::dataDir() + fileName;
  if (!pf::Files::writeAtomic(path, saveData.toJson())) pf::logWarn("save not written; the previous file is kept: " + path);
}

std::string SaveSystem::generatePlayerID() {
  std::string id;
  if (characters.empty()) {
    pf::logError("player ID alphabet is empty");
    return id;
  }
  const int last = static_cast<int>(characters.size()) - 1;
  // The ID names this install on the online table: it must differ between
  // installs whatever the game's seed, so it comes from the system's entropy.
  for (int i = 0; i < PLAYER_ID_LENGTH; ++i) id += characters[static_cast<size_t>(pf::Random::entropyInt(0, last))];
  return id;
}

void SaveSystem::migrateFromPrefs(SaveSystem& saveData) {
  using pf::Prefs;
  // Absent keys take this record's values; a padded copy keeps the lookups in
  // range and stays valid when saveData is this very record.
  SaveSystem absent = *this;
  makeUsable(absent);
  makeUsable(saveData);

  saveData.vgPlayerID = generatePlayerID();
  for (size_t i = 0; i < 4; ++i)
    saveData.playerNames[i] = Prefs::getString(indexedKey("playerName", i), absent.playerNames[i]);
  saveData.soundEnabled = prefFlag("soundEnabled", absent.soundEnabled);
  saveData.soundCheersEnabled = prefFlag("soundCheersEnabled", absent.soundCheersEnabled);
  saveData.musicVolVal = std::clamp(Prefs::getFloat("musicVol", absent.musicVolVal), 0.0f, 1.0f);
  saveData.spinAfterThrow = prefFlag("spinAfterThrow", absent.spinAfterThrow);
  saveData.selectedBall[0] = Prefs::getInt("curSelectedBall0", absent.selectedBall[0]);
  for (size_t i = 1; i < 4; ++i) {
    // Drawn whether or not the key exists, so a seeded run draws the same
    // number of values whatever the old install held.
    const int randomChoice = pf::Random::rangeInt(0, 7);
    saveData.selectedBall[i] = Prefs::getInt(indexedKey("curSelectedBall", i), randomChoice);
  }
  for (size_t i = 0; i < 4; ++i)
    saveData.randomBall[i] = Prefs::getInt(indexedKey("randomBallEnabled", i), absent.randomBall[i]);
  // Old installs stored the ball within its set of eight plus the set.
  if (Prefs::hasKey("ballSelectionGroup0") && Prefs::getInt("ballSelectionGroup0", 0) == 1 &&
      saveData.selectedBall[0] <= INT_MAX - 8)
    saveData.selectedBall[0] += 8;
  saveData.timePlayed = prefCount("totalTimePlayed", absent.timePlayed);
  saveData.tpTotalSpares = prefCount("totalSparesVal", absent.tpTotalSpares);
  saveData.tpTotalStrikes = prefCount("totalStrikesVal", absent.tpTotalStrikes);
  saveData.tpTotalThrows = prefCount("totalThrowsVal", absent.tpTotalThrows);
  saveData.tpGamesPlayed = prefCount("totalGamesPlayed", absent.tpGamesPlayed);
  saveData.tpTotalScore = prefCount("totalScore", absent.tpTotalScore);
  saveData.tpBestScore = prefCount("bestScore", absent.tpBestScore);
  saveData.randomAlleyOn = prefFlag("randomAlleyEnabled", absent.randomAlleyOn);
  saveData.selectedGround = Prefs::getInt("selectedGround", absent.selectedGround);
  saveData.selectedMask = Prefs::getInt("selectedMask", absent.selectedMask);
}

std::string SaveSystem::toJson() const {
  json j = json::object();
  forEachMember(*this, [&j](const char* key, const auto& field) {
    // Widened to double, the float prints in full and reads back bit-identical.
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, float>)
      j[key] = static_cast<double>(field);
    else
      j[key] = field;
  });
  // A name with broken UTF-8 must not stop the save; it is stored repaired.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

SaveSystem SaveSystem::fromJson(const std::string& text, bool& ok) {
  bool partial = false;
  return fromJson(text, ok, partial);
}

SaveSystem SaveSystem::fromJson(const std::string& text, bool& ok, bool& partial) {
  SaveSystem s;
  partial = false;
  std::string error;
  const std::optional<json> parsed = pf::parseJson(text, error, pf::JsonLimits{SAVE_MAX_BYTES, 64});
  ok = parsed && parsed->is_object();
  if (!ok) {
    pf::logWarn("save file: " + (parsed ? std::string("not a JSON object") : error));
    return s;
  }
  forEachMember(s, [&](const char* key, auto& field) { readMember(*parsed, key, field, partial); });
  const std::vector<int> chosen = s.selectedBall;
  makeUsable(s);
  for (size_t i = 0; i < chosen.size() && i < s.selectedBall.size(); ++i)
    if (chosen[i] != s.selectedBall[i]) partial = true;
  return s;
}
