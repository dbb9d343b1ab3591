// The script parser: any script text is read, and its commands start or end
// the run with a message, within a bounded number of frames.
#include <cstdlib>
#include <memory>

#include "FuzzData.h"
#include "platform/Engine.h"
#include "platform/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  static std::unique_ptr<pf::Engine> engine = std::make_unique<pf::Engine>(pf::EngineOptions{});
  pf::ScriptRunner r(*engine);
  r.out = [](const std::string&) {};
  r.waitLimit = 0.1;
  r.loadText(fuzz::text(data, size));
  for (int i = 0; i < 64 && !r.finished(); ++i) {
    r.onFrame();
    engine->frame();
  }
  if (r.finished() && (r.exitCode() < 0 || r.exitCode() > 2)) std::abort();
  return 0;
}
