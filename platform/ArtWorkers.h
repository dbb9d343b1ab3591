#pragma once
// Generated art made outside the game's own thread where that thread has to
// do everything else too: a browser build without threads hands textures and
// UI sprites to the page's art workers (web/art-worker.js, each running the
// same generators in its own copy of the game's wasm) and gets the pixels
// back between frames. Natively, and in a page whose workers did not start,
// there are none: jobs (platform/Jobs) make the art as before.
// Engine back end, used by the art tables (platform/render, platform/ui).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/ImageData.h"

namespace pf {

/// What a worker made: the image (without pixels when packed) and, for a
/// texture kept packed until used (Assets::packUntilUsed), its packed bytes.
struct ArtPiece {
  ImageData image;
  std::vector<uint8_t> packed;
};

class ArtWorkers {
 public:
  enum class Kind : int { TEXTURE = 0, SPRITE = 1 };
  /// Called on this thread with the piece, or nullopt when no worker could
  /// make it (the caller makes it itself then). May be called before
  /// request returns.
  using Done = std::function<void(std::optional<ArtPiece>)>;

  /// Whether requests go to workers at all.
  static bool available();
  /// Asks for the texture or sprite of that name (packed: the texture's
  /// packed bytes instead of its pixels). Big ones (painted in pieces) go to
  /// the workers before the rest, so no worker starts one last.
  static void request(Kind kind, const std::string& name, bool packed, bool big, const Done& done);
  /// Requests sent and not answered.
  static size_t waiting();
  /// Main thread, once a frame: hands the answers that came to their
  /// callers until budgetMs have passed or budgetBytes have been taken (at
  /// least one when any came). The rest wait outside the game's heap, so it
  /// holds no more pixels at once than the renderer moves to the GPU.
  static void receive(double budgetMs, size_t budgetBytes);

  /// A worker's side: the texture or sprite made here, as request's caller
  /// gets it; nullopt for a name no generator has.
  static std::optional<ArtPiece> make(Kind kind, const std::string& name, bool packed);
};

}  // namespace pf
