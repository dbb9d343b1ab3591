#pragma once
// 16-bit PCM WAV files of clips, for listening to what the generators make.
// Engine back end: only the engine (platform/) includes this header.
#include <string>

#include "platform/audio/Clip.h"

namespace pf::audio {

/// The bytes of a 16-bit PCM WAV file holding clip (samples clamped to [-1, 1]).
std::string wavBytes(const Clip& clip);
/// Writes clip to path (atomically); false and a logged reason on failure.
bool writeWav(const std::string& path, const Clip& clip);

}  // namespace pf::audio
