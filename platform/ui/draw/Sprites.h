#pragma once
// UI sprites by name, and the one atlas they are packed into so images of
// different sprites batch together. Generators register sprites at start-up.
// A sprite is packed when first drawn (the logo needs only its own), or ahead
// of time: prepare() paints every sprite on worker threads and pump() packs
// them once all are finished. The atlas grows when a texture is
// added later (particle textures drawn under a canvas).
// Once a GPU renderer takes the pixels (streamToGpu), the atlas keeps only
// the sprites packed since its last upload (takePatches): the GPU copy is
// the only whole one.
// Engine back end, open to the content generators that register sprites.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Jobs.h"
#include "platform/Math.h"
#include "platform/render/ImageData.h"

namespace pf {

struct SpriteDef {
  std::function<ImageData()> make;  ///< deterministic generator, safe on any thread
  Vec4 border{0.0f};                ///< nine-slice borders in sprite pixels: left, bottom, right, top
  float pixelsPerUnit = 1.0f;       ///< sprite pixels per canvas unit (borders drawn at this scale)
};

class Sprites {
 public:
  /// Registers (or replaces) a sprite.
  static void add(const std::string& name, SpriteDef def);
  static bool has(const std::string& name);
  static const SpriteDef* def(const std::string& name);
  static std::vector<std::string> names();
};

/// Pixels packed into the atlas and not yet on the GPU.
struct AtlasPatch {
  int x = 0, y = 0, w = 0, h = 0;  ///< atlas pixels, y up
  std::vector<uint8_t> rgba;       ///< w × h, rows bottom to top
};

/// Where a sprite sits in the atlas.
struct SpriteFrame {
  int x = 0, y = 0, w = 0, h = 0;  ///< atlas pixels, y up
  Vec4 border{0.0f};
  float pixelsPerUnit = 1.0f;
};

class SpriteAtlas {
 public:
  static constexpr int WIDTH = 1024;
  static constexpr int PADDING = 2;
  static SpriteAtlas& get();

  /// A registered sprite's frame, packing it on first call (waiting for its
  /// worker when prepare() started one); null when no sprite has that name.
  const SpriteFrame* sprite(const std::string& name);
  /// A render-asset texture (Assets) packed beside the sprites on demand.
  const SpriteFrame* texture(const std::string& name);
  /// A small white block: flat-colour images sample it.
  const SpriteFrame& white();

  /// Paints every registered sprite not yet packed on worker threads.
  void prepare();
  /// Once every prepared sprite is painted, packs them all (main thread,
  /// once a frame before the UI is built).
  void pump();
  /// Waits for the prepared sprites and packs them.
  void packPrepared();
  /// Sprites prepared and not yet packed.
  size_t preparing() const { return prepared_.size(); }

  /// The whole atlas, while it keeps its pixels (no GPU renderer took them:
  /// headless runs); empty after streamToGpu.
  const ImageData& image() { ensure(); return image_; }
  int width() const { return WIDTH; }
  int height() { ensure(); return height_; }
  /// Size of the whole atlas (on the GPU once streamed there).
  size_t bytes() { return static_cast<size_t>(WIDTH) * static_cast<size_t>(height()) * 4; }
  /// Bumped whenever pixels change.
  unsigned revision() const { return revision_; }
  /// Bumped whenever the atlas starts afresh (reset): a GPU copy starts
  /// from a cleared texture then.
  unsigned generation() const { return generation_; }
  /// From now on a GPU renderer holds the pixels: what is packed is kept only
  /// until takePatches hands it over. The pixels kept so far are the first patch.
  void streamToGpu();
  /// The renderer is gone and its copy with it: the atlas keeps its pixels
  /// again, repacked from the generators when next drawn.
  void keepPixels();
  /// What was packed since the last call (streaming only), oldest first.
  std::vector<AtlasPatch> takePatches();
  /// Atlas pixel (x, y) to 0..1.
  Vec2 uv(float x, float y) const { return {x / float(WIDTH), y / float(height_)}; }
  /// Drops everything (tests; a new set of generators).
  void reset();

 private:
  // A sprite's pixels: kept from an earlier run, else painted (and kept).
  static ImageData paint(const std::string& name, const std::function<ImageData()>& make);
  struct Painting {
    JobRef job;
    std::unique_ptr<ImageData> img;  // written by the job
    unsigned ticket = 0;             // asked of an art worker, not yet answered
  };
  // A job paints it here; or the page's art workers do.
  static void paintHere(const std::string& name, const SpriteDef& def, Painting& p);
  void askWorker(const std::string& name, Painting& p);
  struct Span {
    int x, w, y;  // skyline: columns x..x+w are filled up to row y
  };
  void ensure();
  void settle();
  // The image is moved into the atlas's pending pixels when streaming.
  const SpriteFrame* placeSprite(const std::string& name, const SpriteDef& def, ImageData img);
  const SpriteFrame* place(const std::string& key, ImageData img, Vec4 border, float ppu);
  bool findSpot(int w, int& x, int& y) const;
  void fill(int x, int w, int top);
  ImageData image_;                  // kept pixels (not streaming)
  std::vector<AtlasPatch> patches_;  // packed, not yet taken (streaming)
  int height_ = 0;
  bool streaming_ = false;
  std::unordered_map<std::string, SpriteFrame> frames_;
  std::unordered_map<std::string, bool> missing_;
  std::map<std::string, Painting> prepared_;
  std::vector<Span> skyline_;
  bool packed_ = false;
  unsigned revision_ = 1, generation_ = 1;
  SpriteFrame white_;
};

}  // namespace pf
