// Game flow through the real game: name entry, tips and help gating, the
// ball's look, pausing, quitting and the first-game script end to end.
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "GameFixture.h"
#include "platform/Node.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/ui/InputField.h"
#include "startup/resourcesPindrift.h"

// The game's enums by their short names, as the controller reads them.
using enum MODE_TYPE;
using enum SCREENS;

namespace {

using Flow = GameFixture;

// A perfect game takes twelve strikes: one in each of the first nine frames and three in the
// tenth, so ten frames of 30 make the 300 expected in Total9, the zero-based tenth box.
TEST_F(Flow, FirstGameScriptScoresPerfectAndSaves) {
  bootToMenu();
  std::string s = startSingle("Alice");
  for (int k = 0; k < 12; ++k) s += "bowl 10\n";
  s += "expect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Total9 300\n";
  runOk(s);
  EXPECT_TRUE(game().bGameComplete);
  // The save is read back and parsed instead of looking at saveData, so these checks cover what
  // was written, not only what the game holds in memory.
  auto j = nlohmann::ordered_json::parse(readSave());
  EXPECT_EQ(j["playerNames"][0], "Alice");
  EXPECT_EQ(j["ballsUnlocked"][0], 1) << "the unlocked balls reach the file with the next write";
  EXPECT_EQ(j["ballsUnlocked"].size(), 200u);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Flow, BlankNameBlocksTheStart) {
  bootToMenu();
  // Taken after start-up and before the first tap, so the comparison at the end catches a write
  // made anywhere on the name screen.
  const std::string before = readSave();
  // The typed name is spaces only. The marker is looked for after two frames, and the further
  // second gives a wrongly accepted start time to leave the name screen.
  runOk("tap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\n"
        "type Canvas/AllParent/EnterName/NamePlayer1    \n"
        "tap Canvas/AllParent/EnterName/StartGameBtn\nframes 2\n"
        "expect-active Canvas/AllParent/EnterName/StartGameBtn/NameError true\n"
        "wait 1\nexpect-active Canvas/AllParent/EnterName true\n"
        // The next press anywhere hides the marker again.
        "press 270 900\nrelease\nexpect-active Canvas/AllParent/EnterName/StartGameBtn/NameError false\n");
  EXPECT_EQ(readSave(), before) << "names are neither stored nor saved";
}

TEST_F(Flow, NameFieldsFollowTheMode) {
  bootToMenu();
  // Against the computer: one field, and the card calls player 2 "CPU".
  runOk("tap Canvas/AllParent/MainMenu/VsCpuBtn\nwait 1\n"
        "expect-active Canvas/AllParent/EnterName/NamePlayer1 true\n"
        "expect-active Canvas/AllParent/EnterName/NamePlayer2 false\n"
        "expect-text Canvas/AllParent/EnterName/Title 10 PIN BOWLING\n"
        "type Canvas/AllParent/EnterName/NamePlayer1 Ann\n"
        "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n"
        "expect-text Canvas/AllParent/InGame/ScorecardParent/NamesGroup/NameBtn1/Text CPU\n"
        "expect-active Canvas/AllParent/InGame/ScorecardParent/NamesGroup/NameBtn2 false\n");
  // The computer takes the second seat, so the count is 2 though one name was asked for. Name
  // buttons count from zero: NameBtn1 is the CPU's and NameBtn2, a third player's, stays hidden.
  EXPECT_EQ(game().playerCount, 2);
  EXPECT_EQ(game().modeType, VS_CPU);
}

TEST_F(Flow, PassAndPlayKeepsHiddenNames) {
  bootToMenu();
  // Set before the name screen opens, so the fields fill from these values, including the hidden
  // third one.
  game().saveData.playerNames = {"A", "B", "Cat", "Dog"};
  runOk("tap Canvas/AllParent/MainMenu/PassNPlayBtn\nwait 1\n"
        "tap Canvas/AllParent/ModeSelect/2PlayersBtn\nwait 1\n"
        "expect-active Canvas/AllParent/EnterName/NamePlayer3 false\n"
        "expect-text Canvas/AllParent/EnterName/NamePlayer3 Cat\n"
        "type Canvas/AllParent/EnterName/NamePlayer2  \n"
        "tap Canvas/AllParent/EnterName/StartGameBtn\nframes 2\n"
        "expect-active Canvas/AllParent/EnterName/StartGameBtn/NameError true\n"
        "type Canvas/AllParent/EnterName/NamePlayer2 Bo\n"
        "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n");
  // Only the second entry may change. Cat and Dog had no visible field in a two-player game, yet
  // starting it must not drop or blank them.
  EXPECT_EQ(game().saveData.playerNames, (std::vector<std::string>{"A", "Bo", "Cat", "Dog"}));
}

TEST_F(Flow, TipOnFirstLaunchOnlyHelpOnFirstThree) {
  // Launch n: does the first start show the tip, does the game open on help?
  struct Launch { bool tip; bool help; };
  const Launch launches[] = {{true, true}, {false, true}, {false, true}, {false, false}};
  for (const Launch& l : launches) {
    // Each pass boots again on the same data directory, so the stored launch count carries over
    // and runs from 1 to 4 across the table.
    bootToMenu();
    runOk(startSingle("Al", false));  // the tip and the help are what this test watches
    const int launch = mainScript::startupCounter;
    EXPECT_EQ(game().curScreen == Tips, l.tip) << "launch " << launch;
    if (l.tip) runOk("tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n");
    EXPECT_EQ(game().curScreen, l.help ? Help : InGame) << "launch " << launch;
    if (l.help) {
      // Closing it once in a run keeps it away for that run's next games.
      runOk("press 270 480\nrelease\nwait 1\n");
      game().quitToMainMenu();
      runOk("wait 1\n");
      if (game().curScreen == RateGameMsg) runOk("back\nwait 1\n");  // from the third launch on
      // No name is typed for this second start, so it relies on the field being filled already; a
      // blank one would block it.
      runOk("tap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\n"
            "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n");
      EXPECT_EQ(game().curScreen, InGame) << "launch " << launch;
    }
  }
  EXPECT_EQ(mainScript::startupCounter, 4);
  EXPECT_EQ(pf::Prefs::getInt("startupCounter"), 4);
}

TEST_F(Flow, RandomBallTextures) {
  bootToMenu();
  auto* res = engine->find("ResourcesPindrift")->get<resourcesPindrift>();
  auto* mesh = engine->find("ball/ballMesh")->get<pf::MeshRenderer>();
  mainScript& m = game();
  m.playerCount = 2;
  // A 1 makes that player's ball random, a 0 uses their selectedBall entry. Only player 2 is fixed
  // here, which is why texture 7 is expected for them below.
  m.saveData.randomBall = {1, 1, 0, 1};
  m.saveData.selectedBall = {5, 6, 7, 8};
  m.startGame();
  // This holds although player 0 is set to random and has ball 5 selected: the opening ball
  // overrides both.
  EXPECT_EQ(mesh->material.mainTexture, res->ballsTextures[0]) << "player 0's first ball is texture 0";
  std::set<std::string> seen;
  // Forty draws need to give only six different textures, so repeats are fine but a look that
  // sticks fails.
  for (int k = 0; k < 40; ++k) {
    m.currentTurn = 1;
    m.setBallForPlayer();
    seen.insert(mesh->material.mainTexture);
  }
  EXPECT_GT(seen.size(), 5u) << "a random player gets a new look for every ball";
  m.currentTurn = 2;
  m.setBallForPlayer();
  EXPECT_EQ(mesh->material.mainTexture, res->ballsTextures[7]);
  m.currentTurn = 0;
  // A nonzero throw count ends the first-ball rule for player 0. The set is cleared next, or
  // player 1's textures would satisfy the check by themselves.
  m.throwNumber[0] = 1;
  seen.clear();
  for (int k = 0; k < 40; ++k) {
    m.setBallForPlayer();
    seen.insert(mesh->material.mainTexture);
  }
  EXPECT_GT(seen.size(), 5u) << "after their first ball player 0 draws at random too";
}

TEST_F(Flow, PauseResumeAndQuit) {
  bootToMenu();
  runOk(startSingle("Al") + "bowl 7\n");
  // Read in mid-game after one ball, so the later increase can only come from time added after
  // this point.
  const int timeBefore = game().saveData.timePlayed;
  runOk("back\nwait 1\n");
  EXPECT_EQ(game().curScreen, Pause);
  EXPECT_TRUE(game().bGamePaused);
  EXPECT_EQ(engine->timeScale(), 0.0f);
  runOk("tap Canvas/AllParent/Pause/ResumeBtn\nframes 30\n");
  EXPECT_EQ(game().curScreen, InGame);
  EXPECT_FALSE(game().bGamePaused) << "time runs again once the screen has come in";
  EXPECT_EQ(engine->timeScale(), 1.0f);
  // The call is due in 2 seconds and the wait below lasts 3, so one that survived quitting would
  // have fired by then and moved throwNumber[0] past the 1 left by the single ball bowled.
  game().invoke("resetBall", 2.0f);  // a ball in flight when the player leaves
  game().quitToMainMenu();
  runOk("wait 3\n");
  EXPECT_EQ(game().curScreen, MainMenu);
  EXPECT_EQ(game().throwNumber[0], 1) << "the pending ball was never resolved";
  EXPECT_GT(game().saveData.timePlayed, timeBefore) << "the unfinished game's time is counted";
  auto j = nlohmann::ordered_json::parse(readSave());
  EXPECT_EQ(j["timePlayed"], game().saveData.timePlayed) << "and saved";
}

// Leaving a game drops what it had pending: quitting while the card that
// hands the turn to the computer was up once let the computer take its turn
// behind the main menu (its ball fell below the hidden lane).
TEST_F(Flow, LeavingDuringTheHandOverCancelsTheComputersTurn) {
  bootToMenu();
  // The human's ball is resolved; the card hands the turn over 3 s later.
  // Pause at once (the back key: a tap low on the screen would close the card
  // and start the computer's turn itself) and quit.
  runOk(startVsCpu("Al") + "bowl 10\nwait 1\nback\nwait 1\n");
  ASSERT_EQ(game().curScreen, Pause);
  ASSERT_TRUE(game().isInvoking("scorecardHideInvoke")) << "the hand-over is pending";
  game().callbackQuit();  // the quit box's "yes"
  bool acted = false;
  for (int f = 0; f < 12 * 60; ++f) {
    engine->frame();
    acted = acted || game().aiPlaying || game().aiMovingBall || game().shotStarted;
  }
  EXPECT_FALSE(acted) << "the computer played behind the main menu";
  EXPECT_EQ(game().curScreen, MainMenu);
}

// Lifetime counts at their maximum stay there through a whole game (they
// once wrapped to negative numbers), and a count saved below zero reads as zero.
TEST_F(Flow, LifetimeCountsStopAtTheirMaximum) {
  // The files must be in place before the game boots and loads them, and an output stream does not
  // create missing directories.
  std::filesystem::create_directories(dataDir);
  const char* counts[] = {"tpTotalStrikes", "tpTotalThrows", "tpGamesPlayed", "tpTotalScore", "tpTotal300", "timePlayed"};
  nlohmann::ordered_json save = {{"playerNames", {"Max", "Player 2", "Player 3", "Player 4"}}, {"tpTotalSpares", -4}};
  for (const char* c : counts) save[c] = INT_MAX;
  std::ofstream(saveFile()) << save.dump();
  std::ofstream(dataDir + "/prefs.json") << R"({"startupCounter":{"k":"int","v":2147483647},)"
                                         << R"("ballChangedTimes":{"k":"int","v":2147483647}})";
  bootToMenu();
  EXPECT_EQ(mainScript::startupCounter, INT_MAX);
  EXPECT_EQ(game().saveData.tpTotalSpares, 0);
  // With the launch count at its maximum this is far past the third launch, so there is no tip or
  // help to dismiss.
  std::string s = startSingle("Max", false);
  // A perfect game pushes on every count in the list at once: strikes, throws, games, score, 300s
  // and time played. Any that added without a limit would overflow from INT_MAX.
  for (int k = 0; k < 12; ++k) s += "bowl 10\n";
  runOk(s + "wait 3\n");
  ASSERT_TRUE(game().bGameComplete);
  const auto file = nlohmann::ordered_json::parse(readSave());
  for (const char* c : counts) EXPECT_EQ(file[c], INT_MAX) << c;
  EXPECT_EQ(pf::Prefs::getInt("startupCounter"), INT_MAX);
}

}  // namespace
