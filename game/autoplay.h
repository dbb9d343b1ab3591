#pragma once
// Whole games played by a seeded bot through the real input path, for
// simulations and demos: one JSON line per game on stdout.
#include <cstdint>
#include <functional>
#include <memory>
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

/// Drives the menus from the logo to the first ball of a new game, as a
/// player would; false when a step stalls.
bool autoplayStartGame(pf::Engine& e, const AutoplayOptions& o);
/// From the results, starts the next game of the same kind.
bool autoplayPlayAgain(pf::Engine& e);

/// The seeded bot, one frame at a time (runAutoplay's loop, for benchmarks).
class AutoplayDriver {
 public:
  explicit AutoplayDriver(uint64_t seed);
  ~AutoplayDriver();
  /// Feeds one frame of the bot's input, then runs the frame.
  void frame(pf::Engine& e, mainScript& m);

 private:
  class Bot;
  std::unique_ptr<Bot> bot_;
};
