// Music volume, the click sound, the rating prompt's timing and the spin and
// settings-tab state that start-up sets.
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Prefs.h"

void mainScript::setMenuMusicVol(float val) {
  if (!musicAudioSource) return;
  musicAudioSource->volume = saveData.musicVolVal * val;
  if (saveData.musicVolVal > 0.0f && !musicAudioSource->isPlaying()) musicPlayNextTrack = true;
}

void mainScript::playButtonClickSound() {
  if (saveData.soundEnabled && uiAudioSource && !buttonClickSound.empty()) uiAudioSource->playOneShot(buttonClickSound);
}

void mainScript::askToRate() {
  if (alreadyAskedToRate || startupCounter < 3 || pf::Prefs::hasKey("userRated")) return;
  alreadyAskedToRate = true;
  switchScreen(RateGameMsg);
}

void mainScript::setSpinToggleOption(bool val) {
  saveData.spinAfterThrow = val;
  ui::setToggle(spinToggleComponent1, val);
  ui::setToggle(spinToggleComponent2, !val);
}

void mainScript::switchSettingsGroup(int val) {
  curSettingsGroup = val;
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
