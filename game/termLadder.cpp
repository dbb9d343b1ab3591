#include "game/termLadder.h"

#include "game/tuning.h"

using enum GAME_MODE;
using enum TERM;

BallTerm termFor(const BallFacts& ball, const RunCaptions& runCaptions) {
  BallTerm t;
  if (ball.rackDown < 10) {
    // The gutter comes before the count: a ball that touched it is a
    // gutterball whatever it knocked down, unless it cleared the rack.
    t.run = 0;
    if (ball.gutter) {
      t.term = GUTTERBALL;
    } else {
      t.term = NONE;
      t.caption = std::to_string(ball.pinsThisBall) + " PIN" + (ball.pinsThisBall > 1 ? "S" : "");
    }
    return t;
  }
  if (ball.mode == TEN_PIN && ball.shot == 1) {
    t.term = SPARE;
    t.run = 0;
    return t;
  }
  t.run = ball.run + 1;
  t.term = STRIKE;
  if (ball.mode == TIME_TRIAL) {
    if (t.run % Tuning::TIME_TRIAL_RUN_FOR_BONUS == 0) {
      t.bonusSeconds = Tuning::TIME_TRIAL_RUN_BONUS_SECONDS;
      t.caption = "+" + std::to_string(t.bonusSeconds) + " sec";
    }
    return t;
  }
  if (t.run == 2) {
    t.term = DOUBLE;
  } else if (t.run == 3) {
    t.term = TURKEY;
  } else if (t.run >= 4 && t.run <= 11) {
    t.term = BAGGER;
    t.caption = runCaptions[static_cast<size_t>(t.run)];
  } else if (t.run > 11) {
    t.shown = false;
  }
  return t;
}
