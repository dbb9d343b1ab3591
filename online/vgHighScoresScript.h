#pragma once
// The online high-score table's component. This holds what start-up gives
// it; the table itself (fetching, rows, submission) is built on top.
#include <string>

#include "platform/Component.h"

class vgHighScoresScript : public pf::ComponentT<vgHighScoresScript> {
 public:
  const char* typeName() const override { return "vgHighScoresScript"; }
  int playerScore = 0;
  std::string playerName;
  bool initDone = false;
  /// Start-up hands over the player's lifetime strikes and first name.
  void init(int score, const std::string& name) {
    playerScore = score;
    playerName = name;
    initDone = true;
  }
  /// Called after every completed game with the lifetime strikes and the
  /// first player's name.
  void submitScore(int scoreVal, const std::string& nameVal) {
    playerScore = scoreVal;
    playerName = nameVal;
  }
  void dump(pf::Json& j) const override {
    j["playerScore"] = playerScore;
    j["playerName"] = playerName;
    j["initDone"] = initDone;
  }
};
