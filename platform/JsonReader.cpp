/*
 * Checks JSON text against size and nesting limits, then parses it. readJsonFile fetches the text
 * and hands it to parseJson, which runs scan before the parser and parses either the original text
 * or the copy in which scan replaced overflowing numbers. A failure returns nullopt with the
 * reason in error.
 */
#include "platform/JsonReader.h"

#include <cerrno>
#include <cstdlib>

#include "platform/Files.h"

namespace pf {
namespace {

const char* const LARGEST_DOUBLE = "1.7976931348623157e308";

bool numberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// One pass over the text outside its strings: the nesting depth, and numbers
// that would overflow a double. Returns false (with why) past the depth.
// fixed receives the text with such numbers replaced, when any were.
bool scan(const std::string& t, int maxDepth, std::string& why, std::string& fixed, bool& changed) {
  int depth = 0;
  bool inString = false, escaped = false;
  size_t copiedUpTo = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    // Brackets and digits inside a string must not count. The character after a backslash is
    // passed over, so an escaped quote does not end the string.
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) {
        why = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return false;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      bool exponent = false;
      while (end < t.size() && numberChar(t[end])) exponent = exponent || t[end] == 'e' || t[end] == 'E', ++end;
      // Only an exponent or more than 300 digits can go past a double.
      if (exponent || end - i > 300) {
        const std::string token = t.substr(i, end - i);
        errno = 0;
        char* stop = nullptr;
        const double v = std::strtod(token.c_str(), &stop);
        // strtod may also report ERANGE for underflow, as with 1e-400; the size test leaves such
        // near-zero values alone.
        if (errno == ERANGE && (v > 1.0 || v < -1.0)) {
          // Copies the text since the last replacement: for [1,1e999] that is "[1,", then the
          // largest double, and the closing "]" follows after the loop.
          fixed.append(t, copiedUpTo, i - copiedUpTo);
          if (token[0] == '-') fixed += '-';
          fixed += LARGEST_DOUBLE;
          copiedUpTo = end;
          changed = true;
        }
      }
      // The loop's own increment then lands on the first character after the number.
      i = end - 1;
    }
  }
  if (changed) fixed.append(t, copiedUpTo, std::string::npos);
  return true;
}

}  // namespace

std::optional<Json> parseJson(const std::string& text, std::string& error, const JsonLimits& limits) {
  error.clear();
  if (text.size() > limits.maxBytes) {
    error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return std::nullopt;
  }
  std::string fixed;
  bool changed = false;
  if (!scan(text, limits.maxDepth, error, fixed, changed)) return std::nullopt;
  // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
  Json doc = Json::parse(changed ? fixed : text, nullptr, false);
  if (doc.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  return doc;
}

std::optional<Json> readJsonFile(const std::string& path, std::string& error, bool& missing, const JsonLimits& limits) {
  Files::ReadResult r = Files::read(path, limits.maxBytes);
  // Set before the text check, so a caller can tell an absent file from an unreadable one.
  missing = r.missing;
  if (!r.text) {
    error = r.error;
    return std::nullopt;
  }
  return parseJson(*r.text, error, limits);
}

}  // namespace pf
