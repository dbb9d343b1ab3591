/*
 * Fades the logo in, shows a loading bar while the main scene loads in the background, then fades
 * out and switches over. start() finds the nodes and schedules startLoading, which begins the load
 * with activation held back. From then on update() eases the bar towards the load's progress, and
 * loadLevelInvoke polls that eased value rather than the load itself. Once the bar is full the
 * fade-out begins, and activateLoadedScene follows 0.7 seconds later. Delayed steps are invoked by
 * name, so registerOps() must register each of them.
 */
#include "startup/logo.h"

#include <nlohmann/json.hpp>

#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Node.h"

void logo::registerOps() {
  registerOp("startLoading", [this] { startLoading(); });
  registerOp("loadLevelInvoke", [this] { loadLevelInvoke(); });
  registerOp("activateLoadedScene", [this] { activateLoadedScene(); });
}

void logo::start() {
  pf::Engine& e = pf::Engine::get();
  e.setTimeScale(1.0f);
  e.targetFrameRate = 60;
  e.windowed = true;
  // A loading screen: without worker threads the art the menu shows is made
  // between its frames, and the logo's own frames are cheap.
  e.jobSliceMs = LOADING_JOB_SLICE_MS;
  if (pf::Node* n = e.find("Canvas/Parent/LoadingGroup/LoadingBack/LoadingProgress"))
    loadingProgressImageComponenet = n->get<pf::Image>();
  if (pf::Node* n = e.find("Canvas/Parent/Logo")) {
    logoRectTransform = n->get<pf::RectTransform>();
    logoCanvasGroup = n->get<pf::CanvasGroup>();
  }
  if (pf::Node* n = e.find("Canvas/Parent/BlackFade")) blackFadeCanvasGroupComp = n->get<pf::CanvasGroup>();
  invoke("startLoading", 2.5f);
}

// The slice is an engine-wide setting, so it is put back here, unless the engine itself is already
// gone.
void logo::onDestroy() {
  if (pf::Engine::exists()) pf::Engine::get().jobSliceMs = pf::Engine::JOB_SLICE_MS;
}

void logo::update() {
  const float dt = pf::Engine::get().deltaTime();
  const float v = logoAnimValue;
  pf::Node* logoNode = logoRectTransform ? logoRectTransform->node() : nullptr;
  if (logoAnimScale) {
    if (logoNode) logoNode->localScale = pf::Vec3(0.75f + 0.25f * v, 0.75f + 0.25f * v, logoNode->localScale.z);
    ui::setAlpha(blackFadeCanvasGroupComp, 1.0f - v);
  }
  if (v > 0.97f) {
    // Fully in: keep growing slowly.
    logoScaleExtraVal += dt * 0.02f;
    const float s = logoScaleExtraVal + 0.75f + 0.25f * v;
    if (logoNode) logoNode->localScale = pf::Vec3(s, s, logoNode->localScale.z);
  }
  ui::setAlpha(logoCanvasGroup, v);
  logoAnimValue = pf::smoothDamp(logoAnimValue, logoAnimTarget, logoAnimVel, logoAnimTime, dt);
  if (loading && asyncLoading) {
    loadingSmoothValue = pf::smoothDamp(loadingSmoothValue, asyncLoading->progress(), loadingSmoothVel, 0.6f, dt);
    // The factor fills the bar at about nine tenths of the progress: 0.9 * 1.11 = 0.999.
    if (loadingProgressImageComponenet) loadingProgressImageComponenet->setFillAmount(loadingSmoothValue * 1.11f);
  }
}

void logo::startLoading() {
  loading = true;
  loadLevelActivate();
}

void logo::loadLevelActivate() {
  asyncLoading = pf::Engine::get().loadSceneAsync("main", pf::LoadMode::Single);
  asyncLoading->allowSceneActivation = false;
  invokeRepeating("loadLevelInvoke", 0.1f, 0.05f);
}

void logo::loadLevelInvoke() {
  // Passes once the eased value reaches about 0.8991, since 0.998 / 1.11 is roughly that.
  if (static_cast<double>(loadingSmoothValue) * 1.11 < 0.998) return;
  // With this off, the falling logoAnimValue fades only the logo and no longer brings the black
  // cover back.
  logoAnimScale = false;
  loading = false;
  logoAnimTarget = 0;
  logoAnimTime = 0.2f;
  if (pf::Node* g = pf::Engine::get().find("Canvas/Parent/LoadingGroup")) g->setActive(false);
  cancelInvoke("loadLevelInvoke");
  invoke("activateLoadedScene", 0.7f);
}

void logo::activateLoadedScene() {
  if (asyncLoading) asyncLoading->allowSceneActivation = true;
}

void logo::dump(pf::Json& j) const {
  j["loading"] = loading;
  j["loadingSmoothValue"] = loadingSmoothValue;
  j["logoAnimValue"] = logoAnimValue;
}
