#include "game/fallTrigger.h"

#include <charconv>

#include "game/mainScript.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Physics.h"

void fallTrigger::start() {
  if (pf::Node* b = pf::Engine::get().find("ball")) mainScriptScript = b->get<mainScript>();
}

void fallTrigger::onTriggerExit(pf::Collider& other) {
  pf::Node* n = other.node();
  if (!mainScriptScript || n->tag != "pinTag" || n->name.size() <= 3) return;
  // Hiding the lane (behind the pause menu or the ball chooser) takes the
  // pins out of the world; that is not a pin falling.
  if (!n->activeInHierarchy() || !node()->activeInHierarchy()) return;
  // Pins are named pin0..pin9: the index follows the first three letters.
  int idx = -1;
  const char* b = n->name.data() + 3;
  const char* e = n->name.data() + n->name.size();
  auto [p, ec] = std::from_chars(b, e, idx);
  if (ec != std::errc() || p != e || idx < 0 || idx > 9) return;
  mainScriptScript->fallTriggerOnExit(idx);
}
