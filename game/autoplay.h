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
  double frameRate = 60.0;       ///< of the virtual clock; the bot's hand moves at its own pace
  bool printGames = true;        ///< the JSON line per game on stdout
  /// Called after every frame of play (the lane check watches the balls);
  /// returning false ends the run there, with status 0.
  std::function<bool(pf::Engine&, mainScript&)> watch;
};

/// A hand that moves at 60 readings a second whatever the frame rate, as a
/// touch panel reports a finger: each frame receives the readings made since
/// the last one, each with its own age. At 60 fps that is one reading a
/// frame, taken as the frame is polled.
class FingerClock {
 public:
  static constexpr double PERIOD = static_cast<float>(1.0 / 60.0);  ///< seconds, a 60 fps frame exactly
  /// Calls reading(age) for every reading due by the coming frame's poll,
  /// oldest first; age in seconds before that poll. Call before the frame.
  template <class F>
  void beforeFrame(double now, double frameTime, F&& reading) {
    const double poll = now + frameTime;
    // First use, or frames ran without the hand: it starts again at this poll.
    if (next_ < 0.0 || now != lastPoll_) next_ = poll;
    lastPoll_ = poll;
    for (; next_ <= poll + 1e-9; next_ += PERIOD) {
      const double age = poll - next_;
      reading(static_cast<float>(age < 1e-6 ? 0.0 : age));
    }
  }

 private:
  double next_ = -1.0, lastPoll_ = -1.0;
};

/// How much longer than the same run at 60 fps a run at this frame rate
/// takes on the real clock: past the longest step, the game clock falls behind.
double slowdownAt(double frameRate);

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
  FingerClock hand_;
};
