/*
 * Works out how many screen pixels one canvas unit covers, and from that the canvas size in units.
 * The engine's screen size goes through scaleOn, which either fits the whole reference layout or
 * blends the two axis ratios with scaleFor. Loading checks the settings these divisions rely on.
 * The field lists of CanvasGroup are here as well.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UiSystem.h"

namespace pf {

float Canvas::scaleFor(Vec2 screen, Vec2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  const float m = std::clamp(match, 0.0f, 1.0f);
  const float lw = std::log(screen.x / reference.x), lh = std::log(screen.y / reference.y);
  // Blending logarithms gives a geometric mean: ratios 2 and 1 with match 0.5 give about 1.41, not
  // 1.5.
  return std::exp(lw + (lh - lw) * m);
}

float Canvas::scaleFactor() const {
  if (!Engine::exists()) return 1.0f;
  const Engine& e = Engine::get();
  return scaleOn(Vec2(float(e.screenWidth()), float(e.screenHeight())));
}

float Canvas::scaleOn(Vec2 screen) const {
  // A 1080x1440 screen with a 540x960 reference has ratios 2 and 1.5; taking 1.5 keeps the full
  // height visible.
  if (expand && screen.x > 0 && screen.y > 0 && referenceResolution.x > 0 && referenceResolution.y > 0)
    return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
  return scaleFor(screen, referenceResolution, matchWidthOrHeight);
}

Vec2 Canvas::size() const {
  if (!Engine::exists()) return referenceResolution;
  const Engine& e = Engine::get();
  // In that expanded case the size is 720x960 units, wider than the reference.
  return Vec2(float(e.screenWidth()), float(e.screenHeight())) / scaleFactor();
}

void Canvas::load(FieldReader& r) {
  const Vec2 before = referenceResolution;
  fields(r);
  // Written as a negated test so that NaN is refused too.
  if (!(referenceResolution.x > 0 && referenceResolution.y > 0)) {
    r.error("referenceResolution must be positive");
    // Both axes go back to the earlier value, even if one was good.
    referenceResolution = before;
  }
  if (matchWidthOrHeight < 0 || matchWidthOrHeight > 1) {
    r.error("matchWidthOrHeight must be within 0..1");
    matchWidthOrHeight = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  }
}

void Canvas::fields(FieldVisitor& v) {
  v("referenceResolution", referenceResolution);
  v("matchWidthOrHeight", matchWidthOrHeight);
  v("expand", expand);
  v("sortOrder", sortOrder);
}

void Canvas::dump(Json& j) const {
  dumpFields(j);
  j["scaleFactor"] = scaleFactor();
}

// A live canvas means pointer events must flow on this engine.
void Canvas::awake() { uiSystem(); }

void CanvasGroup::fields(FieldVisitor& v) {
  v("alpha", alpha);
  v("interactable", interactable);
  v("blocksRaycasts", blocksRaycasts);
}

void CanvasGroup::load(FieldReader& r) {
  fields(r);
  alpha = std::clamp(alpha, 0.0f, 1.0f);
}

}  // namespace pf
