// The high-score answer parser: any answer is a 25-row table or refused,
// and a refusal leaves the rows and threshold as they were.
#include <cstdlib>

#include "FuzzData.h"
#include "online/vgHighScoresScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  std::array<std::string, vgHighScoresScript::TOTAL_SCORES_COUNT> lines;
  std::array<std::array<std::string, 3>, vgHighScoresScript::TOTAL_SCORES_COUNT> rows;
  lines.fill("kept");
  int minScore = -12345;
  if (!vgHighScoresScript::parseScores(fuzz::text(data, size), lines, rows, minScore)) {
    for (const auto& l : lines)
      if (l != "kept") std::abort();
    if (minScore != -12345) std::abort();
  }
  return 0;
}
