// The ball chooser: a carousel of eight display balls in a small 3D set of
// its own, turned by swipes, picked by taps, two sets of eight, a random
// option, and OK. The game is paused while it is open; it animates on the
// real clock.
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Task.h"
#include "startup/resourcesPindrift.h"

namespace {
const std::string SET = "ballSelectionParent/ballSelection/ball";
// The display balls' radius (their colliders'), the ring's gap to the ball's
// outline in canvas units, and the ring sprite's inner edge over its half size.
constexpr float BALL_SELECT_RADIUS = 1.0f;
constexpr float BALL_SELECT_RING_GAP = 5.0f;
constexpr float BALL_SELECT_RING_INNER = 53.5f / 64.0f;  // ui_select_ring
// The carousel: a set of eight balls round a turntable, one every 45 degrees.
constexpr int BALLS_PER_SET = 8;
constexpr size_t SET_SIZE = BALLS_PER_SET;
constexpr float DEGREES_PER_BALL = 360.0f / BALLS_PER_SET;
// A sideways drag this long steps the carousel one ball, pixels of the
// 540-wide reference screen (the screen's own, over screenMul).
constexpr float DRAG_PER_BALL = 40.0f;
// The place on the turntable (0 to 7) of a selection in either set.
size_t slotOf(int sel) { return static_cast<size_t>(((sel % BALLS_PER_SET) + BALLS_PER_SET) % BALLS_PER_SET); }

// Waits on the real clock because the game is paused meanwhile. Opening and OK each raise
// ballSelActiveTicket, so a stale wait does nothing: opened with ticket 1 and closed at once, the
// ticket is 2 when it wakes.
pf::Task afterRealSeconds(mainScript* m, int ticket, double s) {
  co_await pf::realSeconds(s);
  if (m->ballSelActiveTicket == ticket) m->onBallSelectionActive();
}
}  // namespace

void mainScript::ballSelectionInit() {
  ballSelectionParentObj = need("ballSelectionParent");
  ballSelectionObj = need("ballSelectionParent/ballSelection");
  for (size_t k = 0; k < SET_SIZE; ++k) {
    ballSelBallsTransArray[k] = need(SET + std::to_string(k));
    ballSelInnerBallsRend[k] = needComp<pf::MeshRenderer>(SET + std::to_string(k) + "/mesh");
  }
  ballSelectedObj = need("Canvas/AllParent/BallSelect/BallsParent/Selected");
  randomBallToggleComponent = needComp<pf::Toggle>("Canvas/AllParent/BallSelect/RandomToggle");
  ballSelBallRotateSpeed = pf::Vec3(pf::Random::range(0.5f, 1.5f), pf::Random::range(-1.5f, 1.5f), pf::Random::range(0.5f, 1.5f));
  for (pf::Node* b : ballSelBallsTransArray)
    if (b)
      b->setLocalEulerAngles(pf::Vec3(static_cast<float>(pf::Random::rangeInt(0, 359)), static_cast<float>(pf::Random::rangeInt(0, 359)),
                                      static_cast<float>(pf::Random::rangeInt(0, 359))));
  bBallSelectionActive = false;
  if (ballSelectedObj) ballSelectedObj->setActive(false);
  if (ballSelectionParentObj) ballSelectionParentObj->setActive(false);
  setBallForPlayer();
  if (pf::Prefs::getInt("ballChangedTimes", 0) >= 3) {
    showBallSelectHelp = false;
    if (ballsSelHelpHandObj) ballsSelHelpHandObj->setActive(false);
  }
}

void mainScript::onClickSelectBall() {
  switchScreen(BallSelect);
  doThisAfterAnim<&mainScript::showBallSelection>();
  bBallSelectionActive = true;
  fadeInOutMenuBG(false);
}

void mainScript::showBallSelection() {
  const int sel = saveData.selectedBall[static_cast<size_t>(currentTurn)];
  ballSelRotationTarget = static_cast<float>(sel) * -DEGREES_PER_BALL;
  if (ballSelectionParentObj) ballSelectionParentObj->setActive(true);
  switchBallSelectSet(sel);
  // Start half a turn away and swing into place.
  float a = ballSelRotationTarget + static_cast<float>(pf::Random::rangeInt(1, 2)) * 360.0f - 540.0f;
  if (a < -360.0f) a += 360.0f;
  if (ballSelectionObj) ballSelectionObj->setLocalEulerAngles(pf::Vec3(0.0f, a + 360.0f, 0.0f));
  if (ballSelectedObj) ballSelectedObj->setActive(false);  // until the swing settles
  ui::setToggle(randomBallToggleComponent, saveData.randomBall[static_cast<size_t>(currentTurn)] == 1);
  ui::setText(ballSelectTitleText, playerCount == 1 ? std::string("SELECT BALL") : "SELECT BALL [ " + curPlayerName + " ]");
  startTask(afterRealSeconds(this, ++ballSelActiveTicket, 0.5));
  pauseGameTimeScale();
}

