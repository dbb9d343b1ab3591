/*
 * Turns a game in progress into one JSON object and back, and keeps that text in a file of the
 * data folder. Writing copies the fields as they stand; reading checks the type and range of a
 * value before the snapshot is handed out, and stops at the first failure with its reason in why.
 * The mode and player count are read early because later bounds depend on them. Loading runs the
 * file's text through the same checks and moves a refused file aside, so a caller gets either a
 * complete snapshot or none.
 */
#include "persistence/GameSnapshot.h"

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Log.h"

namespace {
using Json = nlohmann::ordered_json;

// Counts bytes of UTF-8, not letters: 32 two-byte letters fit, 33 do not.
constexpr int MAX_NAME_BYTES = 64;
// Wide enough for any game (a time trial throws one ball a few seconds),
// narrow enough that nothing read can overflow what uses it.
constexpr int MAX_COUNT = 100000;

// Reads member key of o as a whole number in [lo, hi].
bool readInt(const Json& o, const char* key, int lo, int hi, int& out, std::string& why) {
  auto it = o.find(key);
  // A number written as 3.0 is a float to the JSON library and is refused, as is true.
  if (it == o.end() || !it->is_number_integer()) {
    why = std::string(key) + " is not a whole number";
    return false;
  }
  // Compared at 64 bits before narrowing: 4294967297 cast straight to int would typically come out
  // as 1 and pass a range of 0 to 1.
  const long long v = it->get<long long>();
  if (v < lo || v > hi) {
    why = std::string(key) + " is out of range";
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

// N comes from the array passed in, so the list must have exactly the field's length. A failure
// midway leaves the earlier entries already written to out; that does no harm because fromJson
// then drops the whole snapshot.
template <size_t N>
bool readInts(const Json& o, const char* key, int lo, int hi, std::array<int, N>& out, std::string& why) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_array() || it->size() != N) {
    why = std::string(key) + " is not a list of " + std::to_string(N);
    return false;
  }
  for (size_t k = 0; k < N; ++k) {
    const Json& v = (*it)[k];
    if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) {
      why = std::string(key) + " holds a value out of range";
      return false;
    }
    out[k] = v.get<int>();
  }
  return true;
}

// What a scorecard box can show: nothing, the blank beside a strike, a
// strike, a spare or a count.
bool isBoxText(const std::string& s) {
  return s.empty() || s == " " || s == "X" || s == "/" || (s.size() == 1 && s[0] >= '0' && s[0] <= '9');
}

bool readPlayer(const Json& o, GameSnapshot& s, size_t p, bool timeTrial, std::string& why) {
  if (!o.is_object()) {
    why = "a player is not an object";
    return false;
  }
  auto boxes = o.find("boxes");
  if (boxes == o.end() || !boxes->is_array() || boxes->size() != 21) {
    why = "boxes is not a list of 21";
    return false;
  }
  for (size_t k = 0; k < 21; ++k) {
    const Json& b = (*boxes)[k];
    if (!b.is_string() || !isBoxText(b.get<std::string>())) {
      why = "boxes holds something a box cannot show";
      return false;
    }
    s.eachShotScoreString[p][k] = b.get<std::string>();
  }
  // The chain stops at the first member that fails, so why names that one. The upper bounds of
  // box, nextFrame and nextFrameBall are one past the last index of the 21 balls and 10 frames, so
  // a value read here may need a check before it is used as an index.
  return readInts(o, "balls", -1, 10, s.eachShotScoreArray[p], why) &&
         readInts(o, "totals", -1, 300, s.runningTotalScoreArray[p], why) &&
         readInts(o, "marks", -1, 2, s.strikeSpareArray[p], why) &&
         readInt(o, "thrown", 0, timeTrial ? MAX_COUNT : 21, s.throwNumber[p], why) &&
         readInt(o, "box", 0, 21, s.throwNumForString[p], why) &&
         readInt(o, "nextFrame", 0, 10, s.nextFrameToCalculate[p], why) &&
         readInt(o, "nextFrameBall", 0, 21, s.nextFrameToCalculateShotNum[p], why) &&
         readInt(o, "strikeRun", 0, MAX_COUNT, s.continuousStrikesArray[p], why);
}
}  // namespace

std::string GameSnapshot::toJson() const {
  Json j;
  j["kind"] = KIND;
  j["version"] = VERSION;
  j["mode"] = gameMode;
  j["modeType"] = modeType;
  j["playerCount"] = playerCount;
  j["turn"] = currentTurn;
  j["frame"] = curFrame;
  j["shot"] = curShot;
  j["names"] = playerNames;
  Json players = Json::array();
  // Writes only the players taking part, although names always holds four; fromJson expects both
  // lengths. A negative playerCount becomes huge in the cast, and p < 4 then keeps the index
  // inside the arrays.
  for (size_t p = 0; p < static_cast<size_t>(playerCount) && p < 4; ++p) {
    Json o;
    o["balls"] = eachShotScoreArray[p];
    o["boxes"] = eachShotScoreString[p];
    o["totals"] = runningTotalScoreArray[p];
    o["marks"] = strikeSpareArray[p];
    o["thrown"] = throwNumber[p];
    o["box"] = throwNumForString[p];
    o["nextFrame"] = nextFrameToCalculate[p];
    o["nextFrameBall"] = nextFrameToCalculateShotNum[p];
    o["strikeRun"] = continuousStrikesArray[p];
    players.push_back(std::move(o));
  }
  j["players"] = std::move(players);
  j["pinsDown"] = fallenArray;
  j["timeTrial"] = {{"multiplier", ttScoreMultiplier}, {"score", scoreValue}, {"started", ttTimerStarted},
                    {"timeLeft", ttTimeLeft}};
  return j.dump();
}

