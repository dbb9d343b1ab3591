// The settings screen's tabs and sound handlers, the about links and the
// rating prompt.
#include "game/mainScript.h"
#include "game/settings.h"
#include "game/ui.h"
#include "platform/Prefs.h"
#include "platform/System.h"

void mainScript::goToSettings() { switchScreen(Settings); }

// The two toggles show opposite answers to one setting, so both are written together to keep
// exactly one of them on.
void mainScript::setSpinToggleOption(bool val) {
  saveData.spinAfterThrow = val;
  ui::setToggle(spinToggleComponent1, val);
  ui::setToggle(spinToggleComponent2, !val);
}

void mainScript::switchSettingsGroup(int val) {
  curSettingsGroup = val;
  // Only the group whose index matches stays on; a value outside 0 and 1 would switch both off and
  // leave the marker where it is.
  for (size_t k = 0; k < 2; ++k)
    if (settingsGroupsArray[k]) settingsGroupsArray[k]->setActive(static_cast<int>(k) == curSettingsGroup);
  // The selected-tab marker moves under the chosen tab, behind its label,
  // and restarts its appearance.
  if (settingsSelectedTabArrowTrans && val >= 0 && val < 2 && settingsTabBtnsTransArray[static_cast<size_t>(val)]) {
    pf::Node* marker = settingsSelectedTabArrowTrans->node();
    marker->setParent(settingsTabBtnsTransArray[static_cast<size_t>(val)]->node());
    marker->setSiblingIndex(0);
    marker->setActive(false);
    marker->setActive(true);
  }
}

// Wraps around at both ends: going back from group 0 gives -1, which becomes 1.
void mainScript::settingsGroupNextPrev(int val) {
  curSettingsGroup += val;
  if (curSettingsGroup >= TOTAL_SETTINGS_GROUPS) curSettingsGroup = 0;
  if (curSettingsGroup < 0) curSettingsGroup = 1;
  switchSettingsGroup(curSettingsGroup);
}

void mainScript::onMusicSliderValueChange(float val) {
  saveData.musicVolVal = val;
  // Applies the new volume at once, at the full factor, and may also get silent music going again.
  setMenuMusicVol(1);
}

void mainScript::rateGameInit() {
  ui::setText(needComp<pf::Text>("Canvas/AllParent/RateGameMsg/BG/Box/Message"),
              "LOVE PINDRIFT HD?\nPLEASE RATE IT IN THE APP STORE!");
  ui::onClick(need("Canvas/AllParent/RateGameMsg/BG/Box/Later"), [this] { backButtonFunctions(); });
  ui::onClick(need("Canvas/AllParent/RateGameMsg/BG/Box/RateNow"), [this] { callbackRateGame(); });
}

void mainScript::callbackRateGame() {
  // Leaves the prompt first, which queues the main menu, and then records the answer. The plain
  // key is the one askToRate looks for; the other also carries the version. Choosing Later stores
  // neither, so that test still lets the prompt through.
  backButtonFunctions();
  pf::Prefs::setInt("userRated", 1);
  pf::Prefs::setInt(std::string("userRated") + version, 1);
  goToRateThisGame();
}

void mainScript::goToRateThisGame() { pf::System::openURL(BuildSettings::current().URL_GAME); }
void mainScript::goToVarloGamesSite() { pf::System::openURL(BuildSettings::current().URL_VG_WEBSITE); }
void mainScript::goToPrivacyPolicy() { pf::System::openURL(BuildSettings::current().URL_PRIVACY_POLICY); }
void mainScript::goToFacebook() { pf::System::openURL(BuildSettings::current().URL_FB_PAGE); }
void mainScript::goToTwitter() { pf::System::openURL(BuildSettings::current().URL_TWITTER); }
void mainScript::goToYouTube() { pf::System::openURL(BuildSettings::current().URL_YOUTUBE); }
