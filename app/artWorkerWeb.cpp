// The game's wasm in an art worker (web/art-worker.js): main never runs
// there; the worker asks for textures and UI sprites by name and sends the
// bytes to the page.
#include <emscripten.h>

#include <optional>

#include "content/gen/Generators.h"
#include "content/gen/ui/UiArt.h"
#include "platform/ArtWorkers.h"

// kind and packed as ArtWorkers::request's. Returns the bytes (valid until
// the next call) and fills info: what they are (0 nothing: no such art;
// 1 pixels; 2 packed), their count, width, height, repeat, mipmaps.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* pindrift_art_make(int kind, const char* name, int packed, int* info) {
  registerContentGenerators();
  registerUiArt();
  static std::optional<pf::ArtPiece> piece;
  piece = pf::ArtWorkers::make(kind == 1 ? pf::ArtWorkers::Kind::SPRITE : pf::ArtWorkers::Kind::TEXTURE,
                               name ? name : "", packed != 0);
  for (int k = 0; k < 6; ++k) info[k] = 0;
  if (!piece) return nullptr;
  const bool isPacked = !piece->packed.empty();
  const std::vector<uint8_t>& bytes = isPacked ? piece->packed : piece->image.rgba;
  info[0] = isPacked ? 2 : 1;
  info[1] = static_cast<int>(bytes.size());
  info[2] = piece->image.width;
  info[3] = piece->image.height;
  info[4] = piece->image.repeat ? 1 : 0;
  info[5] = piece->image.mipmaps ? 1 : 0;
  return bytes.data();
}
