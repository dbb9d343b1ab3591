// Game flow and turns: modes, names, starting and leaving a game, whose turn
// it is, the ball's look, pause and resume.
#include <algorithm>

#include "frontend/termScript.h"
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "startup/resourcesPindrift.h"

namespace {
std::string trim(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Every delayed call a game schedules for itself. Leaving the game or starting
// another drops them all: a hand-over left pending once started the
// computer's turn behind the main menu.
template <mainScript::Op... Ops>
void cancelCalls(mainScript& m) {
  (m.cancelInvokeOp<Ops>(), ...);
}
// A new delayed call that belongs to a game must be added to this list, or it can fire after
// startGame or quitToMainMenu has moved on.
void cancelPendingGameCalls(mainScript& m) {
  cancelCalls<&mainScript::resetBall, &mainScript::gutterballSoundInvoke, &mainScript::scorecardHideInvoke,
              &mainScript::aiStep2, &mainScript::aiStep3, &mainScript::gameCompleteInvoke,
              &mainScript::showGameOverBtnsInvoke>(m);
}

// A new game's counters: no ball thrown, the first frame, the first player.
void clearGameState(mainScript& m) {
  m.totalFallenPins = 0;
  m.tapStarted = m.aiPlaying = m.ballReachedEnd = m.enteredGutterballTrigger = false;
  m.bGamePaused = m.bGameComplete = m.shotStarted = m.hitStarted = false;
  m.throwNumber = {};
  m.throwNumForString = {};
  m.nextFrameToCalculate = {};
  m.nextFrameToCalculateShotNum = {};
  m.continuousStrikesArray = {};
  m.curShot = m.curFrame = m.currentTurn = m.passNPlayWinner = 0;
}

// The heads-up display of the mode: the time trial's score, multiplier and
// clock (120 s, waiting for the first throw), or the ten-pin scorecard.
void showModeDisplay(mainScript& m) {
  // Both branches set both groups of objects, because the previous game may have been in the other
  // mode and left its display showing.
  if (m.gameMode == GAME_MODE::TIME_TRIAL) {
    m.ttCurrentTime = mainScript::TIME_TRIAL_TOTAL_TIME;
    m.ttScoreMultiplier = 1;
    m.ttTimerStarted = false;
    if (m.scorecardParentObj) m.scorecardParentObj->setActive(false);
    ui::setText(m.igLeftTextTitle, "SCORE");
    m.updateScore(0);
    ui::setText(m.igMultiplierTextTitle, "MULTIPLIER");
    ui::setText(m.igMultiplierTextText, "x" + std::to_string(1));
    ui::setText(m.igRightTextTitle, "TIME");
    ui::setText(m.igRightTextText, mainScript::formatInGameTime(mainScript::TIME_TRIAL_TOTAL_TIME));
    if (m.igLeftTextParent) m.igLeftTextParent->setActive(true);
    if (m.igMultiplierTextParent) m.igMultiplierTextParent->setActive(true);
    if (m.igRightTextParent) m.igRightTextParent->setActive(true);
  } else {
    if (m.scorecardParentObj) m.scorecardParentObj->setActive(true);
    if (m.igLeftTextParent) m.igLeftTextParent->setActive(false);
    if (m.igMultiplierTextParent) m.igMultiplierTextParent->setActive(false);
    if (m.igRightTextParent) m.igRightTextParent->setActive(false);
  }
}
}  // namespace

void mainScript::setGameMode(GAME_MODE val) { gameMode = val; }

// The title follows gameMode, so setGameMode has to come first; setPlayerCount in turn reads the
// modeType set here.
void mainScript::setModeType(MODE_TYPE val) {
  modeType = val;
  if (gameMode == TIME_TRIAL) ui::setText(enterNameTitleText, "TIME TRIAL");
  else if (gameMode == TEN_PIN) ui::setText(enterNameTitleText, "10 PIN BOWLING");
}

void mainScript::setPlayerCount(int val) {
  playerCount = std::clamp(val, 1, 4);
  for (int k = 0; k < 4; ++k) {
    std::string& name = saveData.playerNames[static_cast<size_t>(k)];
    // Blank names from the second player on get a default such as "Player 2". The first player's
    // stays blank, so that onClickStartGameBtn asks for it.
    if (k >= 1 && trim(name).empty()) name = "Player " + std::to_string(k + 1);
    if (pf::InputField* f = enterNamePlayerTexts[static_cast<size_t>(k)]) {
      ui::setInput(f, name);
      f->node()->setActive(false);
    }
  }
  // Against the computer one field is shown even when playerCount is higher, since the opponent
  // needs no typed name.
  const int shown = modeType == VS_CPU ? 1 : playerCount;
  for (int k = 0; k < shown; ++k)
    if (pf::InputField* f = enterNamePlayerTexts[static_cast<size_t>(k)]) f->node()->setActive(true);
}

// A missing input field leaves the saved name as it was.
void mainScript::applyPlayerNamesInputData() {
  for (size_t k = 0; k < 4; ++k)
    if (enterNamePlayerTexts[k]) saveData.playerNames[k] = trim(ui::getInput(enterNamePlayerTexts[k]));
}

void mainScript::onClickStartGameBtn() {
  if (curScreen == EnterName) {
    // Hidden fields are checked as well. They pass because setPlayerCount has put a default name
    // into blank ones, so the error comes from a field the player can see and has emptied.
    for (auto* f : enterNamePlayerTexts) {
      if (f && trim(ui::getInput(f)).empty()) {
        if (enterNameErrorObj) enterNameErrorObj->setActive(true);
        return;
      }
    }
  }
  applyPlayerNamesInputData();
  saveData.Save(saveData);
  setScorecardNames();
  // On this path the click ends at the tip and startGame is not called here. The flag limits the
  // tip to one showing while it stays set.
  if (!bTipAlreadyShown && startupCounter == 1) {
    ui::setText(tipsText, "YOU CAN ENABLE / DISABLE RANDOM BALL FOR EACH PLAYER IN THE BALL SELECTION SCREEN.");
    switchScreen(Tips);
    bTipAlreadyShown = true;
  } else {
    startGame();
  }
}

void mainScript::setScorecardNames() {
  for (size_t k = 0; k < 4; ++k) {
    ui::setText(scorecardNamesTexts[k], saveData.playerNames[k]);
    // Replaces the displayed text alone; the second player's saved name is kept for later games.
    if (modeType == VS_CPU && k == 1) ui::setText(scorecardNamesTexts[k], "CPU");
    if (scorecardNamesBtnsObj[k]) scorecardNamesBtnsObj[k]->setActive(static_cast<int>(k) < playerCount);
  }
}

// Both velocities are cleared as well as the position, or the ball would roll on from the start
// point with its old speed and spin.
void mainScript::ballToStart() {
  if (thisRigidbody) {
    thisRigidbody->velocity = pf::Vec3(0.0f);
    thisRigidbody->angularVelocity = pf::Vec3(0.0f);
  }
  if (thisTransform) thisTransform->setWorldPosition(ballStartPos);
}

void mainScript::startGame() {
  // The game of a previous run (or this one) is not taken up again.
  removeGameSnapshot();
  gameInProgress = true;
  // Nothing of the previous game may act in this one: a ball still rolling is
  // never resolved, and the computer never throws outside its own turn.
  cancelPendingGameCalls(*this);
  aiMovingBall = false;
  // This must be read before clearGameState resets the flag. After a finished game the completion
  // tune may still be playing with the playlist held back, so it is stopped and the playlist
  // released.
  if (bGameComplete) {
    if (musicAudioSource) musicAudioSource->stop();
    musicPlayNextTrack = true;
  }
  setMenuMusicVol(1);
  // A ball of the previous game may still be rolling.
  if (ballRollingAudioSource) ballRollingAudioSource->stop();

  clearGameState(*this);

  // The scorecard closes at once, without animation.
  scorecardActive = false;
  // Value and target are made equal, so no movement is left over from the previous game.
  scorecardAnimValue = scorecardAnimTarget = 1;
  if (scorecardObj) scorecardObj->setActive(false);
  poseScorecard();

  ballToStart();
  // Comes after clearGameState, because the choice depends on currentTurn and throwNumber: it has
  // to see the first player with no ball thrown.
  setBallForPlayer();
  if (cameraObjTransform) {
    // Height is kept from the current position; x and z alone return to the start view.
    pf::Vec3 c = cameraObjTransform->localPosition;
    c.z = 45.0f;
    c.x = 0.0f;
    cameraObjTransform->localPosition = c;
  }
  if (innerMeshTransform) innerMeshTransform->setLocalEulerAngles(pf::Vec3(0, 296, 0));

  if (ballGutterShadowObj) ballGutterShadowObj->setActive(false);
  if (termDisplayObj) termDisplayObj->setActive(false);

  resetScoreArrays();
  resetPins();
  replayGameStarted();

  fadeInOutMenuBG(false);
  hideBottomBlinkingText();

  curPlayerName = saveData.playerNames[0];
  if (playerCount != 1) showCurrentTurnDisplay();

  if (playingFirstRound && startupCounter <= 3) switchScreen(Help);
  else switchScreen(InGame);

  showModeDisplay(*this);
}

// Passes play on after a ball. A curShot of 1 means the same player still has a ball to throw.
// Frames count from 0, so up to frame 8 a finished frame moves to the next player; in the last
// one, 9, the player stays until their nextFrameToCalculate passes 9. With two players in frame 3,
// turn 0 becomes 1, then 2 wraps to 0 and the frame becomes 4. Frame 9 does not advance.
void mainScript::switchTurn() {
  if (curShot == 1) return;
  if (curFrame <= 8 || nextFrameToCalculate[static_cast<size_t>(currentTurn)] > 9) ++currentTurn;
  if (currentTurn == playerCount) {
    currentTurn = 0;
    if (curFrame <= 8) ++curFrame;
  }
}

// Changes the ball's texture and nothing else. If the mesh, its renderer or the 16 textures are
// not there, the present look stays.
void mainScript::setBallForPlayer() {
  if (!innerMeshObj || !resourcesComp || resourcesComp->ballsTextures.size() < 16) return;
  auto* mr = innerMeshObj->get<pf::MeshRenderer>();
  if (!mr) return;
  const size_t p = static_cast<size_t>(std::clamp(currentTurn, 0, 3));
  const int random = saveData.randomBall[p];
  if (random == 0) {
    const int b = saveData.selectedBall[p];
    if (b >= 0 && b < 16) mr->material.mainTexture = resourcesComp->ballsTextures[static_cast<size_t>(b)];
  } else if (random == 1) {
    int b = 0;
    // The first player's opening throw uses texture 0 and takes no random number. Other calls draw
    // from the seeded stream, so an added or dropped draw here shifts what later draws return for
    // the same seed.
    if (currentTurn != 0 || throwNumber[0] != 0) b = pf::Random::rangeInt(0, 15);
    mr->material.mainTexture = resourcesComp->ballsTextures[static_cast<size_t>(b)];
  }
}

// Ignored during ball selection and once the game is complete, where the results screen has taken
// over.
void mainScript::pauseGameFunction() {
  if (bBallSelectionActive || bGameComplete) return;
  endReplay();
  switchScreen(Pause);
  pauseGameTimeScale();
  fadeInOutMenuBG(true);
}

void mainScript::pauseGameTimeScale() {
  bGamePaused = true;
  pf::Engine::get().setTimeScale(0.0f);
  if (ballRollingAudioSource) ballRollingAudioSource->volume = 0.0f;
}

void mainScript::resumeGameFunction() {
  fadeInOutMenuBG(false);
  switchScreen(InGame);
  // The clock stays at zero and bGamePaused stays set until the screen animation is done, so play
  // does not move on behind the closing menu.
  doThisAfterAnim<&mainScript::resumeGameTimeScale>();
}

void mainScript::resumeGameTimeScale() {
  bGamePaused = false;
  pf::Engine::get().setTimeScale(1.0f);
}

void mainScript::quitToMainMenu() {
  removeGameSnapshot();
  gameInProgress = false;
  // A finished game was already counted and saved by gameCompleteEvent, so counting here is for
  // one left midway. The test must stay ahead of the line that clears bGameComplete.
  if (!bGameComplete) {
    calculateCommonStats();
    saveData.Save(saveData);
  } else {
    if (musicAudioSource) musicAudioSource->stop();
    musicPlayNextTrack = true;
  }
  setMenuMusicVol(1);
  bGamePaused = bGameComplete = false;
  // Quitting from the pause menu arrives with the time scale at 0, which would carry over into the
  // menu and the next game.
  pf::Engine::get().setTimeScale(1.0f);
  if (cameraObjCamera) cameraObjCamera->fieldOfView = defaultFOV;
  ballToStart();
  if (ballRollingAudioSource) ballRollingAudioSource->stop();
  curTurnAnimTarget = 1;
  // Without this, a pending computer step or ball reset could still run behind the main menu.
  cancelPendingGameCalls(*this);
  aiMovingBall = false;
  aiPlaying = false;
  if (levelParentObj) levelParentObj->setActive(false);
  switchScreen(MainMenu);
  gameNameTargetPos = 0;
  askToRate();
}
