#pragma once
// The one way the game reads JSON (save file, preferences, scenes, settings):
// a size limit and a nesting limit are checked before the parser runs, so a
// hostile file can neither exhaust the stack nor the memory, and a number too
// large for a double reads as the largest double of its sign (every reader
// then refuses it as out of range) instead of failing the whole document.
// Engine interface: game code may include this header.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/Component.h"

namespace pf {

struct JsonLimits {
  /// Longest text accepted, bytes (save file and preferences: 1 MB).
  size_t maxBytes = size_t{1} << 20;
  /// Deepest nesting of arrays and objects accepted.
  int maxDepth = 64;
};

/// Parses text; nullopt, with why in error, when it is not JSON or goes past a limit.
std::optional<Json> parseJson(const std::string& text, std::string& error, const JsonLimits& limits = {});

/// Reads a regular file (never a FIFO, device or folder) of at most
/// limits.maxBytes and parses it. missing is set when no file is there;
/// otherwise a nullopt result means the file is unreadable as JSON.
std::optional<Json> readJsonFile(const std::string& path, std::string& error, bool& missing,
                                 const JsonLimits& limits = {});

}  // namespace pf
