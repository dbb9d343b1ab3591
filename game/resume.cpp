// The game in progress kept on disk: written after every resolved ball,
// offered again at the next start after a killed process or a discarded
// browser tab, and the pause when the player looks away.
#include <algorithm>

#include "game/mainScript.h"
#include "game/tuning.h"
#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Physics.h"

GameSnapshot mainScript::gameSnapshot() const {
  GameSnapshot s;
  s.gameMode = static_cast<int>(gameMode);
  s.modeType = static_cast<int>(modeType);
  s.playerCount = playerCount;
  s.currentTurn = currentTurn;
  s.curFrame = curFrame;
  s.curShot = curShot;
  for (size_t p = 0; p < 4; ++p) s.playerNames[p] = saveData.playerNames[p];
  s.throwNumber = throwNumber;
  s.throwNumForString = throwNumForString;
  s.nextFrameToCalculate = nextFrameToCalculate;
  s.nextFrameToCalculateShotNum = nextFrameToCalculateShotNum;
  s.continuousStrikesArray = continuousStrikesArray;
  s.eachShotScoreArray = eachShotScoreArray;
  s.eachShotScoreString = eachShotScoreString;
  s.runningTotalScoreArray = runningTotalScoreArray;
  s.strikeSpareArray = strikeSpareArray;
  s.fallenArray = fallenArray;
  s.ttScoreMultiplier = ttScoreMultiplier;
  s.scoreValue = scoreValue;
  s.ttTimerStarted = ttTimerStarted;
  int left = ttCurrentTime;
  if (ttTimerStarted) left = static_cast<int>(ttCurrentTime - (pf::Engine::get().time() - ttGameStartTime));
  s.ttTimeLeft = std::max(0, left);
  return s;
}

void mainScript::writeGameSnapshot() {
  if (bGameComplete) {
    removeGameSnapshot();
    return;
  }
  gameSnapshot().save();
}

void mainScript::removeGameSnapshot() { GameSnapshot::remove(); }

void mainScript::offerResumeGame() {
  resumeOffer = GameSnapshot::load();
  if (!resumeOffer) return;
  const bool timeTrial = resumeOffer->gameMode == static_cast<int>(TIME_TRIAL);
  const std::string what = timeTrial ? "TIME TRIAL" : "FRAME " + std::to_string(resumeOffer->curFrame + 1);
  // "LATER" keeps the file: it goes when the next game starts.
  messageBoxCancelYes("YOUR LAST GAME WAS NOT FINISHED (" + what + "). RESUME GAME?", "callbackResumeLater",
                      "callbackResumeGame", {"LATER", "RESUME GAME"});
}

void mainScript::callbackResumeLater() { resumeOffer.reset(); }

void mainScript::callbackResumeGame() {
  if (!resumeOffer) return;
  const GameSnapshot s = *resumeOffer;
  resumeOffer.reset();

  setGameMode(static_cast<GAME_MODE>(s.gameMode));
  setModeType(static_cast<MODE_TYPE>(s.modeType));
  setPlayerCount(s.playerCount);
  for (size_t p = 0; p < 4; ++p) saveData.playerNames[p] = s.playerNames[p];
  saveData.Save(saveData);
  setScorecardNames();
  // Straight back to the lane: no tip, no help overlay.
  bTipAlreadyShown = true;
  playingFirstRound = false;
  // The title leaves with the menus (it moves only while a menu is up).
  gameNameTargetPos = gameNamePos = 1;
  startGame();

  currentTurn = s.currentTurn;
  curFrame = s.curFrame;
  curShot = s.curShot;
  throwNumber = s.throwNumber;
  throwNumForString = s.throwNumForString;
  nextFrameToCalculate = s.nextFrameToCalculate;
  nextFrameToCalculateShotNum = s.nextFrameToCalculateShotNum;
  continuousStrikesArray = s.continuousStrikesArray;
  eachShotScoreArray = s.eachShotScoreArray;
  eachShotScoreString = s.eachShotScoreString;
  runningTotalScoreArray = s.runningTotalScoreArray;
  strikeSpareArray = s.strikeSpareArray;

  // The rack as the last ball left it: pins it knocked down wait below the lane.
  fallenArray = s.fallenArray;
  totalFallenPins = 0;
  for (size_t k = 0; k < 10; ++k) {
    if (fallenArray[k] == 0) continue;
    ++totalFallenPins;
    if (uiPinsDisplayObjArray[k]) uiPinsDisplayObjArray[k]->setActive(false);
    if (pf::RigidBody* b = pinsRigidbodyArray[k]) {
      b->velocity = pf::Vec3(0.0f);
      b->angularVelocity = pf::Vec3(0.0f);
    }
    if (pf::Node* pin = pinsObjArray[k]) pin->setWorldPosition(pinStartPosArray[k] - pf::Vec3(0.0f, Tuning::OUT_OF_PLAY_DROP, 0.0f));
  }

  if (gameMode == TIME_TRIAL) {
    ttScoreMultiplier = s.ttScoreMultiplier;
    ttTimerStarted = s.ttTimerStarted;
    ttCurrentTime = s.ttTimeLeft;
    ttGameStartTime = static_cast<int>(pf::Engine::get().time());
    updateScore(s.scoreValue);
    ui::setText(igMultiplierTextText, "x" + std::to_string(ttScoreMultiplier));
    ui::setText(igRightTextText, formatInGameTime(ttCurrentTime));
  }
  scorecardCurrentPlayer = currentTurn;
  setScoreTextsOnScorecard();
  setBallForPlayer();
  // The turn as the closed scorecard hands it over: the computer starts its own.
  aiPlaying = computersTurn();
  curPlayerName = aiPlaying ? "CPU" : saveData.playerNames[static_cast<size_t>(currentTurn)];
  onScorecardHide();
  writeGameSnapshot();
}

void mainScript::pauseForLookingAway() {
  if (!levelLoadingDone || bGameComplete) return;
  if (curScreen == InGame && screenToGoAfterMenuAnim == Null) {
    pauseGameFunction();
  } else if (curScreen == Pause && screenToGoAfterMenuAnim == InGame) {
    // Resuming when the page went away: stay paused.
    whatToDoAfterMenuAnim.clear();
    switchScreen(Pause);
  }
  // A ball on its way is not written: the file keeps the last resolved one.
  if (gameInProgress && !shotStarted) writeGameSnapshot();
}
