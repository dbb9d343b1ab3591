#pragma once
// Shared by the fuzz targets: a quiet log and a private data folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Log.h"

namespace fuzz {

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

/// Once per process: no log lines (the fuzzer's output stays readable) and an
/// empty data folder of this process's own.
inline void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  pf::setLogLevel(pf::LogLevel::Off);
  const std::string dir = "/tmp/pindrift-fuzz-" + std::to_string(::getpid());
  pf::Files::setDataDir(dir);
  pf::Files::makeDirs(dir);
}

}  // namespace fuzz
