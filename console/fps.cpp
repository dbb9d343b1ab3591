#include "console/fps.h"

#include <cstdio>

#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Node.h"

std::string fps::prefixForDebug;

void fps::onEnable() {
  timeleft = updateInterval;
  textComp = node()->get<pf::Text>();
}

void fps::update() {
  // Real frame time, not game time: while paused the game clock stands still,
  // so paused frames would count as frames of no rate and drag the mean down.
  const float dt = pf::Engine::get().unscaledDeltaTime();
  timeleft -= dt;
  if (dt > 0.0f) accum += 1.0f / dt;
  frames += 1;
  if (timeleft <= 0.0f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", frames > 0 ? accum / frames : 0.0f);
    ui::setText(textComp, prefixForDebug + "  " + buf);
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
  }
}
