/*
 * Loads and saves records in a real temporary folder and compares the record in memory with the
 * bytes in save.dat. Load() is driven down three paths: a usable file is read, a missing file
 * leads to a migration from the old preference keys, and an unusable file is first moved aside to
 * a .bad-N name and then handled like a missing one. Writing goes through Save(), while fromJson()
 * and migrateFromPrefs() are also called directly where the disk does not matter. Data folder,
 * preferences, random seed and log sink are shared by the process, so the fixture sets them before
 * each test and clears up afterwards.
 */
#include "persistence/SaveSystem.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The exact order of the keys in the file. A fresh save is compared with this list as a whole, so
// a member that is added, renamed or moved has to change here too.
const std::vector<std::string> kMemberOrder = {
    "vgPlayerID",     "playerNames",    "soundEnabled",  "soundCheersEnabled", "spinAfterThrow",
    "musicVolVal",    "ballsUnlocked",  "selectedBall",  "randomBall",         "timePlayed",
    "tpTotalStrikes", "tpTotalSpares",  "tpTotalThrows", "tpGamesPlayed",      "tpTotalScore",
    "tpBestScore",    "tpTotal300",     "ttBestScore",   "randomAlleyOn",      "selectedGround",
    "selectedMask",   "lusCurLevel",    "lusXpToLevelUp", "lusXpForProgress",  "bShowHelp"};
// 32 characters: the digits and capitals without 0, I, J and O.
const std::string kAlphabet = "123456789ABCDEFGHKLMNPQRSTUVWXYZ";

// Ids are random, so the tests check their form: ten characters, none from outside the alphabet.
void expectValidId(const std::string& id) {
  EXPECT_EQ(id.size(), 10u) << id;
  EXPECT_EQ(id.find_first_not_of(kAlphabet), std::string::npos) << id;
}

// Each test gets its own empty data folder and preference store, and sees the log.
class SaveSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so it needs a writable string; dir_ is copied from it
    // afterwards.
    std::string tmpl = (fs::temp_directory_path() / "pindrift-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    pf::Files::setDataDir(dir_);
    // Comes after setDataDir(), so that the store is read again from the new empty folder and
    // keeps nothing of the test before.
    pf::Prefs::reload();
    // A fixed seed makes the ids and ball choices repeat from run to run, so the tests that count
    // which values turn up cannot fail by chance.
    pf::Random::seed(1234);
    // Keeps warnings and anything graver. The sink holds this, so TearDown() has to take it out
    // before the fixture object goes away.
    pf::setLogSink([this](pf::LogLevel level, std::string_view text) {
      if (level >= pf::LogLevel::Warn) warnings_.emplace_back(text);
    });
  }
  // A failing ASSERT can leave a test half done, so the forced write failure is switched off here
  // and not in the test that sets it. The folder is removed with an error code, so that a failed
  // removal does not throw.
  void TearDown() override {
    pf::Files::setFailWritesForTest(false);
    pf::setLogSink({});
    pf::Files::setDataDir("");
    pf::Prefs::reload();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string savePath() const { return dir_ + "/save.dat"; }
  // The temporary stream closes at the end of the statement, so the text is on disk when the
  // function returns. Binary mode keeps the bytes exactly as given.
  void writeSaveFile(const std::string& text) const { std::ofstream(savePath(), std::ios::binary) << text; }
  // "<missing>" tells an absent file from an empty one.
  std::string readSaveFile() const { return pf::Files::readText(savePath()).value_or("<missing>"); }
  bool logged(const std::string& part) const {
    for (const auto& w : warnings_)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }

  std::string dir_;
  std::vector<std::string> warnings_;
};

