#pragma once
// SIGTERM and SIGINT as a polite request to stop: the program's loops see it
// between frames, the game writes its save as on quitting, and the process
// exits with the usual status (128 + the signal's number).
// Engine interface: game code may include this header.

namespace pf {

/// Catches SIGTERM and SIGINT from now on (and keeps SDL from catching them).
void catchStopSignals();
/// The signal that asked to stop, or 0.
int stopSignal();
/// The exit status for a stop by signal: 128 + its number.
inline int stopStatus() { return 128 + stopSignal(); }

}  // namespace pf
