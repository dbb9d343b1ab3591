// The browser build has no command line to ask for a strip: a page shows the
// replay itself, and the strip is the desktop program's (replayStrip.cpp).
#include "app/replayStrip.h"

int runReplayStrip(pf::Engine&, pf::Renderer&, const std::string&) { return 1; }
