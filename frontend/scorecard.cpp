// The in-game overlays: the scorecard, the current-turn banner and the bottom
// blinking text, and the turn hand-over when the scorecard closes.
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Engine.h"

void mainScript::showScorecard() {
  if (scorecardObj) scorecardObj->setActive(true);
  scorecardActive = true;
  // 0 is open and 1 is hidden, for the card and the turn banner alike.
  scorecardAnimTarget = 0;
  scorecardCurrentPlayer = currentTurn;
  playButtonClickSound();
  setScoreTextsOnScorecard();
}

void mainScript::onClickScorecardArrow() {
  // scorecardActive stays true until the closing slide is over, so the arrow is ignored during it
  // too.
  if (scorecardActive) return;
  showScorecard();
  // Marks a card opened just to look: hideScorecard then skips onScorecardHide, which would start
  // the next turn.
  scorecardShowingFromArrow = true;
  // The banner is drawn over the card; it steps aside while the card is open.
  scorecardHidBanner = curTurnAnimTarget == 0;
  hideCurrentTurnDisplay();
}

void mainScript::hideScorecard() {
  scorecardAnimTarget = 1;
  if (scorecardShowingFromArrow && scorecardHidBanner) showCurrentTurnDisplay();
  scorecardHidBanner = false;
  if (!scorecardShowingFromArrow) onScorecardHide();
  // Cleared only after both tests above have read it, ready for the next showing.
  scorecardShowingFromArrow = false;
  cancelInvokeOp<&mainScript::scorecardHideInvoke>();
}

void mainScript::setScoreTextsOnScorecard() {
  const size_t p = static_cast<size_t>(std::clamp(scorecardCurrentPlayer, 0, 3));
  for (size_t k = 0; k < 21; ++k) {
    ui::setText(scorecardScoreTexts[k], "");
    if (!eachShotScoreString[p][k].empty()) ui::setText(scorecardScoreTexts[k], eachShotScoreString[p][k]);
    if (k < 10) {
      ui::setText(scorecardTotalTexts[k], "");
      // -1 marks a frame with no total yet and leaves its box blank; a total of 0 is written as
      // "0".
      if (runningTotalScoreArray[p][k] != -1) ui::setText(scorecardTotalTexts[k], std::to_string(runningTotalScoreArray[p][k]));
    }
  }
  // The buttons of those playing are enabled first, then the shown player's is disabled; the other
  // order would enable it again.
  for (int k = 0; k < playerCount && k < 4; ++k) ui::setInteractable(scorecardNamesBtnsObj[static_cast<size_t>(k)], true);
  ui::setInteractable(scorecardNamesBtnsObj[p], false);
}

void mainScript::scorecardNamesBtnsOnClick(int val) {
  if (val < 0 || val > 3) return;
  scorecardCurrentPlayer = val;
  setScoreTextsOnScorecard();
  if (playerCount > 1) playButtonClickSound();
}

void mainScript::onScorecardHide() {
  if (curShot == 0) {
    // The name is refreshed before showCurrentTurnDisplay below copies it into the banner. In
    // VS_CPU, turn 1 belongs to the computer.
    curPlayerName = saveData.playerNames[static_cast<size_t>(currentTurn)];
    if (modeType == VS_CPU) {
      if (currentTurn == 1) aiStart();
      else aiPlaying = false;
    }
  } else if (aiPlaying) {
    // Later shots of a turn keep aiPlaying as it was, so the computer carries on by itself.
    aiStart();
  }
  if (playerCount != 1) showCurrentTurnDisplay();
}

// At v = 0 the card is at scorecardTargetPosY, opaque, with the arrow at -180 degrees; at v = 1 it
// is at y 0, clear, with the arrow at 0. At v = 0.25 it sits at three quarters of the target
// height with alpha 0.75.
void mainScript::poseScorecard() {
  const float v = scorecardAnimValue;
  if (scorecardParentRectTransform) {
    pf::Vec2 p = ui::anchoredPosition(scorecardParentRectTransform);
    p.y = scorecardTargetPosY - scorecardTargetPosY * v;
    ui::setAnchoredPosition(scorecardParentRectTransform, p);
  }
  ui::setAlpha(scorecardCanvasGroup, 1.0f - v);
  if (scorecardArrowTransform) scorecardArrowTransform->node()->setLocalEulerAngles(pf::Vec3(0, 0, (1.0f - v) * -180.0f));
}

void mainScript::scorecardUpdate() {
  pf::Engine& e = pf::Engine::get();
  scorecardAnimValue = pf::smoothDamp(scorecardAnimValue, scorecardAnimTarget, scorecardAnimVel, 0.2f, e.deltaTime());
  const float v = scorecardAnimValue;
  poseScorecard();
  // The damped value only creeps towards 1, so 0.998 counts as closed.
  if (v > 0.998f) {
    scorecardActive = false;
    if (scorecardObj) scorecardObj->setActive(false);
  }
  const pf::Input& in = e.input();
  // A press closes the card only when it is almost fully open and the press y is under 60% of the
  // screen height: under 600 on a screen 1000 high.
  if (in.pointerPressed() && !ballReachedEnd && v < 0.02f && !bGameComplete && in.pressPosition().y < screenHeight * 0.6f)
    hideScorecard();
}

void mainScript::curTurnDisplayUpdate() {
  curTurnAnimValue = pf::smoothDamp(curTurnAnimValue, curTurnAnimTarget, curTurnAnimVel, 0.15f, pf::Engine::get().deltaTime());
  if (curTurnDisplayRectTransform) {
    pf::Vec2 p = ui::anchoredPosition(curTurnDisplayRectTransform);
    // Value 0 gives the authored x and value 1 gives x 0, the hidden place.
    p.x = curTurnDisplayTargetPosX - curTurnAnimValue * curTurnDisplayTargetPosX;
    ui::setAnchoredPosition(curTurnDisplayRectTransform, p);
  }
}

// A one-player game never animates the banner, so one left up by the last
// game of several players would sit over the lane: keep it in its hidden place.
void mainScript::curTurnDisplayPark() {
  curTurnAnimValue = curTurnAnimTarget = 1;
  // Leftover velocity would push the value off 1 at the next update.
  curTurnAnimVel = 0;
  if (curTurnDisplayRectTransform) {
    pf::Vec2 p = ui::anchoredPosition(curTurnDisplayRectTransform);
    p.x = 0;
    ui::setAnchoredPosition(curTurnDisplayRectTransform, p);
  }
}

void mainScript::showCurrentTurnDisplay() {
  // The name is copied now; a later change to curPlayerName needs another call to show.
  ui::setText(curTurnDisplayText, curPlayerName);
  curTurnAnimTarget = 0;
}

void mainScript::hideCurrentTurnDisplay() { curTurnAnimTarget = 1; }

void mainScript::showBottomBlinkingText(const std::string& val) {
  if (bottomBlinkingTextObj) bottomBlinkingTextObj->setActive(true);
  ui::setText(bottomBlinkingTextText, val);
}

void mainScript::hideBottomBlinkingText() {
  if (bottomBlinkingTextObj) bottomBlinkingTextObj->setActive(false);
}
