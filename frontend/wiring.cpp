// Control wiring: binds every control found by path to its actions, and looks
// up the labels, fields and groups the rest of the game reads and writes.
#include "frontend/termScript.h"
#include "frontend/widgets.h"
#include "game/mainScript.h"
#include "game/ui.h"
#include "online/newGamePromo.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace {
// Connects the scene's controls to mainScript and caches the scene objects it uses later.
// setupUIFunctions builds one UiWiring and passes it through three groups of bindings; the actions
// stored there point back at the mainScript, so it must outlive them. findUIObjectsAndComponents
// fills the script's pointers and gives some objects their starting state. It reads the player
// names from saveData, so the save has to be loaded first. A path that gives null leaves its
// control unbound or its pointer null.
const std::string P = "Canvas/AllParent/";
}  // namespace

// Binds the controls of the screens, found by path under the canvas.
struct UiWiring {
  // Actions capture the script this refers to, not the UiWiring: that is a local of
  // setupUIFunctions and is gone by the time a control is pressed.
  mainScript& m;
  // The path is relative to P. A null node is passed over without a message from here; a node that
  // ui::onClick turns down is logged with its full path.
  void click(const std::string& path, std::function<void()> fn) const {
    pf::Node* n = m.need(P + path);
    if (n && !ui::onClick(n, std::move(fn))) pf::logError("control without a button: " + P + path);
  }
  // For controls handled by touch rather than as buttons. The sound toggles pair it with
  // ui::onToggle, so the new value and the click sound come through separate handlers.
  void tap(const std::string& path, std::function<void()> fn) const {
    if (pf::Node* n = m.need(P + path)) ui::onTap(n, std::move(fn));
  }
  // Gives a copyable action that other lambdas can store, for places where the sound is the whole
  // action or has to follow several steps.
  std::function<void()> sound() const {
    return [&sm = m] { sm.playButtonClickSound(); };
  }
  // Most controls run their action, then the click sound.
  void clickSound(const std::string& path, std::function<void()> fn) const {
    // The action is moved into the wrapper, so it lives as long as the binding and not just for
    // this call.
    click(path, [fn = std::move(fn), &sm = m] {
      fn();
      sm.playButtonClickSound();
    });
  }
  // A control that does what the back key does, with the click sound.
  void backButton(const std::string& path) const {
    // Nothing tells backButtonFunctions which button was pressed. Back, pause and resume buttons
    // all make the same call, so any difference between them has to come from the script's own
    // state.
    click(path, [&sm = m] {
      sm.backButtonFunctions();
      sm.playButtonClickSound();
    });
  }
};

void mainScript::setupUIFunctions() {
  const UiWiring w{*this};
  wireMenus(w);
  wireSettings(w);
  wireGameScreens(w);
}

