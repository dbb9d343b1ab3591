#pragma once
// Boots the game: components registered, data folder and settings chosen,
// the engine made and the logo scene loaded. Shared by the program and tests.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Engine.h"

struct BootOptions {
  bool headless = true;
  int width = 540;
  int height = 960;
  std::string dataDir;       ///< empty: PINDRIFT_DATA_DIR or the platform's folder
  std::string contentDir;    ///< empty: found by findContentDir (game/content.h)
  /// Seed of the game's random stream. Unset: a windowed run seeds from the
  /// system's entropy, a headless one (scripts, tests) uses DEFAULT_SEED.
  std::optional<uint64_t> seed;
  double frameRate = 60.0;   ///< frames a second of the virtual clock (headless)
  std::map<std::string, std::string> settings;  ///< --set NAME=VALUE
  /// The player's own settings file (BuildSettings::userFile()), read over
  /// the shipped settings and under the environment; empty: none (tests).
  std::string configFile;
  std::string firstScene = "logo";
  /// Keep generated art and sound in the data folder's cache for the next
  /// launch (drawn runs); off, everything is made afresh (tests, bots).
  bool keepGenerated = false;
};

/// The seed of headless runs that name none, so they repeat.
inline constexpr uint64_t DEFAULT_SEED = 1;

/// Makes the engine and loads the first scene. Null (with a logged reason)
/// when the first scene cannot be loaded.
std::unique_ptr<pf::Engine> bootGame(const BootOptions& o);

/// Writes the save as quitting a game does (the time played counted), when
/// the program ends by its window or a stop signal; nothing before the game
/// is up.
void saveGameOnExit();

/// Registers the game's own script commands ("bowl").
void registerGameScriptCommands();
