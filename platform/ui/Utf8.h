#pragma once
// Small UTF-8 helpers for text entry: lengths and edits by code point.
#include <cstdint>
#include <string>
#include <string_view>

namespace pf::utf8 {

/// Decodes the code point at s[i] and advances i; returns false (and skips
/// one byte) on a malformed or overlong sequence.
inline bool next(std::string_view s, size_t& i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return false;
  }
  uint32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  static constexpr uint32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < MIN[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += len;
  cp = v;
  return true;
}

/// Number of code points (a malformed byte counts as one).
inline size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    uint32_t cp;
    next(s, i, cp);
  }
  return n;
}

/// Removes the last code point; false when s is empty.
inline bool popBack(std::string& s) {
  if (s.empty()) return false;
  size_t i = s.size() - 1;
  // Step back over continuation bytes, at most three of them.
  while (i > 0 && s.size() - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  size_t check = i;
  uint32_t cp;
  if (!next(s, check, cp) || check != s.size()) i = s.size() - 1;  // stray byte: drop just it
  s.resize(i);
  return true;
}

/// The first n code points of s.
inline std::string_view prefix(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    uint32_t cp;
    next(s, i, cp);
  }
  return s.substr(0, i);
}

inline void append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace pf::utf8
