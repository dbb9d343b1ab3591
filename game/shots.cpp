// Shot resolution: counting pins, the end of the lane, the announced term,
// recording the ball, clearing or resetting the rack, bringing the ball back.
#include "frontend/termScript.h"
#include "game/mainScript.h"
#include "game/modeRules.h"
#include "game/scoreSheet.h"
#include "game/settings.h"
#include "game/termLadder.h"
#include "game/tuning.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"

const std::string& mainScript::pickClip(const std::vector<std::string>& clips) {
  static const std::string none;
  if (clips.empty()) return none;
  return clips[static_cast<size_t>(pf::Random::rangeInt(0, static_cast<int>(clips.size()) - 1))];
}

namespace {
// One overlapping play on the ball's source, when that kind of sound is on.
void playOnBall(pf::AudioSource* source, bool switchedOn, const std::string& clip, float vol) {
  if (!switchedOn || !source || clip.empty()) return;
  source->volume = vol;
  source->playOneShot(clip);
}

// Puts pin k upright and still at `at`.
void placePin(mainScript& m, size_t k, pf::Vec3 at) {
  if (pf::RigidBody* b = m.pinsRigidbodyArray[k]) {
    b->velocity = pf::Vec3(0.0f);
    b->angularVelocity = pf::Vec3(0.0f);
  }
  if (pf::Node* pin = m.pinsObjArray[k]) {
    pin->setWorldRotation(pf::Quat(1, 0, 0, 0));
    pin->setWorldPosition(at);
  }
}
}  // namespace

void mainScript::playSoundFX(const std::string& clip, float vol) {
  playOnBall(thisAudioSource, saveData.soundEnabled, clip, vol);
}

void mainScript::playSoundCheersFX(const std::string& clip, float vol) {
  playOnBall(thisAudioSource, saveData.soundCheersEnabled, clip, vol);
}

void mainScript::fallTriggerOnExit(int pinName) {
  if (pinName < 0 || pinName > 9) return;
  const size_t k = static_cast<size_t>(pinName);
  if (fallenArray[k] == 1) return;
  if (uiPinsDisplayObjArray[k]) uiPinsDisplayObjArray[k]->setActive(false);
  fallenArray[k] = 1;
  ++totalFallenPins;
  ++fallenPinsCurShot;
  if (totalFallenPins == 10) playSoundCheersFX(pickClip(curShot == 1 ? spareCheersSounds : strikeCheersSounds), 1.0f);
}

void mainScript::onBallReachedEnd() {
  ballReachedEnd = true;
  if (gameMode == TEN_PIN) {
    showScorecard();
    scorecardShowingFromArrow = false;
    curTurnAnimTarget = 1;
  }
  invokeOp<&mainScript::resetBall>(3.5f);
  invokeOp<&mainScript::gutterballSoundInvoke>(0.7f);
}

namespace {
// The closed box of the level scene, with room to spare: a ball centre past
// these has left the lane (a gutter ball rides with its centre at y 0, and
// 1.4 down where the gutter meets the pit, which lies beyond the end trigger).
constexpr float LOST_BELOW_Y = -2.5f;
constexpr float LOST_BEYOND_X = 8.5f;
constexpr float LOST_BEFORE_Z = -14.0f, LOST_BEYOND_Z = 110.0f;
// The slowest throw reaches the end in under 4 s.
constexpr double LOST_AFTER_SECONDS = 20.0;
}  // namespace

void mainScript::lostBallCheck() {
  // A game quit mid-roll hides the lane and leaves its ball unresolved.
  const bool onLane = levelParentObj && levelParentObj->activeInHierarchy();
  if (!shotStarted || ballReachedEnd || !thisTransform || !onLane || bGameComplete) {
    ballRollingSince = -1.0;
    return;
  }
  const double now = pf::Engine::get().time();
  if (ballRollingSince < 0.0) ballRollingSince = now;
  const pf::Vec3 p = thisTransform->worldPosition();
  // Written so that a NaN position counts as outside.
  const bool inside = p.y >= LOST_BELOW_Y && std::fabs(p.x) <= LOST_BEYOND_X && p.z >= LOST_BEFORE_Z && p.z <= LOST_BEYOND_Z;
  if (inside && now - ballRollingSince < LOST_AFTER_SECONDS) return;
  pf::logWarn("ball lost at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
              "): resolved as if it had reached the end");
  ++lostBallCount;
  onBallReachedEnd();
}

