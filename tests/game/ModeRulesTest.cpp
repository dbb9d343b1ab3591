// Each kind of game's rules as plain values: what a resolved ball does to the
// rack, and which results panel a finished game shows.
#include <gtest/gtest.h>

#include "game/modeRules.h"

using enum GAME_MODE;
using enum MODE_TYPE;

namespace {

TEST(ModeRules, WhatAResolvedBallDoesToTheRack) {
  struct Case {
    const char* what;
    GAME_MODE mode;
    // shot counts from zero, and rackDown is the total down in the rack after the ball, not that
    // ball's own pins: a spare is shot 1 with 10, whatever the first ball took.
    int shot, rackDown;
    RackStep step;
  };
  // In ten-pin, RecordSpare is expected only when a first ball leaves pins standing; in time trial
  // the step is the same for 10 down as for 3.
  const Case cases[] = {
      {"strike", TEN_PIN, 0, 10, RackStep::RecordFull},
      {"first ball leaving pins", TEN_PIN, 0, 7, RackStep::RecordSpare},
      {"first ball in the gutter", TEN_PIN, 0, 0, RackStep::RecordSpare},
      {"second ball, spare", TEN_PIN, 1, 10, RackStep::RecordFull},
      {"second ball, open frame", TEN_PIN, 1, 8, RackStep::RecordFull},
      {"time trial strike", TIME_TRIAL, 0, 10, RackStep::TimeTrial},
      {"time trial miss: a full rack all the same", TIME_TRIAL, 0, 3, RackStep::TimeTrial},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rackStepFor(c.mode, c.shot, c.rackDown), c.step) << c.what;
  }
}

TEST(ModeRules, WhichResultsAFinishedGameShows) {
  struct Case {
    const char* what;
    MODE_TYPE type;
    int players;
    // Indexed by player in turn order; slots from players upwards are filler zeros.
    std::array<int, 4> totals;
    ResultsPanel panel;
    // Player indices, best total first: {10, 40, 30, 20} gives {1, 2, 3, 0}. Equal totals keep
    // turn order, so {100, 140, 100} gives 1, 0, 2.
    std::array<int, 4> order;  // Ranked only
    bool humanWon;             // VsCpu only
  };
  // A tie between two players expects Draw even against the computer, so 120 to 120 must not give
  // the VsCpu panel.
  const Case cases[] = {
      {"one player", NORMAL, 1, {123, 0, 0, 0}, ResultsPanel::Single, {}, false},
      {"the human beats the computer", VS_CPU, 2, {150, 140, 0, 0}, ResultsPanel::VsCpu, {}, true},
      {"the computer wins", VS_CPU, 2, {90, 140, 0, 0}, ResultsPanel::VsCpu, {}, false},
      {"a tie with the computer", VS_CPU, 2, {120, 120, 0, 0}, ResultsPanel::Draw, {}, false},
      {"two players tied", NORMAL, 2, {99, 99, 0, 0}, ResultsPanel::Draw, {}, false},
      {"two players ranked", NORMAL, 2, {80, 99, 0, 0}, ResultsPanel::Ranked, {1, 0, 2, 3}, false},
      {"three players, ties in turn order", NORMAL, 3, {100, 140, 100, 0}, ResultsPanel::Ranked, {1, 0, 2, 3}, false},
      {"four players", NORMAL, 4, {10, 40, 30, 20}, ResultsPanel::Ranked, {1, 2, 3, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Results r = resultsFor(c.type, c.players, c.totals);
    EXPECT_EQ(r.panel, c.panel);
    if (c.panel == ResultsPanel::Ranked) {
      EXPECT_EQ(r.shown, c.players);
      // Stops at c.players, so the trailing 2, 3 in the two-player row is never compared.
      for (int k = 0; k < c.players; ++k) EXPECT_EQ(r.order[static_cast<size_t>(k)], c.order[static_cast<size_t>(k)]);
    }
    if (c.panel == ResultsPanel::VsCpu) {
      EXPECT_EQ(r.humanWon, c.humanWon);
    }
  }
}

}  // namespace
