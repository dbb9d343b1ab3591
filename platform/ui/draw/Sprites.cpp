/*
 * Paints UI sprites and packs them into one texture of fixed width that grows upwards. Pixels come
 * from the cache, a generator or an art worker, and place() writes them either into the kept image
 * or, when streaming, into a list of patches. Lookups call ensure() first, which starts a new
 * packing after a reset; adding a sprite resets. Paintings started ahead wait in prepared_, where
 * jobs write to their own entries, until pump() packs them together or sprite() takes one early.
 * Frame pointers handed out last only until the next reset.
 */
#include "platform/ui/draw/Sprites.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "platform/ArtWorkers.h"
#include "platform/GenCache.h"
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
  // A replaced sprite may already be packed with its old pixels, so the whole atlas starts again;
  // it is rebuilt on the next lookup.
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
  // Must come first: running jobs hold references into prepared_, which settle() empties once they
  // have finished.
  settle();
  frames_.clear();
  missing_.clear();
  image_ = ImageData();
  patches_.clear();
  height_ = 0;
  packed_ = false;
  ++revision_;
}

void SpriteAtlas::settle() {
  for (auto& [name, p] : prepared_)
    if (p.job) Jobs::wait(*p.job);
  prepared_.clear();
}

// Skyline packing, lowest top first: the sprites come in any order (first
// drawn first), and this keeps the atlas about as tight as sorting would.
bool SpriteAtlas::findSpot(int w, int& bestX, int& bestY) const {
  // -1 means no spot found yet. A candidate starts at each span's left edge and rests on the
  // highest span beneath its padded width. With spans {2,10,12} and {12,1012,2}, a sprite 20 wide
  // would rest at 12 from x = 2 but at 2 from x = 12, so it goes to (12, 2).
  bestY = -1;
  for (size_t i = 0; i < skyline_.size(); ++i) {
    const int x = skyline_[i].x;
    // Spans run left to right, so once one start is too far right, the later ones are too.
    if (x + w + PADDING > WIDTH) break;
    int y = 0;
    for (size_t j = i; j < skyline_.size() && skyline_[j].x < x + w + PADDING; ++j) y = std::max(y, skyline_[j].y);
    if (bestY < 0 || y < bestY) {
      bestY = y;
      bestX = x;
    }
  }
  return bestY >= 0;
}

void SpriteAtlas::fill(int x, int w, int top) {
  // The columns x..x+w now reach top; spans cut by the edges keep the rest.
  const int end = x + w;
  std::vector<Span> out;
  out.reserve(skyline_.size() + 2);
  bool added = false;
  for (const Span& s : skyline_) {
    const int se = s.x + s.w;
    if (se <= x || s.x >= end) {
      // The new span goes in just before the first span to its right, which keeps the skyline
      // sorted by x as findSpot() needs.
      if (!added && s.x >= end) {
        out.push_back({x, w, top});
        added = true;
      }
      out.push_back(s);
      continue;
    }
    if (s.x < x) out.push_back({s.x, x - s.x, s.y});
    if (!added) {
      out.push_back({x, w, top});
      added = true;
    }
    if (se > end) out.push_back({end, se - end, s.y});
  }
  if (!added) out.push_back({x, w, top});
  skyline_ = std::move(out);
}

