// Music volume, the click sound and the rating prompt's timing.
#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Audio.h"
#include "platform/Prefs.h"

void mainScript::setMenuMusicVol(float val) {
  if (!musicAudioSource) return;
  // The player's setting scales the requested level: 0.5 with val 0.4 plays at 0.2.
  musicAudioSource->volume = saveData.musicVolVal * val;
  // Only the player's setting counts here, so val 0 can still request a track.
  if (saveData.musicVolVal > 0.0f && !musicAudioSource->isPlaying()) musicPlayNextTrack = true;
}

void mainScript::playButtonClickSound() {
  if (saveData.soundEnabled && uiAudioSource && !buttonClickSound.empty()) uiAudioSource->playOneShot(buttonClickSound);
}

void mainScript::askToRate() {
  if (alreadyAskedToRate || startupCounter < 3 || pf::Prefs::hasKey("userRated")) return;
  // Set before switching, so later calls return early.
  alreadyAskedToRate = true;
  switchScreen(RateGameMsg);
}
