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
  pf::Engine& e = pf::Engine::get();
  const float dt = e.deltaTime();
  timeleft -= dt;
  if (dt > 0.0f) accum += e.timeScale() / dt;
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
