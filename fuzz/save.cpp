// The save file reader: any text gives a usable record, and what it writes
// reads back as the same record.
#include <cstdlib>

#include "FuzzData.h"
#include "persistence/SaveSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  bool ok = false, partial = false;
  const SaveSystem s = SaveSystem::fromJson(fuzz::text(data, size), ok, partial);
  // Other parts index these without checking.
  if (s.playerNames.size() < 4 || s.ballsUnlocked.size() < 16 || s.selectedBall.size() < 4 || s.randomBall.size() < 4)
    std::abort();
  for (size_t i = 0; i < 4; ++i)
    if (s.selectedBall[i] < 0 || s.selectedBall[i] > 15) std::abort();
  const std::string written = s.toJson();
  bool ok2 = false, partial2 = false;
  const SaveSystem back = SaveSystem::fromJson(written, ok2, partial2);
  if (!ok2 || back.toJson() != written) std::abort();
  return 0;
}
