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
  removeGameSnapshot();
  gameInProgress = false;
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
      const int T = finalTotal(0);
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
  replayGameComplete();

  show(gameOverParticlesParent, true);
  show(gameOverPanelDraw, false);
  show(gameOverPanelSinglePlayer, false);
  show(gameOverPanelVsCPU, false);
  show(gameOverPanelPassNPlay, false);

  auto total = [this](int p) { return finalTotal(p); };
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
    // Ranked list: every player once, highest first, ties in turn order.
    std::array<int, 4> order{0, 1, 2, 3};
    const auto players = order.begin() + std::clamp(playerCount, 0, 4);
    std::stable_sort(order.begin(), players, [&](int a, int b) { return total(a) > total(b); });
    std::string list;
    for (auto it = order.begin(); it != players; ++it) {
      if (it != order.begin()) list += "\n";
      list += name(*it) + " :  " + std::to_string(total(*it));
    }
    show(gameOverPanelPassNPlay, true);
    ui::setText(gameOverPassNPlayAllScoresText, list);
    ui::setText(gameOverPassNPlayNameText, name(passNPlayWinner));
  }

  if (vgHighScoresComp) vgHighScoresComp->submitScore(saveData.tpTotalStrikes, saveData.playerNames[0]);

  show(gameOverButtonsParent, false);
  switchScreen(GameOver);
  fadeInOutMenuBG(true);
  invokeOp<&mainScript::showGameOverBtnsInvoke>(2.0f);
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
