#include "platform/render/Assets.h"

#include <map>
#include <memory>
#include <type_traits>

#include "platform/ArtWorkers.h"
#include "platform/GenCache.h"
#include "platform/Jobs.h"
#include "platform/render/Png.h"

namespace pf {
namespace {

// A generator that makes its result in pieces; only textures have them.
template <class T>
struct NoSteps {
  explicit operator bool() const { return false; }
};

template <class T, class Gen, class StepsGen = NoSteps<T>>
struct Table {
  struct Entry {
    Gen gen;
    std::unique_ptr<T> built;
    JobRef job;  // building on a worker (prepare); built once it is done
    StepsGen steps{};
    // Textures only: made ahead, kept packed until first asked for.
    bool packUntilUsed = false;
    std::vector<uint8_t> packed;
    ImageData packedShape;  // its size and flags; no pixels
    std::string name;       // textures: its name in the generated-art cache
    unsigned ticket = 0;    // textures: asked of an art worker, not yet answered
    T make() const {
      if constexpr (std::is_same_v<StepsGen, NoSteps<T>>) return gen();
      else return steps ? steps()->finish() : gen();
    }
  };
  std::map<std::string, Entry, std::less<>> entries;
  Entry* find(const std::string& name) {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : &it->second;
  }
  const T* get(const std::string& name) {
    Entry* e = find(name);
    if (!e) return nullptr;
    settle(*e);
    if constexpr (std::is_same_v<T, ImageData>) {
      if (!e->built && !e->packed.empty()) unpack(*e);
      // An earlier run's: kept packed, it is unpacked now (asked for).
      if (!e->built && fromCache(*e) && !e->built) unpack(*e);
    }
    if (!e->built) {
      e->ticket = 0;  // a worker's answer would come too late
      e->built = std::make_unique<T>(e->make());
      if constexpr (std::is_same_v<T, ImageData>) GenCache::storeImage(cacheName(*e), *e->built);
    }
    return e->built.get();
  }
  static void unpack(Entry& e) {
    if constexpr (std::is_same_v<T, ImageData>) {
      auto img = std::make_unique<ImageData>(e.packedShape);
      const size_t size = static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 4;
      if (unpackPixels(e.packed, img->width, size, img->rgba)) e.built = std::move(img);
      std::vector<uint8_t>().swap(e.packed);
    }
  }
  static std::string cacheName(const Entry& e) { return "tex/" + e.name; }
  // Textures: what an earlier run made, if it is still good; a texture that
  // waits packed stays packed.
  static bool fromCache(Entry& e) {
    if constexpr (std::is_same_v<T, ImageData>) {
      if (!GenCache::enabled() || e.name.empty()) return false;
      if (e.packUntilUsed) {
        std::string packed;
        if (GenCache::loadPackedImage(cacheName(e), e.packedShape, packed)) {
          e.packed.assign(packed.begin(), packed.end());
          return true;
        }
        // Kept as it is (made where it was first asked for): used so.
      }
      std::optional<ImageData> img = GenCache::loadImage(cacheName(e));
      if (!img) return false;
      e.built = std::make_unique<ImageData>(std::move(*img));
      return true;
    } else {
      (void)e;
      return false;
    }
  }
  // Textures, on the worker that made one: kept for the next run.
  static void toCache(const Entry& e) {
    if constexpr (std::is_same_v<T, ImageData>) {
      if (!GenCache::enabled() || e.name.empty()) return;
      if (e.built) GenCache::storeImage(cacheName(e), *e.built);
      else if (!e.packed.empty())
        GenCache::storePackedImage(cacheName(e), e.packedShape,
                                   std::string_view(reinterpret_cast<const char*>(e.packed.data()), e.packed.size()));
    } else {
      (void)e;
    }
  }
  // On the worker that made it: packed now if it is to wait so.
  static void packIfWanted(Entry& e) {
    if constexpr (std::is_same_v<T, ImageData>) {
      if (!e.packUntilUsed || !e.built) return;
      e.packed = packPixels(e.built->rgba, e.built->width);
      if (e.packed.empty()) return;  // could not pack: keep the pixels
      e.packedShape = ImageData();
      e.packedShape.width = e.built->width;
      e.packedShape.height = e.built->height;
      e.packedShape.repeat = e.built->repeat;
      e.packedShape.mipmaps = e.built->mipmaps;
      e.built.reset();
    }
  }
  // Waits for a worker that is building it (or builds it here if none has
  // started), so the entry can be read or changed on this thread.
  static void settle(Entry& e) {
    if (!e.job) return;
    Jobs::wait(*e.job);
    e.job.reset();
  }
  static void prepare(Entry& e) {
    if (e.built || e.job || !e.packed.empty() || e.ticket) return;
    if constexpr (std::is_same_v<T, ImageData>) {
      if (ArtWorkers::available() && !e.name.empty()) {
        // What an earlier run kept is read here (a job); the rest is made
        // by the page's art workers, off this thread.
        e.job = Jobs::submit([&e] {
          if (!fromCache(e)) askWorker(e);
        });
        return;
      }
    }
    prepareHere(e);
  }
  // Textures: a worker makes it; if none can, a job here does.
  static void askWorker(Entry& e) {
    static unsigned tickets = 0;
    const unsigned ticket = ++tickets;
    e.ticket = ticket;
    ArtWorkers::request(ArtWorkers::Kind::TEXTURE, e.name, e.packUntilUsed, static_cast<bool>(e.steps),
                        [&e, ticket](std::optional<ArtPiece> piece) {
                          if (e.ticket != ticket) return;  // made here meanwhile, dropped or registered anew
                          e.ticket = 0;
                          if (!piece) {
                            e.job.reset();  // the job that asked is over (or is this call's caller)
                            prepareHere(e);
                            return;
                          }
                          if (piece->packed.empty()) {
                            e.built = std::make_unique<T>(std::move(piece->image));
                          } else {
                            e.packed = std::move(piece->packed);
                            e.packedShape = std::move(piece->image);
                          }
                          toCache(e);
                        });
  }
  static void prepareHere(Entry& e) {
    // The worker writes only this entry's result; the main thread reads it
    // after the job is done (settle), so no lock is needed.
    if constexpr (!std::is_same_v<StepsGen, NoSteps<T>>) {
      if (e.steps) {
        // The pieces made so far live in the job.
        e.job = Jobs::submitSteps([&e, work = std::shared_ptr<ImageWork>()]() mutable {
          if (!work) {
            if (fromCache(e)) return true;
            work = e.steps();
          }
          if (!work->step()) return false;
          e.built = std::make_unique<T>(work->take());
          work.reset();
          packIfWanted(e);
          toCache(e);
          return true;
        });
        return;
      }
    }
    e.job = Jobs::submit([&e] {
      if (fromCache(e)) return;
      e.built = std::make_unique<T>(e.gen());
      packIfWanted(e);
      toCache(e);
    });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : entries) out.push_back(k);
    return out;
  }
};

using MeshTable = Table<MeshData, Assets::MeshGen>;
using TextureTable = Table<ImageData, Assets::TextureGen, Assets::TextureStepsGen>;
MeshTable& meshes() {
  static MeshTable t;
  return t;
}
TextureTable& textures() {
  static TextureTable t;
  return t;
}
std::map<std::string, MaterialDef, std::less<>>& materials() {
  static std::map<std::string, MaterialDef, std::less<>> t;
  return t;
}

}  // namespace

