/*
 * Hides the promotion panel's parts on activation and, when asked, opens the store address held in
 * the build settings.
 */
#include "online/newGamePromo.h"

#include "game/settings.h"
#include "platform/Node.h"
#include "platform/System.h"

void newGamePromo::awake() { startTask(setUpPanel()); }

pf::Task newGamePromo::setUpPanel() {
  // A part that is absent from the scene is skipped.
  for (const char* part : {"Loading", "Loading/TimeoutAbortBtn", "Loading/ErrorText", "BGBlack", "GoToMoreGamesStore"})
    if (pf::Node* n = node()->find(part)) n->setActive(false);
  co_await pf::endOfFrame();
}

void newGamePromo::goToMoreGamesStore() { pf::System::openURL(BuildSettings::current().URL_GMG_STORE); }
