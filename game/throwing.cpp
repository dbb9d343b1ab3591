// The throw: touch input in play (press, double tap, swipe tracking, throw on
// release, sideways placement, early throw, spin in both modes), the launch,
// the camera, and the fake shadows of ball and pins.
#include "game/mainScript.h"
#include "game/swipe.h"
#include "game/tuning.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"

namespace {
const pf::Vec3 FAR_AWAY(500.0f, 500.0f, 500.0f);
}

void mainScript::inGameInput() {
  // The computer's turn begins when its card closes, up to 3 s after the
  // human's last ball: touches in that gap are not the computer's throw.
  if (computersTurn()) return;
  pf::Engine& e = pf::Engine::get();
  const pf::Input& in = e.input();
  // Swipe and double-tap times are the finger's, on the real clock: past the
  // longest frame the game clock steps (a third of a second) it falls behind,
  // and a swipe inside a half-second frame would read as faster than it was.
  // An event can be older than this frame: a busy browser page hears input
  // only between frames, up to two frames late. Times never run backwards.
  const double now = e.unscaledTime();
  const float udt = e.unscaledDeltaTime();
  // Game seconds per real second this frame (below 1 past the longest step).
  const float gameRate = udt > 0.0f ? e.deltaTime() / udt : 1.0f;

  // The steps of a throw, lettered where each is done below and in
  // inGamePress, inGameMove and inGameRelease:
  //   A  a press in the throw zone starts a swipe;
  //   B  a double tap on the ball opens the ball selection;
  //   C  the swipe's trail and bend follow the finger;
  //   D  the release throws, when it is high enough above the press;
  //   E  before the throw the finger places the ball sideways, within its
  //      start range (in after-throw spin mode, crossing the line throws);
  //   F  after the throw a finger steers the rolling ball (in-swipe spin
  //      mode: the swipe's own spin, pushed on the ball's physics steps).
  // Each pointer event is read where and when it happened: at a low frame
  // rate one frame can hold a whole swipe, and reading only where the finger
  // is at the end of the frame would lose its start; what the finger moves
  // does what its movement says, however many frames it took.
  for (const pf::InputEvent& ev : in.events()) {
    if (!ev.isPointer()) continue;
    const double before = lastPointerTime;
    const double t = lastPointerTime = std::max(lastPointerTime, now - static_cast<double>(ev.age));
    // Its age, less where times were kept from running backwards; an event of
    // this very poll is exactly 0 old, whatever the rounding of t.
    const float age = std::clamp(static_cast<float>(now - t), 0.0f, ev.age);
    const FingerStep step{t, std::min(static_cast<float>(t - before), udt), age * gameRate};
    switch (ev.kind) {
      case pf::InputEvent::Kind::Down: inGamePress(ev.pos, t); break;
      case pf::InputEvent::Kind::Move:
        if (ev.held) inGameMove(ev.pos, step);
        break;
      case pf::InputEvent::Kind::Up: inGameRelease(ev.pos, t, step.lag); break;
      default: break;
    }
  }

  const pf::Vec2 p = in.pointerPosition();
  // C. The swipe trail follows the finger.
  if (!saveData.spinAfterThrow && !shotStarted && tapStarted && in.pointerHeld() && touchTrailObjTransform &&
      cameraObjCamera)
    touchTrailObjTransform->setWorldPosition(cameraObjCamera->screenToWorldPoint(p, 5.0f));

  // E. Before the throw the ball stays within its start range.
  if (!shotStarted && thisTransform) {
    pf::Vec3 pos = thisTransform->worldPosition();
    const float clamped = std::clamp(pos.x, -BALL_OFFSET_LIMIT, BALL_OFFSET_LIMIT);
    if (clamped != pos.x) {
      pos.x = clamped;
      thisTransform->setWorldPosition(pos);
    }
  }

  // F. In-swipe spin: spinValue x TUNED_FRAME for every 60th of a second of
  // the roll, the push of a 60 fps frame, counted on the ball's own clock
  // (its physics steps since the launch, swipeSpinStep), so the ball curves
  // alike however many frames are drawn meanwhile. Only while this step runs.
  swipeSpinOn = shotStarted && !saveData.spinAfterThrow;
}