std::optional<GameSnapshot> GameSnapshot::fromJson(const std::string& text, std::string& why) {
  if (text.size() > MAX_BYTES) {
    why = "too long";
    return std::nullopt;
  }
  // No exceptions: a text that does not parse is a discarded value.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  auto kind = j.find("kind");
  if (kind == j.end() || !kind->is_string() || kind->get<std::string>() != KIND) {
    why = "not a game in progress";
    return std::nullopt;
  }
  GameSnapshot s;
  int version = 0;
  // Both bounds are VERSION, so only an exact match passes; the general reason from readInt is
  // replaced by a clearer one.
  if (!readInt(j, "version", VERSION, VERSION, version, why)) {
    why = "another version";
    return std::nullopt;
  }
  if (!readInt(j, "mode", 0, 1, s.gameMode, why) || !readInt(j, "modeType", 0, 1, s.modeType, why) ||
      !readInt(j, "playerCount", 1, 4, s.playerCount, why))
    return std::nullopt;
  const bool timeTrial = s.gameMode == 1;
  // The mode's own player counts: a time trial alone, the computer as the second of two.
  if ((timeTrial && (s.playerCount != 1 || s.modeType != 0)) || (s.modeType == 1 && s.playerCount != 2)) {
    why = "players that mode never has";
    return std::nullopt;
  }
  // The turn is bounded by the player count just read: with two players it is 0 or 1. A time trial
  // allows only shot 0, so the rack check below also requires its pins to be all standing.
  if (!readInt(j, "turn", 0, s.playerCount - 1, s.currentTurn, why) || !readInt(j, "frame", 0, 9, s.curFrame, why) ||
      !readInt(j, "shot", 0, timeTrial ? 0 : 1, s.curShot, why) || !readInts(j, "pinsDown", 0, 1, s.fallenArray, why))
    return std::nullopt;
  if (s.curShot == 0) {
    for (int d : s.fallenArray)
      if (d != 0) {
        why = "pins down at a full rack";
        return std::nullopt;
      }
  }
  auto names = j.find("names");
  if (names == j.end() || !names->is_array() || names->size() != 4) {
    why = "names is not a list of 4";
    return std::nullopt;
  }
  for (size_t p = 0; p < 4; ++p) {
    const Json& n = (*names)[p];
    if (!n.is_string() || n.get<std::string>().size() > MAX_NAME_BYTES) {
      why = "a name is not a short text";
      return std::nullopt;
    }
    s.playerNames[p] = n.get<std::string>();
  }
  auto players = j.find("players");
  // The exact match also bounds the loop below: playerCount is at most 4, so readPlayer never gets
  // a slot past 3.
  if (players == j.end() || !players->is_array() || players->size() != static_cast<size_t>(s.playerCount)) {
    why = "players does not match playerCount";
    return std::nullopt;
  }
  // Slots start as -1 rather than the 0 of a new snapshot. readPlayer overwrites those of the
  // players present; the others keep -1.
  for (size_t p = 0; p < 4; ++p) {
    s.eachShotScoreArray[p].fill(-1);
    s.runningTotalScoreArray[p].fill(-1);
    s.strikeSpareArray[p].fill(-1);
  }
  for (size_t p = 0; p < players->size(); ++p)
    if (!readPlayer((*players)[p], s, p, timeTrial, why)) return std::nullopt;
  auto tt = j.find("timeTrial");
  if (tt == j.end() || !tt->is_object()) {
    why = "timeTrial is not an object";
    return std::nullopt;
  }
  auto started = tt->find("started");
  if (started == tt->end() || !started->is_boolean()) {
    why = "started is not true or false";
    return std::nullopt;
  }
  s.ttTimerStarted = started->get<bool>();
  // The highest score accepted is 100 × 100000 = 10000000, well within an int.
  if (!readInt(*tt, "multiplier", 1, MAX_COUNT, s.ttScoreMultiplier, why) ||
      !readInt(*tt, "score", 0, 100 * MAX_COUNT, s.scoreValue, why) ||
      !readInt(*tt, "timeLeft", 0, MAX_COUNT, s.ttTimeLeft, why))
    return std::nullopt;
  return s;
}

std::string GameSnapshot::path() { return pf::Files::dataDir() + FILE_NAME; }

std::optional<GameSnapshot> GameSnapshot::load() {
  const std::string file = path();
  const pf::Files::ReadResult r = pf::Files::read(file, MAX_BYTES);
  // Having no file is the normal case when no game was left open, so it is not logged.
  if (r.missing) return std::nullopt;
  // Starts with the read error, which stands when there is no text; otherwise fromJson puts its
  // own reason here.
  std::string why = r.error;
  if (r.text) {
    if (auto s = fromJson(*r.text, why)) return s;
  }
  // Kept for whoever wants it, out of the way of the next game's snapshot.
  const std::string kept = pf::Files::moveAside(file);
  pf::logWarn("game in progress " + file + " unreadable (" + why + ")" + (kept.empty() ? "" : "; kept as " + kept));
  return std::nullopt;
}

bool GameSnapshot::save() const { return pf::Files::writeAtomic(path(), toJson()); }

void GameSnapshot::remove() {
  if (pf::Files::exists(path())) pf::Files::remove(path());
}