void Assets::addMesh(const std::string& name, MeshGen g) {
  if (auto* e = meshes().find(name)) MeshTable::settle(*e);
  meshes().entries[name] = {std::move(g), nullptr, nullptr};
}
void Assets::addTexture(const std::string& name, TextureGen g) {
  if (auto* e = textures().find(name)) TextureTable::settle(*e);
  auto& e = textures().entries[name];
  e = {std::move(g), nullptr, nullptr};
  e.name = name;
}
void Assets::addTextureInSteps(const std::string& name, TextureStepsGen g) {
  if (auto* e = textures().find(name)) TextureTable::settle(*e);
  auto& e = textures().entries[name];
  e = {nullptr, nullptr, nullptr, std::move(g)};
  e.name = name;
}
void Assets::packUntilUsed(const std::string& name) {
  if (auto* e = textures().find(name)) {
    TextureTable::settle(*e);
    e->packUntilUsed = true;
  }
}
bool Assets::keptPacked(const std::string& name) {
  const auto* e = textures().find(name);
  return e && e->packUntilUsed;
}
void Assets::addMaterial(const std::string& name, MaterialDef d) { materials()[name] = std::move(d); }

bool Assets::hasMesh(const std::string& name) { return meshes().entries.count(name) > 0; }
bool Assets::hasTexture(const std::string& name) { return textures().entries.count(name) > 0; }
bool Assets::hasMaterial(const std::string& name) { return materials().count(name) > 0; }
bool Assets::any() { return !meshes().entries.empty() || !textures().entries.empty() || !materials().empty(); }

const MeshData* Assets::mesh(const std::string& name) { return meshes().get(name); }
const ImageData* Assets::texture(const std::string& name) { return textures().get(name); }
const MaterialDef* Assets::material(const std::string& name) {
  auto it = materials().find(name);
  return it == materials().end() ? nullptr : &it->second;
}

void Assets::prepareAll() {
  for (auto& [k, e] : textures().entries) textures().prepare(e);
  for (auto& [k, e] : meshes().entries) meshes().prepare(e);
}

bool Assets::textureReady(const std::string& name) {
  auto* e = textures().find(name);
  if (!e) return false;
  if (e->job && !e->job->done()) return false;
  TextureTable::settle(*e);
  return e->built != nullptr;
}

void Assets::releaseTexture(const std::string& name) {
  if (auto* e = textures().find(name)) {
    TextureTable::settle(*e);
    e->ticket = 0;
    e->built.reset();
    std::vector<uint8_t>().swap(e->packed);
  }
}

std::vector<std::string> Assets::meshNames() { return meshes().names(); }
std::vector<std::string> Assets::textureNames() { return textures().names(); }
std::vector<std::string> Assets::materialNames() {
  std::vector<std::string> out;
  for (auto& [k, v] : materials()) out.push_back(k);
  return out;
}

void Assets::clearCache() {
  for (auto& [k, e] : meshes().entries) {
    MeshTable::settle(e);
    e.built.reset();
  }
  for (auto& [k, e] : textures().entries) {
    TextureTable::settle(e);
    e.ticket = 0;
    e.built.reset();
    std::vector<uint8_t>().swap(e.packed);
  }
}

}  // namespace pf
