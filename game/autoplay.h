#pragma once
// Whole games played by a seeded bot through the real input path, for
// simulations and demos: one JSON line per game on stdout.
#include <cstdint>
#include <functional>
#include <string>

namespace pf {
class Engine;
}
class mainScript;

struct AutoplayOptions {
  int games = 1;
  uint64_t seed = 1;
  std::string mode = "ten-pin";  ///< ten-pin, time-trial or vs-cpu
  int players = 1;               ///< ten-pin only: 1 to 4
  std::string dataDir;           ///< empty: a fresh folder under /tmp
  std::string contentDir;        ///< empty: found as the game finds it
  int width = 540, height = 960;
  double frameRate = 60.0;       ///< of the virtual clock; the bot counts its moves in frames
  bool printGames = true;        ///< the JSON line per game on stdout
  /// Called after every frame of play (the lane check watches the balls);
  /// returning false ends the run there, with status 0.
  std::function<bool(pf::Engine&, mainScript&)> watch;
};

/// Plays the games; 0 when all completed, 1 when one stalled, 2 on bad options.
int runAutoplay(const AutoplayOptions& o);
