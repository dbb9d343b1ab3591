#pragma once
// PNG writing for screenshots (written atomically like every other file), and
// images packed in memory the way PNG packs them (rows of differences,
// deflated) for art kept until it is first drawn.
// Engine back end: only the engine (platform/) includes this header.
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

/// rgba: width x height pixels, rows top first. False (and a logged line) on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

/// RGBA pixels packed without loss: each byte as the difference from the
/// same channel of the pixel before it, deflated.
std::vector<uint8_t> packPixels(const std::vector<uint8_t>& rgba, int width);
/// packPixels undone; false when the bytes are not `size` pixels' worth.
bool unpackPixels(const std::vector<uint8_t>& packed, int width, size_t size, std::vector<uint8_t>& rgba);

}  // namespace pf
