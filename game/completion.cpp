// The end of a game: music, lifetime statistics, the submission to the
// high-score table and the results screen with its panel.
#include <algorithm>

#include "game/mainScript.h"
#include "game/ui.h"
#include "online/vgHighScoresScript.h"
#include "startup/resourcesPindrift.h"

namespace {
void show(pf::Node* n, bool on) {
  if (n) n->setActive(on);
}
}  // namespace

void mainScript::gameCompleteEvent() {
  if (saveData.musicVolVal > 0.0f && musicAudioSource) {
    musicAudioSource->stop();
    musicPlayNextTrack = false;
    musicAudioSource->volume = saveData.musicVolVal;
    if (resourcesComp && !resourcesComp->gameCompleteMusic.empty()) {
      musicAudioSource->clip = resourcesComp->gameCompleteMusic;
      musicAudioSource->loop = false;
      musicAudioSource->play();
    }
  }
  playSoundFX(gameCompleteSound, 1.0f);
  show(gameOverSPNewBestScore, false);
  show(gameOverSPPerfectScore, false);

  if (playerCount == 1 && modeType == NORMAL) {
    if (gameMode == TIME_TRIAL) {
      if (saveData.ttBestScore < scoreValue) {
        show(gameOverSPNewBestScore, true);
        saveData.ttBestScore = scoreValue;
      }
    } else {
      const int T = runningTotalScoreArray[0][9];
      if (saveData.tpBestScore < T) {
        show(gameOverSPNewBestScore, true);
        saveData.tpBestScore = T;
      }
      if (T == 300) {
        saveData.tpTotal300 = pf::countUp(saveData.tpTotal300);
        show(gameOverSPPerfectScore, true);
      }
      saveData.tpTotalScore = pf::countUp(saveData.tpTotalScore, T);
    }
  }
  calculateCommonStats();
  saveData.tpGamesPlayed = pf::countUp(saveData.tpGamesPlayed);
  saveData.Save(saveData);

  show(gameOverParticlesParent, true);
  show(gameOverPanelDraw, false);
  show(gameOverPanelSinglePlayer, false);
  show(gameOverPanelVsCPU, false);
  show(gameOverPanelPassNPlay, false);

  auto total = [this](int p) { return runningTotalScoreArray[static_cast<size_t>(p)][9]; };
  auto name = [this](int p) {
    return p >= 0 && p < static_cast<int>(saveData.playerNames.size()) ? saveData.playerNames[static_cast<size_t>(p)] : std::string();
  };
  if (modeType == VS_CPU) {
    const int H = total(0), C = total(1);
    if (H == C) {
      show(gameOverPanelDraw, true);
    } else {
      show(gameOverPanelVsCPU, true);
      ui::setText(gameOverVsCPUP1NameText, name(0));
      ui::setText(gameOverVsCPUScoreP1Text, std::to_string(H));
      ui::setText(gameOverVsCPUScoreP2Text, std::to_string(C));
      ui::setText(gameOverVsCPUWinnerNameText, H > C ? name(0) : std::string("CPU"));
      if (H < C) show(gameOverParticlesParent, false);
    }
  } else if (playerCount == 2 && total(0) == total(1)) {
    show(gameOverPanelDraw, true);
  } else if (playerCount == 1) {
    show(gameOverPanelSinglePlayer, true);
    ui::setText(gameOverSinglePlayerScoreText, std::to_string(gameMode == TIME_TRIAL ? scoreValue : total(0)));
  } else {
    // Ranked list: each row pairs a total with the last player in order who has it.
    std::array<int, 4> sorted{};
    for (int p = 0; p < 4; ++p) sorted[static_cast<size_t>(p)] = total(p);
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    std::string list;
    for (int r = 0; r < playerCount; ++r) {
      int who = 0;
      for (int p = 0; p < 4; ++p)
        if (total(p) == sorted[static_cast<size_t>(r)]) who = p;
      if (r > 0) list += "\n";
      list += name(who) + " :  " + std::to_string(sorted[static_cast<size_t>(r)]);
    }
    show(gameOverPanelPassNPlay, true);
    ui::setText(gameOverPassNPlayAllScoresText, list);
    ui::setText(gameOverPassNPlayNameText, name(passNPlayWinner));
  }

  if (vgHighScoresComp) vgHighScoresComp->submitScore(saveData.tpTotalStrikes, saveData.playerNames[0]);

  show(gameOverButtonsParent, false);
  switchScreen(GameOver);
  fadeInOutMenuBG(true);
  invoke("showGameOverBtnsInvoke", 2.0f);
  show(gameOverLoadingRound, true);
}

void mainScript::showGameOverBtnsInvoke() {
  show(gameOverLoadingRound, false);
  show(gameOverButtonsParent, true);
}

void mainScript::onClickGameOverStats() {
  show(gameOverParticlesParent, false);
  setTextsInStatsScreen();
  switchScreen(Stats);
}
