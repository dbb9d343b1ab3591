#include "platform/ui/draw/Sprites.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Log.h"
#include "platform/render/Assets.h"

namespace pf {

namespace {
// Ordered, so the atlas packs the same way on every run.
std::map<std::string, SpriteDef>& registry() {
  static std::map<std::string, SpriteDef> r;
  return r;
}
}  // namespace

void Sprites::add(const std::string& name, SpriteDef def) {
  registry()[name] = std::move(def);
  SpriteAtlas::get().reset();
}
bool Sprites::has(const std::string& name) { return registry().count(name) != 0; }
const SpriteDef* Sprites::def(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}
std::vector<std::string> Sprites::names() {
  std::vector<std::string> out;
  for (auto& [k, v] : registry()) out.push_back(k);
  return out;
}

SpriteAtlas& SpriteAtlas::get() {
  static SpriteAtlas a;
  return a;
}

void SpriteAtlas::reset() {
  frames_.clear();
  missing_.clear();
  image_ = ImageData();
  packed_ = false;
  ++revision_;
}

const SpriteFrame* SpriteAtlas::place(const std::string& key, const ImageData& img, Vec4 border, float ppu) {
  const int w = std::min(img.width, WIDTH - 2 * PADDING), h = img.height;
  if (w <= 0 || h <= 0) return nullptr;
  // Shelf packing: left to right, a new shelf when the row is full.
  if (shelfX_ + w + PADDING > WIDTH) {
    shelfY_ += shelfH_ + PADDING;
    shelfX_ = PADDING;
    shelfH_ = 0;
  }
  const int x = shelfX_, y = shelfY_;
  if (y + h + PADDING > image_.height) {
    // Rows of 256: GLES 3 takes any height, and doubling would waste megabytes.
    const int nh = (y + h + PADDING + 255) / 256 * 256;
    ImageData grown(WIDTH, nh);
    grown.repeat = false;
    grown.mipmaps = false;
    if (!image_.rgba.empty()) std::memcpy(grown.rgba.data(), image_.rgba.data(), image_.rgba.size());
    image_ = std::move(grown);
  }
  for (int row = 0; row < h; ++row)
    std::memcpy(&image_.rgba[(static_cast<size_t>(y + row) * WIDTH + static_cast<size_t>(x)) * 4],
                &img.rgba[static_cast<size_t>(row) * static_cast<size_t>(img.width) * 4], static_cast<size_t>(w) * 4);
  shelfX_ += w + PADDING;
  shelfH_ = std::max(shelfH_, h);
  ++revision_;
  SpriteFrame f{x, y, w, h, border, ppu > 0 ? ppu : 1.0f};
  return &(frames_[key] = f);
}

void SpriteAtlas::ensure() {
  if (packed_) return;
  packed_ = true;
  image_ = ImageData();
  image_.repeat = false;
  image_.mipmaps = false;
  frames_.clear();
  shelfX_ = shelfY_ = PADDING;
  shelfH_ = 0;
  ImageData white(8, 8);
  std::fill(white.rgba.begin(), white.rgba.end(), uint8_t(255));
  white_ = *place("\x01white", white, Vec4(0.0f), 1.0f);
  // Tall sprites first packs the shelves tighter.
  struct Made { std::string name; ImageData img; const SpriteDef* def; };
  std::vector<Made> made;
  for (auto& [name, def] : registry()) {
    if (!def.make) continue;
    made.push_back({name, def.make(), &def});
  }
  std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.img.height > b.img.height; });
  for (auto& m : made)
    if (!place(m.name, m.img, m.def->border, m.def->pixelsPerUnit)) logWarn("sprite \"" + m.name + "\" is empty");
}

const SpriteFrame* SpriteAtlas::sprite(const std::string& name) {
  ensure();
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : &it->second;
}

const SpriteFrame* SpriteAtlas::texture(const std::string& name) {
  ensure();
  const std::string key = "\x02" + name;
  if (auto it = frames_.find(key); it != frames_.end()) return &it->second;
  if (missing_.count(key)) return nullptr;
  const ImageData* img = Assets::texture(name);
  const SpriteFrame* f = img ? place(key, *img, Vec4(0.0f), 1.0f) : nullptr;
  if (!f) missing_[key] = true;
  return f;
}

const SpriteFrame& SpriteAtlas::white() {
  ensure();
  return white_;
}

}  // namespace pf
