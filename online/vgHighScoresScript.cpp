/*
 * Fetches the online score table, shows it in the scene with the player's own line marked, and
 * submits the player's score. init sets the score, name and addresses, builds the rows from one
 * template row, then starts the first fetch, so rows exist before an answer arrives. Each fetch
 * runs as a task that parses the answer into the shared table and redraws the panel; the first
 * good one also starts the submission, which needs the table's lowest score. A fetch can be
 * repeated at will, because a counter lets only the newest one write its result.
 */
#include "online/vgHighScoresScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "game/mainScript.h"
#include "game/settings.h"
#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace {

// Ends in a slash because it is a prefix for child names; the Contents node itself is looked up by
// its path without one.
const std::string CONTENTS = "HighScoresParent/Panel/ScrollArea/Contents/";
// The table is 25 short lines and a submission's answer one; a server sending
// more is not a score server, and the request fails as any failure does.
constexpr size_t MAX_ANSWER_BYTES = 64 * 1024;
const pf::Vec4 OWN_ROW_COLOR(0.0f, 1.0f, 0.0f, 0.47058824f);
const pf::Vec4 OTHER_ROW_COLOR(0.0f, 0.0f, 0.0f, 0.3529412f);

// Text made of white space alone gives an empty string, so callers need only test for empty.
std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Strict decimal parse: one optional sign, then digits only, with white space allowed just around
// the number. " +12 " gives 12, while "-", "1 2" and "12a" fail. On failure out keeps its old
// value.
bool parseInt(const std::string& s, int& out) {
  const std::string t = trim(s);
  if (t.empty()) return false;
  size_t k = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (k == t.size()) return false;
  for (size_t i = k; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  // strtol reports overflow only by setting errno and never clears it, so an old ERANGE must be
  // wiped first. The int32 test is still needed where long has 64 bits.
  errno = 0;
  const long v = std::strtol(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// A missing node is logged but not fatal: the caller gets null and has to cope with it.
pf::Node* need(const std::string& path) {
  pf::Node* n = pf::Engine::get().find(path);
  if (!n) pf::logError("high scores: scene node " + path + " is missing");
  return n;
}

// Logs a missing component only when the node exists, since need has already reported a missing
// node.
template <class T>
T* needComp(const std::string& path) {
  pf::Node* n = need(path);
  T* c = n ? n->get<T>() : nullptr;
  if (n && !c) pf::logError("high scores: scene node " + path + " lacks its component");
  return c;
}

void show(pf::Node* n, bool on) {
  if (n) n->setActive(on);
}

// The rank figure on each medal's light face: a deep tone of its own metal.
const pf::Vec4 MEDAL_INK[3] = {pf::Vec4(0.30f, 0.19f, 0.0f, 1.0f), pf::Vec4(0.14f, 0.17f, 0.22f, 1.0f),
                               pf::Vec4(0.25f, 0.09f, 0.02f, 1.0f)};

// Trailing slashes are dropped because init appends paths that begin with one.
std::string baseUrl() {
  std::string b = BuildSettings::current().scoreServerUrl;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b;
}

}  // namespace

// Only a list of exactly three names is taken, as buildRows indexes the array by place 0 to 2; any
// other length is reported and the present names stay.
void vgHighScoresScript::load(pf::FieldReader& r) {
  std::vector<std::string> medals;
  if (r.field("medalImagesArray", medals)) {
    if (medals.size() == 3) medalImagesArray = medals;
    else r.error("medalImagesArray needs 3 sprite names");
  }
}

void vgHighScoresScript::dump(pf::Json& j) const {
  j["scoreToSubmit"] = scoreToSubmit;
  j["playerNameString"] = playerNameString;
  j["initalScoreSubmitted"] = initalScoreSubmitted;
  j["vgHighScoresGetError"] = vgHighScoresGetError;
  j["vgHighScoresMinScoreVal"] = vgHighScoresMinScoreVal;
  j["formText"] = formText;
}

void vgHighScoresScript::setNameAndScore(int scoreVal, std::string nameVal) {
  scoreToSubmit = scoreVal;
  playerNameString = nameVal.empty() ? std::string("Player") : std::move(nameVal);
}

// The order matters: the addresses and the rows must be in place before getScores, whose task uses
// both.
void vgHighScoresScript::init(int scoreVal, std::string nameVal) {
  setNameAndScore(scoreVal, std::move(nameVal));
  const std::string base = baseUrl();
  phpSubmitUrl = base + "/games/highscores/submit-score.php";
  phpGetScoresUrl = base + "/games/highscores/get-scores.php?id=" + std::to_string(mainScript::THIS_GAME_ID);
  if (BuildSettings::current().scoreServerSecret.empty())
    pf::logWarn("no score server secret set (PINDRIFT_SCORES_SECRET): the server will refuse submissions");
  buildRows();
  getScores();
}

void vgHighScoresScript::buildRows() {
  vghsPanelRectTrans = needComp<pf::RectTransform>("HighScoresParent/Panel");
  vghsScrollAreaObj = need("HighScoresParent/Panel/ScrollArea");
  vghsScrollContentsRectTrans = needComp<pf::RectTransform>("HighScoresParent/Panel/ScrollArea/Contents");
  vghsErrorText = need("HighScoresParent/Panel/ErrorText");
  vghsLoadingRound = need("HighScoresParent/Panel/LoadingRound");
  vghsYouLabelTrans = need(CONTENTS + "YouLabel");
  vghsOutPlaceRowObj = need("HighScoresParent/Panel/OutPlace");
  vghsOutPlaceRankText = needComp<pf::Text>("HighScoresParent/Panel/OutPlace/Row/Rank/Text");
  vghsOutPlaceNameText = needComp<pf::Text>("HighScoresParent/Panel/OutPlace/Row/Name");
  vghsOutPlaceScore = needComp<pf::Text>("HighScoresParent/Panel/OutPlace/Row/Score");
  for (pf::Text* t : {vghsOutPlaceNameText, vghsOutPlaceScore})
    if (t) t->richText = false;
  // Cleared first, so that leaving early for want of a template row leaves null entries and no
  // pointers from an earlier build.
  vghsRowsObjArray = {};
  vghsNamesTextArray = {};
  vghsScoresTextArray = {};
  // Kept as the base for refreshHighScoresGui, which sets the panel's lower edge from this value
  // and not from the current one; repeated refreshes therefore cannot add up.
  if (vghsPanelRectTrans) vghsPanelRectOffsetMin = vghsPanelRectTrans->offsetMin();
  if (vghsScrollContentsRectTrans) {
    pf::Vec2 s = vghsScrollContentsRectTrans->sizeDelta();
    ui::setSizeDelta(vghsScrollContentsRectTrans, pf::Vec2(s.x, 2048.0f));
  }
  pf::Node* row0 = need(CONTENTS + "Row0");
  if (!row0 || !row0->parent()) return;
  pf::Engine& e = pf::Engine::get();
  // The template's ink must be read before the loop, whose first pass recolours that same row for
  // gold; places 4 and on get this plain colour back.
  const pf::Text* rank0 = row0->find("Rank/Text") ? row0->find("Rank/Text")->get<pf::Text>() : nullptr;
  const pf::Vec4 plainInk = rank0 ? rank0->color : pf::Vec4(1.0f);
  for (int i = 0; i < TOTAL_SCORES_COUNT; ++i) {
    // Rows go downwards, so y is negative: row 2 lies two row heights plus two spacings below
    // zero. The template itself is not moved.
    const float y = -static_cast<float>(ROW_HEIGHT + ROW_SPACING) * static_cast<float>(i);
    pf::Node* row = row0;
    if (i >= 1) {
      auto copy = row0->clone();
      copy->name = "Row" + std::to_string(i);
      row = row0->parent()->addChild(std::move(copy));
      if (auto* rt = row->get<pf::RectTransform>()) {
        pf::Vec2 p = rt->anchoredPosition();
        rt->setAnchoredPosition(pf::Vec2(p.x, y));
      }
      // Every copy shows its own place; the template's "1" would otherwise
      // stand on the second and third medals too.
      if (auto* t = row->find("Rank/Text") ? row->find("Rank/Text")->get<pf::Text>() : nullptr)
        ui::setText(t, std::to_string(i + 1));
      // Only the first place keeps the sparkle.
      if (i < 3)
        if (pf::Node* p = row->find("Rank/Medal/Particle")) e.destroy(p);
    }
    // Copies are made from the first row once its figure is inked for gold.
    if (auto* t = row->find("Rank/Text") ? row->find("Rank/Text")->get<pf::Text>() : nullptr)
      t->color = i < 3 ? MEDAL_INK[static_cast<size_t>(i)] : plainInk;
    // The first three places swap in their own medal sprite; later rows lose the medal node, and
    // its sparkle with it.
    if (pf::Node* medal = row->find("Rank/Medal")) {
      if (i < 3) {
        if (auto* img = medal->get<pf::Image>()) img->sprite = medalImagesArray[static_cast<size_t>(i)];
      } else {
        e.destroy(medal);
      }
    }
    if (pf::Node* name = row->find("Name"))
      if (auto* rt = name->get<pf::RectTransform>()) rt->setOffsetMin(pf::Vec2(102.0f, rt->offsetMin().y));
    vghsRowsObjArray[static_cast<size_t>(i)] = row;
    // The texts are found by full path, which works for the copies only because each was renamed
    // and added beside the template above.
    const std::string path = CONTENTS + "Row" + std::to_string(i);
    vghsNamesTextArray[static_cast<size_t>(i)] = needComp<pf::Text>(path + "/Name");
    vghsScoresTextArray[static_cast<size_t>(i)] = needComp<pf::Text>(path + "/Score");
    // Downloaded text never reads mark-up.
    if (auto* t = vghsNamesTextArray[static_cast<size_t>(i)]) t->richText = false;
    if (auto* t = vghsScoresTextArray[static_cast<size_t>(i)]) t->richText = false;
  }
}

// Sends without fetching first, so the score is measured against the lowest one known from the
// last good fetch.
void vgHighScoresScript::submitScore(int scoreVal, std::string nameVal) {
  setNameAndScore(scoreVal, std::move(nameVal));
  startTask(vgSubmitScore());
}

void vgHighScoresScript::getScores() { startTask(vgGetHighScores()); }

// Turns the answer into rows of id, name and score. It is all or nothing: the three outputs are
// written only after every check has passed, so a bad answer leaves the previous table whole.
bool vgHighScoresScript::parseScores(const std::string& text, std::array<std::string, TOTAL_SCORES_COUNT>& lines,
                                     std::array<std::array<std::string, 3>, TOTAL_SCORES_COUNT>& rows,
                                     int& minScore) {
  // Trimming removes the final newline, which would otherwise count as the start of a 26th line.
  const std::string t = trim(text);
  if (t.empty()) return false;
  std::array<std::string, TOTAL_SCORES_COUNT> ls;
  std::array<std::array<std::string, 3>, TOTAL_SCORES_COUNT> rs;
  size_t start = 0;
  for (int i = 0;; ++i) {
    // The count is tested before the line is stored, so a 26th line is refused instead of being
    // written past the array.
    const size_t nl = t.find('\n', start);
    if (i >= TOTAL_SCORES_COUNT) return false;  // more than 25 lines
    ls[static_cast<size_t>(i)] = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (nl == std::string::npos) {
      if (i != TOTAL_SCORES_COUNT - 1) return false;  // fewer than 25
      break;
    }
    start = nl + 1;
  }
  for (size_t i = 0; i < ls.size(); ++i) {
    const std::string& l = ls[i];
    // Two commas are required; a third ends the score and what follows is ignored. In
    // "7,Ann,120,x" the commas are at 1, 5 and 9, giving "7", "Ann" and "120". Without a third
    // comma the score runs to the end of the line.
    const size_t a = l.find(',');
    const size_t b = a == std::string::npos ? a : l.find(',', a + 1);
    if (b == std::string::npos) return false;
    const size_t c = l.find(',', b + 1);
    rs[i] = {l.substr(0, a), l.substr(a + 1, b - a - 1), l.substr(b + 1, c == std::string::npos ? c : c - b - 1)};
  }
  // Only the last line's score must be a number, as it becomes the threshold for submitting; the
  // other scores stay text and are shown as received.
  int last = 0;
  if (!parseInt(rs[TOTAL_SCORES_COUNT - 1][2], last)) return false;
  lines = ls;
  rows = rs;
  minScore = last;
  return true;
}

pf::Task vgHighScoresScript::vgGetHighScores() {
  // A newer fetch replaces a running one; the older task sees it and stops.
  const int generation = ++fetchGeneration_;
  ++fetchesStarted;
  show(vghsErrorText, false);
  show(vghsLoadingRound, true);
  show(vghsScrollAreaObj, false);
  show(vghsOutPlaceRowObj, false);
  // The counter was raised before this abort, so whenever the older task resumes it finds itself
  // outdated and leaves the table and panel alone.
  if (wwwVGHighScoresData && !wwwVGHighScoresData->isDone()) wwwVGHighScoresData->abort();
  auto req = pf::HttpRequest::get(phpGetScoresUrl, 0.0, MAX_ANSWER_BYTES);
  wwwVGHighScoresData = req;
  co_await pf::request(*req);
  if (generation != fetchGeneration_) co_return;
  // Reads the local req, not the member, and on failure sets only the error flag; the last good
  // table and its lowest score remain.
  if (req->error()) {
    pf::logWarn("high scores: fetch failed: " + req->errorText());
    vgHighScoresGetError = true;
  } else if (!parseScores(req->body(), vgHighScoresTempArray, vgHighScoresArray, vgHighScoresMinScoreVal)) {
    pf::logWarn("high scores: the server's answer is not a 25-line table");
    vgHighScoresGetError = true;
  } else {
    vgHighScoresGetError = false;
    // The automatic submission waits for a good table because it is compared with the lowest
    // score. The flag makes it happen once per component, whether or not the score was high enough
    // to be sent.
    if (!initalScoreSubmitted) {
      startTask(vgSubmitScore());
      initalScoreSubmitted = true;
    }
  }
  refreshHighScoresGui();
}

pf::Task vgHighScoresScript::vgSubmitScore() {
  // The score must beat the last line, not equal it: with a lowest score of 120, 120 is not sent
  // and 121 is.
  if (scoreToSubmit <= vgHighScoresMinScoreVal) co_return;
  formText = "Please Wait...";
  const pf::HttpRequest::Form form{
      {"secretKey", BuildSettings::current().scoreServerSecret},
      {"playerName", playerNameString},
      {"gameScore", std::to_string(scoreToSubmit)},
      {"gameId", std::to_string(mainScript::THIS_GAME_ID)},
      {"uid", mainScript::vgPlayerStaticID},
      {"pl", "2"},
  };
  auto req = pf::HttpRequest::postForm(phpSubmitUrl, form, 0.0, MAX_ANSWER_BYTES);
  submitRequest_ = req;
  ++submissionsSent;
  co_await pf::request(*req);
  if (req->error()) {
    pf::logWarn("high scores: submission failed: " + req->errorText());
  } else {
    // The answer is only kept and logged. The table is not fetched again here, so a newly listed
    // score appears with the next getScores.
    formText = req->body();
    pf::logInfo("high scores: submission answered: " + formText);
  }
}

void vgHighScoresScript::placeMarker(pf::Node* row) {
  if (!vghsYouLabelTrans || vghsYouLabelTrans->parent() == row) return;
  // Nodes cannot change parent here, so the marker moves as a copy.
  auto copy = vghsYouLabelTrans->clone();
  // The copy is taken before the original is destroyed, and the member must then point to the
  // copy, since the old node is no longer usable.
  pf::Engine::get().destroy(vghsYouLabelTrans);
  vghsYouLabelTrans = row->addChild(std::move(copy));
  vghsYouLabelTrans->setSiblingIndex(0);  // beneath the row's medal, rank and texts
}

// Draws either the error text alone or the table. In the table, the player's line is coloured and
// scrolled into view; if there is none, a separate row below shows an estimated rank.
void vgHighScoresScript::refreshHighScoresGui() {
  if (vgHighScoresGetError) {
    show(vghsScrollAreaObj, false);
    show(vghsErrorText, true);
    show(vghsLoadingRound, false);
    show(vghsOutPlaceRowObj, false);
    return;
  }
  show(vghsScrollAreaObj, true);
  show(vghsErrorText, false);
  show(vghsLoadingRound, false);
  // Hidden up front because the marker may still sit in a row from the previous table; it comes
  // back only if the player is listed.
  show(vghsYouLabelTrans, false);
  bool found = false;
  int ownRow = -1;
  for (size_t i = 0; i < static_cast<size_t>(TOTAL_SCORES_COUNT); ++i) {
    ui::setText(vghsNamesTextArray[i], vgHighScoresArray[i][1]);
    ui::setText(vghsScoresTextArray[i], vgHighScoresArray[i][2]);
    pf::Node* row = vghsRowsObjArray[i];
    auto* bg = row ? row->get<pf::Image>() : nullptr;
    // Should the id occur more than once, each such row is coloured, but the marker and the scroll
    // position end at the last of them.
    if (vgHighScoresArray[i][0] == mainScript::vgPlayerStaticID) {
      found = true;
      if (bg) bg->color = OWN_ROW_COLOR;
      if (row) placeMarker(row);
      show(vghsYouLabelTrans, true);
      ownRow = static_cast<int>(i);
    } else if (bg) {
      bg->color = OTHER_ROW_COLOR;
    }
  }
  if (found) {
    show(vghsOutPlaceRowObj, false);
    if (vghsPanelRectTrans) vghsPanelRectTrans->setOffsetMin(vghsPanelRectOffsetMin);
    scrollToRow(ownRow);
  } else {
    ui::setText(vghsOutPlaceRankText, calculateOutPlaceRank());
    ui::setText(vghsOutPlaceNameText, playerNameString);
    ui::setText(vghsOutPlaceScore, std::to_string(scoreToSubmit));
    show(vghsOutPlaceRowObj, true);
    // Raises the panel's lower edge by one row and its spacing to make room for the extra row; the
    // branch above restores the saved edge.
    if (vghsPanelRectTrans)
      vghsPanelRectTrans->setOffsetMin(vghsPanelRectOffsetMin +
                                       pf::Vec2(0.0f, static_cast<float>(ROW_HEIGHT + ROW_SPACING)));
  }
}

void vgHighScoresScript::scrollToRow(int i) {
  if (!vghsScrollContentsRectTrans || !vghsScrollAreaObj) return;
  const auto* view = vghsScrollAreaObj->get<pf::RectTransform>();
  // The row comes into view, but the list never scrolls past its ends: row 0
  // would otherwise leave an empty band above line 1.
  const float most = view ? std::max(0.0f, vghsScrollContentsRectTrans->size().y - view->size().y) : 0.0f;
  // The 80 leaves some of the list visible above the row. Row 0 gives -80, which is clamped to 0.
  // The upper limit is never below 0, as std::clamp requires, and without a view it is 0, so the
  // list stays at its top.
  const float y = std::clamp(static_cast<float>(ROW_HEIGHT) * static_cast<float>(i) - 80.0f, 0.0f, most);
  const pf::Vec2 p = vghsScrollContentsRectTrans->anchoredPosition();
  ui::setAnchoredPosition(vghsScrollContentsRectTrans, pf::Vec2(p.x, y));
}

// The rank is an estimate, 123 places per missing point after 27. With a lowest score of 100, a
// score of 98 gives 2 * 123 + 27 = 273, and 101 gives -96, raised to 26. The sum is done in long
// long because the product can exceed an int.
std::string vgHighScoresScript::calculateOutPlaceRank() const {
  // A player above the 25th count but not (yet) listed, e.g. while the first
  // submission is on its way, would get 27 or less, even a negative rank: such
  // a player is shown at the first place after the table.
  const long long rank = (static_cast<long long>(vgHighScoresMinScoreVal) - scoreToSubmit) * 123 + 27;
  return std::to_string(std::max<long long>(rank, TOTAL_SCORES_COUNT + 1));
}

// Makes opening the screen an operation that can be called by name. Each visit starts a new fetch,
// so the table is not left over from the last one, and clears the button's badge.
void registerHighScoresOperations() {
  mainScript::addOperation("goToHighScores", [](mainScript& m) {
    m.switchScreen(SCREENS::HighScores);
    m.gameNameOut();
    if (m.vgHighScoresComp) m.vgHighScoresComp->getScores();
    if (m.highScoresBtnBadge) m.highScoresBtnBadge->setActive(false);
  });
}
