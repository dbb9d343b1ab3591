// The time trial: a two-minute clock, pins times a multiplier that grows with
// every consecutive strike, and 15 s more for every fifth strike in a row.
#include "frontend/termScript.h"
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Engine.h"

void mainScript::updateScore(int val) {
  scoreValue = val;
  ui::setText(igLeftTextText, std::to_string(val));
}

std::string mainScript::formatInGameTime(int curTime) {
  if (curTime <= 0) return "";
  std::string s;
  if (curTime >= 60) s = std::to_string(curTime / 60) + "m ";
  if (curTime % 60 > 0) s += std::to_string(curTime % 60) + "s";
  return s;
}

bool mainScript::timeTrialClock() {
  if (!ttTimerStarted || gameMode != TIME_TRIAL) return false;
  const double elapsed = pf::Engine::get().time() - static_cast<double>(ttGameStartTime);
  const int remaining = static_cast<int>(static_cast<double>(ttCurrentTime) - elapsed);
  ui::setText(igRightTextText, formatInGameTime(remaining));
  if (remaining >= 1) return false;
  bGameComplete = true;
  if (termsScriptComp) termsScriptComp->showTerm(NONE, "TIME'S UP");
  invokeOp<&mainScript::gameCompleteInvoke>(2.0f);
  return true;
}

void mainScript::timeTrialBall() {
  // The strike run and the bonus were settled when the term was announced.
  ++throwNumber[static_cast<size_t>(currentTurn)];
  // A ball still rolling when the clock ran out does not count: the results
  // and the statistics read the score when time is up.
  if (!bGameComplete) {
    updateScore(scoreValue + totalFallenPins * ttScoreMultiplier);
    ttScoreMultiplier = totalFallenPins == 10 ? ttScoreMultiplier + 1 : 1;
    ui::setText(igMultiplierTextText, "x" + std::to_string(ttScoreMultiplier));
  }
  resetPins();
}
