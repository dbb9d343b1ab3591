#pragma once
// Boots the game: components registered, data folder and settings chosen,
// the engine made and the logo scene loaded. Shared by the program and tests.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Engine.h"

struct BootOptions {
  bool headless = true;
  int width = 540;
  int height = 960;
  std::string dataDir;       ///< empty: PINDRIFT_DATA_DIR or the platform's folder
  std::string contentDir;    ///< empty: the build's content folder
  uint64_t seed = 1;
  std::map<std::string, std::string> settings;  ///< --set NAME=VALUE
  std::string firstScene = "logo";
};

/// Makes the engine and loads the first scene. Null (with a logged reason)
/// when the first scene cannot be loaded.
std::unique_ptr<pf::Engine> bootGame(const BootOptions& o);

/// Registers the game's own script commands ("bowl").
void registerGameScriptCommands();
