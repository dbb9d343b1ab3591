/*
 * Runs the term banner as a chain of timers. showTerm sets the sprite and caption and starts
 * bounce; bounceInvoke springs the size towards bounceEnd, then hands over to zoomOutInvoke, which
 * shrinks it and switches the node off. The timers change only bounceActualSize, and update copies
 * it to the node's scale each frame. Timers are started and cancelled by the names bound in
 * registerOps, so the strings must match.
 */
#include "frontend/termScript.h"

#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/Render.h"

void termScript::registerOps() {
  registerOp("bounceInvoke", [this] { bounceInvoke(); });
  registerOp("zoomOutInvoke", [this] { zoomOutInvoke(); });
}

void termScript::load(pf::FieldReader& r) { r.field("termsTextures", termsTextures); }

void termScript::dump(pf::Json& j) const {
  j["lastTerm"] = static_cast<int>(lastTerm);
  j["caption"] = ui::getText(termText);
  j["size"] = bounceActualSize;
}

void termScript::awake() {
  rectTransform = node()->get<pf::RectTransform>();
  uiImage = node()->get<pf::Image>();
  if (pf::Node* t = node()->findChild("TermText")) termText = t->get<pf::Text>();
  ui::setText(termText, "");
  if (node()->parent())
    if (pf::Node* p = node()->parent()->find("ParticleParent/Particle")) particleObjSystem = p->get<pf::ParticleSystem>();
  const float s = 1.0f - mainScript::btnAnimValue;
  node()->localScale.x = s;
  node()->localScale.y = s;
}

void termScript::showTerm(TERM termToShow, const std::string& baggerStr) {
  // Both timers go first, or the last banner's shrink would eat into the new one.
  cancelInvoke("bounceInvoke");
  cancelInvoke("zoomOutInvoke");
  lastTerm = termToShow;
  bounceActualSize = 0;
  node()->localScale.x = 0;
  node()->localScale.y = 0;
  ui::setText(termText, baggerStr);
  if (uiImage) {
    if (termToShow == NONE) {
      uiImage->setEnabled(false);
    } else {
      const size_t k = static_cast<size_t>(termToShow);
      // A term beyond the loaded list keeps the previous sprite.
      if (k < termsTextures.size()) uiImage->sprite = termsTextures[k];
      if (rectTransform) ui::setSizeDelta(rectTransform, ui::spriteSize(uiImage->sprite) * 100.0f);
      uiImage->setEnabled(true);
    }
  }
  node()->setActive(true);
  bounce(1);
  if (particleObjSystem && termToShow != GUTTERBALL && termToShow != NONE) particleObjSystem->play();
}

void termScript::bounce(int sizeEnd) {
  cancelInvoke("bounceInvoke");
  bounceEnd = sizeEnd;
  bounceActualSize = 0;
  bounceSizeAdd = 0.01f;
  invokeRepeating("bounceInvoke", 0.2f, 0.025f);
}

void termScript::bounceInvoke() {
  // A damped spring: 60% of the last step plus 40% of the distance left. From 0 towards 1 the
  // sizes run 0.406, 0.887, 1.221, overshooting before they settle.
  bounceSizeAdd = bounceSizeAdd * bounceAccel + (static_cast<float>(bounceEnd) - bounceActualSize) * bounceConvert;
  bounceActualSize += bounceSizeAdd;
  if (std::fabs(bounceSizeAdd) < 0.0001f) {
    cancelInvoke("bounceInvoke");
    invokeRepeating("zoomOutInvoke", 1.0f, 0.025f);
  }
}

void termScript::zoomOutInvoke() {
  bounceActualSize -= 0.15f;
  // From about 1, the seventh tick goes below 0; clamping avoids a mirrored, negative scale.
  if (bounceActualSize < 0.0f) {
    bounceActualSize = 0.0f;
    cancelInvoke("zoomOutInvoke");
    node()->setActive(false);
  }
}

void termScript::cancelInvokes() {
  cancelInvoke("bounceInvoke");
  cancelInvoke("zoomOutInvoke");
}

void termScript::update() {
  node()->localScale.x = bounceActualSize;
  node()->localScale.y = bounceActualSize;
}
