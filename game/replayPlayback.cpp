// Instant replay in the game: recording each ball, the REPLAY controls, and
// playing a recording back with the real scene while the simulation is held.
//
// A replay writes the ball's, the pins' and the camera's nodes only, with the
// time scale at 0 and no ray cast (a cast would hand the moved nodes to the
// physics world), and puts every value back bit for bit when it ends: the
// world then finds nothing written and steps on as if nothing had happened.
// Pin sounds are muted while a replay plays (nothing is played at all).
#include <cmath>

#include "game/mainScript.h"
#include "game/tuning.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Render.h"
#include "platform/ui/CanvasGroup.h"

namespace {
const pf::Vec3 FAR_AWAY(500.0f, 500.0f, 500.0f);
// Where the replay camera stands when the level names no place for it.
const pf::Vec3 DEFAULT_EYE(-6.4f, 2.6f, 72.0f);
// Half the lane's width: a ball centre beyond it rides in a gutter.
constexpr float GUTTER_X = 5.3f;

void showNode(pf::Node* n, bool on) {
  if (n && n->activeSelf() != on) n->setActive(on);
}
}  // namespace

// ---- the controls ----

bool mainScript::replayOfferedOnScorecard() const {
  // After a resolved ball of a game played alone or by passing the device,
  // while the card waits for its tap; not in the second before the results.
  return gameMode == TEN_PIN && modeType == NORMAL && replayLastBall.valid() && !shotStarted && !bGameComplete &&
         scorecardActive && scorecardAnimTarget == 0.0f && !isInvoking("resetBall") &&
         !isInvoking("gameCompleteInvoke");
}

bool mainScript::replayOfferedOnPause() const {
  return gameMode == TEN_PIN && replayLastBall.valid() && !computersTurn() && !aiPlaying && !bGameComplete;
}

bool mainScript::replayOfferedOnResults() const {
  return bGameComplete && replayBestBall.valid() && gameOverButtonsParent && gameOverButtonsParent->activeSelf();
}

void mainScript::replayControlsUpdate() {
  showNode(replayBtnScorecard, replayOfferedOnScorecard());
  showNode(replayBtnPause, replayOfferedOnPause());
  showNode(replayBtnGameOver, replayOfferedOnResults());
}

// ---- playing ----

void mainScript::watchReplay(const ReplayRecording& rec) {
  if (replayWatching() || !rec.valid() || !thisTransform || !innerMeshTransform || !cameraObjTransform ||
      !cameraObjCamera)
    return;
  pf::Engine& e = pf::Engine::get();
  ReplayWatch& w = replayWatch;
  w = ReplayWatch{};
  w.rec = &rec;
  w.startFrame = e.frameCount();
  w.ballPos = thisTransform->localPosition;
  w.meshRot = innerMeshTransform->localRotation;
  if (ballShadowObjTransform) w.shadowPos = ballShadowObjTransform->localPosition;
  if (ballGutterShadowObj) w.gutterShadowActive = ballGutterShadowObj->activeSelf();
  for (size_t k = 0; k < 10; ++k) {
    if (const pf::Node* pin = pinsObjArray[k]) {
      w.pinPos[k] = pin->localPosition;
      w.pinRot[k] = pin->localRotation;
    }
    if (const pf::LineRenderer* line = pinShadowLineRend[k]) w.pinShadowLine[k] = line->positions;
  }
  // The shadow surface's height, from a standing pin's shadow (no ray cast).
  w.shadowSurfaceY = -1.0f + Tuning::PIN_SHADOW_LIFT;
  for (const auto& line : w.pinShadowLine)
    if (line[0] != FAR_AWAY) {
      w.shadowSurfaceY = line[0].y;
      break;
    }
  w.camPos = cameraObjTransform->localPosition;
  w.camRot = cameraObjTransform->localRotation;
  w.camFov = cameraObjCamera->fieldOfView;
  w.timeScale = e.timeScale();
  e.setTimeScale(0.0f);
  if (levelParentObj) {
    w.levelActive = levelParentObj->activeSelf();
    showNode(levelParentObj, true);
  }
  if (uiRootCanvasGroup) {
    w.uiAlpha = uiRootCanvasGroup->alpha;
    w.uiBlocks = uiRootCanvasGroup->blocksRaycasts;
    uiRootCanvasGroup->alpha = 0.0f;
    uiRootCanvasGroup->blocksRaycasts = false;
  }
  if (pinsDisplayObj) {
    w.pinsDisplayActive = pinsDisplayObj->activeSelf();
    showNode(pinsDisplayObj, false);
  }
  showNode(replayBadgeObj, true);
  w.active = true;
  poseReplay(rec, 0.0);
}

