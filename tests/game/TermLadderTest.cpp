// The banner a resolved ball shows, and the strike run it leaves, for every
// rung of the ladder in both modes.
#include <gtest/gtest.h>

#include "game/mainScript.h"
#include "game/termLadder.h"

using enum GAME_MODE;
using enum TERM;

namespace {

// Each row gives termFor one resolved ball and the strike run before it, and the test compares the
// banner, the caption, the run left and the bonus seconds. Because the earlier run is part of the
// input, rows do not depend on one another and can be added in any order. The captions come from a
// default-built mainScript, so long runs are checked against the controller's own names.
struct Case {
  const char* what;
  // Rack down includes earlier balls at the same rack: the first spare row has 10 down, 3 of them
  // from this ball.
  BallFacts ball;  // mode, shot, rack down, pins this ball, gutter, run before
  bool shown;
  // Term and caption are compared only when shown is true, so the twelfth strike's STRIKE is a
  // filler.
  TERM term;
  const char* caption;
  int runAfter;
  // Seconds won: in time trial a run of 4 before the strike becomes 5 and earns 15, while 5
  // becomes 6 and earns 0.
  int bonus;
};

const Case CASES[] = {
    {"first strike", {TEN_PIN, 0, 10, 10, false, 0}, true, STRIKE, "", 1, 0},
    {"second in a row", {TEN_PIN, 0, 10, 10, false, 1}, true, DOUBLE, "", 2, 0},
    {"third in a row", {TEN_PIN, 0, 10, 10, false, 2}, true, TURKEY, "", 3, 0},
    {"fourth: the run's name", {TEN_PIN, 0, 10, 10, false, 3}, true, BAGGER, "FOUR", 4, 0},
    {"seventh", {TEN_PIN, 0, 10, 10, false, 6}, true, BAGGER, "SEVEN", 7, 0},
    {"eleventh", {TEN_PIN, 0, 10, 10, false, 10}, true, BAGGER, "ELEVEN", 11, 0},
    {"twelfth: the perfect game's last ball shows nothing", {TEN_PIN, 0, 10, 10, false, 11}, false, STRIKE, "", 12, 0},
    {"spare ends the run", {TEN_PIN, 1, 10, 3, false, 2}, true, SPARE, "", 0, 0},
    {"a spare that touched the gutter is still a spare", {TEN_PIN, 1, 10, 1, true, 0}, true, SPARE, "", 0, 0},
    {"a strike that touched the gutter is still a strike", {TEN_PIN, 0, 10, 10, true, 0}, true, STRIKE, "", 1, 0},
    {"gutter before the count", {TEN_PIN, 0, 4, 4, true, 3}, true, GUTTERBALL, "", 0, 0},
    {"no pins", {TEN_PIN, 0, 0, 0, false, 0}, true, NONE, "0 PIN", 0, 0},
    {"one pin", {TEN_PIN, 1, 9, 1, false, 0}, true, NONE, "1 PIN", 0, 0},
    {"seven pins end a run", {TEN_PIN, 0, 7, 7, false, 5}, true, NONE, "7 PINS", 0, 0},
    {"time trial strike", {TIME_TRIAL, 0, 10, 10, false, 0}, true, STRIKE, "", 1, 0},
    {"time trial: every second ball is a first ball", {TIME_TRIAL, 1, 10, 10, false, 1}, true, STRIKE, "", 2, 0},
    {"time trial: the fifth in a row wins time", {TIME_TRIAL, 0, 10, 10, false, 4}, true, STRIKE, "+15 sec", 5, 15},
    {"time trial: and the tenth", {TIME_TRIAL, 0, 10, 10, false, 9}, true, STRIKE, "+15 sec", 10, 15},
    {"time trial: no names for long runs", {TIME_TRIAL, 0, 10, 10, false, 5}, true, STRIKE, "", 6, 0},
    {"time trial: a miss ends the run", {TIME_TRIAL, 0, 8, 8, false, 4}, true, NONE, "8 PINS", 0, 0},
    {"time trial gutter", {TIME_TRIAL, 0, 0, 0, true, 2}, true, GUTTERBALL, "", 0, 0},
};

TEST(TermLadder, EachRungInBothModes) {
  const RunCaptions captions = mainScript().baggerTextsArray;
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    const BallTerm t = termFor(c.ball, captions);
    EXPECT_EQ(t.shown, c.shown);
    if (c.shown) {
      EXPECT_EQ(t.term, c.term);
      EXPECT_EQ(t.caption, c.caption);
    }
    // Checked even when no banner is shown, since the twelfth strike must still leave a run of 12.
    EXPECT_EQ(t.run, c.runAfter);
    EXPECT_EQ(t.bonusSeconds, c.bonus);
  }
}

}  // namespace