void mainScript::onBallSelectionActive() {
  if (levelParentObj) levelParentObj->setActive(false);
}

void mainScript::switchBallSelectSet(int val) {
  const size_t p = static_cast<size_t>(currentTurn);
  val = std::clamp(val, 0, TOTAL_SELECTION_BALLS - 1);
  saveData.selectedBall[p] = val;
  if (ballSelectLeftArrow) ballSelectLeftArrow->setActive(val >= BALLS_PER_SET);
  if (ballSelectRightArrow) ballSelectRightArrow->setActive(val < BALLS_PER_SET);
  const int set = val / BALLS_PER_SET;
  for (size_t k = 0; k < SET_SIZE; ++k)
    if (ballSelInnerBallsRend[k] && resourcesComp && resourcesComp->ballsTextures.size() >= 16)
      ballSelInnerBallsRend[k]->material.mainTexture =
          resourcesComp->ballsTextures[k + static_cast<size_t>(set) * SET_SIZE];
  if (ballsLockedObj) ballsLockedObj->setActive(false);
  ui::setText(ballSelectSetTitleText, "Set " + std::to_string(set + 1) + " of 2");
  ui::setText(ballSelectOkBtnText, "OK");
}

// Clearing the flag first means only the first change counts while it stays off, so swiping
// through many balls raises the stored count by one.
void mainScript::ballSelHintStep() {
  if (!showBallSelectHelp) return;
  showBallSelectHelp = false;
  if (ballsSelHelpHandObj) ballsSelHelpHandObj->setActive(false);
  pf::Prefs::setInt("ballChangedTimes", pf::countUp(pf::Prefs::getInt("ballChangedTimes", 0)));
}

void mainScript::ballSelSwipeStep(int dir) {
  const size_t p = static_cast<size_t>(currentTurn);
  int& sel = saveData.selectedBall[p];
  if (ballSelectedObj) ballSelectedObj->setActive(false);
  if (dir > 0) {
    // Round the turntable, within the set: past its last ball, its first.
    ballSelRotationTarget -= DEGREES_PER_BALL;
    ++sel;
    if (slotOf(sel) == 0) sel -= BALLS_PER_SET;
  } else {
    ballSelRotationTarget += DEGREES_PER_BALL;
    --sel;
    if (slotOf(sel) == SET_SIZE - 1) sel += BALLS_PER_SET;
  }
  ballSelBallRotateSpeed =
      pf::Vec3(pf::Random::range(0.5f, 1.5f), pf::Random::range(0.5f, 1.5f), pf::Random::range(0.5f, 1.5f));
  ui::setToggle(randomBallToggleComponent, false);
  saveData.randomBall[p] = 0;
  ballSelHintStep();
  ballSelSwiped = true;
}

void mainScript::ballSelectionUpdate() {
  pf::Engine& e = pf::Engine::get();
  const pf::Input& in = e.input();
  const float udt = e.unscaledDeltaTime();
  // The drag read event by event, where the finger was each time: a slow
  // frame holding a whole swipe steps as far as a fast one would have.
  for (const pf::InputEvent& ev : in.events()) {
    if (ev.kind == pf::InputEvent::Kind::Down) {
      prevX = curX = ev.pos.x;
      ballSelSwiped = false;
    } else if (ev.kind == pf::InputEvent::Kind::Move && ev.held) {
      curX = ev.pos.x;
      const float d = (curX - prevX) / screenMul;
      if (d > DRAG_PER_BALL || d < -DRAG_PER_BALL) {
        ballSelSwipeStep(d > 0.0f ? 1 : -1);
        prevX = curX;
      }
    }
  }
  if (ballSelectionObj) {
    pf::Vec3 ang = ballSelectionObj->localEulerAngles();
    ang.y = pf::smoothDampAngle(ang.y, ballSelRotationTarget, ballSelRotationVel, 0.3f, udt);
    ballSelectionObj->setLocalEulerAngles(pf::Vec3(0.0f, ang.y, 0.0f));
  }
  const int sel = saveData.selectedBall[static_cast<size_t>(currentTurn)];
  if (pf::Node* front = ballSelBallsTransArray[slotOf(sel)]) {
    const pf::Vec3 r = ballSelBallRotateSpeed * 50.0f * udt;
    front->localRotation = front->localRotation * pf::eulerDeg(r);
  }
  ballSelPlaceMarker();
}