void mainScript::wireMenus(const UiWiring& w) {
  // Shared by the buttons that settle a mode. VsCpuBtn, for example, passes two players with
  // VS_CPU, since the computer takes the second place.
  auto playMode = [this](GAME_MODE gm, MODE_TYPE mt, int players, bool titleOut) {
    switchScreen(EnterName);
    gameMode = gm;
    setModeType(mt);
    setPlayerCount(players);
    // Only the main menu's own buttons ask for this. The player-count buttons pass false because
    // PassNPlayBtn has already set the target to 1 on the way to ModeSelect.
    if (titleOut) gameNameTargetPos = 1;
    playButtonClickSound();
  };
  // Captured by value below, as playMode is: both are locals that end with this method while the
  // actions live on.
  const auto sound = w.sound();

  // Main menu.
  w.click("MainMenu/SinglePlayerBtn", [=] { playMode(TEN_PIN, NORMAL, 1, true); });
  w.click("MainMenu/TimeTrialBtn", [=] { playMode(TIME_TRIAL, NORMAL, 1, true); });
  w.click("MainMenu/VsCpuBtn", [=] { playMode(TEN_PIN, VS_CPU, 2, true); });
  // Sets no mode or player count yet; the ModeSelect buttons do that through playMode once the
  // number of players is known.
  w.click("MainMenu/PassNPlayBtn", [=, this] {
    switchScreen(ModeSelect);
    gameNameTargetPos = 1;
    sound();
  });
  // The operation is named by a string, which the compiler does not check, so a rename has to be
  // repeated here.
  w.clickSound("MainMenu/HighScoresBtn", [this] { callOp("goToHighScores"); });
  w.clickSound("MainMenu/ButtonsParent/AboutBtn", [this] { switchScreen(About); });
  w.click("MainMenu/ButtonsParent/StatsBtn", [=, this] {
    goToStats();
    gameNameTargetPos = 1;
    sound();
  });
  w.click("MainMenu/ButtonsParent/SettingsBtn", [=, this] {
    goToSettings();
    gameNameTargetPos = 1;
    sound();
  });
  w.click("MainMenu/ButtonsParent/GMGBtn", [=, this] {
    // The promo component sits on the MoreGames node, not on the button, and is looked up at each
    // click. If either is missing, the click only plays its sound.
    if (pf::Node* n = need(P + "MoreGames"))
      if (auto* promo = n->get<newGamePromo>()) promo->goToMoreGamesStore();
    sound();
  });

  // Mode select (pass and play).
  w.click("ModeSelect/2PlayersBtn", [=] { playMode(TEN_PIN, NORMAL, 2, false); });
  w.click("ModeSelect/3PlayersBtn", [=] { playMode(TEN_PIN, NORMAL, 3, false); });
  w.click("ModeSelect/4PlayersBtn", [=] { playMode(TEN_PIN, NORMAL, 4, false); });
  w.backButton("ModeSelect/BackBtn");

  // Name entry.
  w.clickSound("EnterName/StartGameBtn", [this] { onClickStartGameBtn(); });
  w.clickSound("EnterName/RulesBtn", [this] { switchScreen(Rules); });
  w.backButton("EnterName/BackBtn");

  // About.
  w.clickSound("About/RateThisGame", [this] { goToRateThisGame(); });
  // Bound with click and not clickSound, so no sound is added here; the same goes for the
  // scorecard arrow, the name buttons and the replay buttons.
  w.click("About/BG/TextGroup/Version", [this] { onClickConsoleBtn(); });
  w.clickSound("About/BG/TextGroup/VGWebsite", [this] { goToVarloGamesSite(); });
  w.clickSound("About/BG/TextGroup/PrivacyPolicy", [this] { goToPrivacyPolicy(); });
  w.clickSound("About/BG/FacebookBtn", [this] { goToFacebook(); });
  w.clickSound("About/BG/TwitterBtn", [this] { goToTwitter(); });
  w.clickSound("About/BG/YouTubeBtn", [this] { goToYouTube(); });

  // Back buttons of the other screens.
  for (const char* b : {"About/BackBtn", "Stats/BackBtn", "Rules/BackBtn", "Console/BG/BackBtn", "HighScores/BackBtn",
                        "Settings/BackBtn"})
    w.backButton(b);
  // The lifetime statistics can be started again, after a question.
  w.clickSound("Stats/ResetBtn", [this] { askResetStats(); });
}

void mainScript::wireSettings(const UiWiring& w) {
  const auto sound = w.sound();
  // Relative to P, like the paths UiWiring takes: w.tap gets G alone, while direct calls to need
  // must put P in front.
  const std::string G = "Settings/Box/Groups/";
  // The sound is tied to the tap below and not to this value change, so a change of value without
  // a tap plays no click through these bindings.
  if (pf::Node* n = need(P + G + "Group1/SoundEnabled")) ui::onToggle(n, [this](bool v) { onSoundEnabledToggle(v); });
  w.tap(G + "Group1/SoundEnabled", sound);
  if (pf::Node* n = need(P + G + "Group1/SoundCheersEnabled")) ui::onToggle(n, [this](bool v) { onSoundCheersEnabledToggle(v); });
  w.tap(G + "Group1/SoundCheersEnabled", sound);
  if (pf::Node* n = need(P + G + "Group1/MusicSlider")) ui::onSlider(n, [this](float v) { onMusicSliderValueChange(v); });
  // The two toggles are one choice: the first passes true, the second false. They listen for taps,
  // not value changes, so code that sets the toggles does not re-enter setSpinToggleOption through
  // these bindings.
  w.tap(G + "Group0/SpinToggle1", [=, this] {
    setSpinToggleOption(true);
    sound();
  });
  w.tap(G + "Group0/SpinToggle2", [=, this] {
    setSpinToggleOption(false);
    sound();
  });
  // Gives null both when the node is missing and when it has no tooltipScript, so one test covers
  // both cases.
  auto tooltip = [this](const std::string& path) -> tooltipScript* {
    pf::Node* n = need(P + path);
    return n ? n->get<tooltipScript>() : nullptr;
  };
  // Looked up once and kept as plain pointers in the two button actions, so the tooltips must live
  // as long as those bindings.
  tooltipScript* tip1 = tooltip(G + "Group0/SpinTooltip1");
  tooltipScript* tip2 = tooltip(G + "Group0/SpinTooltip2");
  // Each button toggles its own tooltip and hides the other. With the first open, pressing the
  // second button opens the second and closes the first, so they do not overlap.
  w.click(G + "Group0/SpinTooltipBtn1", [=] {
    if (tip1) tip1->toggleTooltip();
    if (tip2) tip2->hideTooltip();
    sound();
  });
  w.click(G + "Group0/SpinTooltipBtn2", [=] {
    if (tip2) tip2->toggleTooltip();
    if (tip1) tip1->hideTooltip();
    sound();
  });
  // The number matches the Group0 and Group1 nodes. Another tab would also need the loop over two
  // groups in findUIObjectsAndComponents extended.
  w.clickSound(G + "TabGroup/TabBtn0", [this] { switchSettingsGroup(0); });
  w.clickSound(G + "TabGroup/TabBtn1", [this] { switchSettingsGroup(1); });
}

