// The developer console: opened by repeated taps on the About screen's
// version label; a command line with a few debug switches.
#include <algorithm>
#include <cctype>

#include "console/fps.h"
#include "game/mainScript.h"
#include "game/settings.h"
#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace {
// Removes each match in place and searches again from the start, so a match formed by joining the
// two sides of a cut goes too. `what` must not be empty: an empty string is found at 0 forever and
// the loop would not end.
void eraseAll(std::string& s, const std::string& what) {
  for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}
}  // namespace

void mainScript::consoleInit() {
  consoleInputCmdField = needComp<pf::InputField>("Canvas/AllParent/Console/BG/Group/InputCmdField");
  consoleDebugDataField = needComp<pf::InputField>("Canvas/AllParent/Console/BG/Group/DebugDataField");
  if (!consoleInputCmdField) return;
  consoleInputCmdField->onEndEdit.add([this](const std::string&) {
    // Return or keypad Enter this frame (the on-screen keyboard's done key
    // arrives as Return too).
    if (pf::Engine::get().input().returnPressed()) onClickConsoleEnter();
  });
}

// The count has to pass the threshold, not just reach it. Opening the console stores a key whose
// presence alone, whatever its value, lets a single tap open it from then on, until the
// preferences are deleted.
void mainScript::onClickConsoleBtn() {
  consoleTapCount = pf::countUp(consoleTapCount);
  if (consoleTapCount > BuildSettings::current().consoleTapThreshold || pf::Prefs::hasKey("consoleActivated")) {
    gameNameTargetPos = 1;
    switchScreen(Console);
    pf::Prefs::setInt("consoleActivated", 1);
  }
}

void mainScript::consoleOnInputEvent() {
  // Selecting the field asks for the on-screen keyboard, empty.
  pf::Engine::get().input().keyboardRequested = true;
}

// consoleOutputStr holds the whole log and the field is rewritten from it on each call; replaceVal
// drops the earlier lines first.
void mainScript::consoleDebugText(const std::string& str, bool replaceVal) {
  consoleOutputStr = replaceVal ? str + "\n" : consoleOutputStr + str + "\n";
  ui::setInput(consoleDebugDataField, consoleOutputStr);
}

void mainScript::onClickConsoleEnter() {
  std::string text = ui::getInput(consoleInputCmdField);
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
  // non-ASCII text can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (text.empty()) return;
  // A switch is on unless the text holds "false" or a minus. "FPS -" becomes "fps -", so on is
  // false and the key is "fps"; plain "fps" or "fps +" turns it on.
  const bool on = text.find("false") == std::string::npos && text.find('-') == std::string::npos;
  std::string key = text;
  // Must follow the on/off test, since it strips the marks that test reads. Dropping spaces also
  // lets "player id" match "playerid".
  for (const char* w : {" ", "false", "-", "+"}) eraseAll(key, w);
  const std::string word = on ? "Enabled" : "Disabled";
  if (key == "clr" || key == "clear") {
    consoleOutputStr.clear();
    // Set directly, as consoleDebugText would leave a newline behind.
    ui::setInput(consoleDebugDataField, "");
  } else if (key == "pprefsdeleteall") {
    pf::Prefs::deleteAll();
    consoleDebugText("All preferences deleted", false);
  } else if (key == "debug") {
    consoleDebugText("Debug text output", true);
  } else if (key == "playerid") {
    consoleDebugText("VG Player ID: " + vgPlayerStaticID, false);
  } else if (key == "cheat") {
    CHEAT_ENABLED = on;
    consoleDebugText("Cheats " + word, false);
  } else if (key == "fps") {
    if (pf::Node* n = need("Canvas/AllParent/fps")) {
      if (auto* label = n->get<pf::Text>()) label->setEnabled(on);
      if (auto* counter = n->get<fps>()) counter->setEnabled(on);
    }
    consoleDebugText("FPS " + word, false);
  } else {
    consoleDebugText("<color=#FF2D2DFF>Unknown Command!</color>", false);
  }
}
