// Screen navigation: one screen shown at a time, the animated change between
// screens, deferred actions, the back key and the menu background fade.
#include "frontend/widgets.h"
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Node.h"

pf::Node* mainScript::screenNode(SCREENS s) const {
  const int i = static_cast<int>(s);
  // Null, values past it and negative ones give nullptr, so callers test the result before use.
  return i >= 0 && s < Null ? screensObjArray[static_cast<size_t>(i)] : nullptr;
}

void mainScript::menuSystemInit() {
  gameNameObj = need("Canvas/AllParent/GameName");
  curScreen = prevScreen = MainMenu;
  for (int k = 0; k < SCREEN_COUNT - 1; ++k) {
    screensObjArray[static_cast<size_t>(k)] = need(std::string("Canvas/AllParent/") + SCREEN_NAMES[k]);
    // Index 0 keeps its authored active state; the others start switched off.
    if (k > 0 && screensObjArray[static_cast<size_t>(k)]) screensObjArray[static_cast<size_t>(k)]->setActive(false);
  }
}

// Only records the request; updateMenuSystem swaps the screens once btnAnimValue reaches 1. A
// value resting at exactly 1 goes back to 0 first, or value and target would be equal and the
// request would never run.
void mainScript::switchScreen(SCREENS targetScreen) {
  if (btnAnimValue == 1.0f) btnAnimValue = 0.0f;
  btnAnimTarget = 1;
  screenToGoAfterMenuAnim = targetScreen;
  prevScreen = curScreen;
}

void mainScript::switchToPrevScreen() {
  if (btnAnimValue == 1.0f) btnAnimValue = 0.0f;
  btnAnimTarget = 1;
  // prevScreen is left alone, so unlike switchScreen this does not make the screen being left the
  // new previous one.
  screenToGoAfterMenuAnim = prevScreen;
}

void mainScript::updateMenuSystem() {
  pf::Engine& e = pf::Engine::get();
  if (e.timeSinceLevelLoad() <= 0.5 || promoActive) return;
  const float udt = e.unscaledDeltaTime();
  if (curScreen != InGame) gameNamePos = pf::smoothDamp(gameNamePos, gameNameTargetPos, gameNameVel, 0.15f, udt);
  // The title is switched off once it is within 0.05 of position 1. Changing the target from 1
  // brings it back on the next pass, and gameNameHidden limits setActive to the changes.
  if (gameNameTargetPos == 1.0f && 1.0f - gameNamePos < 0.05f) {
    if (!gameNameHidden && gameNameObj) gameNameObj->setActive(false);
    gameNameHidden = true;
  } else if (gameNameHidden) {
    gameNameHidden = false;
    if (gameNameObj) gameNameObj->setActive(true);
  }

  // The outward half ends early, from 0.95 up, while the return half runs until under 0.003, so
  // its final snap to 0 is tiny.
  btnAnimCompleteCheckVal = btnAnimTarget == 1.0f ? 0.05f : 0.003f;
  if (std::fabs(btnAnimValue - btnAnimTarget) >= btnAnimCompleteCheckVal) {
    bAnimateGui = true;
    btnAnimValue = pf::smoothDamp(btnAnimValue, btnAnimTarget, btnAnimVel, 0.15f, udt);
    return;
  }
  // Equal means at rest. The snap below makes them equal, so the completion steps run once for
  // each half.
  if (btnAnimValue == btnAnimTarget) return;
  bAnimateGui = false;
  btnAnimValue = btnAnimTarget;
  if (!whatToDoAfterMenuAnim.empty()) invoke(whatToDoAfterMenuAnim, 0.0f);
  // The swap happens at value 1 and sends the target back to 0 for the return half. With Null
  // there is no swap and the value rests at 1.
  if (screenToGoAfterMenuAnim != Null) {
    if (pf::Node* n = screenNode(curScreen)) n->setActive(false);
    btnAnimTarget = 0;
    curScreen = screenToGoAfterMenuAnim;
    if (pf::Node* n = screenNode(curScreen)) n->setActive(true);
  }
  screenToGoAfterMenuAnim = Null;
  whatToDoAfterMenuAnim.clear();
}

