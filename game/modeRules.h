#pragma once
// What each kind of game does differently, as pure functions of plain
// values: what a resolved ball does to the rack, and which results panel a
// finished game shows. The state stays in the controller; the banner of a
// ball is termFor (termLadder.h).
#include <array>

#include "game/types.h"

/// What the rack does after a ball is resolved.
enum class RackStep {
  TimeTrial,    ///< the time trial's scoring, and a full rack for every ball
  RecordFull,   ///< ten-pin: record the ball; the rack is reset for the next frame
  RecordSpare,  ///< ten-pin: pins counted down leave play first, the standing ones stay, then record
};

/// A ball that cleared the rack, or the second ball at it, ends the rack; a
/// first ball leaving pins standing leaves them for the second.
RackStep rackStepFor(GAME_MODE mode, int shot, int rackDown);

/// The results panel of a finished game.
enum class ResultsPanel {
  Draw,    ///< against the computer, or two players, with equal totals
  VsCpu,   ///< the match against the computer, and its winner
  Single,  ///< one player's score (the time trial's score, or the ten-pin total)
  Ranked,  ///< every player, highest first, ties in turn order
};

struct Results {
  ResultsPanel panel = ResultsPanel::Single;
  std::array<int, 4> order{0, 1, 2, 3};  ///< Ranked: players by total, highest first
  int shown = 1;                         ///< Ranked: how many of order are players
  bool humanWon = false;                 ///< VsCpu: the human's total is the higher
};

/// totals: each player's final total (ten-pin) in turn order.
Results resultsFor(MODE_TYPE type, int playerCount, const std::array<int, 4>& totals);
