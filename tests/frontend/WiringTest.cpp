// Every bound control of the menus, tapped through the real input path: the
// screen it leads to and whether it clicks. The wiring table as data.
#include "GameFixture.h"
#include "platform/Audio.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;

namespace {

using Wiring = GameFixture;

// Checks menu wiring by walking tables of controls in order. A row's tap starts on the screen the
// previous row ended on, so a table is one continuous route through the menus and rows cannot be
// moved or dropped alone. For each row the test clears the audio log, taps, waits for the
// transition, then compares the current screen and the number of click sounds.
struct Control {
  const char* path;   // under Canvas/AllParent/
  SCREENS from;       // the screen the tap starts on
  SCREENS to;         // the screen shown afterwards
  bool clicks;        // plays the click sound
};

// Adds one for each log entry that used the button's clip, ignoring other sounds. It counts the
// whole log, so the caller has to clear it before the tap.
int clicks(const mainScript& m) {
  int n = 0;
  for (auto& r : pf::audioPlayLog()) n += r.clip == m.buttonClickSound;
  return n;
}

TEST_F(Wiring, MenuControlsLeadWhereTheyShould) {
  bootToMenu();
  mainScript& m = game();
  // Back from the name screen depends on how it was reached: to the mode choice after picking
  // three players, but to the main menu after single player, time trial or CPU. That is why the
  // same button appears with different targets.
  const Control table[] = {
      {"MainMenu/PassNPlayBtn", MainMenu, ModeSelect, true},
      {"ModeSelect/BackBtn", ModeSelect, MainMenu, true},
      {"MainMenu/PassNPlayBtn", MainMenu, ModeSelect, true},
      {"ModeSelect/3PlayersBtn", ModeSelect, EnterName, true},
      {"EnterName/RulesBtn", EnterName, Rules, true},
      {"Rules/BackBtn", Rules, EnterName, true},
      {"EnterName/BackBtn", EnterName, ModeSelect, true},
      {"ModeSelect/BackBtn", ModeSelect, MainMenu, true},
      {"MainMenu/SinglePlayerBtn", MainMenu, EnterName, true},
      {"EnterName/BackBtn", EnterName, MainMenu, true},
      {"MainMenu/TimeTrialBtn", MainMenu, EnterName, true},
      {"EnterName/BackBtn", EnterName, MainMenu, true},
      {"MainMenu/VsCpuBtn", MainMenu, EnterName, true},
      {"EnterName/BackBtn", EnterName, MainMenu, true},
      {"MainMenu/ButtonsParent/AboutBtn", MainMenu, About, true},
      {"About/BG/TextGroup/Version", About, About, false},
      {"About/BackBtn", About, MainMenu, true},
      {"MainMenu/ButtonsParent/StatsBtn", MainMenu, Stats, true},
      {"Stats/BackBtn", Stats, MainMenu, true},
      {"MainMenu/ButtonsParent/SettingsBtn", MainMenu, Settings, true},
      {"Settings/Box/Groups/TabGroup/TabBtn1", Settings, Settings, true},
      {"Settings/Box/Groups/TabGroup/TabBtn0", Settings, Settings, true},
      {"Settings/Box/Groups/Group0/SpinToggle1", Settings, Settings, true},
      {"Settings/BackBtn", Settings, MainMenu, true},
      {"MainMenu/HighScoresBtn", MainMenu, HighScores, true},
      {"HighScores/BackBtn", HighScores, MainMenu, true},
      {"MainMenu/ButtonsParent/GMGBtn", MainMenu, MainMenu, true},
  };
  for (const Control& c : table) {
    // Stops the test at once, because from a wrong screen the later rows would fail too and hide
    // the first cause.
    ASSERT_EQ(m.curScreen, c.from) << c.path;
    pf::audioPlayLog().clear();
    runOk(std::string("tap Canvas/AllParent/") + c.path + "\nwait 1\n");
    EXPECT_EQ(m.curScreen, c.to) << c.path;
    // Exactly one click is required, so a control wired to the sound twice fails just like a
    // silent one.
    EXPECT_EQ(clicks(m), c.clicks ? 1 : 0) << c.path;
  }
}

TEST_F(Wiring, InGameControls) {
  bootToMenu();
  mainScript& m = game();
  runOk(startSingle("Al"));
  // The help row is followed by a row that starts in the game, since closing the help leads there
  // and not back to the pause screen.
  const Control table[] = {
      {"InGame/PauseBtn", InGame, Pause, true},
      {"Pause/HelpBtn", Pause, Help, true},
      {"InGame/PauseBtn", InGame, Pause, true},
      {"Pause/SettingsBtn", Pause, Settings, true},
      {"Settings/BackBtn", Settings, Pause, true},
      {"Pause/SelectBallBtn", Pause, BallSelect, true},
      {"BallSelect/OkBtn", BallSelect, InGame, true},
      {"InGame/ScorecardParent/Arrow", InGame, InGame, true},  // the card's own click as it opens
      {"InGame/PauseBtn", InGame, Pause, true},
      {"Pause/MainMenuBtn", Pause, MessageBox, true},
      {"MessageBox/BG/Buttons/Btn1", MessageBox, Pause, true},
      {"Pause/ResumeBtn", Pause, InGame, true},
  };
  for (const Control& c : table) {
    // Runs before the start screen is checked, so that the next row finds the game and not the
    // help still open.
    if (m.curScreen == Help) runOk("press 270 480\nrelease\nwait 1\n");  // any touch closes the help
    ASSERT_EQ(m.curScreen, c.from) << c.path;
    pf::audioPlayLog().clear();
    // Waits longer than the menu table does, which leaves time for the scorecard's own click to be
    // logged.
    runOk(std::string("tap Canvas/AllParent/") + c.path + "\nwait 1.5\n");
    // Help and the game count as the same screen here, so the help row accepts either one; every
    // other target must match exactly.
    EXPECT_EQ(m.curScreen == Help ? InGame : m.curScreen, c.to == Help ? InGame : c.to) << c.path;
    EXPECT_EQ(clicks(m), c.clicks ? 1 : 0) << c.path;
  }
}

}  // namespace
