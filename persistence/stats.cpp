// Launch counting, the save record's load, and the lifetime play-time counter.
#include <cmath>

#include "game/mainScript.h"
#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

void mainScript::loadSavedData() {
  startupCounter = pf::countUp(pf::Prefs::getInt("startupCounter", 0));
  pf::Prefs::setInt("startupCounter", startupCounter);
  // Load takes the file name and the ID alphabet from the record it is called on and returns a new
  // record, so the live one goes back to its defaults first and is then replaced by the result.
  saveData = SaveSystem();
  saveData = saveData.Load();
  vgPlayerStaticID = saveData.vgPlayerID;
  // A zero in entry 0 opens the first 16 balls, in memory only until the next save. Entries from
  // 16 up keep their values.
  if (!saveData.ballsUnlocked.empty() && saveData.ballsUnlocked[0] == 0)
    for (size_t k = 0; k < 16 && k < saveData.ballsUnlocked.size(); ++k) saveData.ballsUnlocked[k] = 1;
}

void mainScript::calculateCommonStats() {
  const double t = pf::Engine::get().time();
  // The mark is cut to whole seconds, so fractions carry over: from a mark of 0, calls at 10.7 and
  // 11.2 seconds add 10 and then 1. A clock behind the mark adds nothing.
  saveData.timePlayed = pf::countUp(saveData.timePlayed, static_cast<long long>(std::floor(std::max(0.0, t - timeAlreadySaved))));
  timeAlreadySaved = static_cast<int>(t);
}

namespace {
// Paired by index with the values in setTextsInStatsScreen; reorder both together.
const char* STATS_TITLES[mainScript::TOTAL_STATS_ROWS] = {"TOTAL STRIKES :", "TOTAL SPARES :", "TOTAL THROWS :",
                                                          "GAMES PLAYED :",  "BEST SCORE :",   "AVERAGE SCORE :",
                                                          "TOTAL 300s :",    "TIME TRIAL BEST :", "TIME PLAYED :"};
const std::string ROWS = "Canvas/AllParent/Stats/BG/Group/Content";
}  // namespace

// Clones Title0 for each further row and keeps the Text components that setTextsInStatsScreen
// fills later. Without the content node or Title0 it returns before touching the arrays.
void mainScript::statsInit() {
  statsContentTrans = needComp<pf::RectTransform>(ROWS);
  pf::Node* row0 = need(ROWS + "/Title0");
  if (!statsContentTrans || !row0) return;
  statsUITitlesArray = {};
  statsUIValuesArray = {};
  statsUITitlesArray[0] = row0->get<pf::Text>();
  if (pf::Node* v = row0->findChild("Value")) statsUIValuesArray[0] = v->get<pf::Text>();
  for (int k = 1; k < TOTAL_STATS_ROWS; ++k) {
    pf::Node* row = pf::Engine::get().instantiate(*row0, statsContentTrans->node());
    row->name = "Title" + std::to_string(k);
    // Only x comes from the clone; y is counted down from 0, so row 2 sits two row steps below
    // that.
    if (auto* rt = row->get<pf::RectTransform>())
      rt->setAnchoredPosition(pf::Vec2(rt->anchoredPosition().x, static_cast<float>(-k * (STATS_ROW_HEIGHT + STATS_ROW_SPACING))));
    statsUITitlesArray[static_cast<size_t>(k)] = row->get<pf::Text>();
    if (pf::Node* v = row->findChild("Value")) statsUIValuesArray[static_cast<size_t>(k)] = v->get<pf::Text>();
  }
  statsContentTrans->setSizeDelta(pf::Vec2(statsContentTrans->sizeDelta().x, 590.0f));
}

// Units that are zero are left out: 3725 gives "1h 2m 5s" and 3605 gives "1h 5s".
std::string mainScript::formatTime(int curTime) {
  if (curTime <= 0) return "- -";
  std::string s;
  if (curTime >= 3600) s += std::to_string(curTime / 3600) + "h ";
  if ((curTime / 60) % 60 != 0) s += std::to_string((curTime / 60) % 60) + "m ";
  if (curTime % 60 != 0) s += std::to_string(curTime % 60) + "s";
  return s;
}

void mainScript::setTextsInStatsScreen() {
  const SaveSystem& d = saveData;
  // Integer division drops the fraction: 950 points in 4 games show 237. The inner test keeps a
  // record with points but no games from dividing by zero.
  const std::string average =
      d.tpTotalScore <= 0 ? "- -" : std::to_string(d.tpGamesPlayed == 0 ? 0 : d.tpTotalScore / d.tpGamesPlayed);
  const std::string values[TOTAL_STATS_ROWS] = {
      std::to_string(d.tpTotalStrikes), std::to_string(d.tpTotalSpares), std::to_string(d.tpTotalThrows),
      std::to_string(d.tpGamesPlayed),  std::to_string(d.tpBestScore),   average,
      std::to_string(d.tpTotal300),     std::to_string(d.ttBestScore),   formatTime(d.timePlayed)};
  for (size_t k = 0; k < static_cast<size_t>(TOTAL_STATS_ROWS); ++k) {
    ui::setText(statsUITitlesArray[k], STATS_TITLES[k]);
    ui::setText(statsUIValuesArray[k], values[k]);
  }
}

void mainScript::goToStats() {
  setTextsInStatsScreen();
  switchScreen(Stats);
}

void mainScript::callbackResetStats() {
  // Every lifetime figure the statistics screen shows starts again from zero.
  saveData.timePlayed = 0;
  saveData.tpTotalStrikes = saveData.tpTotalSpares = saveData.tpTotalThrows = 0;
  saveData.tpGamesPlayed = saveData.tpTotalScore = saveData.tpBestScore = saveData.tpTotal300 = 0;
  saveData.ttBestScore = 0;
  // Moves the mark to now; otherwise the next calculateCommonStats would add the time played
  // before the reset back in.
  timeAlreadySaved = static_cast<int>(pf::Engine::get().time());
  saveData.Save(saveData);
  setTextsInStatsScreen();
}
