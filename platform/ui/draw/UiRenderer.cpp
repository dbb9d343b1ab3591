/*
 * Puts the batcher's output on screen: draw() has the batcher build its lists, copies changed
 * atlas pixels and the geometry to the GPU, and issues one indexed call per batch that has
 * indices. The build must come before upload(), because walking the UI is what packs new sprites
 * and glyphs. The sprite texture is grown by a GPU copy, while the glyph texture is refilled from
 * the atlas's own pixels. If the shader fails, program_ stays 0 and both draw() and the destructor
 * do nothing. Construction, drawing and destruction need a current GL context.
 */
#include "platform/ui/draw/UiRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <vector>

#include "platform/Log.h"
#include "platform/render/Shaders.h"
#include "platform/ui/draw/GlyphAtlas.h"
#include "platform/ui/draw/Sprites.h"

namespace pf {

namespace {

// Maps pixels to clip space: x = 480 on a 1920 wide screen becomes 480 / 1920 * 2 - 1 = -0.5. The
// locations must match the attribute setup in the constructor. aMode carries source and additive,
// passed flat so that they are not interpolated.
const char* const UI_VS = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aClip;
layout(location = 4) in vec2 aMode;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vClip;
flat out vec2 vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vClip = aClip;
  vMode = aMode;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// vMode.x holds a UiSource value, told apart at the halves. Clipping compares gl_FragCoord with
// pixel rectangles, so the viewport must start at 0, 0 and have the size given to draw(). Colour
// (1, 0.5, 0) at alpha 0.5 leaves as (0.5, 0.25, 0) either way; a covering vertex outputs alpha
// 0.5 and halves what lies behind, an additive one outputs 0 and keeps it all.
const char* const UI_FS = R"(#version 300 es
precision mediump float;
uniform sampler2D uSprites;
uniform sampler2D uGlyphs;
uniform sampler2D uRaw;
in vec2 vUv;
in vec4 vColor;
in vec4 vClip;
flat in vec2 vMode;
out vec4 fragColor;
void main() {
  vec2 p = gl_FragCoord.xy;
  if (p.x < vClip.x || p.y < vClip.y || p.x > vClip.z || p.y > vClip.w) discard;
  vec4 c;
  if (vMode.x < 0.5) c = texture(uSprites, vUv) * vColor;
  else if (vMode.x < 1.5) c = vec4(vColor.rgb, vColor.a * texture(uGlyphs, vUv).r);
  else c = texture(uRaw, vUv) * vColor;
  // Premultiplied: an additive vertex keeps its light and covers nothing.
  fragColor = vec4(c.rgb * c.a, c.a * (1.0 - vMode.y));
}
)";

// Leaves the new texture bound, which resizeSprites() relies on. The filter has to be set because
// GL's default expects mipmaps, and a texture without them would be incomplete.
GLuint makeTexture() {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

}  // namespace

UiRenderer::UiRenderer(std::function<uint32_t(const std::string&)> rawTexture) : rawTexture_(std::move(rawTexture)) {
  std::string err;
  const GLuint p = shaders::buildProgram(UI_VS, UI_FS, err);
  if (!p) {
    logError("ui shader: " + err);
    return;
  }
  program_ = p;
  glUseProgram(p);
  // Sampler uniforms go to the program in use; units 0, 1 and 2 are the ones draw() binds.
  glUniform1i(glGetUniformLocation(p, "uSprites"), 0);
  glUniform1i(glGetUniformLocation(p, "uGlyphs"), 1);
  glUniform1i(glGetUniformLocation(p, "uRaw"), 2);
  uScreen_ = glGetUniformLocation(p, "uScreen");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The index buffer binding is recorded in the vertex array, so it is made while vao_ is bound,
  // and draw() gets it back by binding vao_ alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = sizeof(UiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  // Normalised, so byte 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, clip)));
  glEnableVertexAttribArray(4);
  // Not normalised, so source 2 arrives as 2.0. One attribute reads two bytes, which requires
  // additive to follow source directly in UiVertex.
  glVertexAttribPointer(4, 2, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, source)));
  glBindVertexArray(0);
  spriteTex_ = makeTexture();
  glyphTex_ = makeTexture();
  // The GPU copy is the atlas's only whole one from here on.
  SpriteAtlas::get().streamToGpu();
}

UiRenderer::~UiRenderer() {
  if (!program_) return;
  // Pairs with streamToGpu() in the constructor, which a failed shader never reaches.
  SpriteAtlas::get().keepPixels();
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ibo_);
  glDeleteTextures(1, &spriteTex_);
  glDeleteTextures(1, &glyphTex_);
}

