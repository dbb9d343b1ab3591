/*
 * Fetches the node's group once in awake, then sets its alpha every frame from a triangle wave of
 * real time.
 */
#include "effects/blinkingText.h"

#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Node.h"

void blinkingText::awake() { canvasGroupComponent = node()->get<pf::CanvasGroup>(); }

void blinkingText::update() {
  const float t = static_cast<float>(pf::Engine::get().realtimeSinceStartup());
  ui::setAlpha(canvasGroupComponent, 0.5f + pf::triangleWave(2.0f * t, 0.5f));
}
