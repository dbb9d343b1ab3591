#pragma once
// What a resolved ball announces: the banner (term and caption), the
// player's strike run after it and the time trial's bonus seconds. A pure
// function of the ball's facts, so the whole ladder reads as one table.
#include <array>
#include <string>

#include "game/types.h"

struct BallFacts {
  GAME_MODE mode = GAME_MODE::TEN_PIN;
  int shot = 0;          ///< 0 the first ball at a rack, 1 the second
  int rackDown = 0;      ///< pins of the rack down after this ball, 0..10
  int pinsThisBall = 0;  ///< pins this ball knocked down
  bool gutter = false;   ///< the ball touched the gutter
  int run = 0;           ///< the player's strike run before this ball
};

struct BallTerm {
  bool shown = true;  ///< false: no banner (a run of 12, the perfect game's last ball)
  TERM term = TERM::NONE;
  std::string caption;
  int run = 0;           ///< the player's strike run after this ball
  int bonusSeconds = 0;  ///< time-trial seconds won by this ball
};

/// Captions of long runs by run length: "FOUR" at 4 to "ELEVEN" at 11.
using RunCaptions = std::array<std::string, 13>;

BallTerm termFor(const BallFacts& ball, const RunCaptions& runCaptions);
