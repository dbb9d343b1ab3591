#pragma once
// Draws what UiBatcher built with GLES 3: one shader reading the sprite
// atlas, the glyph atlas and (per call) a raw texture, premultiplied
// blending so covering and additive vertices share a call, and per-vertex
// clip rectangles so scroll areas clip without breaking the batch.
// Engine back end: only the engine (platform/) includes this header.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/draw/UiBatcher.h"

namespace pf {

class UiRenderer {
 public:
  /// rawTexture resolves a texture name to a GL texture (0: none).
  explicit UiRenderer(std::function<uint32_t(const std::string&)> rawTexture);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  bool ok() const { return program_ != 0; }

  /// Builds and draws the UI into the bound frame buffer.
  void draw(int width, int height);
  int lastDrawCalls() const { return drawCalls_; }
  /// GPU bytes of the two atlases.
  size_t textureBytes() const { return spriteBytes_ + glyphBytes_; }
  /// GPU bytes of its vertex and index buffers.
  size_t bufferBytes() const { return vboCap_ + iboCap_; }
  const UiBatcher& batcher() const { return batcher_; }

 private:
  void upload();
  void resizeSprites(int w, int h, bool keep);
  std::function<uint32_t(const std::string&)> rawTexture_;
  UiBatcher batcher_;
  uint32_t program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
  uint32_t spriteTex_ = 0, glyphTex_ = 0;
  int uScreen_ = -1;
  size_t vboCap_ = 0, iboCap_ = 0;
  unsigned spriteGen_ = 0, glyphRev_ = 0;
  int glyphW_ = 0, glyphH_ = 0, spriteW_ = 0, spriteH_ = 0;
  size_t spriteBytes_ = 0, glyphBytes_ = 0;
  int drawCalls_ = 0;
};

}  // namespace pf
