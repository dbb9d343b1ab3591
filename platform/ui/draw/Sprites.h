#pragma once
// UI sprites by name, and the one atlas they are packed into so images of
// different sprites batch together. Generators register sprites at start-up.
// A sprite is packed when first drawn (the logo needs only its own), or ahead
// of time: prepare() paints every sprite on worker threads and pump() packs
// them once all are finished. The atlas grows when a texture is
// added later (particle textures drawn under a canvas).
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

  const ImageData& image() { ensure(); return image_; }
  /// Bumped whenever pixels change (the GPU copy is refreshed then).
  unsigned revision() const { return revision_; }
  /// Rows changed since the last takeDirtyRows (y0 < y1), for partial
  /// uploads; a change of height means the whole image.
  bool takeDirtyRows(int& y0, int& y1);
  /// Atlas pixel (x, y) to 0..1.
  Vec2 uv(float x, float y) const { return {x / float(image_.width), y / float(image_.height)}; }
  /// Drops everything (tests; a new set of generators).
  void reset();

 private:
  struct Painting {
    JobRef job;
    std::unique_ptr<ImageData> img;  // written by the job
  };
  struct Span {
    int x, w, y;  // skyline: columns x..x+w are filled up to row y
  };
  void ensure();
  void settle();
  const SpriteFrame* placeSprite(const std::string& name, const SpriteDef& def, const ImageData& img);
  const SpriteFrame* place(const std::string& key, const ImageData& img, Vec4 border, float ppu);
  bool findSpot(int w, int& x, int& y) const;
  void fill(int x, int w, int top);
  ImageData image_;
  std::unordered_map<std::string, SpriteFrame> frames_;
  std::unordered_map<std::string, bool> missing_;
  std::map<std::string, Painting> prepared_;
  std::vector<Span> skyline_;
  int dirtyY0_ = 0, dirtyY1_ = 0;
  bool packed_ = false;
  unsigned revision_ = 1;
  SpriteFrame white_;
};

}  // namespace pf
