#include "platform/StopSignals.h"

#include <SDL.h>

#include <csignal>

namespace pf {
namespace {
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onStopSignal(int sig) {
  // The first one asks; a second one (the program stuck somewhere that
  // never looks) ends it at once.
  if (g_signal != 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_signal = sig;
}
}  // namespace

void catchStopSignals() {
  // SDL would turn these into a quit event, which only a window's event loop reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction sa = {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

int stopSignal() { return static_cast<int>(g_signal); }

}  // namespace pf
