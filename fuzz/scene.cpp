// The scene loader: any text loads or fails with a message, never throws,
// aborts or runs away with the memory.
#include <cstdlib>
#include <memory>

#include "FuzzData.h"
#include "game/registerGame.h"
#include "platform/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  static std::unique_ptr<pf::Engine> engine = [] {
    registerGameComponents();
    return std::make_unique<pf::Engine>(pf::EngineOptions{});
  }();
  std::string error;
  auto scene = engine->parseScene("fuzz", fuzz::text(data, size), error);
  if (!scene && error.find("scene \"fuzz\"") == std::string::npos) std::abort();
  return 0;
}
