#pragma once
// PNG writing for screenshots (written atomically like every other file).
// Engine back end: only the engine (platform/) includes this header.
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

/// rgba: width x height pixels, rows top first. False (and a logged line) on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace pf
