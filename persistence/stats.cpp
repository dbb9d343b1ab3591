// Launch counting, the save record's load, and the lifetime play-time counter.
#include <cmath>

#include "game/mainScript.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

void mainScript::loadSavedData() {
  startupCounter = pf::Prefs::getInt("startupCounter", 0) + 1;
  pf::Prefs::setInt("startupCounter", startupCounter);
  saveData = SaveSystem();
  saveData = saveData.Load();
  vgPlayerStaticID = saveData.vgPlayerID;
  if (!saveData.ballsUnlocked.empty() && saveData.ballsUnlocked[0] == 0)
    for (size_t k = 0; k < 16 && k < saveData.ballsUnlocked.size(); ++k) saveData.ballsUnlocked[k] = 1;
}

void mainScript::calculateCommonStats() {
  const double t = pf::Engine::get().time();
  saveData.timePlayed += static_cast<int>(std::floor(t - timeAlreadySaved));
  timeAlreadySaved = static_cast<int>(t);
}