void mainScript::swipeSpinStep() {
  // Push j of the roll, at j TUNED_FRAMEs, acts from the step its moment
  // falls in (at 60 fps, the step after the frame that gives it).
  ++swipeSpinSteps;
  const double stepEnd = swipeSpinSteps * static_cast<double>(pf::Engine::FIXED_STEP) - 1e-6;
  bool pushed = false;
  for (; swipeSpinPushes * static_cast<double>(Tuning::TUNED_FRAME) < stepEnd; ++swipeSpinPushes) {
    if (!swipeSpinOn || !thisRigidbody) continue;
    thisRigidbody->velocity.x += spinValue * Tuning::TUNED_FRAME;
    pushed = true;
  }
  if (pushed) thisRigidbody->wakeUp();
}

float mainScript::fingerStepX(float x, const FingerStep& s) const {
  const float limit = Tuning::PLACE_STEP_LIMIT * std::max(1.0f, s.gap / Tuning::TUNED_FRAME);
  return std::clamp(x - prevX, -limit, limit);
}

void mainScript::inGamePress(pf::Vec2 p, double t) {
  // A. A press in the throw zone, outside the pause button, starts a swipe.
  if ((p.x > pauseBtnSize.x || p.y > pauseBtnSize.y) && p.y < TAP_RECT_HEIGHT) {
    tapStarted = true;
    prevX = p.x;
    tapStartPos = p;
    tapStartTime = t;
  }
  if (!saveData.spinAfterThrow) spinTouchStartX = spinTouchMinX = spinTouchMaxX = p.x;
  // F. A finger put down while the ball rolls steers from here.
  if (shotStarted && saveData.spinAfterThrow) prevX = p.x;
}

void mainScript::inGameMove(pf::Vec2 p, const FingerStep& s) {
  if (!shotStarted && tapStarted) {
    if (!saveData.spinAfterThrow) {
      // C. The swipe's bend, for the spin read on release.
      spinTouchMinX = std::min(spinTouchMinX, p.x);
      spinTouchMaxX = std::max(spinTouchMaxX, p.x);
    }
    // E. Sideways placement while the finger stays in the throw zone: the
    // ball follows how far the finger moved.
    if (p.y < TAP_RECT_HEIGHT && thisTransform) {
      curX = p.x;
      if (curX != prevX) {
        const float d = fingerStepX(curX, s);
        pf::Vec3 pos = thisTransform->worldPosition();
        pos.x += d * Tuning::PLACE_SPEED / screenWidth * Tuning::TUNED_FRAME;
        thisTransform->setWorldPosition(pos);
        if (pos.x > -BALL_OFFSET_LIMIT && pos.x < BALL_OFFSET_LIMIT && innerMeshTransform) {
          const pf::Quat r = glm::angleAxis(glm::radians(d * Tuning::PLACE_ROLL / screenWidth * Tuning::TUNED_FRAME),
                                            pf::Vec3(0, 0, 1));
          innerMeshTransform->setWorldRotation(r * innerMeshTransform->worldRotation());
        }
        pos.x = std::clamp(pos.x, -BALL_OFFSET_LIMIT, BALL_OFFSET_LIMIT);
        thisTransform->setWorldPosition(pos);
        prevX = curX;
      }
    }
    // E. After-throw spin mode throws while the finger is still down.
    if (saveData.spinAfterThrow && p.y > tapStartPos.y + TAP_RECT_HEIGHT) {
      tapEndPos = p;
      tapEndTime = s.time;
      throwTheBall();
      if (shotStarted) shotLag = s.lag;
    }
  }
  // F. After-throw steering: the finger's sideways movement pushes the
  // rolling ball, from the moment it moved (the ball was already rolling
  // while the frame that heard the finger waited to be drawn).
  if (shotStarted && saveData.spinAfterThrow && thisRigidbody) {
    curX = p.x;
    if (curX != prevX) {
      const float dv = fingerStepX(curX, s) * Tuning::STEER_ACCEL / screenWidth * Tuning::TUNED_FRAME;
      thisRigidbody->velocity.x += dv;
      if (thisTransform && s.lag != shotLag) {
        pf::Vec3 pos = thisTransform->worldPosition();
        pos.x += dv * (s.lag - shotLag);
        thisTransform->setWorldPosition(pos);
      }
      thisRigidbody->wakeUp();
      prevX = curX;
    }
  }
}