void mainScript::wireGameScreens(const UiWiring& w) {
  const auto sound = w.sound();
  // Play.
  w.click("InGame/ScorecardParent/Arrow", [this] { onClickScorecardArrow(); });
  w.click("InGame/ScorecardParent/ReplayBtn", [this] { watchReplay(replayLastBall); });
  // k is captured by value, so each button keeps its own number: NameBtn2 passes 2 however far the
  // loop has gone on.
  for (int k = 0; k < 4; ++k)
    w.click("InGame/ScorecardParent/NamesGroup/NameBtn" + std::to_string(k),
            [this, k] { scorecardNamesBtnsOnClick(k); });
  w.backButton("InGame/PauseBtn");

  // Ball selection.
  w.tap("BallSelect/BallsParent/BallsRawImage", [this] { ballSelBallsClick(); });
  w.clickSound("BallSelect/OkBtn", [this] { onClickBallSelectOk(); });
  if (pf::Node* n = need(P + "BallSelect/RandomToggle")) ui::onToggle(n, [this](bool v) { onRandomBallToggle(v); });
  w.tap("BallSelect/RandomToggle", sound);
  w.clickSound("BallSelect/ArrowsParent/LeftArrow", [this] { onClickBallSelectArrow(-1); });
  w.clickSound("BallSelect/ArrowsParent/RightArrow", [this] { onClickBallSelectArrow(1); });

  // Pause.
  w.backButton("Pause/ResumeBtn");
  // Unlike the main menu's settings button, this leaves gameNameTargetPos alone.
  w.clickSound("Pause/SettingsBtn", [this] { goToSettings(); });
  w.clickSound("Pause/SelectBallBtn", [this] { onClickSelectBall(); });
  w.clickSound("Pause/HelpBtn", [this] { onClickHelp(); });
  w.clickSound("Pause/MainMenuBtn", [this] { askQuitGame(); });
  w.click("Pause/ReplayBtn", [this] { watchReplay(replayLastBall); });

  // Game over.
  w.clickSound("GameOver/ButtonsPlace/Buttons/PlayAgainBtn", [this] { startGame(); });
  w.backButton("GameOver/ButtonsPlace/Buttons/MainMenuBtn");
  w.clickSound("GameOver/ButtonsPlace/Buttons/StatsBtn", [this] { onClickGameOverStats(); });
  // Asks for the best ball, where the replay buttons of the scorecard and the pause screen ask for
  // the last one.
  w.click("GameOver/ButtonsPlace/Buttons/ReplayBtn", [this] { watchReplay(replayBestBall); });

  // Message box.
  w.backButton("MessageBox/BG/Buttons/Btn1");
  // The one button here that confirms. Btn1 and OkBtn run the back action, so the back key answers
  // a question just as Btn1 does.
  w.clickSound("MessageBox/BG/Buttons/Btn2", [this] { messageBoxOnYes(); });
  w.backButton("MessageBox/BG/Buttons/OkBtn");

  // Console.
  w.click("Console/BG/Group/EnterBtn", [this] { onClickConsoleEnter(); });
  if (pf::Node* n = need(P + "Console/BG/Group/InputCmdField")) {
    auto* t = n->get<pf::EventTrigger>();
    // Adds a trigger only when the node has none, so one that is already there is kept and gains
    // this handler.
    if (!t) t = n->addComponent<pf::EventTrigger>();
    t->addPointerDown([this] { consoleOnInputEvent(); });
  }

  // Tips.
  w.clickSound("Tips/ContinueBtn", [this] { startGame(); });
}

