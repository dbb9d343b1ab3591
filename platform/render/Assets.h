#pragma once
// Named generators of meshes, textures and materials. Scene files name them;
// each is built once on first use and kept, or made ahead on worker threads
// (prepareAll). Generators must be deterministic and safe to run on any
// thread (they share nothing). A big texture's generator can make it in
// pieces (addTextureInSteps), so a build without threads never spends more
// than a piece of one frame on it.
// Engine back end, open to the content generators that register art here.
#include <functional>
#include <string>
#include <vector>

#include "platform/render/ImageData.h"
#include "platform/render/ImageWork.h"
#include "platform/render/MaterialDef.h"
#include "platform/render/MeshData.h"

namespace pf {

class Assets {
 public:
  using MeshGen = std::function<MeshData()>;
  using TextureGen = std::function<ImageData()>;
  using TextureStepsGen = std::function<std::unique_ptr<ImageWork>()>;

  static void addMesh(const std::string& name, MeshGen g);
  static void addTexture(const std::string& name, TextureGen g);
  /// A texture made in pieces (the same image as made in one go).
  static void addTextureInSteps(const std::string& name, TextureStepsGen g);
  static void addMaterial(const std::string& name, MaterialDef d);
  /// A texture a run may never draw (a ball design nobody chose): made ahead
  /// like the rest, then kept packed without loss (a fraction of its size)
  /// and unpacked when first asked for, instead of going to the GPU ahead.
  /// Call after adding it.
  static void packUntilUsed(const std::string& name);
  static bool keptPacked(const std::string& name);

  static bool hasMesh(const std::string& name);
  static bool hasTexture(const std::string& name);
  static bool hasMaterial(const std::string& name);
  /// True once any generator is registered; a bare engine (unit tests of the
  /// platform) has no art, so scene files are not checked against it.
  static bool any();

  /// Built on first call; null for an unknown name.
  static const MeshData* mesh(const std::string& name);
  static const ImageData* texture(const std::string& name);
  static const MaterialDef* material(const std::string& name);

  /// Starts building every mesh and texture not yet built on worker
  /// threads (platform/Jobs), so first use does not wait. Main thread.
  static void prepareAll();
  /// A texture built and waiting (its generation finished).
  static bool textureReady(const std::string& name);
  /// Drops a texture's pixels once the GPU holds them (made again if asked).
  static void releaseTexture(const std::string& name);

  static std::vector<std::string> meshNames();
  static std::vector<std::string> textureNames();
  static std::vector<std::string> materialNames();
  /// Drops every built mesh and texture (they are rebuilt on demand).
  static void clearCache();
};

}  // namespace pf
