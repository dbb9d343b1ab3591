// Display helpers: the particle effect that runs through pauses, the
// vertical gradient, the one-component setters and the registration.
#include <cmath>

#include "effects/ExtensionMethods.h"
#include "effects/bobAnimObjects.h"
#include "effects/particleOnPause.h"
#include "effects/pingPongAnimObjects.h"
#include "effects/registerEffects.h"
#include "effects/rotateObject.h"
#include "effects/uiAnimForObjects.h"
#include "effects/uiAnimator.h"
#include "effects/uiBobAnim.h"
#include "effects/uiGradient.h"
#include "effects/uiPingPongAnim.h"
#include "effects/uiTabAnimate.h"
#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/Registry.h"
#include "platform/Render.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/RectTransform.h"

// ---- particleOnPause ----

pf::ParticleSystem* particleOnPause::system() { return node()->get<pf::ParticleSystem>(); }

// Stopping and clearing before play() drops particles left from the last showing, so the effect
// begins empty each time its node is enabled. A node without a ParticleSystem is simply ignored.
void particleOnPause::onEnable() {
  pf::ParticleSystem* ps = system();
  if (!ps) return;
  ps->stop();
  ps->clear();
  ps->play();
  // The first step uses unscaled time, so it has a length even when the node is enabled during a
  // pause, when scaled time stands still.
  ps->simulate(pf::Engine::get().unscaledDeltaTime());
}

void particleOnPause::update() {
  pf::ParticleSystem* ps = system();
  if (!ps || !ps->isActiveAndEnabled()) return;
  // The effect's own tick already moved it by its clock; add what is missing
  // of the unscaled frame (all of it while paused), never twice.
  const pf::Engine& e = pf::Engine::get();
  // For a 0.02 s unscaled frame at time scale 0.5, the effect moved itself 0.01 s and 0.01 s is
  // missing. Paused, the whole 0.02 s is missing; with useUnscaledTime nothing is.
  const float own = ps->useUnscaledTime ? e.unscaledDeltaTime() : e.deltaTime();
  const float extra = e.unscaledDeltaTime() - own;
  // At a time scale above 1 the effect has already run further than the unscaled frame, so extra
  // is negative and is skipped.
  if (extra > 0.0f) ps->simulate(extra);
}

// ---- uiGradient ----

namespace {
// Turns a colour with channels from 0 to 1 into bytes; a missing key leaves out as it was, so the
// defaults survive. Clamping comes first because converting an out-of-range float to uint8_t is
// undefined. Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
void readColor8(pf::FieldReader& r, const char* key, uint8_t out[4]) {
  pf::Vec4 c;
  if (!r.field(key, c)) return;
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
}
pf::Json color8(const uint8_t c[4]) { return pf::Json::array({c[0], c[1], c[2], c[3]}); }
}  // namespace

// Replaces all four channels, alpha included, instead of tinting what the vertices had. One pass
// finds the vertical extent, which must be complete before the second pass can place each vertex
// within it. The n == 0 test also protects the read of v[0].
void uiGradient::modifyMesh(pf::UiVertex* v, size_t n) {
  // Inactive effects are never asked (the UI checks); a disabled one keeps its colours.
  if (!enabled() || n == 0) return;
  float lo = v[0].pos.y, hi = v[0].pos.y;
  for (size_t i = 1; i < n; ++i) {
    lo = std::min(lo, v[i].pos.y);
    hi = std::max(hi, v[i].pos.y);
  }
  const float height = hi - lo;
  for (size_t i = 0; i < n; ++i) {
    // A mesh of zero height would divide by zero here, so it takes 1, the top end of the blend.
    const float f = height > 0.0f ? std::clamp((v[i].pos.y - lo) / height, 0.0f, 1.0f) : 1.0f;
    for (int k = 0; k < 4; ++k) {
      const float b = static_cast<float>(bottomColor[k]), t = static_cast<float>(topColor[k]);
      // The cast cuts off the fraction: halfway from 0 to 255 is 127.5 and is stored as 127.
      v[i].color[k] = static_cast<uint8_t>(b + (t - b) * f);
    }
  }
}

void uiGradient::load(pf::FieldReader& r) {
  readColor8(r, "topColor", topColor);
  readColor8(r, "bottomColor", bottomColor);
}
void uiGradient::dump(pf::Json& j) const {
  j["topColor"] = color8(topColor);
  j["bottomColor"] = color8(bottomColor);
}

// ---- ExtensionMethods ----

namespace {
// Reads the world position, lets f edit the copy and writes it back whole, so axes that f leaves
// alone keep their values. A null node is ignored, which covers every setter built on this.
template <class F>
void withWorld(pf::Node* n, F&& f) {
  if (!n) return;
  pf::Vec3 p = n->worldPosition();
  f(p);
  n->setWorldPosition(p);
}
}  // namespace