void mainScript::ballSelPlaceMarker() {
  if (!ballSelectedObj) return;
  // A random ball has no chosen ball to ring: the tick says it all.
  const bool random = saveData.randomBall[static_cast<size_t>(currentTurn)] == 1;
  bool shown = ballSelectedObj->activeSelf();
  if (random || (shown && std::fabs(ballSelRotationVel) > 3.1f)) shown = false;
  else if (!shown && std::fabs(ballSelRotationVel) < 3.0f) shown = true;
  ballSelectedObj->setActive(shown);
  auto* ring = ballSelectedObj->get<pf::RectTransform>();
  const int sel = saveData.selectedBall[static_cast<size_t>(currentTurn)];
  pf::Node* ball = ballSelBallsTransArray[slotOf(sel)];
  if (!shown || !ring || !ball || !ballSelRawImgRectTrans || !cameraBallSelectCamera) return;
  // The ball's centre and outline through the carousel camera, into the
  // picture's rectangle (the ring shares its parent and centre).
  const pf::Vec2 size = ballSelRawImgRectTrans->size();
  if (size.x <= 0 || size.y <= 0) return;
  const pf::Camera& cam = *cameraBallSelectCamera;
  const float tanHalf = std::tan(glm::radians(cam.fieldOfView) * 0.5f);
  const pf::Vec3 c = cam.worldToCameraMatrix() * pf::Vec4(ball->worldPosition(), 1.0f);
  const float dist = glm::length(c);
  const float radius = BALL_SELECT_RADIUS * ball->localScale.x;
  if (-c.z <= radius || dist <= radius) return;
  const pf::Vec2 ndc(c.x / (-c.z * tanHalf * size.x / size.y), c.y / (-c.z * tanHalf));
  const float outline = std::tan(std::asin(radius / dist)) / tanHalf;  // of the half-height
  ui::setAnchoredPosition(ring, ndc * size * 0.5f + ballSelRawImgRectTrans->anchoredPosition());
  const float d = (outline * size.y * 0.5f + BALL_SELECT_RING_GAP) * 2.0f / BALL_SELECT_RING_INNER;
  ui::setSizeDelta(ring, pf::Vec2(d, d));
}

void mainScript::ballSelBallsClick() {
  if (ballSelSwiped || !ballSelRawImgRectTrans || !cameraBallSelectCamera) return;
  const pf::Rect r = pf::screenRectOf(*ballSelRawImgRectTrans->node());
  if (r.w <= 0 || r.h <= 0) return;
  const pf::Vec2 uv = (pf::Engine::get().input().pointerPosition() - pf::Vec2(r.x, r.y)) / pf::Vec2(r.w, r.h);
  // A ray from the carousel camera through that point of its picture.
  pf::Node* cam = cameraBallSelectCamera->node();
  const float t = std::tan(glm::radians(cameraBallSelectCamera->fieldOfView) * 0.5f);
  const float aspect = r.w / r.h;
  const pf::Vec3 dir = glm::normalize(cam->worldRotation() * pf::Vec3((uv.x * 2.0f - 1.0f) * t * aspect, (uv.y * 2.0f - 1.0f) * t, 1.0f));
  pf::RaycastHit hit;
  if (!pf::Physics::raycast(cam->worldPosition(), dir, 100.0f, pf::DEFAULT_RAYCAST_MASK, hit) || !hit.collider) return;
  const std::string& name = hit.collider->node()->name;
  if (name.rfind("ball", 0) != 0 || name.size() != 5 || name[4] < '0' || name[4] > '7') return;
  const size_t p = static_cast<size_t>(currentTurn);
  const int set = saveData.selectedBall[p] / BALLS_PER_SET;
  saveData.selectedBall[p] = (name[4] - '0') + set * BALLS_PER_SET;
  ballSelRotationTarget = static_cast<float>(saveData.selectedBall[p]) * -DEGREES_PER_BALL;
  ui::setToggle(randomBallToggleComponent, false);
  saveData.randomBall[p] = 0;
  ballSelHintStep();
}

void mainScript::onClickBallSelectArrow(int val) {
  switchBallSelectSet(saveData.selectedBall[static_cast<size_t>(currentTurn)] + BALLS_PER_SET * val);
}

void mainScript::onRandomBallToggle(bool val) { saveData.randomBall[static_cast<size_t>(currentTurn)] = val ? 1 : 0; }

void mainScript::onClickBallSelectOk() {
  switchScreen(InGame);
  doThisAfterAnim<&mainScript::hideBallSelection>();
  ++ballSelActiveTicket;
  ballSelRotationTarget += static_cast<float>(pf::Random::rangeInt(1, 2)) * 360.0f - 540.0f;
  if (levelParentObj) levelParentObj->setActive(true);
  saveData.Save(saveData);
  setBallForPlayer();
}

// Runs after the closing transition, so the game stays paused until the chooser is gone.
void mainScript::hideBallSelection() {
  bBallSelectionActive = false;
  if (ballSelectionParentObj) ballSelectionParentObj->setActive(false);
  bGamePaused = false;
  pf::Engine::get().setTimeScale(1.0f);
}