void mainScript::backButtonFunctions() {
  switch (curScreen) {
    case MainMenu: break;
    case ModeSelect:
      switchScreen(MainMenu);
      // A title target of 0 is what lets updateMenuSystem show the title again and slide it back.
      gameNameTargetPos = 0;
      break;
    case EnterName:
      // Three players outside VS_CPU return to ModeSelect; a single player, or VS_CPU, goes
      // straight to the main menu.
      if (modeType != VS_CPU && playerCount != 1) {
        switchScreen(ModeSelect);
      } else {
        switchScreen(MainMenu);
        gameNameTargetPos = 0;
      }
      break;
    case About: switchScreen(MainMenu); break;
    case BallSelect: break;
    case Stats:
      if (bGameComplete) {
        switchScreen(GameOver);
      } else {
        switchScreen(MainMenu);
        gameNameTargetPos = 0;
      }
      break;
    case InGame: pauseGameFunction(); break;
    case Pause: resumeGameFunction(); break;
    case GameOver: quitToMainMenu(); break;
    case MessageBox: messageBoxOnCancel(); break;
    case Help:
      playingFirstRound = false;
      switchScreen(InGame);
      break;
    case Rules: switchScreen(EnterName); break;
    case Settings:
      saveData.Save(saveData);
      if (bGamePaused) {
        switchScreen(Pause);
      } else {
        switchScreen(MainMenu);
        gameNameTargetPos = 0;
      }
      // Leaving the screen does not reset a tooltip's animTarget, so an open one is told to close
      // here.
      for (const char* t : {"Canvas/AllParent/Settings/Box/Groups/Group0/SpinTooltip1",
                            "Canvas/AllParent/Settings/Box/Groups/Group0/SpinTooltip2"})
        if (pf::Node* n = pf::Engine::get().find(t))
          if (auto* tip = n->get<tooltipScript>()) tip->hideTooltip();
      break;
    case HighScores:
      switchScreen(MainMenu);
      gameNameTargetPos = 0;
      break;
    case RateGameMsg: switchScreen(MainMenu); break;
    case Tips: break;
    case Console:
      switchScreen(About);
      gameNameTargetPos = 0;
      break;
    default: break;
  }
}

void mainScript::fadeInOutMenuBG(bool fadeVal) {
  bMenuBgFading = true;
  // Starts from the alpha on screen, so a fade reversed halfway does not jump.
  menuBgAlphaVal = ui::getAlpha(menuBgCanvasGrp);
  if (menuParticleObj) menuParticleObj->setActive(fadeVal);
  if (fadeVal) {
    if (menuBgObj) menuBgObj->setActive(true);
    menuBgAlphaChanger = MENU_BG_ALPHA_CHANGER;
  } else {
    // The level must be on before the background thins out over it; on a fade in, menuBgFadeUpdate
    // switches it off only at full alpha.
    if (levelParentObj) levelParentObj->setActive(true);
    menuBgAlphaChanger = -MENU_BG_ALPHA_CHANGER;
  }
}

void mainScript::menuBgFadeUpdate() {
  ui::setAlpha(menuBgCanvasGrp, menuBgAlphaVal);
  // The step comes before the end tests: tested first, a fade in starting at 0 would end at once
  // in the lower branch.
  menuBgAlphaVal += menuBgAlphaChanger * pf::Engine::get().unscaledDeltaTime();
  if (menuBgAlphaVal >= 1.0f) {
    bMenuBgFading = false;
    ui::setAlpha(menuBgCanvasGrp, 1.0f);
    if (levelParentObj) levelParentObj->setActive(false);
  } else if (menuBgAlphaVal <= 0.0f) {
    bMenuBgFading = false;
    ui::setAlpha(menuBgCanvasGrp, 0.0f);
    if (menuBgObj) menuBgObj->setActive(false);
  }
}
