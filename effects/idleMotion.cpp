// The idle motions: bobbing, ping-pong sliding, spinning and breathing.
// All but the spin run on real time, so menus move while the game is paused.
#include <cmath>

#include "effects/bobAnimObjects.h"
#include "effects/pingPongAnimObjects.h"
#include "effects/rotateObject.h"
#include "effects/uiBobAnim.h"
#include "effects/uiPingPongAnim.h"
#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/ui/RectTransform.h"

namespace {
// Falls back to 0 when there is no engine, so the motions then hold their pose for time 0.
double realTime() { return pf::Engine::exists() ? pf::Engine::get().realtimeSinceStartup() : 0.0; }
float sign(bool flipped) { return flipped ? 1.0f : -1.0f; }
// A triangle wave centred on the start position, the shared ping-pong path.
float pingPong(double t, float speed, float distance, bool flipped) {
  // Subtracting half the distance centres the path. With distance 10, a wave value of 0 gives +5
  // unflipped and -5 flipped; a value of 10 gives the reverse.
  return sign(flipped) * (pf::triangleWave(static_cast<float>(t) * speed, distance) - distance * 0.5f);
}
// start + d on each flagged axis.
void moveAxes(pf::Vec3& p, const pf::Vec3& start, bool x, bool y, bool z, float d) {
  // Sets from the start position instead of adding to the current one, so offsets never pile up.
  // Axes without a flag are not written and stay free for other code to move.
  if (x) p.x = start.x + d;
  if (y) p.y = start.y + d;
  if (z) p.z = start.z + d;
}
}  // namespace

// ---- bobAnimObjects ----

void bobAnimObjects::awake() { startPos_ = node()->localPosition; }

float bobAnimObjects::offsetAt(double t) const {
  // With distanceVal 10 the offset runs between -5 and +5. Flipping only changes the sign, so a
  // flipped and an unflipped object with equal settings move in opposition.
  return std::sin(static_cast<float>(t) * speedVal) * distanceVal * 0.5f * sign(isFlipped);
}

void bobAnimObjects::update() {
  moveAxes(node()->localPosition, startPos_, xVal, yVal, zVal, offsetAt(realTime()));
}

void bobAnimObjects::fields(pf::FieldVisitor& v) {
  v("isFlipped", isFlipped);
  v("xVal", xVal);
  v("yVal", yVal);
  v("zVal", zVal);
  v("speedVal", speedVal);
  v("distanceVal", distanceVal);
}

// ---- pingPongAnimObjects ----

void pingPongAnimObjects::awake() { startPos_ = node()->localPosition; }

float pingPongAnimObjects::offsetAt(double t) const {
  return pingPong(t, speed, distance, isFlipped);
}

void pingPongAnimObjects::update() {
  moveAxes(node()->localPosition, startPos_, x, y, z, offsetAt(realTime()));
}

void pingPongAnimObjects::fields(pf::FieldVisitor& v) {
  v("isFlipped", isFlipped);
  v("x", x);
  v("y", y);
  v("z", z);
  v("speed", speed);
  v("distance", distance);
}

// ---- uiPingPongAnim ----

void uiPingPongAnim::awake() {
  // A node without a rectangle leaves rect_ null, and update then does nothing.
  rect_ = node()->get<pf::RectTransform>();
  if (rect_) startPos_ = rect_->anchoredPosition();
}

float uiPingPongAnim::offsetAt(double t) const {
  return pingPong(t, speedVal, distanceVal, isFlipped);
}

void uiPingPongAnim::update() {
  if (!rect_) return;
  const float d = offsetAt(realTime());
  // Starts from the current position so that an axis without a flag is written back unchanged.
  pf::Vec2 p = rect_->anchoredPosition();
  if (dirX) p.x = startPos_.x + d;
  if (dirY) p.y = startPos_.y + d;
  rect_->setAnchoredPosition(p);
}

void uiPingPongAnim::fields(pf::FieldVisitor& v) {
  v("isFlipped", isFlipped);
  v("speedVal", speedVal);
  v("distanceVal", distanceVal);
  v("dirX", dirX);
  v("dirY", dirY);
}

// ---- rotateObject ----

void rotateObject::update() {
  // The spin uses the engine's frame time and the pulse below uses real time, so when the frame
  // time is 0 the turning stops but the pulse goes on. A rotationDir component of 10 turns 70
  // degrees a second.
  const float dt = pf::Engine::get().deltaTime();
  // About the node's own axes: the step is applied on the local side.
  if (dt > 0.0f) node()->localRotation = node()->localRotation * pf::eulerDeg(rotationDir * 7.0f * dt);
  if (bScale) {
    // Swings between 0.8 and 1.2, one cycle in about 1.57 seconds. It replaces the node's x and y
    // scale outright, while z is kept.
    const float p = 1.0f + 0.2f * std::sin(4.0f * static_cast<float>(realTime()));
    node()->localScale = pf::Vec3(p, p, node()->localScale.z);
  }
}

void rotateObject::fields(pf::FieldVisitor& v) {
  v("rotationDir", rotationDir);
  v("bScale", bScale);
}

// ---- uiBobAnim ----

void uiBobAnim::update() {
  const float t = static_cast<float>(realTime());
  if (animScale) {
    // The scale swings around 1, not around the node's earlier scale: a scaleAmount of 0.1 gives
    // 0.9 to 1.1.
    const float p = 1.0f + std::sin(t * scaleSpeed) * scaleAmount;
    node()->localScale = pf::Vec3(p, p, 0.0f);
  }
  if (animRotate) {
    pf::Vec3 e = node()->localEulerAngles();
    // Only z is replaced, and it swings around 0: a rotateAmount of 5 gives -5 to +5, whatever the
    // angle was before.
    e.z = std::sin(t * rotateSpeed) * rotateAmount;
    node()->setLocalEulerAngles(e);
  }
}

void uiBobAnim::fields(pf::FieldVisitor& v) {
  v("animScale", animScale);
  v("animRotate", animRotate);
  v("scaleAmount", scaleAmount);
  v("scaleSpeed", scaleSpeed);
  v("rotateAmount", rotateAmount);
  v("rotateSpeed", rotateSpeed);
}