void ExtensionMethods::SetPositionX(pf::Node* n, float v) { withWorld(n, [v](pf::Vec3& p) { p.x = v; }); }
void ExtensionMethods::SetPositionY(pf::Node* n, float v) { withWorld(n, [v](pf::Vec3& p) { p.y = v; }); }
void ExtensionMethods::SetPositionZ(pf::Node* n, float v) { withWorld(n, [v](pf::Vec3& p) { p.z = v; }); }
void ExtensionMethods::AddPosition(pf::Node* n, float x, float y, float z) {
  withWorld(n, [&](pf::Vec3& p) { p += pf::Vec3(x, y, z); });
}
// The local setters write the node's field directly, with no need for the read and write-back that
// world positions take.
void ExtensionMethods::SetLocalPositionX(pf::Node* n, float v) { if (n) n->localPosition.x = v; }
void ExtensionMethods::SetLocalPositionY(pf::Node* n, float v) { if (n) n->localPosition.y = v; }
void ExtensionMethods::SetLocalPositionZ(pf::Node* n, float v) { if (n) n->localPosition.z = v; }
// Works on world rotation: it is split into Euler angles, z is replaced, and the rotation is
// rebuilt from all three.
void ExtensionMethods::SetEulerAnglesZ(pf::Node* n, float deg) {
  if (!n) return;
  pf::Vec3 e = pf::toEulerDeg(n->worldRotation());
  e.z = deg;
  n->setWorldRotation(pf::eulerDeg(e));
}
void ExtensionMethods::SetLocalEulerAnglesY(pf::Node* n, float deg) {
  if (!n) return;
  pf::Vec3 e = n->localEulerAngles();
  e.y = deg;
  n->setLocalEulerAngles(e);
}
void ExtensionMethods::SetLocalEulerAnglesZ(pf::Node* n, float deg) {
  if (!n) return;
  pf::Vec3 e = n->localEulerAngles();
  e.z = deg;
  n->setLocalEulerAngles(e);
}
void ExtensionMethods::SetScaleX(pf::Node* n, float v) { if (n) n->localScale.x = v; }
void ExtensionMethods::SetScaleY(pf::Node* n, float v) { if (n) n->localScale.y = v; }
void ExtensionMethods::SetScaleZ(pf::Node* n, float v) { if (n) n->localScale.z = v; }
// Anchored position and size are set as pairs, so these four setters read the other component back
// and pass it on unchanged.
void ExtensionMethods::SetAnchoredPositionX(pf::RectTransform* r, float v) {
  if (r) r->setAnchoredPosition({v, r->anchoredPosition().y});
}
void ExtensionMethods::SetAnchoredPositionY(pf::RectTransform* r, float v) {
  if (r) r->setAnchoredPosition({r->anchoredPosition().x, v});
}
void ExtensionMethods::SetSizeDeltaX(pf::RectTransform* r, float v) {
  if (r) r->setSizeDelta({v, r->sizeDelta().y});
}
void ExtensionMethods::SetSizeDeltaY(pf::RectTransform* r, float v) {
  if (r) r->setSizeDelta({r->sizeDelta().x, v});
}

// The trigger component is added before the action is checked, so an empty action still leaves an
// EventTrigger on the node, only without a callback.
void ExtensionMethods::AddEventTrigger(pf::Node* n, UiEventType type, std::function<void(pf::Vec2)> action) {
  if (!n) return;
  auto* t = n->addComponent<pf::EventTrigger>();
  if (!action) return;
  // Adapts an action that wants a position to a callback without arguments. The pointer is read
  // when the event fires, not when it is registered, and (0, 0) stands in if the engine no longer
  // exists.
  auto call = [action = std::move(action)] {
    action(pf::Engine::exists() ? pf::Engine::get().input().pointerPosition() : pf::Vec2(0.0f));
  };
  switch (type) {
    case UiEventType::PointerClick: t->addClick(std::move(call)); break;
    case UiEventType::PointerDown: t->addPointerDown(std::move(call)); break;
    case UiEventType::PointerUp: t->addPointerUp(std::move(call)); break;
  }
}

// The string is the registered name of the type. Keep it equal to the class's typeName(), as with
// particleOnPause and uiGradient, when renaming or adding a component.
void registerEffectComponents() {
  pf::Registry::add<bobAnimObjects>("bobAnimObjects");
  pf::Registry::add<pingPongAnimObjects>("pingPongAnimObjects");
  pf::Registry::add<uiPingPongAnim>("uiPingPongAnim");
  pf::Registry::add<rotateObject>("rotateObject");
  pf::Registry::add<uiBobAnim>("uiBobAnim");
  pf::Registry::add<particleOnPause>("particleOnPause");
  pf::Registry::add<uiTabAnimate>("uiTabAnimate");
  pf::Registry::add<uiAnimForObjects>("uiAnimForObjects");
  pf::Registry::add<uiAnimator>("uiAnimator");
  pf::Registry::add<uiGradient>("uiGradient");
}
