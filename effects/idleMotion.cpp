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
// Without an engine the clock reads 0, so callers still get a valid offset.
double realTime() { return pf::Engine::exists() ? pf::Engine::get().realtimeSinceStartup() : 0.0; }
// The unflipped direction is the negative one: an unflipped bob with positive speed and distance
// first moves below its start, a flipped one above it.
float sign(bool flipped) { return flipped ? 1.0f : -1.0f; }
// A triangle wave centred on the start position, the shared ping-pong path.
float pingPong(double t, float speed, float distance, bool flipped) {
  // Taking off half the distance centres the path: for distance 10, a wave from 0 to 10 becomes -5
  // to 5, so the node strays at most 5 either side of its start.
  return sign(flipped) * (pf::triangleWave(static_cast<float>(t) * speed, distance) - distance * 0.5f);
}
// start + d on each flagged axis.
void moveAxes(pf::Vec3& p, const pf::Vec3& start, bool x, bool y, bool z, float d) {
  // Positions are rebuilt from start instead of added to, so no error builds up over time.
  // Unflagged axes are not written and stay free for other code to move.
  if (x) p.x = start.x + d;
  if (y) p.y = start.y + d;
  if (z) p.z = start.z + d;
}
}  // namespace

// ---- bobAnimObjects ----

void bobAnimObjects::awake() { startPos_ = node()->localPosition; }

// distanceVal is the full travel from end to end, hence the half: a value of 10 swings from -5 to
// 5. speedVal is in radians a second, so one full swing takes 2π / speedVal seconds.
float bobAnimObjects::offsetAt(double t) const {
  return std::sin(static_cast<float>(t) * speedVal) * distanceVal * 0.5f * sign(isFlipped);
}

// startPos_ is taken once in awake(), so a later move of a flagged axis by other code is
// overwritten on the next update.
void bobAnimObjects::update() {
  moveAxes(node()->localPosition, startPos_, xVal, yVal, zVal, offsetAt(realTime()));
}

void bobAnimObjects::load(pf::FieldReader& r) {
  r.field("isFlipped", isFlipped);
  r.field("xVal", xVal);
  r.field("yVal", yVal);
  r.field("zVal", zVal);
  r.field("speedVal", speedVal);
  r.field("distanceVal", distanceVal);
}

void bobAnimObjects::dump(pf::Json& j) const {
  j["isFlipped"] = isFlipped;
  j["xVal"] = xVal;
  j["yVal"] = yVal;
  j["zVal"] = zVal;
  j["speedVal"] = speedVal;
  j["distanceVal"] = distanceVal;
}

// ---- pingPongAnimObjects ----

void pingPongAnimObjects::awake() { startPos_ = node()->localPosition; }

float pingPongAnimObjects::offsetAt(double t) const {
  return pingPong(t, speed, distance, isFlipped);
}

// Shares moveAxes with the bob, so the same rule holds: flagged axes always return to the position
// recorded in awake().
void pingPongAnimObjects::update() {
  moveAxes(node()->localPosition, startPos_, x, y, z, offsetAt(realTime()));
}

void pingPongAnimObjects::load(pf::FieldReader& r) {
  r.field("isFlipped", isFlipped);
  r.field("x", x);
  r.field("y", y);
  r.field("z", z);
  r.field("speed", speed);
  r.field("distance", distance);
}

void pingPongAnimObjects::dump(pf::Json& j) const {
  j["isFlipped"] = isFlipped;
  j["x"] = x;
  j["y"] = y;
  j["z"] = z;
  j["speed"] = speed;
  j["distance"] = distance;
}

// ---- uiPingPongAnim ----

void uiPingPongAnim::awake() {
  // The rectangle is looked up once and kept. On a node without one, rect_ stays null and update()
  // does nothing.
  rect_ = node()->get<pf::RectTransform>();
  if (rect_) startPos_ = rect_->anchoredPosition();
}

float uiPingPongAnim::offsetAt(double t) const {
  return pingPong(t, speedVal, distanceVal, isFlipped);
}

void uiPingPongAnim::update() {
  if (!rect_) return;
  const float d = offsetAt(realTime());
  // The current position is read first so that an axis with its flag off is written back
  // unchanged.
  pf::Vec2 p = rect_->anchoredPosition();
  if (dirX) p.x = startPos_.x + d;
  if (dirY) p.y = startPos_.y + d;
  rect_->setAnchoredPosition(p);
}

void uiPingPongAnim::load(pf::FieldReader& r) {
  r.field("isFlipped", isFlipped);
  r.field("speedVal", speedVal);
  r.field("distanceVal", distanceVal);
  r.field("dirX", dirX);
  r.field("dirY", dirY);
}

void uiPingPongAnim::dump(pf::Json& j) const {
  j["isFlipped"] = isFlipped;
  j["speedVal"] = speedVal;
  j["distanceVal"] = distanceVal;
  j["dirX"] = dirX;
  j["dirY"] = dirY;
}

// ---- rotateObject ----

void rotateObject::update() {
  // Scaled time gives 0 while paused, and the turn is then skipped. With rotationDir z at 10 and a
  // 0.02 s frame, the step is 10 × 7 × 0.02 = 1.4 degrees.
  const float dt = pf::Engine::get().deltaTime();
  // About the node's own axes: the step is applied on the local side.
  if (dt > 0.0f) node()->localRotation = node()->localRotation * pf::eulerDeg(rotationDir * 7.0f * dt);
  if (bScale) {
    // Swings between 0.8 and 1.2 about every 1.57 s (2π / 4). The result replaces the x and y
    // scale outright, so an authored scale other than 1 is lost; z is kept.
    const float p = 1.0f + 0.2f * std::sin(4.0f * static_cast<float>(realTime()));
    node()->localScale = pf::Vec3(p, p, node()->localScale.z);
  }
}

void rotateObject::load(pf::FieldReader& r) {
  r.field("rotationDir", rotationDir);
  r.field("bScale", bScale);
}

void rotateObject::dump(pf::Json& j) const {
  j["rotationDir"] = {rotationDir.x, rotationDir.y, rotationDir.z};
  j["bScale"] = bScale;
}

// ---- uiBobAnim ----

void uiBobAnim::update() {
  const float t = static_cast<float>(realTime());
  if (animScale) {
    // With scaleAmount 0.2 the scale runs from 0.8 to 1.2; scaleSpeed 5 makes one breath about
    // 1.26 s.
    const float p = 1.0f + std::sin(t * scaleSpeed) * scaleAmount;
    node()->localScale = pf::Vec3(p, p, 0.0f);
  }
  if (animRotate) {
    // All three angles are read so that x and y survive the write; z is set outright, so the tilt
    // swings around 0 and not around an authored angle.
    pf::Vec3 e = node()->localEulerAngles();
    e.z = std::sin(t * rotateSpeed) * rotateAmount;
    node()->setLocalEulerAngles(e);
  }
}

void uiBobAnim::load(pf::FieldReader& r) {
  r.field("animScale", animScale);
  r.field("animRotate", animRotate);
  r.field("scaleAmount", scaleAmount);
  r.field("scaleSpeed", scaleSpeed);
  r.field("rotateAmount", rotateAmount);
  r.field("rotateSpeed", rotateSpeed);
}

void uiBobAnim::dump(pf::Json& j) const {
  j["animScale"] = animScale;
  j["animRotate"] = animRotate;
  j["scaleAmount"] = scaleAmount;
  j["scaleSpeed"] = scaleSpeed;
  j["rotateAmount"] = rotateAmount;
  j["rotateSpeed"] = rotateSpeed;
}