// A sprite texture of the new size, cleared (the padding between sprites
// must stay transparent), keeping what the old one held when asked.
void UiRenderer::resizeSprites(int w, int h, bool keep) {
  const GLuint fresh = makeTexture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The caller's frame buffers, clear colour and scissor state are saved and put back: this runs
  // in the middle of draw(), and the UI must still land in the frame buffer that was bound.
  GLint drawFb = 0, readFb = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  GLfloat clear[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  // A scissor rectangle would limit both the clear and the blit.
  glDisable(GL_SCISSOR_TEST);
  GLuint fb[2] = {0, 0};
  glGenFramebuffers(2, fb);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb[0]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fresh, 0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // keep is false after the atlas changed generation; the old texture's contents are then left
  // behind.
  if (keep && spriteTex_ && spriteH_ > 0) {
    // Copied on the GPU: the atlas no longer keeps its own pixels.
    const int rows = std::min(spriteH_, h), cols = std::min(spriteW_, w);
    // Only the area common to both sizes is copied, from origin to origin, so each sprite keeps
    // its texel position.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[1]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spriteTex_, 0);
    glBlitFramebuffer(0, 0, cols, rows, 0, 0, cols, rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFb));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFb));
  glDeleteFramebuffers(2, fb);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  // The old texture is the blit's source, so it goes last. On the first call the name is 0, which
  // GL ignores.
  glDeleteTextures(1, &spriteTex_);
  spriteTex_ = fresh;
  spriteW_ = w;
  spriteH_ = h;
  spriteBytes_ = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
}

void UiRenderer::upload() {
  SpriteAtlas& sprites = SpriteAtlas::get();
  std::vector<AtlasPatch> patches = sprites.takePatches();
  const int h = sprites.height();
  // The first upload comes through here too, since spriteH_ starts at 0. Patches are written after
  // the resize because their positions refer to the atlas's present size.
  if (h > 0 && (sprites.generation() != spriteGen_ || h != spriteH_ || sprites.width() != spriteW_)) {
    resizeSprites(sprites.width(), h, sprites.generation() == spriteGen_);
    spriteGen_ = sprites.generation();
  }
  if (!patches.empty() && spriteH_ > 0) {
    glBindTexture(GL_TEXTURE_2D, spriteTex_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const AtlasPatch& p : patches)
      glTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.y, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  }
  GlyphAtlas& glyphs = GlyphAtlas::get();
  if (glyphs.revision() != glyphRev_) {
    glyphRev_ = glyphs.revision();
    glBindTexture(GL_TEXTURE_2D, glyphTex_);
    // Glyph rows are one byte per texel and tightly packed; with GL's default alignment of 4, a
    // width that is not a multiple of 4 would be read skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Storage is reallocated only when the size changes; otherwise the whole atlas is written over
    // in place.
    if (glyphs.width() != glyphW_ || glyphs.height() != glyphH_) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, glyphs.width(), glyphs.height(), 0, GL_RED, GL_UNSIGNED_BYTE, glyphs.pixels().data());
      glyphW_ = glyphs.width();
      glyphH_ = glyphs.height();
      glyphBytes_ = glyphs.bytes();
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, glyphW_, glyphH_, GL_RED, GL_UNSIGNED_BYTE, glyphs.pixels().data());
    }
  }
}

void UiRenderer::draw(int width, int height) {
  drawCalls_ = 0;
  if (!program_ || width <= 0 || height <= 0) return;
  // The first screen packs only the sprites it draws; the rest, painted on
  // workers (SpriteAtlas::prepare), are packed once all are painted.
  SpriteAtlas::get().pump();
  batcher_.build(width, height);
  const auto& verts = batcher_.vertices();
  const auto& idx = batcher_.indices();
  // Returning before upload() leaves pending patches with the atlas for a later draw.
  if (idx.empty()) return;
  upload();

  glUseProgram(program_);
  glUniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t vb = verts.size() * sizeof(UiVertex), ib = idx.size() * sizeof(uint32_t);
  // Grows to at least double, so a slowly growing UI does not reallocate each frame: capacity 1000
  // and a need of 1200 give 2000. It never shrinks.
  if (vb > vboCap_) {
    vboCap_ = std::max(vb, vboCap_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCap_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), verts.data());
  if (ib > iboCap_) {
    iboCap_ = std::max(ib, iboCap_ * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboCap_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), idx.data());

  // Order alone decides what covers what, so depth is neither tested nor written.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, spriteTex_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, glyphTex_);
  for (const UiBatch& b : batcher_.batches()) {
    // A batch can be empty when useRaw() opened it and its quads were dropped as transparent.
    if (b.indexCount == 0) continue;
    glActiveTexture(GL_TEXTURE2);
    // A batch without a raw texture gets the sprite atlas on unit 2, so the sampler has something
    // valid bound.
    glBindTexture(GL_TEXTURE_2D, b.rawTexture.empty() || !rawTexture_ ? spriteTex_ : rawTexture_(b.rawTexture));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(b.firstIndex) * sizeof(uint32_t)));
    ++drawCalls_;
  }
  // Sets fixed values rather than the caller's earlier ones: blending off, depth test and writes
  // on. Culling and the scissor test stay off.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace pf
