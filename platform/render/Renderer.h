#pragma once
// The GLES 3 renderer: a module that draws every enabled camera in depth
// order at the end of the frame, then the UI pass, then shows the frame.
//
// Per camera: gather (the frame's drawables, once per frame), cull by layer
// mask and bounds, call the render hooks of what will be drawn (effects may
// render other cameras from there), clear, draw opaque batches (equal mesh,
// material and texture in one instanced call), then transparent objects,
// lines and particles back to front. The screen is drawn multisampled as
// RenderSettings::samplesFor chooses for its size and resolved into the
// window's frame buffer.
// Engine back end: the program starts it and the lane mirror hooks into it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace pf {

class Camera;
class RenderTexture;

struct CameraStats {
  int cameraId = 0;   ///< Camera::instanceId()
  int drawCalls = 0;
  int triangles = 0;
};

struct RenderStats {
  int drawCalls = 0;   ///< last frame, every camera and the UI
  int uiDrawCalls = 0; ///< last frame, the UI pass alone
  int triangles = 0;
  std::array<CameraStats, 16> cameras{};  ///< last frame, in drawing order
  int cameraCount = 0;
  size_t textureBytes = 0;  ///< textures and render targets alive on the GPU
  size_t bufferBytes = 0;   ///< vertex, index and instance buffers alive on the GPU
  size_t screenBytes = 0;   ///< the screen's own colour and depth buffers (samples included)
  /// Everything the game has asked the GPU to hold (as of the last drawn frame).
  size_t gpuBytes() const { return textureBytes + bufferBytes + screenBytes; }
  /// Draw calls of the last pass of that camera, or -1 when it did not draw.
  int drawCallsOf(const Camera& c) const;
};

class Renderer : public Module {
 public:
  /// Needs a current GLES 3 context; ok() tells whether set-up worked.
  explicit Renderer(Engine& e);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  /// The live renderer, or null (headless).
  static Renderer* current();
  bool ok() const { return ok_; }

  void onLateFrame() override;
  void onNodeDestroyed(Node* n) override;

  /// Draws every enabled camera and the UI pass into the screen (not shown).
  void renderFrame();
  /// Draws one camera now into its target (the screen buffer or its texture).
  void render(Camera& cam);
  /// The last drawn screen, rows top first.
  bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h);
  /// A render texture's pixels, rows top first.
  bool readPixels(RenderTexture& t, std::vector<uint8_t>& rgba);
  /// Draws the frame again and writes it as a PNG.
  bool saveScreenshot(const std::string& path);

  /// False: frames are not drawn at the end of each frame, only on request
  /// (offscreen runs nobody watches draw for screenshots alone).
  bool drawEveryFrame = true;
  /// Shows the frame (the window swaps buffers); called after renderFrame.
  std::function<void()> present;
  /// Draws the UI over the 3D view, screen buffer bound, pixel size given.
  std::function<void(int width, int height)> uiPass;

  /// Waits until the GPU has drawn everything asked of it (benchmarks).
  void finish();
  const RenderStats& stats() const;
  /// Samples per pixel of the screen buffer (1: no multisampling).
  int samples() const;
  /// Textures made ahead and not yet on the GPU (they go a few a frame).
  size_t texturesWaiting() const;
  /// Materials not yet drawn once ahead of use (one a frame after the first
  /// picture, so a driver's lazy shader compiles happen behind the logo).
  size_t materialsWaiting() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool ok_ = false;
};

}  // namespace pf