// A record with a non-default value in every member.
SaveSystem unusualRecord() {
  SaveSystem r;
  r.vgPlayerID = "ABCDEFGHKL";
  // Quotes, a backslash, a tab, a line break and characters outside ASCII: the first four need
  // escaping in JSON, and the line break would otherwise split the one-line file.
  r.playerNames = {"Ann \"The Hook\" O'Neil", "Zoë 🎳 \\ back", "tab\there", "line\nbreak"};
  r.soundEnabled = false;
  r.soundCheersEnabled = false;
  r.spinAfterThrow = false;
  r.musicVolVal = 0.3f;
  // The first 16 entries and the very last one are set. The 7 at index 199 shows that entries are
  // kept as numbers and not cut down to 0 or 1, and that the end of the list is not lost.
  r.ballsUnlocked.assign(200, 0);
  for (int i = 0; i < 16; ++i) r.ballsUnlocked[static_cast<size_t>(i)] = 1;
  r.ballsUnlocked[199] = 7;
  r.selectedBall = {15, 9, 0, 3};
  r.randomBall = {0, 1, 0, 0};
  r.timePlayed = 123456;
  r.tpTotalStrikes = 11;
  r.tpTotalSpares = 12;
  r.tpTotalThrows = 13;
  r.tpGamesPlayed = 14;
  r.tpTotalScore = 15;
  r.tpBestScore = 300;
  r.tpTotal300 = 1;
  r.ttBestScore = 999;
  r.randomAlleyOn = false;
  r.selectedGround = 3;
  r.selectedMask = 4;
  r.lusCurLevel = 5;
  r.lusXpToLevelUp = 6;
  r.lusXpForProgress = 7;
  r.bShowHelp = false;
  return r;
}

