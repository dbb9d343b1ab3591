#pragma once
// Registers every sound and music clip the scenes name with the engine's
// clip library (lengths now, samples when a device needs them).
#include <string>
#include <vector>

/// Adds the game's clips to pf::audio::ClipLibrary. Safe to call again.
void registerAudioClips();
/// Names of the clips registerAudioClips adds.
std::vector<std::string> audioClipNames();