void mainScript::inGameRelease(pf::Vec2 p, double t, float lag) {
  // B. A double tap on the ball opens the ball selection.
  if (tapStarted && t - doubleTapFirstTapTime < Tuning::DOUBLE_TAP_SECONDS &&
      glm::length(p - tapStartPos) < Tuning::DOUBLE_TAP_DISTANCE && cameraObjCamera) {
    pf::Vec3 o, d;
    cameraObjCamera->screenPointToRay(p, o, d);
    pf::RaycastHit hit;
    if (pf::Physics::raycast(o, d, 100.0f, pf::DEFAULT_RAYCAST_MASK, hit) && hit.collider &&
        hit.collider->node()->name == "ball") {
      switchScreen(BallSelect);
      doThisAfterAnim<&mainScript::showBallSelection>();
      bBallSelectionActive = true;
      tapStarted = false;
    }
  }
  doubleTapFirstTapTime = t;

  // D. Throw on release, high enough above the press.
  if (tapStarted && p.y > tapStartPos.y + TAP_RECT_HEIGHT * Tuning::THROW_ZONE_FRACTION) {
    tapEndPos = p;
    tapEndTime = t;
    if (!saveData.spinAfterThrow) {
      spinTouchEndX = p.x;
      const BendReading bend = readBend({spinTouchStartX, spinTouchMinX, spinTouchMaxX, p.x}, screenWidth);
      tapEndPos.x = bend.aimX;
      if (bend.spin) spinValue = *bend.spin;
    }
    const bool rolling = shotStarted;
    throwTheBall();
    if (shotStarted && !rolling) shotLag = lag;
  }
  tapStarted = false;
}

void mainScript::throwTheBall() {
  // From the press: its length, whatever the clock reads.
  const Swipe swipe{tapStartPos, tapEndPos, 0.0f, static_cast<float>(tapEndTime - tapStartTime)};
  const ThrowRules rules{screenWidth, screenHeight, TAP_RECT_HEIGHT,
                         static_cast<float>(forceCancel), static_cast<float>(SHOOT_FORCE), static_cast<float>(minForce),
                         static_cast<float>(maxForce)};
  if (shotStarted || !swipeThrows(swipe, rules)) return;
  beginShot();
  swipeSpinSteps = swipeSpinPushes = 0;
  const Launch launch = launchOf(swipe, rules, pf::Random::range(Tuning::LUCK_MIN, Tuning::LUCK_MAX));
  tapEndDuration = launch.speedFactor;
  shootForce = launch.force;
  shootAngle = launch.angle;
  if (thisRigidbody) {
    thisRigidbody->velocity = pf::Vec3(shootAngle * MAX_SHOOT_ANGLE, 0.0f, shootForce);
    thisRigidbody->wakeUp();
  }
  if (ballRollingAudioSource) {
    ballRollingAudioSource->volume = saveData.soundEnabled ? 1.0f : 0.0f;
    ballRollingAudioSource->play();
  }
}

void mainScript::onClickHelp() {
  fadeInOutMenuBG(false);
  switchScreen(Help);
  doThisAfterAnim<&mainScript::resumeGameTimeScale>();
}

void mainScript::pinShadowLinesUpdate() {
  for (size_t k = 0; k < 10; ++k) {
    pf::LineRenderer* line = pinShadowLineRend[k];
    if (!line || !pinCenterPoint[k] || !pinBottomPoint[k] || !pinTopPoint[k]) continue;
    PinShadowCast& cast = pinShadowCast[k];
    // The three points hang under the pin: its matrix once, not three times.
    const pf::Node* pin = pinCenterPoint[k]->parent();
    const bool shared = pin && pinBottomPoint[k]->parent() == pin && pinTopPoint[k]->parent() == pin;
    const pf::Mat4 frame = shared ? pin->worldMatrix() : pf::Mat4(1.0f);
    auto at = [&](const pf::Node* p) { return shared ? pf::Vec3(frame * pf::Vec4(p->localPosition, 1.0f)) : p->worldPosition(); };
    if (std::fabs(at(pinCenterPoint[k]).y) >= Tuning::PIN_IN_PLAY_HEIGHT) {
      line->setPosition(0, FAR_AWAY);
      line->setPosition(1, FAR_AWAY);
      cast.valid = false;
      continue;
    }
    // A standing pin casts the same line every frame: cast again only when
    // the pin or the ground has moved.
    const pf::Vec3 bottom = at(pinBottomPoint[k]), top = at(pinTopPoint[k]);
    const uint64_t world = pf::Physics::staticVersion();
    if (cast.valid && cast.bottom == bottom && cast.top == top && cast.world == world) continue;
    pf::RaycastHit hit;
    const pf::Vec3 down(0, -1, 0);
    const pf::Vec3 lift(0, Tuning::PIN_SHADOW_LIFT, 0);
    line->setPosition(0, pf::Physics::raycast(bottom, down, 100.0f, pinShadowTriggerLayer, hit) ? hit.point + lift : FAR_AWAY);
    line->setPosition(1, pf::Physics::raycast(top, down, 100.0f, pinShadowTriggerLayer, hit) ? hit.point + lift : FAR_AWAY);
    // The casts themselves may bring the world up to date first.
    cast = PinShadowCast{true, bottom, top, pf::Physics::staticVersion()};
    if (cast.world != world) cast.valid = false;
  }
}

