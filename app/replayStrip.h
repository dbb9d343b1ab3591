#pragma once
// The best ball of the last finished game as one picture for sharing: eight
// frames across the hit, side by side, drawn with the real scene from the
// replay camera (pindrift --offscreen --replay-strip FILE.png).
#include <string>

namespace pf {
class Engine;
class Renderer;
}  // namespace pf

/// Frames in a strip, and how much each drawn frame is shrunk in it.
constexpr int REPLAY_STRIP_FRAMES = 8, REPLAY_STRIP_SHRINK = 2;

/// Draws the strip of the data folder's best ball into `file`. 0 when
/// written; 1 with one line on stderr when there is no best ball, its file
/// is not one, or the picture could not be made.
int runReplayStrip(pf::Engine& e, pf::Renderer& r, const std::string& file);
