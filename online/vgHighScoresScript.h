#pragma once
// The online high-score table: fetches the 25 best players of this game
// from the score server, lays them out in rows copied from the authored
// template (medals for the first three, the player's own row green with the
// marker, an extra row under the table when the player is not in it), and
// submits the player's lifetime strikes when they are high enough to enter.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Http.h"
#include "platform/Math.h"
#include "platform/Task.h"

namespace pf {
class Node;
class Text;
class RectTransform;
}  // namespace pf

class vgHighScoresScript : public pf::ComponentT<vgHighScoresScript> {
 public:
  const char* typeName() const override { return "vgHighScoresScript"; }
  void load(pf::FieldReader& r) override;
  void dump(pf::Json& j) const override;

  static constexpr int TOTAL_SCORES_COUNT = 25;  ///< rows in the table
  static constexpr int ROW_HEIGHT = 80;          ///< UI units
  static constexpr int ROW_SPACING = 2;          ///< rows are laid out 82 apart

  bool initalScoreSubmitted = false;  ///< the one automatic submission of the run has started
  int scoreToSubmit = 0;              ///< the player's lifetime strikes
  std::string playerNameString;       ///< "Player" when the first name is empty
  std::string formText;               ///< last submission's status; logged only
  std::string phpSubmitUrl;
  pf::RectTransform* vghsPanelRectTrans = nullptr;
  pf::Node* vghsScrollAreaObj = nullptr;
  pf::RectTransform* vghsScrollContentsRectTrans = nullptr;
  pf::Node* vghsErrorText = nullptr;
  pf::Node* vghsLoadingRound = nullptr;
  std::array<pf::Node*, TOTAL_SCORES_COUNT> vghsRowsObjArray{};
  std::array<pf::Text*, TOTAL_SCORES_COUNT> vghsNamesTextArray{};
  std::array<pf::Text*, TOTAL_SCORES_COUNT> vghsScoresTextArray{};
  pf::Node* vghsYouLabelTrans = nullptr;
  pf::Node* vghsOutPlaceRowObj = nullptr;
  pf::Text* vghsOutPlaceRankText = nullptr;
  pf::Text* vghsOutPlaceNameText = nullptr;
  pf::Text* vghsOutPlaceScore = nullptr;
  /// Sprites of the medals for places 1, 2 and 3 (scene field "medalImagesArray").
  std::vector<std::string> medalImagesArray{"medal_gold", "medal_silver", "medal_bronze"};
  pf::Vec2 vghsPanelRectOffsetMin{0.0f};
  std::shared_ptr<pf::HttpRequest> wwwVGHighScoresData;
  std::string phpGetScoresUrl;
  std::array<std::array<std::string, 3>, TOTAL_SCORES_COUNT> vgHighScoresArray{};
  std::array<std::string, TOTAL_SCORES_COUNT> vgHighScoresTempArray{};
  bool vgHighScoresGetError = false;
  int vgHighScoresMinScoreVal = 0;

  /// Start-up: the lifetime strikes and first player name; builds the rows
  /// and starts a fetch.
  void init(int scoreVal, std::string nameVal);
  /// Game completion: the new lifetime strikes; starts a submission.
  void submitScore(int scoreVal, std::string nameVal);
  /// Starts a fetch (a running one is dropped).
  void getScores();
  pf::Task vgGetHighScores();
  pf::Task vgSubmitScore();
  void refreshHighScoresGui();
  /// Rank text of the extra row: (25th count − own count) × 123 + 27.
  std::string calculateOutPlaceRank() const;

  /// Splits and checks a fetched answer (25 lines of id,name,count); false
  /// leaves rows and threshold untouched.
  static bool parseScores(const std::string& text, std::array<std::string, TOTAL_SCORES_COUNT>& lines,
                          std::array<std::array<std::string, 3>, TOTAL_SCORES_COUNT>& rows, int& minScore);

  /// Fetches and submissions started, and submissions actually sent.
  int fetchesStarted = 0;
  int submissionsSent = 0;

 private:
  void setNameAndScore(int scoreVal, std::string nameVal);
  void buildRows();
  void placeMarker(pf::Node* row);
  void scrollToRow(int i);
  int fetchGeneration_ = 0;
  std::shared_ptr<pf::HttpRequest> submitRequest_;
};

/// Adds the controller's "goToHighScores" operation.
void registerHighScoresOperations();
