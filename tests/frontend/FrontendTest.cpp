// The smaller screens: message box flows, statistics, settings, the rating
// prompt and the developer console, driven through their controls.
#include "GameFixture.h"
#include "console/fps.h"
#include "frontend/messageBoxScript.h"
#include "frontend/widgets.h"
#include "game/settings.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/Node.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/System.h"
#include "platform/ui/LayoutGroup.h"
#include "startup/resourcesPindrift.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;

namespace {

using Frontend = GameFixture;

// The question is asked twice in one session: cancelled with the back key first, then confirmed,
// so both ways out start from the same paused game.
TEST_F(Frontend, QuitQuestionFromPause) {
  bootToMenu();
  runOk(startSingle("Al") + "back\nwait 1\ntap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\n"
        "expect-text Canvas/AllParent/MessageBox/BG/Message ARE YOU SURE YOU WANT TO QUIT THE GAME?\n"
        "expect-active Canvas/AllParent/MessageBox/BG/Buttons/OkBtn false\n"
        "expect-text Canvas/AllParent/MessageBox/BG/Buttons/Btn2/Text YES\n"
        // Cancel (here by the back key) returns to the screen it came from.
        "back\nwait 1\n");
  EXPECT_EQ(game().curScreen, Pause);
  // Cancelling left the pause screen open, so the same button can be tapped again without pausing
  // anew. Btn2 is the button whose label was just checked to read YES.
  runOk("tap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\ntap Canvas/AllParent/MessageBox/BG/Buttons/Btn2\nwait 2\n");
  EXPECT_EQ(game().curScreen, MainMenu) << "confirming ends on the main menu, not on the pause screen";
  EXPECT_FALSE(game().bGamePaused);
}

// A two-button box comes first so that the one-button box has something to undo: Btn1 must be
// hidden again and OkBtn shown. The second half compares the box's size for a short and a long
// message.
TEST_F(Frontend, OneButtonBoxAfterTwoAndFitting) {
  bootToMenu();
  mainScript& m = game();
  m.askResetStats();
  runOk("wait 1\n");
  m.messageBoxOnCancel();
  runOk("wait 1\n");
  EXPECT_EQ(m.curScreen, MainMenu);
  const std::string longText(300, 'W');
  m.messageBoxOk("SHORT", "");
  runOk("wait 1\n");
  EXPECT_FALSE(engine->find("Canvas/AllParent/MessageBox/BG/Buttons/Btn1")->activeSelf());
  EXPECT_TRUE(engine->find("Canvas/AllParent/MessageBox/BG/Buttons/OkBtn")->activeSelf());
  // The labels are static and outlive the box that set them, so they can still be read here while
  // the one-button box is showing.
  EXPECT_EQ(messageBoxScript::msgBtnsText[1], "YES") << "two-button labels stay for the next two-button box";
  // Both messages are shown by the same node, so this pointer stays good and reads the new height
  // once the second box is open.
  auto* le = engine->find("Canvas/AllParent/MessageBox/BG/Message")->get<pf::LayoutElement>();
  // The short message gives the baseline. Comparing against it keeps font and pixel sizes out of
  // the test.
  const float shortH = le->preferredHeight;
  const float panelShort = engine->find("Canvas/AllParent/MessageBox/BG")->get<pf::RectTransform>()->sizeDelta().y;
  runOk("tap Canvas/AllParent/MessageBox/BG/Buttons/OkBtn\nwait 1\n");
  m.messageBoxOk("A LONG MESSAGE THAT WRAPS OVER SEVERAL LINES BECAUSE IT GOES ON AND ON AND ON AND ON AND ON", "");
  runOk("wait 1\n");
  EXPECT_GT(le->preferredHeight, shortH * 2) << "the text's preferred height follows its wrapped lines";
  EXPECT_GT(engine->find("Canvas/AllParent/MessageBox/BG")->get<pf::RectTransform>()->sizeDelta().y, panelShort);
}

TEST_F(Frontend, StatisticsScreen) {
  bootToMenu();
  mainScript& m = game();
  // The fields are set before the screen opens, because opening it fills in the texts. 250 points
  // over 3 games is 83.3, shown as 83, and 3661 s is 3600 + 60 + 1, shown as 1h 1m 1s.
  m.saveData.tpTotalScore = 250;
  m.saveData.tpGamesPlayed = 3;
  m.saveData.timePlayed = 3661;
  runOk("tap Canvas/AllParent/MainMenu/ButtonsParent/StatsBtn\nwait 1\n"
        "expect-text Canvas/AllParent/Stats/BG/Group/Content/Title5 AVERAGE SCORE :\n"
        "expect-text Canvas/AllParent/Stats/BG/Group/Content/Title5/Value 83\n"
        "expect-text Canvas/AllParent/Stats/BG/Group/Content/Title8/Value 1h 1m 1s\n"
        "expect-text Canvas/AllParent/Stats/BG/Group/Content/Title0/Value 0\n");
  auto* row8 = engine->find("Canvas/AllParent/Stats/BG/Group/Content/Title8")->get<pf::RectTransform>();
  // Rows go downwards 65 units apart, so row 8 belongs at -520.
  EXPECT_FLOAT_EQ(row8->anchoredPosition().y, -8 * 65.0f);
  // Reset, after the question.
  m.saveData.tpTotalStrikes = 40;
  runOk("tap Canvas/AllParent/Stats/ResetBtn\nwait 1\n"
        "expect-text Canvas/AllParent/MessageBox/BG/Message ARE YOU SURE YOU WANT TO RESET THE STATS?\n"
        "tap Canvas/AllParent/MessageBox/BG/Buttons/Btn2\nwait 1\n"
        "expect-text Canvas/AllParent/Stats/BG/Group/Content/Title5/Value - -\n"
        "expect-text Canvas/AllParent/Stats/BG/Group/Content/Title8/Value - -\n");
  EXPECT_EQ(m.curScreen, Stats);
  // The count stood at 40 in memory before the question, so a save written without the reset would
  // hold 40 here.
  EXPECT_NE(readSave().find("\"tpTotalStrikes\":0"), std::string::npos) << "the reset is saved";

  struct T { int secs; const char* shown; };
  // Parts that are zero are left out, and hours and minutes each bring their own trailing space,
  // so a whole minute ends in a space while seconds do not. 3605 skips the minutes, 7322 is 2 *
  // 3600 + 2 * 60 + 2, and zero alone gives dashes.
  const T times[] = {{0, "- -"}, {45, "45s"}, {59, "59s"}, {60, "1m "}, {120, "2m "}, {3600, "1h "}, {3605, "1h 5s"}, {7322, "2h 2m 2s"}};
  for (const T& t : times) EXPECT_EQ(mainScript::formatTime(t.secs), t.shown) << t.secs;
  // Points without a single game leave the average with nothing to divide by. The row must then
  // read 0, unlike the dashes it showed after the reset.
  m.saveData.tpTotalScore = 10;
  m.saveData.tpGamesPlayed = 0;
  // The screen is already open and the fields changed underneath it, so the texts have to be
  // filled in again by hand.
  m.setTextsInStatsScreen();
  EXPECT_EQ(text(*engine, "Canvas/AllParent/Stats/BG/Group/Content/Title5/Value"), "0");
}

// One long session in which the steps build on each other: the sound switched off and the spin
// choice made here are what the save is searched for at the end.
TEST_F(Frontend, SettingsScreen) {
  bootToMenu();
  mainScript& m = game();
  const std::string G = "Canvas/AllParent/Settings/Box/Groups/";
  runOk("tap Canvas/AllParent/MainMenu/ButtonsParent/SettingsBtn\nwait 1\n"
        "tap " + G + "TabGroup/TabBtn1\nwait 0.5\n" +
        "expect-active " + G + "Group1 true\nexpect-active " + G + "Group0 false\n" +
        "tap " + G + "Group1/SoundEnabled\nframes 2\n");
  EXPECT_FALSE(m.saveData.soundEnabled);
  // The arrow is looked up by its path, so it must have changed parent; an arrow merely hidden
  // under the old tab would still be found.
  EXPECT_EQ(engine->find(G + "TabGroup/TabBtn0/SelectedArrow"), nullptr) << "the marker moved to the chosen tab";
  EXPECT_NE(engine->find(G + "TabGroup/TabBtn1/SelectedArrow"), nullptr);
  // Sound off silences clicks and effects, not cheers.
  pf::audioPlayLog().clear();
  // The log was emptied just before, so its size counts the records left by these three direct
  // calls and nothing from the taps above.
  m.playButtonClickSound();
  m.playSoundFX("pin_single", 1);
  m.playSoundCheersFX("cheer_spare_0", 1);
  ASSERT_EQ(pf::audioPlayLog().size(), 1u);
  EXPECT_EQ(pf::audioPlayLog()[0].clip, "cheer_spare_0");
  // Music at 0 starts nothing; raising it starts a track on the next frame.
  m.onMusicSliderValueChange(0.0f);
  // Stopping the source by hand means that anything heard in the next three frames would be a new
  // start, not the old track running on.
  m.musicAudioSource->stop();
  runOk("frames 3\n");
  EXPECT_FALSE(m.musicAudioSource->isPlaying());
  m.onMusicSliderValueChange(0.5f);
  runOk("frames 1\n");
  EXPECT_TRUE(m.musicAudioSource->isPlaying());
  // Tabs wrap.
  const std::pair<int, int> wraps[] = {{1, 1}, {-1, 0}, {3, 0}};
  for (auto [from, step] : wraps) {
    m.switchSettingsGroup(from == 1 ? 1 : 0);
    m.settingsGroupNextPrev(step == 0 ? (from == -1 ? -1 : 3) : 1);
  }
  // There are two groups, 0 and 1. One step on from 1 gives 2, which is past the end and goes to
  // 0; one step back from 0 gives -1, which goes to 1.
  m.switchSettingsGroup(1);
  m.settingsGroupNextPrev(1);
  EXPECT_EQ(m.curSettingsGroup, 0);
  m.settingsGroupNextPrev(-1);
  EXPECT_EQ(m.curSettingsGroup, 1);
  m.switchSettingsGroup(0);
  // Overshooting goes to the first group and does not wrap by remainder: 0 + 3 gives 0, where 3
  // modulo 2 would give 1.
  m.settingsGroupNextPrev(3);
  EXPECT_EQ(m.curSettingsGroup, 0);
  // Spin choices and their tooltips.
  runOk("tap " + G + "TabGroup/TabBtn0\nwait 0.3\ntap " + G + "Group0/SpinToggle2\nframes 2\n");
  // The two spin toggles act as a pair standing for one saved flag: choosing the second clears the
  // flag and switches the first off.
  EXPECT_FALSE(m.saveData.spinAfterThrow);
  EXPECT_TRUE(m.spinToggleComponent2->isOn());
  EXPECT_FALSE(m.spinToggleComponent1->isOn());
  auto* tip1 = engine->find(G + "Group0/SpinTooltip1")->get<tooltipScript>();
  auto* tip2 = engine->find(G + "Group0/SpinTooltip2")->get<tooltipScript>();
  runOk("tap " + G + "Group0/SpinTooltipBtn1\nwait 0.5\n");
  // animValue runs from 0, hidden, to 1, fully shown, and half a second is enough to get there.
  // Opening the second tooltip must send the first one back to 0.
  EXPECT_NEAR(tip1->animValue, 1.0f, 1e-3f);
  runOk("tap " + G + "Group0/SpinTooltipBtn2\nwait 0.5\n");
  EXPECT_NEAR(tip1->animValue, 0.0f, 1e-3f);
  EXPECT_NEAR(tip2->animValue, 1.0f, 1e-3f);
  // Leaving saves and hides both tooltips.
  runOk("back\nwait 1\n");
  EXPECT_EQ(m.curScreen, MainMenu);
  // The target is checked rather than the value: it shows that leaving asked the tooltip to hide,
  // whether or not the animation has finished.
  EXPECT_EQ(tip2->animTarget, 0.0f);
  EXPECT_NE(readSave().find("\"soundEnabled\":false"), std::string::npos);
  EXPECT_NE(readSave().find("\"spinAfterThrow\":false"), std::string::npos);
}

TEST_F(Frontend, RatingPromptAndLinks) {
  // Each boot is another launch over the same stored data. The prompt first comes on the third,
  // and answering Later only puts it off, so the fourth launch shows it again.
  for (int launch = 1; launch <= 4; ++launch) {
    bootToMenu();
    game().quitToMainMenu();
    runOk("wait 1\n");
    EXPECT_EQ(game().curScreen == RateGameMsg, launch >= 3) << "launch " << launch;
    if (launch == 3) runOk("tap Canvas/AllParent/RateGameMsg/BG/Box/Later\nwait 1\n");
    if (launch == 4) {
      // Clearing the record first makes the single URL counted below the one opened by RateNow.
      pf::System::clearRecord();
      runOk("tap Canvas/AllParent/RateGameMsg/BG/Box/RateNow\nwait 1\n");
      EXPECT_EQ(pf::Prefs::getInt("userRated"), 1);
      // The rating is stored twice, once plainly and once under a key that carries the version the
      // About screen shows.
      EXPECT_EQ(pf::Prefs::getInt("userRated1.75"), 1);
      ASSERT_EQ(pf::System::openedURLs().size(), 1u);
    }
  }
  bootToMenu();
  game().quitToMainMenu();
  runOk("wait 1\n");
  EXPECT_EQ(game().curScreen, MainMenu) << "never again once rated";
  pf::System::clearRecord();
  runOk("tap Canvas/AllParent/MainMenu/ButtonsParent/AboutBtn\nwait 1\n"
        "expect-text Canvas/AllParent/About/BG/TextGroup/Version v1.75\n"
        "tap Canvas/AllParent/About/BG/TwitterBtn\nframes 2\ntap Canvas/AllParent/About/BG/TextGroup/PrivacyPolicy\nframes 2\n");
  // The record keeps the order of opening, so the two links must match the order of the taps.
  EXPECT_EQ(pf::System::openedURLs(), (std::vector<std::string>{BuildSettings::current().URL_TWITTER, BuildSettings::current().URL_PRIVACY_POLICY}));
}

TEST_F(Frontend, ConsoleCommands) {
  bootToMenu();
  mainScript& m = game();
  runOk("tap Canvas/AllParent/MainMenu/ButtonsParent/AboutBtn\nwait 1\n");
  const int threshold = BuildSettings::current().consoleTapThreshold;
  std::string taps;
  // Exactly as many taps as the threshold must not open the console; the one after them does. With
  // a threshold of 5, the sixth tap would open it.
  for (int k = 0; k < threshold; ++k) taps += "tap Canvas/AllParent/About/BG/TextGroup/Version\n";
  runOk(taps + "wait 1\n");
  EXPECT_EQ(m.curScreen, About) << "not yet at the threshold";
  runOk("tap Canvas/AllParent/About/BG/TextGroup/Version\nwait 1\n");
  ASSERT_EQ(m.curScreen, Console);
  EXPECT_TRUE(pf::Prefs::hasKey("consoleActivated"));
  // cheat is the state expected after the command, and it carries over from row to row, so the
  // order of the rows matters. Case and spaces do not count, and a sign may stand before or after
  // the word.
  struct Cmd { const char* typed; const char* lastLine; bool cheat; };
  const Cmd cmds[] = {
      {"CHEAT", "Cheats Enabled", true},
      {"cheat false", "Cheats Disabled", false},
      {"- cheat", "Cheats Disabled", false},
      {"cheat+", "Cheats Enabled", true},
      {"fps true", "<color=#FF2D2DFF>Unknown Command!</color>", true},
      {"FPS", "FPS Enabled", true},
      {"playerid", "", true},
      {"debug", "Debug text output", true},
  };
  for (const Cmd& c : cmds) {
    runOk(std::string("type Canvas/AllParent/Console/BG/Group/InputCmdField ") + c.typed +
          "\ntap Canvas/AllParent/Console/BG/Group/EnterBtn\nframes 1\n");
    std::string out = m.consoleOutputStr;
    ASSERT_FALSE(out.empty()) << c.typed;
    // The output ends in a newline. Dropping it lets rfind find the break before the last line, so
    // "A\nB\n" gives "B"; with no break left, the whole text is the line. The assertion above
    // keeps pop_back off an empty string.
    out.pop_back();
    const std::string last = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    // The ID is known only at run time, so this row's lastLine is left empty and the expected text
    // is put together here.
    if (std::string(c.typed) == "playerid") EXPECT_EQ(last, "VG Player ID: " + mainScript::vgPlayerStaticID);
    else EXPECT_EQ(last, c.lastLine) << c.typed;
    EXPECT_EQ(m.CHEAT_ENABLED, c.cheat) << c.typed;
  }
  EXPECT_EQ(m.consoleOutputStr, "Debug text output\n") << "debug replaces the whole output";
  EXPECT_TRUE(engine->find("Canvas/AllParent/fps")->get<fps>()->enabled());
  runOk("frames 40\n");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/fps"), "  60.00");
  // Paused, the counter still counts the frames drawn, and reads right after.
  engine->setTimeScale(0.0f);
  runOk("wait 3\n");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/fps"), "  60.00") << "while paused";
  engine->setTimeScale(1.0f);
  runOk("wait 0.6\n");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/fps"), "  60.00") << "after the pause";
  runOk("type Canvas/AllParent/Console/BG/Group/InputCmdField c L r\ntap Canvas/AllParent/Console/BG/Group/EnterBtn\nframes 1\n");
  // Spaces and capitals are ignored here too, so this is read as clr. It empties the output and
  // adds no line of its own.
  EXPECT_EQ(m.consoleOutputStr, "");
  EXPECT_EQ(text(*engine, "Canvas/AllParent/Console/BG/Group/InputCmdField"), "c L r") << "the field keeps its text";
  // Wiping the preferences makes the next launch a first one.
  runOk("type Canvas/AllParent/Console/BG/Group/InputCmdField pprefs delete all\ntap Canvas/AllParent/Console/BG/Group/EnterBtn\nframes 1\n");
  EXPECT_FALSE(pf::Prefs::hasKey("consoleActivated"));
  bootToMenu();
  EXPECT_EQ(mainScript::startupCounter, 1);
}

}  // namespace