void mainScript::ballShadowUpdate() {
  if (!thisTransform || !ballShadowObjTransform) return;
  // A ball at rest over unchanged ground casts the same shadow.
  const pf::Vec3 from = thisTransform->worldPosition(), dir = -thisTransform->up();
  const uint64_t world = pf::Physics::staticVersion();
  if (ballShadowCast.valid && ballShadowCast.from == from && ballShadowCast.dir == dir && ballShadowCast.world == world &&
      ballShadowObjTransform->worldPosition() == ballShadowCast.at)
    return;
  pf::RaycastHit hit;
  if (pf::Physics::raycast(from, dir, 100.0f, layerMaskGround, hit)) ballShadowObjTransform->setWorldPosition(hit.point);
  ballShadowCast = {pf::Physics::staticVersion() == world, from, dir, ballShadowObjTransform->worldPosition(), world};
}

void mainScript::cameraFollow() {
  if (!cameraObjTransform || !thisTransform) return;
  const float dt = pf::Engine::get().deltaTime();
  const pf::Vec3 ball = thisTransform->worldPosition();
  camTargetPos.z = ball.z < static_cast<float>(CAM_POS_LIMIT_Z) ? ball.z - 10.0f : 75.0f;
  camTargetPos.x = ballReachedEnd ? 0.0f : std::clamp(ball.x, -camPosLimitX, camPosLimitX);
  pf::Vec3 cam = cameraObjTransform->localPosition;
  cam.z = pf::smoothDamp(cam.z, camTargetPos.z, camPosVelocity.z, 0.5f, dt);
  cam.x = pf::smoothDamp(cam.x, camTargetPos.x, camPosVelocity.x, 0.3f, dt);
  cameraObjTransform->localPosition = cam;
}

void mainScript::setCameraLocalRotSmooth(float timeVal) {
  if (!cameraObjTransform) return;
  const float udt = pf::Engine::get().unscaledDeltaTime();
  pf::Vec3 a = cameraObjTransform->localEulerAngles();
  for (int k = 0; k < 3; ++k)
    if (a[k] > 0.0001f) a[k] = pf::smoothDampAngle(a[k], 0.00001f, camRotVelocity[k], timeVal, udt);
  cameraObjTransform->setLocalEulerAngles(a);
}

int mainScript::getRandomOneOrMinusOne() { return pf::Random::rangeInt(0, 1) == 0 ? -1 : 1; }

void mainScript::onCollisionEnter(const pf::Collision& c) {
  if (!c.other || c.other->node()->tag != "pinTag" || hitStarted) return;
  if (replayRecordingOn) replayRecording.markContact();
  if (!strikeSoundPlayed) {
    if (totalFallenPins > 6) {
      playSoundFX(onePinFallSound, 1.0f);
    } else {
      playSoundFX(pickClip(strikeSounds), 1.0f);
      if (curShot == 0) playSoundFX(pickClip(strikeSounds), 1.0f);
    }
    strikeSoundPlayed = true;
  }
  hitStarted = true;
  // Pocket boost: a first ball arriving between the centre line and the
  // pocket gets the pins' reaction a real pocket hit would give.
  const float x = thisTransform ? thisTransform->worldPosition().x : 0.0f;
  if (totalFallenPins == 0 && Tuning::inPocketBoostWindow(x)) {
    const pf::Vec3 centre = thisTransform->worldPosition();
    for (pf::RigidBody* b : pinsRigidbodyArray)
      if (b) b->addExplosionForce(pf::Random::range(87.0f, 250.0f), centre, 11.0f, 3.0f);
  }
}
