/*
 * Stateless decisions from plain values: one picks the rack's treatment after a ball, the other
 * turns final totals into a results panel.
 */
#include "game/modeRules.h"

#include <algorithm>

RackStep rackStepFor(GAME_MODE mode, int shot, int rackDown) {
  if (mode == GAME_MODE::TIME_TRIAL) return RackStep::TimeTrial;
  // shot counts from 0, so 1 is the second ball.
  return shot == 1 || rackDown == 10 ? RackStep::RecordFull : RackStep::RecordSpare;
}

Results resultsFor(MODE_TYPE type, int playerCount, const std::array<int, 4>& totals) {
  Results r;
  if (type == MODE_TYPE::VS_CPU) {
    r.panel = totals[0] == totals[1] ? ResultsPanel::Draw : ResultsPanel::VsCpu;
    r.humanWon = totals[0] > totals[1];
    return r;
  }
  if (playerCount == 2 && totals[0] == totals[1]) {
    r.panel = ResultsPanel::Draw;
  } else if (playerCount == 1) {
    r.panel = ResultsPanel::Single;
  } else {
    r.panel = ResultsPanel::Ranked;
    // Keeps the sort's end within the four entries of order.
    r.shown = std::clamp(playerCount, 0, 4);
    const auto players = r.order.begin() + r.shown;
    // Three players with totals 120, 150, 150 give order 1, 2, 0, and the unused fourth entry
    // stays 3.
    std::stable_sort(r.order.begin(), players,
                     [&](int a, int b) { return totals[static_cast<size_t>(a)] > totals[static_cast<size_t>(b)]; });
  }
  return r;
}
