// The end of a game: music, lifetime statistics, the submission to the
// high-score table and the results screen with its panel.
#include <algorithm>

#include "game/mainScript.h"
#include "game/modeRules.h"
#include "game/ui.h"
#include "online/vgHighScoresScript.h"
#include "platform/Audio.h"
#include "startup/resourcesPindrift.h"

namespace {
void show(pf::Node* n, bool on) {
  if (n) n->setActive(on);
}

// The game's own tune in place of the playlist, at the music volume.
void playCompletionMusic(mainScript& m) {
  if (m.saveData.musicVolVal <= 0.0f || !m.musicAudioSource) return;
  m.musicAudioSource->stop();
  m.musicPlayNextTrack = false;
  m.musicAudioSource->volume = m.saveData.musicVolVal;
  if (m.resourcesComp && !m.resourcesComp->gameCompleteMusic.empty()) {
    m.musicAudioSource->clip = m.resourcesComp->gameCompleteMusic;
    m.musicAudioSource->loop = false;
    m.musicAudioSource->play();
  }
}

// A one-player game (never one against the computer) may set a best score;
// a ten-pin one adds to the lifetime totals. Shows the best-score and perfect
// game marks it earns.
void recordSinglePlayerGame(mainScript& m) {
  if (m.playerCount != 1 || m.modeType != MODE_TYPE::NORMAL) return;
  SaveSystem& save = m.saveData;
  if (m.gameMode == GAME_MODE::TIME_TRIAL) {
    if (save.ttBestScore < m.scoreValue) {
      show(m.gameOverSPNewBestScore, true);
      save.ttBestScore = m.scoreValue;
    }
    return;
  }
  const int total = m.finalTotal(0);
  if (save.tpBestScore < total) {
    show(m.gameOverSPNewBestScore, true);
    save.tpBestScore = total;
  }
  if (total == 300) {
    save.tpTotal300 = pf::countUp(save.tpTotal300);
    show(m.gameOverSPPerfectScore, true);
  }
  save.tpTotalScore = pf::countUp(save.tpTotalScore, total);
}

std::string playerName(const mainScript& m, int p) {
  return p >= 0 && p < static_cast<int>(m.saveData.playerNames.size()) ? m.saveData.playerNames[static_cast<size_t>(p)]
                                                                       : std::string();
}

// The results panel of the kind of game: a draw, the match against the
// computer, one player's score, or every player ranked.
void showResultsPanel(mainScript& m) {
  show(m.gameOverParticlesParent, true);
  show(m.gameOverPanelDraw, false);
  show(m.gameOverPanelSinglePlayer, false);
  show(m.gameOverPanelVsCPU, false);
  show(m.gameOverPanelPassNPlay, false);
  std::array<int, 4> totals{};
  for (int p = 0; p < 4; ++p) totals[static_cast<size_t>(p)] = m.finalTotal(p);
  const Results r = resultsFor(m.modeType, m.playerCount, totals);
  switch (r.panel) {
    case ResultsPanel::Draw: show(m.gameOverPanelDraw, true); break;
    case ResultsPanel::VsCpu:
      show(m.gameOverPanelVsCPU, true);
      ui::setText(m.gameOverVsCPUP1NameText, playerName(m, 0));
      ui::setText(m.gameOverVsCPUScoreP1Text, std::to_string(totals[0]));
      ui::setText(m.gameOverVsCPUScoreP2Text, std::to_string(totals[1]));
      ui::setText(m.gameOverVsCPUWinnerNameText, r.humanWon ? playerName(m, 0) : std::string("CPU"));
      if (!r.humanWon) show(m.gameOverParticlesParent, false);
      break;
    case ResultsPanel::Single:
      show(m.gameOverPanelSinglePlayer, true);
      ui::setText(m.gameOverSinglePlayerScoreText,
                  std::to_string(m.gameMode == GAME_MODE::TIME_TRIAL ? m.scoreValue : totals[0]));
      break;
    case ResultsPanel::Ranked: {
      std::string list;
      for (int k = 0; k < r.shown; ++k) {
        const int p = r.order[static_cast<size_t>(k)];
        if (k > 0) list += "\n";
        list += playerName(m, p) + " :  " + std::to_string(totals[static_cast<size_t>(p)]);
      }
      show(m.gameOverPanelPassNPlay, true);
      ui::setText(m.gameOverPassNPlayAllScoresText, list);
      ui::setText(m.gameOverPassNPlayNameText, playerName(m, m.passNPlayWinner));
      break;
    }
  }
}
}  // namespace

void mainScript::gameCompleteEvent() {
  removeGameSnapshot();
  gameInProgress = false;
  playCompletionMusic(*this);
  playSoundFX(gameCompleteSound, 1.0f);
  show(gameOverSPNewBestScore, false);
  show(gameOverSPPerfectScore, false);

  recordSinglePlayerGame(*this);
  calculateCommonStats();
  saveData.tpGamesPlayed = pf::countUp(saveData.tpGamesPlayed);
  saveData.Save(saveData);
  replayGameComplete();

  showResultsPanel(*this);
  if (vgHighScoresComp) vgHighScoresComp->submitScore(saveData.tpTotalStrikes, saveData.playerNames[0]);

  // The buttons come after a moment, while the round loader turns.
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
