#include "platform/render/Assets.h"

#include <map>
#include <memory>

namespace pf {
namespace {

template <class T, class Gen>
struct Table {
  struct Entry {
    Gen gen;
    std::unique_ptr<T> built;
  };
  std::map<std::string, Entry, std::less<>> entries;
  const T* get(const std::string& name) {
    auto it = entries.find(name);
    if (it == entries.end()) return nullptr;
    if (!it->second.built) it->second.built = std::make_unique<T>(it->second.gen());
    return it->second.built.get();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : entries) out.push_back(k);
    return out;
  }
};

Table<MeshData, Assets::MeshGen>& meshes() {
  static Table<MeshData, Assets::MeshGen> t;
  return t;
}
Table<ImageData, Assets::TextureGen>& textures() {
  static Table<ImageData, Assets::TextureGen> t;
  return t;
}
std::map<std::string, MaterialDef, std::less<>>& materials() {
  static std::map<std::string, MaterialDef, std::less<>> t;
  return t;
}

}  // namespace

void Assets::addMesh(const std::string& name, MeshGen g) { meshes().entries[name] = {std::move(g), nullptr}; }
void Assets::addTexture(const std::string& name, TextureGen g) { textures().entries[name] = {std::move(g), nullptr}; }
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

std::vector<std::string> Assets::meshNames() { return meshes().names(); }
std::vector<std::string> Assets::textureNames() { return textures().names(); }
std::vector<std::string> Assets::materialNames() {
  std::vector<std::string> out;
  for (auto& [k, v] : materials()) out.push_back(k);
  return out;
}

void Assets::clearCache() {
  for (auto& [k, e] : meshes().entries) e.built.reset();
  for (auto& [k, e] : textures().entries) e.built.reset();
}

}  // namespace pf