void mainScript::replayTick() {
  pf::Engine& e = pf::Engine::get();
  ReplayWatch& w = replayWatch;
  const pf::Input& in = e.input();
  // The tap that opened it is over by the next frame; any new one ends it.
  if (e.frameCount() > w.startFrame && (in.pointerPressed() || in.backReleased())) {
    endReplay();
    return;
  }
  const ReplayClock clock(*w.rec);
  if (clock.finished(w.t)) {
    endReplay();
    return;
  }
  w.t = clock.advance(w.t, e.unscaledDeltaTime());
  poseReplay(*w.rec, w.t);
}

void mainScript::poseReplay(const ReplayRecording& rec, double t) {
  const ReplayPose p = rec.poseAt(t);
  if (thisTransform) thisTransform->localPosition = p.ballPos;
  if (innerMeshTransform) innerMeshTransform->localRotation = p.ballMeshRot;
  if (ballShadowObjTransform) ballShadowObjTransform->localPosition = p.shadowPos;
  showNode(ballGutterShadowObj, std::fabs(p.ballPos.x) > GUTTER_X);
  pf::Vec3 deck(0.0f);
  for (size_t k = 0; k < 10; ++k) {
    deck += pinStartPosArray[k] / 10.0f;
    pf::Node* pin = pinsObjArray[k];
    if (!pin) continue;
    pin->localPosition = p.pinPos[k];
    pin->localRotation = p.pinRot[k];
    // The shadow line as the game draws it, dropped straight onto the surface.
    pf::LineRenderer* line = pinShadowLineRend[k];
    if (!line || !pinCenterPoint[k] || !pinBottomPoint[k] || !pinTopPoint[k]) continue;
    const pf::Mat4 m = pin->worldMatrix();
    auto at = [&](const pf::Node* n) { return pf::Vec3(m * pf::Vec4(n->localPosition, 1.0f)); };
    if (std::fabs(at(pinCenterPoint[k]).y) >= Tuning::PIN_IN_PLAY_HEIGHT) {
      line->setPosition(0, FAR_AWAY);
      line->setPosition(1, FAR_AWAY);
      continue;
    }
    const pf::Vec3 b = at(pinBottomPoint[k]), top = at(pinTopPoint[k]);
    line->setPosition(0, pf::Vec3(b.x, replayWatch.shadowSurfaceY, b.z));
    line->setPosition(1, pf::Vec3(top.x, replayWatch.shadowSurfaceY, top.z));
  }
  if (cameraObjTransform && cameraObjCamera) {
    const pf::Vec3 eye = replayEyeObj ? replayEyeObj->worldPosition() : DEFAULT_EYE;
    const ReplayCameraPose c = replayCameraPose(eye, deck + pf::Vec3(0.0f, 0.4f, 0.0f), thisTransform->worldPosition());
    cameraObjTransform->setWorldPosition(c.position);
    cameraObjTransform->setWorldRotation(c.rotation);
    cameraObjCamera->fieldOfView = c.fieldOfView;
  }
}

void mainScript::endReplay() {
  ReplayWatch& w = replayWatch;
  if (!w.active) return;
  w.active = false;
  if (thisTransform) thisTransform->localPosition = w.ballPos;
  if (innerMeshTransform) innerMeshTransform->localRotation = w.meshRot;
  if (ballShadowObjTransform) ballShadowObjTransform->localPosition = w.shadowPos;
  showNode(ballGutterShadowObj, w.gutterShadowActive);
  for (size_t k = 0; k < 10; ++k) {
    if (pf::Node* pin = pinsObjArray[k]) {
      pin->localPosition = w.pinPos[k];
      pin->localRotation = w.pinRot[k];
    }
    if (pf::LineRenderer* line = pinShadowLineRend[k]) line->positions = w.pinShadowLine[k];
  }
  if (cameraObjTransform) {
    cameraObjTransform->localPosition = w.camPos;
    cameraObjTransform->localRotation = w.camRot;
  }
  if (cameraObjCamera) cameraObjCamera->fieldOfView = w.camFov;
  // The lane goes back to hidden before anything steps: its bodies never
  // rejoined the world.
  showNode(levelParentObj, w.levelActive);
  if (uiRootCanvasGroup) {
    uiRootCanvasGroup->alpha = w.uiAlpha;
    uiRootCanvasGroup->blocksRaycasts = w.uiBlocks;
  }
  showNode(pinsDisplayObj, w.pinsDisplayActive);
  showNode(replayBadgeObj, false);
  // A pause that came meanwhile (the app sent away) keeps the game held.
  pf::Engine::get().setTimeScale(bGamePaused ? 0.0f : w.timeScale);
  w.rec = nullptr;
}
