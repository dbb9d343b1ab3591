#pragma once
// The more-games link: opens the store listing of the studio's games.
#include "platform/Component.h"

class newGamePromo : public pf::ComponentT<newGamePromo> {
 public:
  const char* typeName() const override { return "newGamePromo"; }
  void goToMoreGamesStore();
  void onClickGMGBtn() { goToMoreGamesStore(); }
};
