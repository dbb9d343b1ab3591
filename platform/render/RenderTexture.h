#pragma once
// A texture cameras draw into. Made and destroyed by name; the renderer makes
// the GPU side on first use and frees it when the texture is destroyed.
// Engine back end, open to the effects that draw through the renderer (the lane mirror).
#include <cstdint>
#include <functional>
#include <string>

namespace pf {

class RenderTexture {
 public:
  /// Makes a render texture; a name already in use gets a fresh texture in
  /// its place (the old one is destroyed). Sizes are clamped to 1..8192.
  static RenderTexture* create(const std::string& name, int width, int height, int depthBits = 16);
  /// The texture of that name, or null.
  static RenderTexture* find(const std::string& name);
  /// Destroys at once (GPU memory too); null is ignored.
  static void destroy(RenderTexture* t);
  /// How many exist (for tests and statistics).
  static int count();
  /// Called with each texture just before it is destroyed (the renderer
  /// frees its GPU objects here).
  static std::function<void(RenderTexture&)>& onRelease();

  const std::string& name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int depthBits() const { return depthBits_; }
  bool isPowerOfTwo = false;
  bool dontSave = false;    ///< never written out with the scene

  // GPU objects, owned by the renderer.
  uint32_t glTexture = 0, glFramebuffer = 0, glDepth = 0;

 private:
  RenderTexture() = default;
  std::string name_;
  int width_ = 0, height_ = 0, depthBits_ = 16;
};

}  // namespace pf
