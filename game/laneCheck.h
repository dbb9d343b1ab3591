#pragma once
// The lane's integrity check: balls thrown through the real game (the
// autoplay bot in every mode, then a table of extreme throws) while a
// watcher counts what must never happen: a ball that is never resolved or
// needs the lost-ball net, a pin outside the closed box, a pin counted down
// that nothing touched, a pin counted standing while it lies down, a gutter
// ball that knocked pins down.
#include <cstdint>
#include <functional>
#include <string>

struct LaneCheckCounts {
  int balls = 0;              ///< balls thrown and watched to their resolution
  int extremeBalls = 0;       ///< of them, from the table of extreme throws
  int unresolved = 0;         ///< still unresolved 30 s of game time after the throw
  int rescued = 0;            ///< resolved by the lost-ball net, not by the end of the lane
  int pinsOutside = 0;        ///< a pin left the closed box or fell below the shelf (per ball and pin)
  int downUntouched = 0;      ///< counted down though no ball or pin touched it
  int standingWhileDown = 0;  ///< counted standing when its ball was resolved, yet lying down
  int gutterKnocks = 0;       ///< gutter balls that knocked pins down
  long frames = 0;            ///< frames watched (the virtual clock's pace shows in it)
  bool clean() const {
    return unresolved + rescued + pinsOutside + downUntouched + standingWhileDown + gutterKnocks == 0;
  }
  /// One line: every count by name.
  std::string summary() const;
};

struct LaneCheckOptions {
  int autoBalls = 1000;   ///< bot balls, split over ten-pin, time trial and against the computer
  bool extremes = true;   ///< the table of extreme throws, in both spin modes
  uint64_t seed = 1;
  double frameRate = 60.0;  ///< of the virtual clock; the throws keep a finger's pace
  std::string contentDir;  ///< empty: found as the game finds it
  /// Where a fault is described as it happens (nothing when empty).
  std::function<void(const std::string&)> log;
};

LaneCheckCounts runLaneCheck(const LaneCheckOptions& o);
