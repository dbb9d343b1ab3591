#include "content/gen/Generators.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <string>

#include "generator_versions.h"
#include "platform/GenCache.h"
#include "platform/ui/Font.h"

namespace {
// The art's version: its code, and what it reads from outside (the fonts the
// UI art letters with, and the rasteriser that draws them).
std::string artVersion() {
  std::string v = PINDRIFT_ART_VERSION;
  v += " freetype " + std::to_string(FREETYPE_MAJOR) + "." + std::to_string(FREETYPE_MINOR) + "." +
       std::to_string(FREETYPE_PATCH);
  for (bool bold : {false, true}) {
    struct stat st {};
    if (::stat(pf::Font::filePath(bold), &st) != 0) continue;
    v += " font " + std::to_string(st.st_size);
#ifndef __EMSCRIPTEN__
    // (A browser's copy is stamped when the page loads it.)
    v += "@" + std::to_string(static_cast<long long>(st.st_mtime));
#endif
  }
  return v;
}
}  // namespace

void registerContentGenerators() {
  static bool done = false;
  if (done) return;
  done = true;
  pf::GenCache::setVersion("art", artVersion());
  gen::registerLaneArt();
  gen::registerPinArt();
  gen::registerBallArt();
  gen::registerEffectArt();
  gen::registerMaterials();
}
