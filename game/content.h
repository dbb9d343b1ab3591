#pragma once
// Where the game's content folder (scene files and settings) is found at run
// time, so an installed or copied game runs without its source tree.
#include <string>
#include <vector>

namespace pf {
class Engine;
}

/// The outcome of looking for the content folder.
struct ContentLookup {
  std::string dir;    ///< the folder chosen (also set when it is damaged)
  std::string error;  ///< empty when the folder holds every file the game needs
  bool ok() const { return error.empty(); }
};

/// The files, relative to the content folder, the game cannot start without.
const std::vector<std::string>& requiredContentFiles();

/// Empty when dir holds every required file and each is valid JSON; else one
/// line naming the folder and what is missing or damaged.
std::string checkContentDir(const std::string& dir);

/// Finds the content folder, in order: given (--content-dir), the
/// PINDRIFT_CONTENT_DIR environment variable, ../share/pindrift/content
/// relative to the executable, content/ beside it, and last the source tree
/// when the executable sits inside its build folder. A folder named on the
/// command line or in the environment is used or refused, never skipped.
ContentLookup findContentDir(const std::string& given);

/// The first fault of the scene files in the engine's content folder, as the
/// scene loader would report it on loading them ("" when every scene reads).
std::string firstSceneFault(const pf::Engine& engine);
