#include "online/newGamePromo.h"

#include "game/settings.h"
#include "platform/System.h"

void newGamePromo::goToMoreGamesStore() { pf::System::openURL(BuildSettings::current().URL_GMG_STORE); }
