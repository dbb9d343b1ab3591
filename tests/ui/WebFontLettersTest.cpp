// The web build carries DejaVu Sans cut down to the letters in
// web/font-letters.txt: every letter the game's own texts use must be among
// them, or the page draws it as an empty box where the desktop draws it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Utf8.h"

namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "20-7E,A0-36F,FFFD" → {{0x20, 0x7E}, {0xA0, 0x36F}, {0xFFFD, 0xFFFD}}
std::vector<std::pair<uint32_t, uint32_t>> ranges(const std::string& text) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    if (item.find_first_not_of(" \n\t") == std::string::npos) continue;
    const size_t dash = item.find('-');
    const auto lo = static_cast<uint32_t>(std::stoul(item.substr(0, dash), nullptr, 16));
    const auto hi =
        dash == std::string::npos ? lo : static_cast<uint32_t>(std::stoul(item.substr(dash + 1), nullptr, 16));
    out.emplace_back(lo, hi);
  }
  return out;
}

TEST(WebFontLetters, EveryLetterOfTheGamesTextsIsKept) {
  const std::filesystem::path root = PINDRIFT_SOURCE_DIR;
  const auto kept = ranges(readAll(root / "web/font-letters.txt"));
  ASSERT_FALSE(kept.empty());
  auto isKept = [&](uint32_t cp) {
    for (const auto& [lo, hi] : kept)
      if (cp >= lo && cp <= hi) return true;
    return false;
  };
  // Sources and scenes alike: a label's text may be written in either.
  int files = 0;
  for (const char* dir :
       {"app", "console", "content", "frontend", "game", "online", "persistence", "platform", "startup", "effects"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".json")) continue;
      ++files;
      const std::string text = readAll(e.path());
      size_t i = 0;
      uint32_t cp = 0;
      while (i < text.size()) {
        if (!pf::utf8::next(text, i, cp)) continue;
        if (cp >= 0x80) {
          EXPECT_TRUE(isKept(cp)) << e.path() << ": U+" << std::hex << cp << " is not in the web font";
        }
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
