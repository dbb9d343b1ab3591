// Ten-pin scoring: what each ball writes, frame scores as soon as their bonus
// balls are known, the end of the game and its winner.
#include "game/mainScript.h"

void mainScript::resetScoreArrays() {
  for (size_t p = 0; p < 4; ++p) {
    eachShotScoreArray[p].fill(-1);
    eachShotScoreString[p].fill("");
    runningTotalScoreArray[p].fill(-1);
    strikeSpareArray[p].fill(-1);
  }
}

namespace {
// A frame's mark is written only while it is still unknown.
void mark(std::array<int, 10>& row, int frame, int value) {
  if (frame >= 0 && frame < 10 && row[static_cast<size_t>(frame)] == -1) row[static_cast<size_t>(frame)] = value;
}
}  // namespace

void mainScript::recordBall() {
  const size_t p = static_cast<size_t>(currentTurn);
  int& n = throwNumber[p];
  int& b = throwNumForString[p];
  // The turn logic gives no ball past box 20; refuse rather than overrun.
  if (n > 20 || b > 20) return;
  auto& shots = eachShotScoreArray[p];
  auto& boxes = eachShotScoreString[p];
  if (curShot == 1) {
    shots[static_cast<size_t>(n)] = totalFallenPins - (n > 0 ? shots[static_cast<size_t>(n - 1)] : 0);
    if (totalFallenPins == 10) {
      boxes[static_cast<size_t>(b)] = "/";
      mark(strikeSpareArray[p], curFrame, 2);
      if (playerCount == 1) ++saveData.tpTotalSpares;
    } else {
      boxes[static_cast<size_t>(b)] = std::to_string(shots[static_cast<size_t>(n)]);
      mark(strikeSpareArray[p], curFrame, 0);
    }
    ++n;
    ++b;
    resetPins();
  } else if (totalFallenPins == 10) {
    shots[static_cast<size_t>(n)] = 10;
    ++n;
    if (curFrame <= 8) {
      boxes[static_cast<size_t>(b)] = " ";
      ++b;
    }
    if (b <= 20) boxes[static_cast<size_t>(b)] = "X";
    ++b;
    mark(strikeSpareArray[p], curFrame, 1);
    resetPins();
    if (playerCount == 1) ++saveData.tpTotalStrikes;
  } else {
    shots[static_cast<size_t>(n)] = totalFallenPins;
    boxes[static_cast<size_t>(b)] = std::to_string(totalFallenPins);
    ++n;
    ++b;
    calculateFrameScores();
    if (nextFrameToCalculate[p] > 9) resetPins();
    else curShot = 1;
  }
}

void mainScript::calculateFrameScores() {
  const size_t p = static_cast<size_t>(currentTurn);
  const int f = nextFrameToCalculate[p];
  if (f > 9) return;
  int& s = nextFrameToCalculateShotNum[p];
  const int n = throwNumber[p];
  const auto& shots = eachShotScoreArray[p];
  const int m = strikeSpareArray[p][static_cast<size_t>(f)];
  int frameScore = 0;
  int nextS = s;
  bool scored = false;
  if (m == 1 && s + 2 < n) {
    frameScore = shots[static_cast<size_t>(s + 1)] + shots[static_cast<size_t>(s + 2)] + 10;
    nextS = n - 2;
    scored = true;
  } else if (m == 2 && s + 2 < n) {
    frameScore = shots[static_cast<size_t>(s + 2)] + 10;
    nextS = n - 1;
    scored = true;
  } else if (m == 0) {
    frameScore = totalFallenPins;
    nextS = n;
    scored = true;
  }
  if (scored) {
    runningTotalScoreArray[p][static_cast<size_t>(f)] =
        frameScore + (f >= 1 ? runningTotalScoreArray[p][static_cast<size_t>(f - 1)] : 0);
    ++nextFrameToCalculate[p];
    s = nextS;
  }
  setScoreTextsOnScorecard();

  const int need = CHEAT_ENABLED ? 1 : 10;
  int done = 0;
  for (int k = 0; k < playerCount; ++k)
    if (nextFrameToCalculate[static_cast<size_t>(k)] >= need) ++done;
  if (done == playerCount && !bGameComplete) {
    bGameComplete = true;
    if (playerCount >= 2) {
      int best = -1;
      for (size_t k = 0; k < 4; ++k) best = std::max(best, runningTotalScoreArray[k][9]);
      for (int k = 0; k < playerCount; ++k)
        if (runningTotalScoreArray[static_cast<size_t>(k)][9] == best) passNPlayWinner = k;
    }
    invoke("gameCompleteInvoke", 1.0f);
  }
}
