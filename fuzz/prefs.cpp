// The preference store's reader: any prefs.json is read or kept aside, every
// value reads within its type's range, and the store writes back valid JSON.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "FuzzData.h"
#include "platform/JsonReader.h"
#include "platform/Prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setUp();
  const std::string path = pf::Prefs::path();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(pf::Files::dataDir(), ec)) std::filesystem::remove(e.path(), ec);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  pf::Prefs::reload();
  std::string error;
  const std::optional<pf::Json> doc = pf::parseJson(fuzz::text(data, size), error);
  if (doc && doc->is_object()) {
    for (auto it = doc->begin(); it != doc->end(); ++it) {
      (void)pf::Prefs::getInt(it.key());
      if (!std::isfinite(pf::Prefs::getFloat(it.key()))) std::abort();
      (void)pf::Prefs::getString(it.key());
    }
  }
  // A write after any read: the store's file must then read back.
  pf::Prefs::setFloat("musicVol", 0.5f);
  bool missing = false;
  const auto back = pf::readJsonFile(path, error, missing);
  if (!back || !back->is_object()) std::abort();
  return 0;
}