// With neither a file nor old keys, Load() makes the record and writes it at once; the test then
// checks that the file says the same as the returned record.
TEST_F(SaveSystemTest, FreshInstallMakesAndWritesANewRecord) {
  SaveSystem loaded = SaveSystem().Load();

  expectValidId(loaded.vgPlayerID);
  EXPECT_EQ(loaded.playerNames, (std::vector<std::string>{"", "Player 2", "Player 3", "Player 4"}));
  EXPECT_EQ(loaded.selectedBall[0], 0);
  EXPECT_EQ(loaded.randomBall, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(loaded.musicVolVal, 0.75f);

  const std::string text = readSaveFile();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Parsed with the ordered JSON type, which keeps keys as they stand in the file; the plain type
  // would sort them and the order check would mean nothing.
  const json file = json::parse(text);
  // Compact form: nothing but the tokens themselves.
  EXPECT_EQ(file.dump(), text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  EXPECT_EQ(keys, kMemberOrder);
  EXPECT_EQ(file["vgPlayerID"], loaded.vgPlayerID);
  EXPECT_EQ(file["ballsUnlocked"], json(std::vector<int>(200, 0)));
  EXPECT_EQ(file["selectedBall"], json(loaded.selectedBall));
  EXPECT_EQ(file["randomBall"], json({1, 1, 1, 1}));

  // The next run reads the file; the old keys are not migrated again.
  pf::Prefs::setInt("bestScore", 250);
  // save.dat exists by now, so the best score stays 0 and the old key's 250 is ignored.
  SaveSystem again = SaveSystem().Load();
  EXPECT_EQ(again.vgPlayerID, loaded.vgPlayerID);
  EXPECT_EQ(again.tpBestScore, 0);
}

// Player one starts with ball 0 and the other three draw from 0 to 7. Thirty runs give 90 draws,
// enough with the fixed seed for all eight values to turn up.
TEST_F(SaveSystemTest, FreshBallChoicesAreRandomInTheFirstSet) {
  std::set<int> seen;
  for (int run = 0; run < 30; ++run) {
    SaveSystem target;
    SaveSystem().migrateFromPrefs(target);
    EXPECT_EQ(target.selectedBall[0], 0);
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_GE(target.selectedBall[i], 0);
      EXPECT_LE(target.selectedBall[i], 7);
      seen.insert(target.selectedBall[i]);
    }
  }
  // Not the record defaults 2, 4, 6: the whole set of eight comes up.
  EXPECT_EQ(seen.size(), 8u);
}

// Neighbouring keys get different numbers, such as 21, 22, 23 and 24 for the totals, so two
// members swapped in the migration would show.
TEST_F(SaveSystemTest, MigrationCopiesEveryOldKey) {
  using pf::Prefs;
  Prefs::setString("playerName0", "Alice");
  Prefs::setString("playerName1", "Bob");
  // An empty name that was stored is kept as empty; the default "Player 3" is for a key that is
  // absent.
  Prefs::setString("playerName2", "");
  Prefs::setString("playerName3", "Dee");
  Prefs::setInt("soundEnabled", 0);
  Prefs::setInt("soundCheersEnabled", 1);
  Prefs::setFloat("musicVol", 0.3f);
  Prefs::setInt("spinAfterThrow", 0);
  Prefs::setInt("curSelectedBall0", 3);
  Prefs::setInt("curSelectedBall1", 5);
  Prefs::setInt("curSelectedBall2", 7);
  Prefs::setInt("curSelectedBall3", 1);
  Prefs::setInt("randomBallEnabled0", 0);
  Prefs::setInt("randomBallEnabled1", 1);
  Prefs::setInt("randomBallEnabled2", 0);
  Prefs::setInt("randomBallEnabled3", 0);
  // The group key moves player one's choice into the second set of eight: 3 + 8 = 11. The other
  // players have no such key here and keep their numbers.
  Prefs::setInt("ballSelectionGroup0", 1);
  Prefs::setInt("totalTimePlayed", 3600);
  Prefs::setInt("totalSparesVal", 21);
  Prefs::setInt("totalStrikesVal", 22);
  Prefs::setInt("totalThrowsVal", 23);
  Prefs::setInt("totalGamesPlayed", 24);
  Prefs::setInt("totalScore", 2500);
  Prefs::setInt("bestScore", 199);
  Prefs::setInt("randomAlleyEnabled", 0);
  Prefs::setInt("selectedGround", 2);
  Prefs::setInt("selectedMask", 3);

  SaveSystem loaded = SaveSystem().Load();
  EXPECT_EQ(loaded.playerNames, (std::vector<std::string>{"Alice", "Bob", "", "Dee"}));
  EXPECT_FALSE(loaded.soundEnabled);
  EXPECT_TRUE(loaded.soundCheersEnabled);
  EXPECT_EQ(loaded.musicVolVal, 0.3f);
  EXPECT_FALSE(loaded.spinAfterThrow);
  EXPECT_EQ(loaded.selectedBall, (std::vector<int>{11, 5, 7, 1}));  // 3 in the second set
  EXPECT_EQ(loaded.randomBall, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(loaded.timePlayed, 3600);
  EXPECT_EQ(loaded.tpTotalSpares, 21);
  EXPECT_EQ(loaded.tpTotalStrikes, 22);
  EXPECT_EQ(loaded.tpTotalThrows, 23);
  EXPECT_EQ(loaded.tpGamesPlayed, 24);
  EXPECT_EQ(loaded.tpTotalScore, 2500);
  EXPECT_EQ(loaded.tpBestScore, 199);
  EXPECT_FALSE(loaded.randomAlleyOn);
  EXPECT_EQ(loaded.selectedGround, 2);
  EXPECT_EQ(loaded.selectedMask, 3);
  // The migrated record is written during Load(), with no separate Save().
  EXPECT_EQ(readSaveFile(), loaded.toJson());
  EXPECT_TRUE(Prefs::hasKey("bestScore"));  // the old keys stay
}

// Old values past their member's range are clamped to it, never written as
// null or wrapped.
TEST_F(SaveSystemTest, MigrationClampsOldValuesToTheirMembers) {
  // Written straight into the preference file to get values past the members' ranges.
  // 1099511627776 is 2^40, whose low 32 bits are zero, so a wrapped value would read 0 and not
  // INT_MAX. 1e300 does not fit a float.
  std::ofstream(dir_ + "/prefs.json") << R"({"musicVol":{"k":"float","v":1e300},)"
                                      << R"("totalThrowsVal":{"k":"int","v":1099511627776},)"
                                      << R"("totalScore":{"k":"int","v":-5},"bestScore":{"k":"float","v":3}})";
  // The store already read the empty folder in SetUp(), so it has to read again to see this file.
  pf::Prefs::reload();
  const SaveSystem loaded = SaveSystem().Load();
  EXPECT_EQ(loaded.musicVolVal, 1.0f);
  EXPECT_EQ(loaded.tpTotalThrows, INT_MAX);
  EXPECT_EQ(loaded.tpTotalScore, 0);
  EXPECT_EQ(loaded.tpBestScore, 0) << "a float key does not read as an int";
  // The JSON library writes an infinite number as null, which is how a volume that overflowed
  // would show in the file.
  EXPECT_EQ(readSaveFile().find("null"), std::string::npos) << readSaveFile();
  bool ok = false;
  EXPECT_EQ(SaveSystem::fromJson(readSaveFile(), ok).musicVolVal, 1.0f);
  EXPECT_TRUE(ok);
}

// Old flags were stored as ints. A 1 reads as true, while 0, 5, 2 and -1 read as false, so the
// test for truth is equality with 1 and not "non-zero".
TEST_F(SaveSystemTest, MigratedFlagIsTrueOnlyForOne) {
  struct Row {
    const char* key;
    // A pointer to member lets one loop check different fields, and two of them differ in name
    // from their keys' spelling only through the table.
    bool SaveSystem::*field;
    int stored;
    bool expected;
  };
  const Row rows[] = {
      {"soundEnabled", &SaveSystem::soundEnabled, 0, false},
      {"soundEnabled", &SaveSystem::soundEnabled, 5, false},
      {"soundEnabled", &SaveSystem::soundEnabled, -1, false},
      {"soundEnabled", &SaveSystem::soundEnabled, 1, true},
      {"soundCheersEnabled", &SaveSystem::soundCheersEnabled, 2, false},
      {"spinAfterThrow", &SaveSystem::spinAfterThrow, 0, false},
      {"randomAlleyEnabled", &SaveSystem::randomAlleyOn, 0, false},
      {"randomAlleyEnabled", &SaveSystem::randomAlleyOn, 1, true},
  };
  for (const Row& row : rows) {
    // Clears the key of the row before, so that the stored value under test is the only one
    // present.
    pf::Prefs::deleteAll();
    pf::Prefs::setInt(row.key, row.stored);
    SaveSystem target;
    SaveSystem().migrateFromPrefs(target);
    EXPECT_EQ(target.*row.field, row.expected) << row.key << " = " << row.stored;
  }
}

// Group 1 adds 8 to the stored 3. Group 2 does not add 16: like 0 and an absent key, it leaves the
// number alone.
TEST_F(SaveSystemTest, SecondSetAddedOnlyWhenGroupKeyHoldsOne) {
  struct Row {
    int group;  // -1: key absent
    int expected;
  };
  for (const Row row : {Row{-1, 3}, Row{0, 3}, Row{1, 11}, Row{2, 3}}) {
    pf::Prefs::deleteAll();
    pf::Prefs::setInt("curSelectedBall0", 3);
    if (row.group >= 0) pf::Prefs::setInt("ballSelectionGroup0", row.group);
    SaveSystem target;
    SaveSystem().migrateFromPrefs(target);
    EXPECT_EQ(target.selectedBall[0], row.expected) << "group " << row.group;
  }
}

// Two records take part. Where no old key exists, the value comes from the one the method is
// called on; members outside the migration, such as ttBestScore and lusCurLevel, keep what the
// target already had.
TEST_F(SaveSystemTest, MigrationTakesAbsentValuesFromTheReceiver) {
  SaveSystem source;
  source.playerNames[1] = "Two";
  source.musicVolVal = 0.4f;
  source.soundEnabled = false;
  source.tpBestScore = 77;
  SaveSystem target;
  target.ttBestScore = 42;  // not migrated: stays
  target.lusCurLevel = 9;
  source.migrateFromPrefs(target);
  EXPECT_EQ(target.playerNames[1], "Two");
  EXPECT_EQ(target.musicVolVal, 0.4f);
  EXPECT_FALSE(target.soundEnabled);
  EXPECT_EQ(target.tpBestScore, 77);
  EXPECT_EQ(target.ttBestScore, 42);
  EXPECT_EQ(target.lusCurLevel, 9);
  expectValidId(target.vgPlayerID);
}

// 200 ids give 2000 characters. expectValidId() rules out strangers, and the size of the set then
// shows that all 32 characters came up.
TEST_F(SaveSystemTest, PlayerIdsUseTheWholeAlphabetAndNothingElse) {
  std::set<char> seen;
  SaveSystem s;
  for (int i = 0; i < 200; ++i) {
    const std::string id = s.generatePlayerID();
    expectValidId(id);
    seen.insert(id.begin(), id.end());
  }
  EXPECT_EQ(seen.size(), kAlphabet.size());
}

// unusualRecord() differs from the defaults throughout, so a member left out of writing or reading
// comes back as its default and makes the two texts differ.
TEST_F(SaveSystemTest, RoundTripKeepsEveryMember) {
  const SaveSystem original = unusualRecord();
  SaveSystem().Save(original);
  EXPECT_EQ(readSaveFile().find('\n'), std::string::npos);

  const SaveSystem loaded = SaveSystem().Load();
  EXPECT_EQ(loaded.toJson(), original.toJson());
  // Compared directly as well, because the check above passes both records through toJson().
  EXPECT_EQ(loaded.playerNames, original.playerNames);
  EXPECT_TRUE(warnings_.empty());

  // The volume comes back bit for bit, whatever the float.
  for (float v : {0.3f, 0.1f, 1e-7f, std::nextafter(0.75f, 1.0f), 0.0f, 1.0f}) {
    SaveSystem r;
    r.musicVolVal = v;
    bool ok = false;
    const SaveSystem back = SaveSystem::fromJson(r.toJson(), ok);
    ASSERT_TRUE(ok);
    // Comparing the bits catches rounding of a single step, as with the float just above 0.75, and
    // tells 0.0 from -0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.musicVolVal), std::bit_cast<std::uint32_t>(v)) << v;
  }
}

TEST_F(SaveSystemTest, BrokenUtf8NameDoesNotStopTheSave) {
  SaveSystem r;
  // 0xC3 opens a two-byte character whose second byte is absent. The JSON library by default
  // throws when asked to write such text, so the save has to deal with it first. What becomes of
  // the broken byte is left open; just "bad" must survive.
  r.playerNames[0] = "bad\xC3";  // cut in the middle of a character
  SaveSystem().Save(r);
  bool ok = false;
  const SaveSystem back = SaveSystem::fromJson(readSaveFile(), ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back.playerNames[0].rfind("bad", 0), 0u);
}

// Reading a file text that differs from a full record in one way. A member
// the record cannot take keeps its default, only that member, and the file is
// kept aside as it was before anything overwrites it (lost marks those rows).
TEST_F(SaveSystemTest, ReadingKeepsDefaultsWhereTheFileHasNothingUsable) {
  // One way of changing the full record: edit alters the parsed JSON, check looks at what Load()
  // made of it, and lost says whether a .bad-1 copy is expected.
  struct Row {
    const char* what;
    std::function<void(json&)> edit;
    std::function<void(const SaveSystem&)> check;
    bool lost;
    std::string raw = "";  // file text for the member set to "@RAW@"
  };
  // Far past the largest double, which has 309 digits, so no numeric type of the parser can hold
  // it.
  const std::string digits400(400, '7');
  // Something absent, unknown or too short is not a loss: defaults fill the gap and no copy is
  // made. A value of the wrong type or out of range is a loss, even when it is a single entry of a
  // list. In the last row 16, -1 and 200 give way to the defaults 0, 2 and 6 of their places,
  // while 8 is kept.
  const std::vector<Row> rows = {
      {"missing member", [](json& j) { j.erase("ttBestScore"); },
       [](const SaveSystem& s) { EXPECT_EQ(s.ttBestScore, 0); }, false},
      {"unknown member", [](json& j) { j["somethingNew"] = json{{"a", 1}}; },
       [](const SaveSystem& s) { EXPECT_EQ(s.tpBestScore, 300); }, false},
      {"string for int", [](json& j) { j["tpBestScore"] = "12"; },
       [](const SaveSystem& s) { EXPECT_EQ(s.tpBestScore, 0); }, true},
      {"fraction for int", [](json& j) { j["timePlayed"] = 3.5; },
       [](const SaveSystem& s) { EXPECT_EQ(s.timePlayed, 0); }, true},
      {"int too large", [](json& j) { j["tpTotalScore"] = 10000000000LL; },
       [](const SaveSystem& s) { EXPECT_EQ(s.tpTotalScore, 0); }, true},
      {"400-digit number", [](json& j) { j["tpTotalScore"] = "@RAW@"; },
       [](const SaveSystem& s) {
         EXPECT_EQ(s.tpTotalScore, 0);
         EXPECT_EQ(s.tpBestScore, 300) << "the rest of the record is read";
       },
       true, digits400},
      {"number past a double elsewhere", [](json& j) { j["somethingNew"] = "@RAW@"; },
       [](const SaveSystem& s) { EXPECT_EQ(s.tpTotalStrikes, 11); }, false, "-1e999"},
      {"negative count", [](json& j) { j["tpTotalThrows"] = -5; },
       [](const SaveSystem& s) { EXPECT_EQ(s.tpTotalThrows, 0); }, true},
      {"number for bool", [](json& j) { j["soundEnabled"] = 0; },
       [](const SaveSystem& s) { EXPECT_TRUE(s.soundEnabled); }, true},
      {"null string", [](json& j) { j["vgPlayerID"] = nullptr; },
       [](const SaveSystem& s) { expectValidId(s.vgPlayerID); }, true},
      {"volume beyond float", [](json& j) { j["musicVolVal"] = 1e300; },
       [](const SaveSystem& s) { EXPECT_EQ(s.musicVolVal, 0.75f); }, true},
      {"volume above one", [](json& j) { j["musicVolVal"] = 7; },
       [](const SaveSystem& s) { EXPECT_EQ(s.musicVolVal, 0.75f); }, true},
      {"whole-number volume", [](json& j) { j["musicVolVal"] = 1; },
       [](const SaveSystem& s) { EXPECT_EQ(s.musicVolVal, 1.0f); }, false},
      {"object for array", [](json& j) { j["randomBall"] = json::object(); },
       [](const SaveSystem& s) { EXPECT_EQ(s.randomBall, (std::vector<int>{1, 1, 1, 1})); }, true},
      {"wrong entry in array", [](json& j) { j["playerNames"] = json({"A", 3, "C", "D"}); },
       [](const SaveSystem& s) { EXPECT_EQ(s.playerNames, (std::vector<std::string>{"A", "Player 2", "C", "D"})); },
       true},
      {"short names", [](json& j) { j["playerNames"] = json::array({"A"}); },
       [](const SaveSystem& s) {
         // The gaps are filled by position: the second entry gets the second default, not the
         // first.
         EXPECT_EQ(s.playerNames, (std::vector<std::string>{"A", "Player 2", "Player 3", "Player 4"}));
       },
       false},
      {"short balls", [](json& j) { j["ballsUnlocked"] = json::array({1}); },
       [](const SaveSystem& s) {
         // Stops this check before the indexing below if the list was not filled up to 200.
         ASSERT_EQ(s.ballsUnlocked.size(), 200u);
         EXPECT_EQ(s.ballsUnlocked[0], 1);
         EXPECT_EQ(s.ballsUnlocked[1], 0);
       },
       false},
      {"empty ball choices", [](json& j) { j["selectedBall"] = json::array(); j["randomBall"] = json::array({0}); },
       [](const SaveSystem& s) {
         // An empty list gives the record defaults 0, 2, 4, 6, not the random choices of a fresh
         // install.
         EXPECT_EQ(s.selectedBall, (std::vector<int>{0, 2, 4, 6}));
         EXPECT_EQ(s.randomBall, (std::vector<int>{0, 1, 1, 1}));
       },
       false},
      {"long arrays kept", [](json& j) { j["playerNames"].push_back("E"); j["selectedBall"].push_back(99); },
       [](const SaveSystem& s) {
         EXPECT_EQ(s.playerNames.size(), 5u);
         // The 99 in fifth place stays and counts as no loss, although 16 is refused in first
         // place in the last row.
         EXPECT_EQ(s.selectedBall, (std::vector<int>{15, 9, 0, 3, 99}));
       },
       false},
      {"ball choice that is no ball", [](json& j) { j["selectedBall"] = json({16, -1, 8, 200}); },
       [](const SaveSystem& s) { EXPECT_EQ(s.selectedBall, (std::vector<int>{0, 2, 8, 6})); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The folder is shared by all rows, so earlier copies have to go; otherwise a new copy would
    // not be .bad-1, and a row without loss would find an old one.
    for (int n = 1; n <= 3; ++n) fs::remove(savePath() + ".bad-" + std::to_string(n));
    json j = json::parse(unusualRecord().toJson());
    row.edit(j);
    std::string text = j.dump();
    // The JSON type cannot hold these numbers, so the edit leaves a marker string. Its seven
    // characters, both quotes included, are swapped for the bare digits once the text is written
    // out.
    if (const size_t at = text.find("\"@RAW@\""); at != std::string::npos) text.replace(at, 7, row.raw);
    writeSaveFile(text);
    const SaveSystem loaded = SaveSystem().Load();
    row.check(loaded);
    // The file stays as it is until the next write.
    EXPECT_EQ(readSaveFile(), text);
    // The copy must exist right after Load(), before any write, and match the file byte for byte.
    if (row.lost) {
      EXPECT_EQ(pf::Files::readText(savePath() + ".bad-1").value_or("<missing>"), text);
      // The next write replaces the file; the copy stays.
      SaveSystem().Save(loaded);
      EXPECT_EQ(readSaveFile(), loaded.toJson());
      EXPECT_EQ(pf::Files::readText(savePath() + ".bad-1").value_or("<missing>"), text);
    } else {
      EXPECT_FALSE(fs::exists(savePath() + ".bad-1"));
    }
  }
}

// An empty id does not make the file unreadable: the best score is still taken from it and nothing
// is moved aside or written. The new id reaches the disk with the next Save().
TEST_F(SaveSystemTest, EmptyIdInFileIsReplacedInMemoryOnly) {
  writeSaveFile(R"({"vgPlayerID":"","tpBestScore":120})");
  const SaveSystem loaded = SaveSystem().Load();
  expectValidId(loaded.vgPlayerID);
  EXPECT_EQ(loaded.tpBestScore, 120);
  EXPECT_EQ(readSaveFile(), R"({"vgPlayerID":"","tpBestScore":120})");
}

TEST_F(SaveSystemTest, UnparsableFileIsKeptAsideAndReplaced) {
  // Besides empty and cut-off texts, this holds JSON that is valid but no object, such as null, 42
  // and [1,2], and an object with text after it. The last string has one character more than 1
  // MiB.
  const std::vector<std::string> texts = {
      "",  "   \n", R"({"vgPlayerID":"ABCDEFGHKL","playerNames":["A")", "null", "[1,2]", "42", R"("text")",
      "not json at all", R"({"tpBestScore":1}trailing)", "\xEF\xBB\xBF\xFF\xFE",
      // Nested past the reader's limit (this one overflowed the stack), and
      // longer than any save file.
      "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
      "{\"a\":\"" + std::string((1 << 20) + 1, 'x') + "\"}"};
  for (const std::string& text : texts) {
    SCOPED_TRACE("file text: " + text.substr(0, 60));
    // Takes away the copy and the new save.dat of the round before; the reload then drops the
    // preferences still held in memory.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    pf::Prefs::reload();
    pf::Prefs::setInt("bestScore", 180);  // an old install's key
    warnings_.clear();
    writeSaveFile(text);

    const SaveSystem loaded = SaveSystem().Load();

    EXPECT_EQ(pf::Files::readText(savePath() + ".bad-1").value_or("<missing>"), text);
    EXPECT_TRUE(logged("unreadable"));
    expectValidId(loaded.vgPlayerID);
    EXPECT_EQ(loaded.playerNames[1], "Player 2");
    // 180 comes from the old key, so a file that cannot be read leads back to the migration. The
    // text with a best score of 1 and trailing characters must not supply its 1 either.
    EXPECT_EQ(loaded.tpBestScore, 180);
    EXPECT_EQ(readSaveFile(), loaded.toJson());
  }
}

// Only regular files are read: a FIFO would block the start for ever, a
// device would be read without end.
TEST_F(SaveSystemTest, WhatIsNoRegularFileIsMovedAside) {
  // Each row creates its own kind of entry under the save file's name. The folder has something
  // inside, so a plain remove() could not clear it out of the way.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> rows = {
      {"folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const auto& [what, make] : rows) {
    SCOPED_TRACE(what);
    // remove_all() deletes a link itself and does not follow it, so /dev/zero is not touched.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make(savePath());
    const SaveSystem loaded = SaveSystem().Load();
    // symlink_status() looks at the entry itself; a plain exists() would follow the link and
    // report on its target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(savePath() + ".bad-1")));
    expectValidId(loaded.vgPlayerID);
    // A regular file has taken the name again and holds the new record.
    EXPECT_EQ(readSaveFile(), loaded.toJson());
  }
}

// With .bad-1 to .bad-999 taken there is nowhere to move the file. Load() then gives up its usual
// write, so the player's text survives, and still returns a complete record for the session.
TEST_F(SaveSystemTest, UnparsableFileThatCannotBeMovedIsNotOverwritten) {
  // Every spare name taken, so the move aside fails.
  for (int n = 1; n < 1000; ++n) std::ofstream(savePath() + ".bad-" + std::to_string(n));
  writeSaveFile("{broken");

  const SaveSystem loaded = SaveSystem().Load();
  EXPECT_EQ(readSaveFile(), "{broken");
  EXPECT_TRUE(logged("left in place"));
  expectValidId(loaded.vgPlayerID);
  EXPECT_EQ(loaded.selectedBall.size(), 4u);
}

// Covers both sides of a refused write: an existing file keeps its old content, and a first run
// returns a new record without any file.
TEST_F(SaveSystemTest, FailedWriteKeepsTheOldFileAndTheGameGoesOn) {
  const SaveSystem first = unusualRecord();
  SaveSystem().Save(first);
  const std::string before = readSaveFile();

  // Stays on to the end of the test, so the first run further down is refused as well; TearDown()
  // switches it off.
  pf::Files::setFailWritesForTest(true);
  SaveSystem changed = first;
  changed.tpBestScore = 1;
  SaveSystem().Save(changed);
  EXPECT_EQ(readSaveFile(), before);
  EXPECT_TRUE(logged("save not written"));
  // A write that fails halfway must clear up after itself, so no name in the folder may contain
  // ".tmp".
  for (const auto& f : fs::directory_iterator(fs::path(savePath()).parent_path()))
    EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << "temporary file left behind: " << f.path();

  // A first run on a disk that refuses writes still gets a usable record.
  fs::remove(savePath());
  // With the file gone this takes the path of a fresh install, whose own write fails too.
  const SaveSystem fresh = SaveSystem().Load();
  expectValidId(fresh.vgPlayerID);
  EXPECT_EQ(fresh.ballsUnlocked.size(), 200u);
  EXPECT_FALSE(fs::exists(savePath()));
}

}  // namespace
