/*
 * Registers the generator groups once; a static flag turns repeat calls away.
 */
#include "content/gen/Generators.h"

void registerContentGenerators() {
  static bool done = false;
  if (done) return;
  done = true;
  gen::registerLaneArt();
  gen::registerPinArt();
  gen::registerBallArt();
  gen::registerEffectArt();
  gen::registerMaterials();
}
