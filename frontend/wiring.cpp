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
const std::string P = "Canvas/AllParent/";
}

void mainScript::setupUIFunctions() {
  auto click = [this](const std::string& path, std::function<void()> fn) {
    pf::Node* n = need(P + path);
    if (n && !ui::onClick(n, std::move(fn))) pf::logError("control without a button: " + P + path);
  };
  auto tap = [this](const std::string& path, std::function<void()> fn) {
    if (pf::Node* n = need(P + path)) ui::onTap(n, std::move(fn));
  };
  auto sound = [this] { playButtonClickSound(); };
  // Most controls run their action, then the click sound.
  auto clickSound = [click, sound](const std::string& path, std::function<void()> fn) {
    click(path, [fn, sound] {
      fn();
      sound();
    });
  };
  auto back = [this] { backButtonFunctions(); };
  auto playMode = [this](GAME_MODE gm, MODE_TYPE mt, int players, bool titleOut) {
    switchScreen(EnterName);
    gameMode = gm;
    setModeType(mt);
    setPlayerCount(players);
    if (titleOut) gameNameTargetPos = 1;
    playButtonClickSound();
  };

  // Main menu.
  click("MainMenu/SinglePlayerBtn", [=] { playMode(TEN_PIN, NORMAL, 1, true); });
  click("MainMenu/TimeTrialBtn", [=] { playMode(TIME_TRIAL, NORMAL, 1, true); });
  click("MainMenu/VsCpuBtn", [=] { playMode(TEN_PIN, VS_CPU, 2, true); });
  click("MainMenu/PassNPlayBtn", [=, this] {
    switchScreen(ModeSelect);
    gameNameTargetPos = 1;
    sound();
  });
  clickSound("MainMenu/HighScoresBtn", [this] { callOp("goToHighScores"); });
  clickSound("MainMenu/ButtonsParent/AboutBtn", [this] { switchScreen(About); });
  click("MainMenu/ButtonsParent/StatsBtn", [=, this] {
    goToStats();
    gameNameTargetPos = 1;
    sound();
  });
  click("MainMenu/ButtonsParent/SettingsBtn", [=, this] {
    goToSettings();
    gameNameTargetPos = 1;
    sound();
  });
  click("MainMenu/ButtonsParent/GMGBtn", [=, this] {
    if (pf::Node* n = need(P + "MoreGames"))
      if (auto* promo = n->get<newGamePromo>()) promo->goToMoreGamesStore();
    sound();
  });

  // Mode select (pass and play).
  click("ModeSelect/2PlayersBtn", [=] { playMode(TEN_PIN, NORMAL, 2, false); });
  click("ModeSelect/3PlayersBtn", [=] { playMode(TEN_PIN, NORMAL, 3, false); });
  click("ModeSelect/4PlayersBtn", [=] { playMode(TEN_PIN, NORMAL, 4, false); });
  click("ModeSelect/BackBtn", [=] { back(), sound(); });

  // Name entry.
  clickSound("EnterName/StartGameBtn", [this] { onClickStartGameBtn(); });
  clickSound("EnterName/RulesBtn", [this] { switchScreen(Rules); });
  click("EnterName/BackBtn", [=] { back(), sound(); });

  // About.
  clickSound("About/RateThisGame", [this] { goToRateThisGame(); });
  click("About/BG/TextGroup/Version", [this] { onClickConsoleBtn(); });
  clickSound("About/BG/TextGroup/VGWebsite", [this] { goToVarloGamesSite(); });
  clickSound("About/BG/TextGroup/PrivacyPolicy", [this] { goToPrivacyPolicy(); });
  clickSound("About/BG/FacebookBtn", [this] { goToFacebook(); });
  clickSound("About/BG/TwitterBtn", [this] { goToTwitter(); });
  clickSound("About/BG/YouTubeBtn", [this] { goToYouTube(); });

  // Back buttons of the other screens.
  for (const char* b : {"About/BackBtn", "Stats/BackBtn", "Rules/BackBtn", "Console/BG/BackBtn", "HighScores/BackBtn",
                        "Settings/BackBtn"})
    click(b, [=] { back(), sound(); });
  // The lifetime statistics can be started again, after a question.
  clickSound("Stats/ResetBtn", [this] { askResetStats(); });

  // Settings.
  const std::string G = "Settings/Box/Groups/";
  if (pf::Node* n = need(P + G + "Group1/SoundEnabled")) ui::onToggle(n, [this](bool v) { onSoundEnabledToggle(v); });
  tap(G + "Group1/SoundEnabled", sound);
  if (pf::Node* n = need(P + G + "Group1/SoundCheersEnabled")) ui::onToggle(n, [this](bool v) { onSoundCheersEnabledToggle(v); });
  tap(G + "Group1/SoundCheersEnabled", sound);
  if (pf::Node* n = need(P + G + "Group1/MusicSlider")) ui::onSlider(n, [this](float v) { onMusicSliderValueChange(v); });
  tap(G + "Group0/SpinToggle1", [=, this] {
    setSpinToggleOption(true);
    sound();
  });
  tap(G + "Group0/SpinToggle2", [=, this] {
    setSpinToggleOption(false);
    sound();
  });
  auto tooltip = [this](const std::string& path) -> tooltipScript* {
    pf::Node* n = need(P + path);
    return n ? n->get<tooltipScript>() : nullptr;
  };
  tooltipScript* tip1 = tooltip(G + "Group0/SpinTooltip1");
  tooltipScript* tip2 = tooltip(G + "Group0/SpinTooltip2");
  click(G + "Group0/SpinTooltipBtn1", [=] {
    if (tip1) tip1->toggleTooltip();
    if (tip2) tip2->hideTooltip();
    sound();
  });
  click(G + "Group0/SpinTooltipBtn2", [=] {
    if (tip2) tip2->toggleTooltip();
    if (tip1) tip1->hideTooltip();
    sound();
  });
  clickSound(G + "TabGroup/TabBtn0", [this] { switchSettingsGroup(0); });
  clickSound(G + "TabGroup/TabBtn1", [this] { switchSettingsGroup(1); });

  // Game screen.
  click("InGame/ScorecardParent/Arrow", [this] { onClickScorecardArrow(); });
  click("InGame/ScorecardParent/ReplayBtn", [this] { watchReplay(replayLastBall); });
  for (int k = 0; k < 4; ++k)
    click("InGame/ScorecardParent/NamesGroup/NameBtn" + std::to_string(k), [this, k] { scorecardNamesBtnsOnClick(k); });
  click("InGame/PauseBtn", [=] { back(), sound(); });

  // Ball selection.
  tap("BallSelect/BallsParent/BallsRawImage", [this] { ballSelBallsClick(); });
  clickSound("BallSelect/OkBtn", [this] { onClickBallSelectOk(); });
  if (pf::Node* n = need(P + "BallSelect/RandomToggle")) ui::onToggle(n, [this](bool v) { onRandomBallToggle(v); });
  tap("BallSelect/RandomToggle", sound);
  clickSound("BallSelect/ArrowsParent/LeftArrow", [this] { onClickBallSelectArrow(-1); });
  clickSound("BallSelect/ArrowsParent/RightArrow", [this] { onClickBallSelectArrow(1); });

  // Pause.
  click("Pause/ResumeBtn", [=] { back(), sound(); });
  clickSound("Pause/SettingsBtn", [this] { goToSettings(); });
  clickSound("Pause/SelectBallBtn", [this] { onClickSelectBall(); });
  clickSound("Pause/HelpBtn", [this] { onClickHelp(); });
  clickSound("Pause/MainMenuBtn", [this] { askQuitGame(); });
  click("Pause/ReplayBtn", [this] { watchReplay(replayLastBall); });

  // Game over.
  clickSound("GameOver/ButtonsPlace/Buttons/PlayAgainBtn", [this] { startGame(); });
  click("GameOver/ButtonsPlace/Buttons/MainMenuBtn", [=] { back(), sound(); });
  clickSound("GameOver/ButtonsPlace/Buttons/StatsBtn", [this] { onClickGameOverStats(); });
  click("GameOver/ButtonsPlace/Buttons/ReplayBtn", [this] { watchReplay(replayBestBall); });

  // Message box.
  click("MessageBox/BG/Buttons/Btn1", [=] { back(), sound(); });
  clickSound("MessageBox/BG/Buttons/Btn2", [this] { messageBoxOnYes(); });
  click("MessageBox/BG/Buttons/OkBtn", [=] { back(), sound(); });

  // Console.
  click("Console/BG/Group/EnterBtn", [this] { onClickConsoleEnter(); });
  if (pf::Node* n = need(P + "Console/BG/Group/InputCmdField")) {
    auto* t = n->get<pf::EventTrigger>();
    if (!t) t = n->addComponent<pf::EventTrigger>();
    t->addPointerDown([this] { consoleOnInputEvent(); });
  }

  // Tips.
  clickSound("Tips/ContinueBtn", [this] { startGame(); });
}

