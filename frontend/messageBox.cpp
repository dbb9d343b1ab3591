// The message box requests and answers, and the confirmations that use it.
#include <utility>

#include "frontend/messageBoxScript.h"
#include "game/mainScript.h"
#include "platform/Engine.h"

namespace {
const std::array<std::string, 2> CANCEL_YES_LABELS{"CANCEL", "YES"};
}

// The request is stored in shared fields before the screen switches, so the box has its text and
// callbacks when it opens. Callbacks are method names; an empty one means no action.
void mainScript::messageBoxOk(const std::string& msg, const std::string& callback1) {
  messageBoxScript::msgText = msg;
  messageBoxScript::msgConfirmCallback1 = callback1;
  messageBoxScript::messageType = OK;
  switchScreen(MessageBox);
}

void mainScript::messageBoxCancelYes(const std::string& msg, const std::string& callback1, const std::string& callback2,
                                     const std::array<std::string, 2>& btnsText) {
  messageBoxScript::msgText = msg;
  messageBoxScript::msgConfirmCallback1 = callback1;
  messageBoxScript::msgConfirmCallback2 = callback2;
  // Label 0 belongs to cancel and callback1, label 1 to yes and callback2.
  messageBoxScript::msgBtnsText[0] = btnsText[0];
  messageBoxScript::msgBtnsText[1] = btnsText[1];
  messageBoxScript::messageType = CANCEL_YES;
  switchScreen(MessageBox);
}

void mainScript::messageBoxOnCancel() {
  // exchange() sets the flag and returns its old value, so only the first press counts, even if
  // the box is tapped again while closing. The flag must be false again before another box can be
  // answered.
  if (std::exchange(messageBoxScript::answered, true)) return;
  if (!messageBoxScript::msgConfirmCallback1.empty()) invoke(messageBoxScript::msgConfirmCallback1, 0.0f);
  switchToPrevScreen();
}

void mainScript::messageBoxOnYes() {
  // Shares the flag with cancel, so pressing both buttons runs one callback and goes back one
  // screen.
  if (std::exchange(messageBoxScript::answered, true)) return;
  if (!messageBoxScript::msgConfirmCallback2.empty()) invoke(messageBoxScript::msgConfirmCallback2, 0.0f);
  switchToPrevScreen();
}

void mainScript::askQuitGame() {
  // The empty first callback makes cancel just close the box. The second must match the name of
  // the method to run.
  messageBoxCancelYes("ARE YOU SURE YOU WANT TO QUIT THE GAME?", "", "callbackQuit", CANCEL_YES_LABELS);
}
void mainScript::askRestartGame() {
  messageBoxCancelYes("ARE YOU SURE YOU WANT TO RESTART THE GAME? GAME PROGRESS WILL BE LOST.", "", "callbackRestart",
                      CANCEL_YES_LABELS);
}
void mainScript::askCloseGame() {
  messageBoxCancelYes("ARE YOU SURE YOU WANT TO CLOSE THE GAME?", "", "callbackCloseGame", CANCEL_YES_LABELS);
}
void mainScript::askResetStats() {
  messageBoxCancelYes("ARE YOU SURE YOU WANT TO RESET THE STATS?", "", "callbackResetStats", CANCEL_YES_LABELS);
}
void mainScript::callbackCloseGame() { pf::Engine::get().quit(); }
