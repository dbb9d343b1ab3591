// The more-games link and the promotion panel that stays hidden.
#include "GameFixture.h"
#include "game/settings.h"
#include "platform/System.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;

namespace {

using MoreGames = GameFixture;

TEST_F(MoreGames, EachTapOpensTheStoreOnceAndThePanelStaysHidden) {
  bootToMenu();
  pf::System::clearRecord();
  for (int k = 1; k <= 2; ++k) {
    runOk("tap Canvas/AllParent/MainMenu/ButtonsParent/GMGBtn\nwait 1\n");
    ASSERT_EQ(pf::System::openedURLs().size(), static_cast<size_t>(k));
    EXPECT_EQ(pf::System::openedURLs().back(), BuildSettings::current().URL_GMG_STORE);
    EXPECT_EQ(game().curScreen, MainMenu);
  }
  // Even if the panel is brought up, its parts hide themselves.
  pf::Node* panel = engine->find("Canvas/AllParent/MoreGames");
  ASSERT_NE(panel, nullptr);
  panel->setActive(true);
  engine->frame();
  for (const char* part : {"Loading", "Loading/TimeoutAbortBtn", "Loading/ErrorText", "BGBlack", "GoToMoreGamesStore"})
    EXPECT_FALSE(panel->find(part)->activeSelf()) << part;
  EXPECT_FALSE(mainScript::promoActive);
}

}  // namespace
