// The art workers' side of ArtWorkers (the same on every platform, so a
// native test sees what a page's worker would send).
#include "platform/ArtWorkers.h"
#include "platform/render/Assets.h"
#include "platform/render/Png.h"
#include "platform/ui/draw/Sprites.h"

namespace pf {

std::optional<ArtPiece> ArtWorkers::make(Kind kind, const std::string& name, bool packed) {
  ArtPiece piece;
  if (kind == Kind::SPRITE) {
    const SpriteDef* def = Sprites::def(name);
    if (!def || !def->make) return std::nullopt;
    piece.image = def->make();
  } else {
    if (!Assets::hasTexture(name)) return std::nullopt;
    const ImageData* img = Assets::texture(name);
    if (!img) return std::nullopt;
    piece.image = *img;
    Assets::releaseTexture(name);  // a worker keeps nothing it sent
    if (packed) {
      piece.packed = packPixels(piece.image.rgba, piece.image.width);
      // Could not pack: the pixels go as they are.
      if (!piece.packed.empty()) std::vector<uint8_t>().swap(piece.image.rgba);
    }
  }
  if (piece.image.width <= 0 || piece.image.height <= 0) return std::nullopt;
  return piece;
}

}  // namespace pf