void mainScript::findUIObjectsAndComponents() {
  highScoresBtnBadge = need(P + "MainMenu/HighScoresBtn/Badge");
  // Hidden while the first player has no name; otherwise the badge stays as the scene has it.
  if (highScoresBtnBadge && saveData.playerNames[0].empty()) highScoresBtnBadge->setActive(false);
  // Written out in full, without P, because it lies outside AllParent.
  menuBgObj = need("Canvas/BG");
  if (menuBgObj) menuBgCanvasGrp = menuBgObj->get<pf::CanvasGroup>();
  menuParticleObj = need("Canvas/menuParticle");  // between the background and the screens
  enterNameTitleText = needComp<pf::Text>(P + "EnterName/Title");
  // Node names count from 1 and the arrays from 0: k = 0 fills NamePlayer1 from playerNames[0].
  // The names are indexed unchecked, so the save must hold at least four.
  for (size_t k = 0; k < 4; ++k) {
    enterNamePlayerTexts[k] = needComp<pf::InputField>(P + "EnterName/NamePlayer" + std::to_string(k + 1));
    ui::setInput(enterNamePlayerTexts[k], saveData.playerNames[k]);
  }
  enterNameErrorObj = need(P + "EnterName/StartGameBtn/NameError");
  if (enterNameErrorObj) enterNameErrorObj->setActive(false);
  scorecardParentObj = need(P + "InGame/ScorecardParent");
  replayBtnScorecard = need(P + "InGame/ScorecardParent/ReplayBtn");
  replayBtnPause = need(P + "Pause/ReplayBtn");
  replayBtnGameOver = need(P + "GameOver/ButtonsPlace/Buttons/ReplayBtn");
  replayBadgeObj = need("ReplayBadge");
  uiRootCanvasGroup = needComp<pf::CanvasGroup>("Canvas");
  pinsDisplayObj = need("PinsDisplay");
  replayEyeObj = need("replayCamera");
  scorecardObj = need(P + "InGame/ScorecardParent/Scorecard");
  // Switched off before its canvas group and texts are looked up below, so those lookups have to
  // find nodes under an inactive parent.
  if (scorecardObj) scorecardObj->setActive(false);
  scorecardParentRectTransform = needComp<pf::RectTransform>(P + "InGame/ScorecardParent");
  if (scorecardParentRectTransform) {
    pf::Vec2 p = ui::anchoredPosition(scorecardParentRectTransform);
    // Takes the height laid out in the scene as the target, before poseScorecard is called.
    scorecardTargetPosY = p.y;
  }
  scorecardCanvasGroup = needComp<pf::CanvasGroup>(P + "InGame/ScorecardParent/Scorecard");
  scorecardArrowTransform = needComp<pf::RectTransform>(P + "InGame/ScorecardParent/Arrow");
  // Has to follow the lookups of the card's transform, canvas group and arrow; any earlier, it
  // would run with those fields not yet filled.
  poseScorecard();
  // One loop fills three tables of different length: 21 ball boxes, 10 frame totals and 4 names. k
  // = 3 fills all three, k = 4 a box and a total, k = 12 only a box.
  for (int k = 0; k <= 20; ++k) {
    const std::string s = std::to_string(k);
    scorecardScoreTexts[static_cast<size_t>(k)] = needComp<pf::Text>(P + "InGame/ScorecardParent/Scorecard/Score" + s);
    if (k <= 9) scorecardTotalTexts[static_cast<size_t>(k)] = needComp<pf::Text>(P + "InGame/ScorecardParent/Scorecard/Total" + s);
    if (k <= 3) {
      scorecardNamesBtnsObj[static_cast<size_t>(k)] = need(P + "InGame/ScorecardParent/NamesGroup/NameBtn" + s);
      scorecardNamesTexts[static_cast<size_t>(k)] = needComp<pf::Text>(P + "InGame/ScorecardParent/NamesGroup/NameBtn" + s + "/Text");
    }
  }
  bottomBlinkingTextObj = need(P + "InGame/BottomBlinkingText");
  bottomBlinkingTextText = needComp<pf::Text>(P + "InGame/BottomBlinkingText");
  termDisplayObj = need(P + "InGame/TermDisplayParent/TermDisplay");
  termsScriptComp = needComp<termScript>(P + "InGame/TermDisplayParent/TermDisplay");
  if (termDisplayObj) termDisplayObj->setActive(false);
  curTurnDisplayRectTransform = needComp<pf::RectTransform>(P + "InGame/CurTurnDisplay");
  if (curTurnDisplayRectTransform) {
    pf::Vec2 p = ui::anchoredPosition(curTurnDisplayRectTransform);
    curTurnDisplayTargetPosX = p.x;
    // Places the label between its scene position and x = 0. With a scene x of -300, an animation
    // value of 0 gives -300, 0.25 gives -225 and 1 gives 0.
    p.x = curTurnDisplayTargetPosX - curTurnDisplayTargetPosX * curTurnAnimValue;
    ui::setAnchoredPosition(curTurnDisplayRectTransform, p);
  }
  curTurnDisplayText = needComp<pf::Text>(P + "InGame/CurTurnDisplay/Name");
  igLeftTextParent = need(P + "InGame/LeftTextParent");
  igLeftTextTitle = needComp<pf::Text>(P + "InGame/LeftTextParent/BG/Title");
  igLeftTextText = needComp<pf::Text>(P + "InGame/LeftTextParent/BG/Text");
  igMultiplierTextParent = need(P + "InGame/MultiplierTextParent");
  igMultiplierTextTitle = needComp<pf::Text>(P + "InGame/MultiplierTextParent/BG/Title");
  igMultiplierTextText = needComp<pf::Text>(P + "InGame/MultiplierTextParent/BG/Text");
  igRightTextParent = need(P + "InGame/RightTextParent");
  igRightTextTitle = needComp<pf::Text>(P + "InGame/RightTextParent/BG/Title");
  igRightTextText = needComp<pf::Text>(P + "InGame/RightTextParent/BG/Text");
  ballSelectTitleText = needComp<pf::Text>(P + "BallSelect/Title");
  ballSelectLeftArrow = need(P + "BallSelect/ArrowsParent/LeftArrow");
  ballSelectRightArrow = need(P + "BallSelect/ArrowsParent/RightArrow");
  ballSelectOkBtnText = needComp<pf::Text>(P + "BallSelect/OkBtn/Text");
  ballSelectSetTitleText = needComp<pf::Text>(P + "BallSelect/SetTitle");
  ballsLockedObj = need("ballSelectionParent/ballsLocked");
  ballsSelHelpHandObj = need(P + "BallSelect/HelpHand");
  ballSelRawImgRectTrans = needComp<pf::RectTransform>(P + "BallSelect/BallsParent/BallsRawImage");
  gameOverPanelDraw = need(P + "GameOver/Panels/Draw");
  gameOverPanelSinglePlayer = need(P + "GameOver/Panels/SinglePlayer");
  gameOverPanelVsCPU = need(P + "GameOver/Panels/VsCPU");
  gameOverPanelPassNPlay = need(P + "GameOver/Panels/PassNPlay");
  gameOverSinglePlayerScoreText = needComp<pf::Text>(P + "GameOver/Panels/SinglePlayer/ScoreText");
  gameOverSPNewBestScore = need(P + "GameOver/Panels/SinglePlayer/NewBestScore");
  gameOverSPPerfectScore = need(P + "GameOver/Panels/SinglePlayer/PerfectScore");
  gameOverVsCPUP1NameText = needComp<pf::Text>(P + "GameOver/Panels/VsCPU/NamePlayer1Text");
  gameOverVsCPUScoreP1Text = needComp<pf::Text>(P + "GameOver/Panels/VsCPU/ScorePlayer1Text");
  gameOverVsCPUScoreP2Text = needComp<pf::Text>(P + "GameOver/Panels/VsCPU/ScorePlayer2Text");
  gameOverVsCPUWinnerNameText = needComp<pf::Text>(P + "GameOver/Panels/VsCPU/WinnerNameText");
  gameOverPassNPlayAllScoresText = needComp<pf::Text>(P + "GameOver/Panels/PassNPlay/AllScoresText");
  gameOverPassNPlayNameText = needComp<pf::Text>(P + "GameOver/Panels/PassNPlay/NameText");
  gameOverButtonsParent = need(P + "GameOver/ButtonsPlace/Buttons");
  gameOverLoadingRound = need(P + "GameOver/ButtonsPlace/LoadingRound");
  gameOverParticlesParent = need(P + "GameOver/ParticlesParent");
  spinToggleComponent1 = needComp<pf::Toggle>(P + "Settings/Box/Groups/Group0/SpinToggle1");
  spinToggleComponent2 = needComp<pf::Toggle>(P + "Settings/Box/Groups/Group0/SpinToggle2");
  // The arrow is looked up under the first tab only; there is no second one to fetch for TabBtn1.
  settingsSelectedTabArrowTrans = needComp<pf::RectTransform>(P + "Settings/Box/Groups/TabGroup/TabBtn0/SelectedArrow");
  for (size_t k = 0; k < 2; ++k) {
    settingsGroupsArray[k] = need(P + "Settings/Box/Groups/Group" + std::to_string(k));
    settingsTabBtnsTransArray[k] = needComp<pf::RectTransform>(P + "Settings/Box/Groups/TabGroup/TabBtn" + std::to_string(k));
  }
  tipsText = needComp<pf::Text>(P + "Tips/Text");
}