void mainScript::gutterballSoundInvoke() {
  if (enteredGutterballTrigger && !gutterballSounds.empty()) playSoundCheersFX(gutterballSounds[0], 1.0f);
}

void mainScript::decideTerm() {
  int& run = continuousStrikesArray[static_cast<size_t>(currentTurn)];
  const BallTerm t =
      termFor({gameMode, curShot, totalFallenPins, fallenPinsCurShot, enteredGutterballTrigger, run}, baggerTextsArray);
  run = t.run;
  ttCurrentTime += t.bonusSeconds;
  // "TIME'S UP" stays up: a ball still rolling when time ran out announces nothing.
  if (!t.shown || (gameMode == TIME_TRIAL && bGameComplete)) return;
  if (termsScriptComp) termsScriptComp->showTerm(t.term, t.caption);
}

void mainScript::resetBall() {
  replayBallResolved();
  if (saveData.playerNames[0] == BuildSettings::current().cheatName) totalFallenPins = 10;
  if (ballRollingAudioSource) ballRollingAudioSource->stop();
  decideTerm();
  switch (rackStepFor(gameMode, curShot, totalFallenPins)) {
    case RackStep::TimeTrial: timeTrialBall(); break;
    case RackStep::RecordFull: recordBall(); break;
    case RackStep::RecordSpare:
      // Pins counted down leave play below the lane; standing ones stay.
      for (size_t k = 0; k < 10; ++k)
        if (fallenArray[k] == 1 && pinsObjArray[k])
          placePin(*this, k, pinStartPosArray[k] - pf::Vec3(0.0f, Tuning::OUT_OF_PLAY_DROP, 0.0f));
      recordBall();
      break;
  }
  tapStarted = shotStarted = hitStarted = ballReachedEnd = false;
  ballToStart();
  if (ballGutterShadowObj) ballGutterShadowObj->setActive(false);
  switchTurn();
  if (aiPlaying) hideScorecard();
  else if (modeType == VS_CPU) invokeOp<&mainScript::scorecardHideInvoke>(3.0f);
  setBallForPlayer();
  writeGameSnapshot();
}

void mainScript::resetPins() {
  if (gameMode == TEN_PIN) {
    // One ball can complete two frames: a strike two balls back and the open
    // frame it closes. The first pass scores the former; when the current
    // frame has just been marked open, a second pass scores it too.
    calculateFrameScores();
    const int m = strikeSpareArray[static_cast<size_t>(currentTurn)][static_cast<size_t>(curFrame)];
    if (m == MARK_OPEN) calculateFrameScores();
    curShot = 0;
  }
  totalFallenPins = 0;
  fallenArray = {};
  for (size_t k = 0; k < 10; ++k) {
    placePin(*this, k, pinStartPosArray[k]);
    if (uiPinsDisplayObjArray[k]) uiPinsDisplayObjArray[k]->setActive(true);
  }
}

void mainScript::beginShot() {
  strikeSoundPlayed = false;
  tapStarted = false;
  shotStarted = true;
  hitStarted = false;
  ballReachedEnd = false;
  enteredGutterballTrigger = false;
  fallenPinsCurShot = 0;
  if (gameMode == TIME_TRIAL && !ttTimerStarted) {
    ttTimerStarted = true;
    ttGameStartTime = static_cast<int>(pf::Engine::get().time());
  }
  saveData.tpTotalThrows = pf::countUp(saveData.tpTotalThrows);
}