namespace {

TEST_F(Frontend, BallSelection) {
  bootToMenu();
  runOk(startSingle("Al"));
  mainScript& m = game();
  // Ball 5 is stored but random is on, which is why the ring is expected to be hidden when the
  // screen opens.
  m.saveData.selectedBall[0] = 5;
  m.saveData.randomBall[0] = 1;
  runOk(
      "back\nwait 1\ntap Canvas/AllParent/Pause/SelectBallBtn\nwait 1\n"
      "expect-text Canvas/AllParent/BallSelect/Title SELECT BALL\n"
      "expect-text Canvas/AllParent/BallSelect/SetTitle Set 1 of 2\n"
      "expect-active Canvas/AllParent/BallSelect/ArrowsParent/LeftArrow false\n"
      "expect-active Canvas/AllParent/BallSelect/ArrowsParent/RightArrow true\n"
      "expect-active Canvas/AllParent/BallSelect/HelpHand true\n"
      "expect-active Canvas/AllParent/BallSelect/BallsParent/Selected false\n");
  ASSERT_TRUE(m.bBallSelectionActive);
  EXPECT_EQ(engine->timeScale(), 0.0f) << "the game is paused while choosing";
  EXPECT_TRUE(m.randomBallToggleComponent->isOn());
  // Swiping right five times from 5 stays inside the set.
  const int expected[] = {6, 7, 0, 1, 2};
  // A set holds eight balls, 0 to 7 in the first, so the step after 7 goes to 0 and not to 8 in
  // the next set.
  for (int want : expected) {
    // Two frames are far too few for the carousel to settle: the choice must count at once, not
    // when the movement ends.
    runOk("swipe 100 500 220 500 0.1\nframes 2\n");
    EXPECT_EQ(m.saveData.selectedBall[0], want);
  }
  EXPECT_FALSE(m.randomBallToggleComponent->isOn()) << "choosing a ball turns random off";
  EXPECT_EQ(m.saveData.randomBall[0], 0);
  // The ring shows on the chosen ball once the carousel settles, never beside the random tick.
  const std::string ring = "expect-active Canvas/AllParent/BallSelect/BallsParent/Selected ";
  const std::string random = "tap Canvas/AllParent/BallSelect/RandomToggle\n";
  runOk("wait 1\n" + ring + "true\n" + random + "frames 2\n" + ring + "false\n" + random + "wait 1\n" + ring +
        "true\n");
  EXPECT_FALSE(engine->find("Canvas/AllParent/BallSelect/HelpHand")->activeSelf());
  // Five swipes during one visit count as a single change.
  EXPECT_EQ(pf::Prefs::getInt("ballChangedTimes"), 1);
  runOk("swipe 400 500 280 500 0.1\nframes 2\n");
  EXPECT_EQ(m.saveData.selectedBall[0], 1);
  // Two swipes with no frames asked for between them must both count: from 1 to 0, then round to
  // 7.
  runOk("swipe 400 500 280 500 0.1\nswipe 400 500 280 500 0.1\nframes 2\n");
  EXPECT_EQ(m.saveData.selectedBall[0], 7) << "and back round the other way";
  // The arrow keeps the slot in the other set.
  runOk("tap Canvas/AllParent/BallSelect/ArrowsParent/RightArrow\nframes 2\n"
        "expect-text Canvas/AllParent/BallSelect/SetTitle Set 2 of 2\n");
  // Slot 7 of the second set is 7 + 8 = 15.
  EXPECT_EQ(m.saveData.selectedBall[0], 15);
  // Random on does not touch the choice.
  runOk("tap Canvas/AllParent/BallSelect/RandomToggle\nframes 2\n");
  EXPECT_EQ(m.saveData.randomBall[0], 1);
  EXPECT_EQ(m.saveData.selectedBall[0], 15);
  runOk("tap Canvas/AllParent/BallSelect/RandomToggle\nframes 2\n");
  // OK saves, repaints and resumes once the screen has come in.
  runOk("tap Canvas/AllParent/BallSelect/OkBtn\nwait 1\n");
  EXPECT_FALSE(m.bBallSelectionActive);
  EXPECT_EQ(engine->timeScale(), 1.0f);
  EXPECT_EQ(m.curScreen, InGame);
  auto* res = engine->find("ResourcesPindrift")->get<resourcesPindrift>();
  // The selected number indexes the texture list directly, so the ball in the lane must now wear
  // texture 15.
  EXPECT_EQ(engine->find("ball/ballMesh")->get<pf::MeshRenderer>()->material.mainTexture, res->ballsTextures[15]);
  EXPECT_NE(readSave().find("\"selectedBall\":[15,"), std::string::npos);
  // The back key does nothing while choosing.
  runOk("back\nwait 1\ntap Canvas/AllParent/Pause/SelectBallBtn\nwait 1\nback\nwait 1\n");
  EXPECT_EQ(m.curScreen, BallSelect);
}

TEST_F(Frontend, BallHintStopsAfterThreeRuns) {
  for (int run = 1; run <= 4; ++run) {
    bootToMenu();
    // Read straight after the boot, before the hint step below can raise the stored count that
    // decides it.
    const bool shown = game().showBallSelectHelp;
    EXPECT_EQ(shown, run <= 3) << "run " << run;
    game().ballSelHintStep();
  }
  // The step was called four times, but the fourth run, with the hint off, must leave the count at
  // 3.
  EXPECT_EQ(pf::Prefs::getInt("ballChangedTimes"), 3);
}

}  // namespace
