#pragma once
// UI sprites by name, and the one atlas they are packed into so images of
// different sprites batch together. Generators register sprites at start-up;
// the atlas is packed on first use and grows when a texture is added later
// (particle textures drawn under a canvas).
// Engine back end, open to the content generators that register sprites.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/render/ImageData.h"

namespace pf {

struct SpriteDef {
  std::function<ImageData()> make;  ///< deterministic generator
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
  static constexpr int WIDTH = 2048;
  static constexpr int PADDING = 2;
  static SpriteAtlas& get();

  /// A registered sprite's frame, packing the atlas on first call; null
  /// when no sprite of that name exists.
  const SpriteFrame* sprite(const std::string& name);
  /// A render-asset texture (Assets) packed beside the sprites on demand.
  const SpriteFrame* texture(const std::string& name);
  /// A small white block: flat-colour images sample it.
  const SpriteFrame& white();

  const ImageData& image() { ensure(); return image_; }
  /// Bumped whenever pixels change (the GPU copy is refreshed then).
  unsigned revision() const { return revision_; }
  /// Atlas pixel (x, y) to 0..1.
  Vec2 uv(float x, float y) const { return {x / float(image_.width), y / float(image_.height)}; }
  /// Drops everything (tests; a new set of generators).
  void reset();

 private:
  void ensure();
  const SpriteFrame* place(const std::string& key, const ImageData& img, Vec4 border, float ppu);
  ImageData image_;
  std::unordered_map<std::string, SpriteFrame> frames_;
  std::unordered_map<std::string, bool> missing_;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  bool packed_ = false;
  unsigned revision_ = 1;
  SpriteFrame white_;
};

}  // namespace pf
