// The game in progress kept beside the save: a launch after a killed run
// offers it, resuming restores the card and the rack, and a damaged or
// foreign file is moved aside.
#include <filesystem>
#include <fstream>

#include "GameFixture.h"
#include "game/tuning.h"
#include "persistence/GameSnapshot.h"

namespace fs = std::filesystem;

namespace {
const std::string CARD = "Canvas/AllParent/InGame/ScorecardParent/Scorecard/";
const std::string MSG = "Canvas/AllParent/MessageBox/BG/Message";
const std::string RESUME_BTN = "Canvas/AllParent/MessageBox/BG/Buttons/Btn2";

// What the card shows for the player whose name button is up.
std::string cardOf(pf::Engine& e) {
  std::string s;
  for (int k = 0; k < 21; ++k) s += text(e, CARD + "Score" + std::to_string(k)) + "|";
  for (int k = 0; k < 10; ++k) s += text(e, CARD + "Total" + std::to_string(k)) + "|";
  return s;
}
}  // namespace

class Resume : public GameFixture {
 protected:
  std::string snapshotFile() const { return dataDir + GameSnapshot::FILE_NAME; }
};

TEST_F(Resume, AKilledRunResumesWithTheSameCardAndRack) {
  bootToMenu();
  std::string s = startPassNPlay({"Ann", "Bob"});
  // Three frames each, then Ann's first ball of frame 4 leaves four pins.
  for (const char* b : {"10", "7", "2", "9", "1", "3", "4", "10", "10", "6"}) s += std::string("bowl ") + b + "\n";
  runOk(s);
  mainScript& before = game();
  ASSERT_EQ(before.curFrame, 3);
  ASSERT_EQ(before.curShot, 1);
  ASSERT_EQ(before.currentTurn, 0);
  const auto fallen = before.fallenArray;
  const auto totals = before.runningTotalScoreArray;
  const auto boxes = before.eachShotScoreString;
  before.scorecardNamesBtnsOnClick(1);
  const std::string bobsCard = cardOf(*engine);
  before.scorecardNamesBtnsOnClick(0);
  const std::string annsCard = cardOf(*engine);
  ASSERT_TRUE(fs::exists(snapshotFile()));
  const std::string saveBefore = readSave();

  boot();  // as after a kill: nothing of the old run is shut down in order
  runOk("wait 11\nexpect-active " + MSG + " true");
  EXPECT_NE(text(*engine, MSG).find("FRAME 4"), std::string::npos) << text(*engine, MSG);
  EXPECT_EQ(text(*engine, RESUME_BTN + "/Text"), "RESUME GAME");
  // The save record is the same file it was: the game in progress is not in it.
  EXPECT_EQ(readSave().find("Ann"), saveBefore.find("Ann"));
  EXPECT_EQ(readSave().find("eachShot"), std::string::npos);

  runOk("tap " + RESUME_BTN + "\nwait 2");
  mainScript& m = game();
  EXPECT_EQ(m.curScreen, SCREENS::InGame);
  EXPECT_EQ(m.playerCount, 2);
  EXPECT_EQ(m.curFrame, 3);
  EXPECT_EQ(m.curShot, 1);
  EXPECT_EQ(m.fallenArray, fallen);
  EXPECT_EQ(m.totalFallenPins, 6);
  EXPECT_EQ(m.runningTotalScoreArray, totals);
  EXPECT_EQ(m.eachShotScoreString, boxes);
  EXPECT_EQ(m.curPlayerName, "Ann");
  EXPECT_EQ(cardOf(*engine), annsCard);
  m.scorecardNamesBtnsOnClick(1);
  EXPECT_EQ(cardOf(*engine), bobsCard);
  m.scorecardNamesBtnsOnClick(0);
  // The pins the first ball took wait below the lane; the others stand on their spots.
  for (size_t k = 0; k < 10; ++k) {
    const float drop = m.pinStartPosArray[k].y - m.pinsObjArray[k]->worldPosition().y;
    EXPECT_NEAR(drop, fallen[k] ? Tuning::OUT_OF_PLAY_DROP : 0.0f, 0.01f) << "pin " << k;
  }
  // The game goes on from there: the four standing pins make the spare.
  runOk("bowl 4\nwait 4\nexpect-text " + CARD + "Score7 /");

  // Quitting the game drops the file; the next launch offers nothing.
  m.quitToMainMenu();
  EXPECT_FALSE(fs::exists(snapshotFile()));
}

