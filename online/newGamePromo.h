#pragma once
// The more-games link: opens the store listing of the studio's games. The
// promotion panel it sits on hides its parts when first activated and stays
// hidden for the whole run.
#include "platform/Component.h"
#include "platform/Task.h"

class newGamePromo : public pf::ComponentT<newGamePromo> {
 public:
  const char* typeName() const override { return "newGamePromo"; }
  void awake() override;
  void goToMoreGamesStore();
  void onClickGMGBtn() { goToMoreGamesStore(); }

 private:
  pf::Task setUpPanel();
};
