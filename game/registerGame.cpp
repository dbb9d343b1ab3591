/*
 * Ties component types to the text names they are registered under, in one call that fills the
 * shared registry. Platform components go in first, followed by audio clips, content generators
 * and interface art, then the game's own components. Effects and high-score operations are added
 * through helpers of their own, in between the direct registrations.
 */
#include "game/registerGame.h"

#include "console/fps.h"
#include "content/audio/AudioClips.h"
#include "content/gen/Generators.h"
#include "content/gen/ui/UiArt.h"
#include "effects/DiffuseReflection.h"
#include "effects/blinkingText.h"
#include "effects/registerEffects.h"
#include "frontend/messageBoxScript.h"
#include "frontend/widgets.h"
#include "frontend/termScript.h"
#include "game/fallTrigger.h"
#include "game/mainScript.h"
#include "online/newGamePromo.h"
#include "online/vgHighScoresScript.h"
#include "platform/Registry.h"
#include "startup/logo.h"
#include "startup/resourcesPindrift.h"

void registerGameComponents() {
  pf::registerPlatformComponents();
  registerAudioClips();
  registerContentGenerators();
  registerUiArt();
  pf::Registry::add<DiffuseReflection>("DiffuseReflection");
  // This key equals the string mainScript::typeName() returns; rename both together so the
  // registered name and the reported one stay the same.
  pf::Registry::add<mainScript>("mainScript");
  pf::Registry::add<logo>("logo");
  pf::Registry::add<resourcesPindrift>("resourcesPindrift");
  pf::Registry::add<termScript>("termScript");
  pf::Registry::add<blinkingText>("blinkingText");
  registerEffectComponents();
  pf::Registry::add<fallTrigger>("fallTrigger");
  pf::Registry::add<vgHighScoresScript>("vgHighScoresScript");
  pf::Registry::add<newGamePromo>("newGamePromo");
  registerHighScoresOperations();
  pf::Registry::add<messageBoxScript>("messageBoxScript");
  pf::Registry::add<tooltipScript>("tooltipScript");
  pf::Registry::add<toggleOnEnabled>("toggleOnEnabled");
  pf::Registry::add<setTextFromVariable>("setTextFromVariable");
  pf::Registry::add<fps>("fps");
}
