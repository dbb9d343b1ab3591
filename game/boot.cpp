#include "game/boot.h"

#include "game/mainScript.h"
#include "game/registerGame.h"
#include "game/settings.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/System.h"
#include "platform/ui/UiSystem.h"

#ifndef PINDRIFT_CONTENT_DIR
#define PINDRIFT_CONTENT_DIR "content"
#endif

std::unique_ptr<pf::Engine> bootGame(const BootOptions& o) {
  registerGameComponents();
  registerGameScriptCommands();
  pf::Files::setDataDir(o.dataDir);
  pf::Prefs::reload();
  mainScript::resetStatics();
  const uint64_t seed = o.seed ? *o.seed : o.headless ? DEFAULT_SEED : pf::Random::entropy();
  pf::Random::seed(seed);
  if (!o.seed && !o.headless) pf::logInfo("random seed " + std::to_string(seed) + " (--seed repeats it)");
  pf::System::setRecordOnly(o.headless);
  pf::audioPlayLog().clear();
  pf::EngineOptions eo;
  eo.virtualClock = o.headless;
  eo.frameTime = static_cast<float>(1.0 / o.frameRate);
  eo.contentDir = o.contentDir.empty() ? std::string(PINDRIFT_CONTENT_DIR) : o.contentDir;
  eo.screenWidth = o.width;
  eo.screenHeight = o.height;
  BuildSettings::load(eo.contentDir + "/settings.json", o.settings);
  auto engine = std::make_unique<pf::Engine>(eo);
  pf::uiSystem();
  if (!engine->loadSceneNow(o.firstScene, pf::LoadMode::Single)) return nullptr;
  return engine;
}
