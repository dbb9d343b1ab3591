/*
 * Sets up process-wide state in a fixed order, then builds the engine on top of it and loads the
 * first scene; a second entry point writes the save when the program ends. Folder, cache,
 * preferences, random seed and settings come first because the engine options and the scene load
 * draw on them.
 */
#include "game/boot.h"

#include "game/content.h"
#include "game/mainScript.h"
#include "game/registerGame.h"
#include "game/settings.h"
#include "platform/Audio.h"
#include "platform/Files.h"
#include "platform/GenCache.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/System.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/UiSystem.h"

std::unique_ptr<pf::Engine> bootGame(const BootOptions& o) {
  registerGameComponents();
  registerGameScriptCommands();
  pf::Files::setDataDir(o.dataDir);
  // The folder is read back from Files, not taken from o.dataDir, because the option may be empty
  // and stand for a default folder.
  pf::GenCache::open(o.keepGenerated ? pf::Files::dataDir() + "/cache" : std::string());
  pf::Prefs::reload();
  mainScript::resetStatics();
  // The optional is tested, not its value, so an explicit seed of 0 is honoured.
  const uint64_t seed = o.seed ? *o.seed : o.headless ? DEFAULT_SEED : pf::Random::entropy();
  pf::Random::seed(seed);
  if (!o.seed && !o.headless) pf::logInfo("random seed " + std::to_string(seed) + " (--seed repeats it)");
  pf::System::setRecordOnly(o.headless);
  pf::audioPlayLog().clear();
  pf::EngineOptions eo;
  eo.virtualClock = o.headless;
  eo.frameTime = static_cast<float>(1.0 / o.frameRate);
  eo.contentDir = o.contentDir;
  if (eo.contentDir.empty()) {
    const ContentLookup content = findContentDir("");
    if (!content.ok()) {
      pf::logError(content.error);
      return nullptr;
    }
    eo.contentDir = content.dir;
  }
  eo.screenWidth = o.width;
  eo.screenHeight = o.height;
  BuildSettings::load(eo.contentDir + "/settings.json", o.settings, o.configFile);
  pf::RenderSettings::multisampling = BuildSettings::current().multisampling;
  auto engine = std::make_unique<pf::Engine>(eo);
  pf::uiSystem();
  if (!engine->loadSceneNow(o.firstScene, pf::LoadMode::Single)) return nullptr;
  return engine;
}

void saveGameOnExit() {
  mainScript* m = theMainScript();
  if (!m || !m->levelLoadingDone) return;
  m->calculateCommonStats();
  m->saveData.Save(m->saveData);
}
