// Ten-pin scoring: what each ball writes, frame scores as soon as their bonus
// balls are known, the end of the game and its winner.
#include "game/mainScript.h"
#include "game/scoreSheet.h"

void mainScript::resetScoreArrays() {
  for (size_t p = 0; p < 4; ++p) {
    eachShotScoreArray[p].fill(-1);
    eachShotScoreString[p].fill("");
    runningTotalScoreArray[p].fill(-1);
    strikeSpareArray[p].fill(MARK_UNKNOWN);
  }
}

namespace {
// The current player's rows of the controller's score arrays.
ScoreRows rowsOf(mainScript& m, size_t p) {
  return {m.eachShotScoreArray[p],   m.eachShotScoreString[p],  m.runningTotalScoreArray[p],
          m.strikeSpareArray[p],     m.throwNumber[p],          m.throwNumForString[p],
          m.nextFrameToCalculate[p], m.nextFrameToCalculateShotNum[p]};
}
}  // namespace

void mainScript::recordBall() {
  const size_t p = static_cast<size_t>(currentTurn);
  const WrittenBall ball = writeBall(rowsOf(*this, p), curShot, curFrame, totalFallenPins);
  if (!ball.written) return;
  if (ball.secondBall) {
    if (ball.mark == BallMark::Spare && playerCount == 1) saveData.tpTotalSpares = pf::countUp(saveData.tpTotalSpares);
    resetPins();
  } else if (ball.mark == BallMark::Strike) {
    resetPins();
    if (playerCount == 1) saveData.tpTotalStrikes = pf::countUp(saveData.tpTotalStrikes);
  } else {
    // A first ball that left pins standing: score what it completes, then
    // throw at the rest, unless it was the player's last bonus ball.
    calculateFrameScores();
    if (nextFrameToCalculate[p] > 9) resetPins();
    else curShot = 1;
  }
}

void mainScript::calculateFrameScores() {
  scoringPass(rowsOf(*this, static_cast<size_t>(currentTurn)), totalFallenPins);
  setScoreTextsOnScorecard();

  const int need = CHEAT_ENABLED ? 1 : 10;
  int done = 0;
  for (int k = 0; k < playerCount; ++k)
    if (nextFrameToCalculate[static_cast<size_t>(k)] >= need) ++done;
  if (done == playerCount && !bGameComplete) {
    bGameComplete = true;
    if (playerCount >= 2) {
      int best = -1;
      for (int k = 0; k < playerCount; ++k) best = std::max(best, finalTotal(k));
      for (int k = 0; k < playerCount; ++k)
        if (finalTotal(k) == best) passNPlayWinner = k;
    }
    invokeOp<&mainScript::gameCompleteInvoke>(1.0f);
  }
}

int mainScript::finalTotal(int p) const {
  if (p < 0 || p >= 4) return 0;
  const auto& row = runningTotalScoreArray[static_cast<size_t>(p)];
  for (size_t f = row.size(); f-- > 0;)
    if (row[f] >= 0) return row[f];
  return 0;
}