TEST_F(Resume, ATimeTrialResumesItsScoreMultiplierAndClock) {
  bootToMenu();
  runOk("tap Canvas/AllParent/MainMenu/TimeTrialBtn\nwait 1\n" + enterNamesAndStart({"Tia"}, true) +
        "bowl 10\nbowl 10\nbowl 3\nbowl 10\n");
  const int score = game().scoreValue;
  const int multiplier = game().ttScoreMultiplier;
  ASSERT_EQ(multiplier, 2);
  boot();
  runOk("wait 11\nexpect-active " + MSG + " true\ntap " + RESUME_BTN + "\nwait 2");
  mainScript& m = game();
  EXPECT_EQ(m.gameMode, GAME_MODE::TIME_TRIAL);
  EXPECT_EQ(m.scoreValue, score);
  EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/MultiplierTextParent/BG/Text"), "x2");
  EXPECT_TRUE(m.ttTimerStarted);
  EXPECT_GT(m.ttCurrentTime, 60);
  EXPECT_LT(m.ttCurrentTime, 120);
}

TEST_F(Resume, DamagedOrForeignFilesAreMovedAsideAndOfferNothing) {
  bootToMenu();
  runOk(startSingle("Ann") + "bowl 3\nbowl 4\nbowl 10\n");
  ASSERT_TRUE(fs::exists(snapshotFile()));
  const std::string good = *pf::Files::readText(snapshotFile());
  // Replaces the first occurrence of a member's text in the good file.
  auto with = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "{\"kind\":\"pindrift-game\",\"version\":1,"},
      {"cut short", good.substr(0, good.size() / 2)},
      {"a JSON list", "[1,2,3]"},
      {"the save record's text", readSave()},
      {"another kind", with("\"kind\":\"pindrift-game\"", "\"kind\":\"other-game\"")},
      {"another version", with("\"version\":1", "\"version\":2")},
      {"five players", with("\"playerCount\":1", "\"playerCount\":5")},
      {"a turn past the players", with("\"turn\":0", "\"turn\":3")},
      {"frame 11", with("\"frame\":2", "\"frame\":10")},
      {"a third ball at a rack", with("\"shot\":0", "\"shot\":2")},
      {"a count past the box", with("\"thrown\":3", "\"thrown\":99")},
      {"a box no card shows", with("\"X\"", "\"<color=#FF0000FF>X\"")},
      {"a total as text", with("\"totals\":[7,", "\"totals\":[\"7\",")},
      {"pins down at a full rack", with("\"pinsDown\":[0", "\"pinsDown\":[1")},
      {"a short rack", with("\"pinsDown\":[0,", "\"pinsDown\":[")},
      {"a huge number", with("\"strikeRun\":1", "\"strikeRun\":1e300")},
      {"a player missing", with("\"players\":[{", "\"players\":[],\"x\":[{")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(pf::Files::writeAtomic(snapshotFile(), c.text));
    EXPECT_FALSE(GameSnapshot::load().has_value());
    EXPECT_FALSE(fs::exists(snapshotFile()));
    EXPECT_EQ(pf::Files::readText(snapshotFile() + ".bad-1").value_or("<missing>"), c.text);
    fs::remove(snapshotFile() + ".bad-1");
  }
  // At a launch: the main menu as ever, no question, the file kept aside.
  ASSERT_TRUE(pf::Files::writeAtomic(snapshotFile(), with("\"frame\":2", "\"frame\":-1")));
  boot();
  runOk("wait 11");
  EXPECT_EQ(game().curScreen, SCREENS::MainMenu);
  EXPECT_FALSE(game().resumeOffer.has_value());
  EXPECT_FALSE(fs::exists(snapshotFile()));
  EXPECT_TRUE(fs::exists(snapshotFile() + ".bad-1"));
  // The good file still reads.
  std::string why;
  EXPECT_TRUE(GameSnapshot::fromJson(good, why).has_value()) << why;
}