// Packs one image and records its frame under key; null when the image has no pixels or no spot is
// found. An image wider than 1020 pixels loses its right-hand columns. The height has no limit
// here.
const SpriteFrame* SpriteAtlas::place(const std::string& key, ImageData img, Vec4 border, float ppu) {
  const int w = std::min(img.width, WIDTH - 2 * PADDING), h = img.height;
  if (w <= 0 || h <= 0) return nullptr;
  int x = 0, y = 0;
  if (!findSpot(w, x, y)) return nullptr;
  if (y + h + PADDING > height_) {
    // Rows of 64: GLES 3 takes any height, and doubling would waste megabytes.
    const int nh = (y + h + PADDING + 63) / 64 * 64;
    // The width never changes, so the old rows keep their offsets and one copy moves them all.
    // When streaming there is no kept image to grow.
    if (!streaming_) {
      ImageData grown(WIDTH, nh);
      grown.repeat = false;
      grown.mipmaps = false;
      if (!image_.rgba.empty()) std::memcpy(grown.rgba.data(), image_.rgba.data(), image_.rgba.size());
      image_ = std::move(grown);
    }
    // uv() divides by this height, so coordinates worked out before a growth are stale; frames
    // hold pixels and stay right.
    height_ = nh;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (streaming_) {
    AtlasPatch p{x, y, w, h, {}};
    if (img.width == w) {
      p.rgba = std::move(img.rgba);
    } else {
      p.rgba.resize(rowBytes * static_cast<size_t>(h));
      for (int row = 0; row < h; ++row)
        std::memcpy(&p.rgba[static_cast<size_t>(row) * rowBytes],
                    &img.rgba[static_cast<size_t>(row) * static_cast<size_t>(img.width) * 4], rowBytes);
    }
    patches_.push_back(std::move(p));
  } else {
    for (int row = 0; row < h; ++row)
      std::memcpy(&image_.rgba[(static_cast<size_t>(y + row) * WIDTH + static_cast<size_t>(x)) * 4],
                  &img.rgba[static_cast<size_t>(row) * static_cast<size_t>(img.width) * 4], rowBytes);
  }
  // The padding to the right and above is claimed too, so neighbours keep a gap. The first 8 by 8
  // block at (2, 2) fills columns 2 to 12 up to row 12, and the height rounds up to 64.
  fill(x, w + PADDING, y + h + PADDING);
  ++revision_;
  SpriteFrame f{x, y, w, h, border, ppu > 0 ? ppu : 1.0f};
  return &(frames_[key] = f);
}

void SpriteAtlas::streamToGpu() {
  if (streaming_) return;
  streaming_ = true;
  // The frames already given out stay valid, because this patch covers the whole atlas at its old
  // positions.
  if (packed_ && height_ > 0 && !image_.rgba.empty()) patches_.push_back({0, 0, WIDTH, height_, std::move(image_.rgba)});
  image_ = ImageData();
}

void SpriteAtlas::keepPixels() {
  if (!streaming_) return;
  streaming_ = false;
  reset();
}

std::vector<AtlasPatch> SpriteAtlas::takePatches() {
  // After a reset this repacks the white block first, so its patch is among those handed over.
  ensure();
  std::vector<AtlasPatch> out;
  out.swap(patches_);
  return out;
}

void SpriteAtlas::ensure() {
  if (packed_) return;
  packed_ = true;
  image_ = ImageData();
  image_.repeat = false;
  image_.mipmaps = false;
  patches_.clear();
  height_ = 0;
  // Counted here rather than in reset(), so several resets before the next use make one new
  // generation.
  ++generation_;
  frames_.clear();
  skyline_.assign(1, Span{PADDING, WIDTH - PADDING, PADDING});
  ImageData white(8, 8);
  std::fill(white.rgba.begin(), white.rgba.end(), uint8_t(255));
  // The control character in front keeps this key apart from ordinary sprite names, as another
  // does for textures. An 8 by 8 block always fits an empty skyline, so the result can be
  // dereferenced.
  white_ = *place("\x01white", std::move(white), Vec4(0.0f), 1.0f);
}

const SpriteFrame* SpriteAtlas::placeSprite(const std::string& name, const SpriteDef& def, ImageData img) {
  const SpriteFrame* f = place(name, std::move(img), def.border, def.pixelsPerUnit);
  if (!f) {
    logWarn("sprite \"" + name + "\" is empty");
    // Remembered until the next reset, so the warning comes once and the sprite is not painted
    // again on each lookup.
    missing_[name] = true;
  }
  return f;
}

ImageData SpriteAtlas::paint(const std::string& name, const std::function<ImageData()>& make) {
  if (std::optional<ImageData> img = GenCache::loadImage("sprite/" + name)) return std::move(*img);
  ImageData img = make();
  GenCache::storeImage("sprite/" + name, img);
  return img;
}

void SpriteAtlas::prepare() {
  ensure();
  for (auto& [name, def] : registry()) {
    if (!def.make || frames_.count(name) || prepared_.count(name) || missing_.count(name)) continue;
    Painting& p = prepared_[name];
    if (ArtWorkers::available()) {
      // What an earlier run kept is read here (a job); the rest is painted
      // by the page's art workers, off this thread.
      p.job = Jobs::submit([this, &p, key = name] {
        if (std::optional<ImageData> img = GenCache::loadImage("sprite/" + key))
          p.img = std::make_unique<ImageData>(std::move(*img));
        else askWorker(key, p);
      });
      continue;
    }
    paintHere(name, def, p);
  }
}

void SpriteAtlas::paintHere(const std::string& name, const SpriteDef& def, Painting& p) {
  // The job writes only its own painting; the main thread reads it once
  // the job is done. Map nodes stay put while others are added.
  p.job = Jobs::submit([&p, key = name, make = def.make] { p.img = std::make_unique<ImageData>(paint(key, make)); });
}

void SpriteAtlas::askWorker(const std::string& name, Painting& p) {
  static unsigned tickets = 0;
  // Starts at 1, since 0 means no answer is awaited.
  const unsigned ticket = ++tickets;
  p.ticket = ticket;
  ArtWorkers::request(ArtWorkers::Kind::SPRITE, name, false, false,
                      [this, name, ticket](std::optional<ArtPiece> piece) {
                        // Packed here meanwhile (asked for before the answer), or the atlas
                        // started afresh.
                        auto it = prepared_.find(name);
                        // The entry is looked up again by name because it may have been packed and
                        // erased, or made anew with another ticket. An answer to ticket 5 is
                        // dropped if the entry now holds 6.
                        if (it == prepared_.end() || it->second.ticket != ticket) return;
                        Painting& q = it->second;
                        q.ticket = 0;
                        const SpriteDef* def = Sprites::def(name);
                        if (!piece || !def) {
                          // Without a piece the sprite is painted by a new job, which replaces the
                          // finished one, so pump() goes on waiting for it.
                          if (def) paintHere(name, *def, q);
                          else prepared_.erase(it);
                          return;
                        }
                        GenCache::storeImage("sprite/" + name, piece->image);
                        q.img = std::make_unique<ImageData>(std::move(piece->image));
                      });
}

void SpriteAtlas::pump() {
  if (prepared_.empty()) return;
  // A finished job is not enough: it may only have asked a worker, and then the ticket stays set
  // until the answer arrives.
  for (auto& [name, p] : prepared_)
    if (!p.job->done() || p.ticket) return;
  // All painted: pack them in one go, tallest first (tighter, and the same
  // layout on every run whatever order the workers finished in).
  std::vector<std::pair<const std::string*, ImageData*>> ready;
  for (auto& [name, p] : prepared_)
    if (p.img && !frames_.count(name)) ready.emplace_back(&name, p.img.get());
  // Equal heights keep the map's name order, which makes the layout repeatable.
  std::stable_sort(ready.begin(), ready.end(), [](auto& a, auto& b) { return a.second->height > b.second->height; });
  for (auto& [name, img] : ready)
    if (const SpriteDef* def = Sprites::def(*name)) placeSprite(*name, *def, std::move(*img));
  // Only now, since ready points at the names and images inside these entries.
  prepared_.clear();
}

void SpriteAtlas::packPrepared() {
  for (auto& [name, p] : prepared_) {
    Jobs::wait(*p.job);
    if (!p.ticket) continue;
    // A worker's answer cannot be waited for here: painted here instead.
    p.ticket = 0;
    // With the ticket cleared and the image painted on this thread, pump() below finds nothing
    // left to wait for.
    if (const SpriteDef* def = Sprites::def(name)) p.img = std::make_unique<ImageData>(paint(name, def->make));
  }
  pump();
}

const SpriteFrame* SpriteAtlas::sprite(const std::string& name) {
  ensure();
  auto it = frames_.find(name);
  if (it != frames_.end()) return &it->second;
  if (missing_.count(name)) return nullptr;
  const SpriteDef* def = Sprites::def(name);
  if (!def || !def->make) return nullptr;
  // Takes a prepared painting before its batch is ready. If its job only asked a worker, there is
  // no image yet: the entry is erased, so the late answer is ignored, and the sprite is painted
  // here at once.
  if (auto p = prepared_.find(name); p != prepared_.end()) {
    Jobs::wait(*p->second.job);
    auto img = std::move(p->second.img);
    prepared_.erase(p);
    if (img) return placeSprite(name, *def, std::move(*img));
  }
  return placeSprite(name, *def, paint(name, def->make));
}

const SpriteFrame* SpriteAtlas::texture(const std::string& name) {
  ensure();
  const std::string key = "\x02" + name;
  if (auto it = frames_.find(key); it != frames_.end()) return &it->second;
  if (missing_.count(key)) return nullptr;
  const ImageData* img = Assets::texture(name);
  const SpriteFrame* f = img ? place(key, *img, Vec4(0.0f), 1.0f) : nullptr;
  // A texture that could not be found or placed is not tried again until a reset.
  if (!f) missing_[key] = true;
  return f;
}

const SpriteFrame& SpriteAtlas::white() {
  ensure();
  return white_;
}

}  // namespace pf