void mainScript::findUIObjectsAndComponents() {
  highScoresBtnBadge = need(P + "MainMenu/HighScoresBtn/Badge");
  if (highScoresBtnBadge && saveData.playerNames[0].empty()) highScoresBtnBadge->setActive(false);
  menuBgObj = need("Canvas/BG");
  if (menuBgObj) menuBgCanvasGrp = menuBgObj->get<pf::CanvasGroup>();
  menuParticleObj = need("Canvas/menuParticle");  // between the background and the screens
  enterNameTitleText = needComp<pf::Text>(P + "EnterName/Title");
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
  if (scorecardObj) scorecardObj->setActive(false);
  scorecardParentRectTransform = needComp<pf::RectTransform>(P + "InGame/ScorecardParent");
  if (scorecardParentRectTransform) {
    pf::Vec2 p = ui::anchoredPosition(scorecardParentRectTransform);
    scorecardTargetPosY = p.y;
  }
  scorecardCanvasGroup = needComp<pf::CanvasGroup>(P + "InGame/ScorecardParent/Scorecard");
  scorecardArrowTransform = needComp<pf::RectTransform>(P + "InGame/ScorecardParent/Arrow");
  poseScorecard();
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
  settingsSelectedTabArrowTrans = needComp<pf::RectTransform>(P + "Settings/Box/Groups/TabGroup/TabBtn0/SelectedArrow");
  for (size_t k = 0; k < 2; ++k) {
    settingsGroupsArray[k] = need(P + "Settings/Box/Groups/Group" + std::to_string(k));
    settingsTabBtnsTransArray[k] = needComp<pf::RectTransform>(P + "Settings/Box/Groups/TabGroup/TabBtn" + std::to_string(k));
  }
  tipsText = needComp<pf::Text>(P + "Tips/Text");
}
