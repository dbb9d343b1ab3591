// The computer opponent: think, slide to a start point, aim, throw.
#include "game/mainScript.h"
#include "game/tuning.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Random.h"

// Plays the computer's turn as a chain of delayed steps. aiStart clears the last ball's flags and
// schedules aiStep2, which picks a target x; aiUpdate then slides the ball there, and aiStep3
// throws it 1.2 seconds later. aiUpdate has to be called repeatedly and does nothing until aiStep2
// sets aiMovingBall.
void mainScript::aiStart() {
  aiPlaying = true;
  curPlayerName = "CPU";
  showBottomBlinkingText("THINKING...");
  strikeSoundPlayed = hitStarted = ballReachedEnd = enteredGutterballTrigger = false;
  fallenPinsCurShot = 0;
  // Drops steps still waiting from an earlier start, so one turn cannot throw twice.
  cancelInvokeOp<&mainScript::aiStep2>();
  cancelInvokeOp<&mainScript::aiStep3>();
  invokeOp<&mainScript::aiStep2>(1.0f);
}

void mainScript::aiStep2() {
  if (curShot == 0) {
    aiMoveBallTarget = pf::Random::range(-1.7f, 1.7f);
  } else {
    // Aims at the first standing pin by index, not the middle of those left: with only pins 6 and
    // 9 up, it takes 6.
    for (size_t k = 0; k < 10; ++k)
      if (fallenArray[k] == 0 && pinsObjArray[k]) {
        aiMoveBallTarget = pinsObjArray[k]->worldPosition().x;
        break;
      }
  }
  aiMovingBall = true;
  aiMoveBallValue = 0;
  aiMoveBallStartTime = static_cast<float>(pf::Engine::get().time());
  aiMoveBallStartPosX = aiMoveBallPrevPos = thisTransform ? thisTransform->worldPosition().x : 0.0f;
}

void mainScript::aiUpdate() {
  if (!aiMovingBall || !thisTransform) return;
  pf::Engine& e = pf::Engine::get();
  const float t = (static_cast<float>(e.time()) - aiMoveBallStartTime) / aiMoveBallSpeed;
  // Eases from the value already reached, not from 0, so the slide closes in faster than a single
  // ease; past 0.99 counts as arrived.
  aiMoveBallValue = pf::smoothStep(aiMoveBallValue, 1.0f, t);
  pf::Vec3 p = thisTransform->worldPosition();
  p.x = aiMoveBallStartPosX + aiMoveBallValue * (aiMoveBallTarget - aiMoveBallStartPosX);
  thisTransform->setWorldPosition(p);
  if (innerMeshTransform) {
    const pf::Quat r =
        glm::angleAxis(glm::radians(Tuning::TUNED_FRAME * (p.x - aiMoveBallPrevPos) * -4000.0f), pf::Vec3(0, 0, 1));
    innerMeshTransform->setWorldRotation(r * innerMeshTransform->worldRotation());
  }
  aiMoveBallPrevPos = p.x;
  if (aiMoveBallValue > 0.99f) {
    aiMovingBall = false;
    invokeOp<&mainScript::aiStep3>(1.2f);
  }
}

void mainScript::aiStep3() {
  if (thisRigidbody) {
    thisRigidbody->velocity = pf::Vec3(pf::Random::range(-0.6f, 0.6f), 0.0f, static_cast<float>(pf::Random::rangeInt(50, 69)));
    thisRigidbody->wakeUp();
  }
  shotStarted = true;
  hideBottomBlinkingText();
  if (ballRollingAudioSource) {
    ballRollingAudioSource->volume = saveData.soundEnabled ? 1.0f : 0.0f;
    ballRollingAudioSource->play();
  }
}
