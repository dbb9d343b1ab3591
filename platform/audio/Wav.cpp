/*
 * Builds a whole WAV file in memory, a 44-byte header followed by the samples as 16-bit integers,
 * and hands it to Files to write in one go.
 */
#include "platform/audio/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Files.h"

namespace pf::audio {

namespace {
void put(std::string& b, uint32_t v, int bytes) {
  // Lowest byte first, as WAV requires: 0x0102 in two bytes becomes 02 01.
  for (int k = 0; k < bytes; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
}  // namespace

std::string wavBytes(const Clip& clip) {
  const uint32_t ch = static_cast<uint32_t>(clip.channels);
  const uint32_t rate = static_cast<uint32_t>(clip.rate);
  const uint32_t data = static_cast<uint32_t>(clip.size() * 2);
  std::string b;
  b.reserve(44 + data);
  b += "RIFF";
  // The RIFF size leaves out its own 8-byte chunk head, hence 36 and not 44.
  put(b, 36 + data, 4);
  b += "WAVEfmt ";
  put(b, 16, 4);
  put(b, 1, 2);  // PCM
  put(b, ch, 2);
  put(b, rate, 4);
  put(b, rate * ch * 2, 4);
  put(b, ch * 2, 2);
  put(b, 16, 2);
  b += "data";
  put(b, data, 4);
  for (size_t i = 0; i < clip.size(); ++i) {
    const long q = std::lround(std::clamp(clip.sample(i), -1.0f, 1.0f) * 32767.0f);
    put(b, static_cast<uint32_t>(static_cast<int16_t>(q)) & 0xFFFFu, 2);
  }
  return b;
}

bool writeWav(const std::string& path, const Clip& clip) { return Files::writeAtomic(path, wavBytes(clip)); }

}  // namespace pf::audio
