// Instant replay in the game, the recording side: every physics step of a
// rolling ball is kept in a buffer reserved once; a resolved ball becomes the
// last ball of the game, and its best when it is; a finished game's best ball
// goes to its own file in the data folder.
#include "game/mainScript.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Node.h"

std::string mainScript::bestBallPath() { return pf::Files::dataDir() + "/" + BEST_BALL_FILE; }

void mainScript::replayRecordStep() {
  if (!shotStarted || !replayRecordingEnabled || !thisTransform || !innerMeshTransform) return;
  if (!replayRecordingOn) {
    replayRecording.begin();
    replayRecordingOn = true;
  }
  ReplayPose p;
  p.ballPos = thisTransform->localPosition;
  p.ballMeshRot = innerMeshTransform->localRotation;
  p.shadowPos = ballShadowObjTransform ? ballShadowObjTransform->localPosition : p.ballPos;
  for (size_t k = 0; k < 10; ++k) {
    if (const pf::Node* pin = pinsObjArray[k]) {
      p.pinPos[k] = pin->localPosition;
      p.pinRot[k] = pin->localRotation;
    }
  }
  replayRecording.add(p);
}

void mainScript::replayBallResolved() {
  if (!replayRecordingOn) return;
  replayRecordingOn = false;
  const bool first = gameMode == TIME_TRIAL || curShot == 0;
  replayRecording.finish(fallenPinsCurShot, first);
  replayLastBall.swap(replayRecording);
  if (first && (!replayBestBall.valid() || replayLastBall.pins() >= replayBestBall.pins()))
    replayBestBall.copyFrom(replayLastBall);
}

void mainScript::replayGameStarted() {
  endReplay();
  replayRecordingOn = false;
  replayRecording.clear();
  replayLastBall.clear();
  replayBestBall.clear();
}

void mainScript::replayGameComplete() {
  if (!replayBestBall.valid()) return;
  if (!pf::Files::writeAtomic(bestBallPath(), replayBestBall.serialize()))
    pf::logWarn("could not write the best ball to " + bestBallPath());
}
