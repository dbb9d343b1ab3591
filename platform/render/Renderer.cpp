// Sections: GL helpers; GPU caches (meshes, textures, render targets);
// gathering the frame's drawables; one camera's pass (cull, hooks, clear,
// opaque batches, transparent, lines, particles); the frame and read-back.
#include "platform/render/Renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <unordered_map>

#include "platform/Camera.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Render.h"
#include "platform/render/Assets.h"
#include "platform/render/Light.h"
#include "platform/render/Png.h"
#include "platform/render/RenderHook.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderTexture.h"
#include "platform/render/Shaders.h"
#include "platform/render/Skybox.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/draw/Sprites.h"
#include "platform/ui/draw/UiRenderer.h"

namespace pf {

// Searches from the newest entry back, so a camera drawn more than once in a frame reports its
// latest pass. Gives -1 when the camera has no entry: it was not drawn, its kept picture was
// reused, or the array was already full when its pass ended.
int RenderStats::drawCallsOf(const Camera& c) const {
  for (int i = cameraCount - 1; i >= 0; --i)
    if (cameras[static_cast<size_t>(i)].cameraId == c.instanceId()) return cameras[static_cast<size_t>(i)].drawCalls;
  return -1;
}

namespace {

Renderer* g_renderer = nullptr;
constexpr int MAX_DEPTH = 4;          // nested camera renders (a mirror inside a pass)
// Sizes the shared instance buffer, fixes where the tints start in it and caps a run of opaque
// items in renderCamera. With 64-byte matrices and 16-byte tints the buffer takes 256 * 80 = 20480
// bytes, the tints starting at byte 16384.
constexpr int MAX_INSTANCES = 256;    // per instanced call
// Bit 5 alone, value 32. renderFrame compares a camera's whole mask with it, so a camera that sees
// this layer and another one is not treated as drawing over the menus.
constexpr int UI_LAYER_MASK = 1 << 5;
// Textures made ahead are moved to the GPU up to this many pixel bytes a frame
// (at least one texture): a 1024 x 1024 with its mipmaps costs a frame
// several milliseconds on a software GL.
constexpr size_t UPLOAD_BYTES_PER_FRAME = 2u << 20;

// Whether the bound framebuffer is complete. A browser answers by waiting
// for its GPU process to finish everything asked of it so far (hundreds of
// milliseconds while a software GL compiles shaders for new draws), and the
// formats used here (RGBA8 colour, 16- or 24-bit depth) are ones every GLES 3
// and WebGL 2 device must render to, so the web build takes it as given.
bool framebufferComplete() {
#ifdef __EMSCRIPTEN__
  return true;
#else
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
#endif
}

// One mesh's GPU side. center and radius are its bounding sphere in object space; gatherNode
// carries them into world space for culling.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  size_t bytes = 0;  // its vertex and index buffers
  Vec3 center{0.0f};
  float radius = 0.0f;
};

// One mesh renderer as gathered for the frame. Its pointers are borrowed from the scene and the
// caches, so the list must not outlive a destroyed node (see onNodeDestroyed). texture stays 0
// until a camera first sees the item; GL never hands out 0 as a texture name, so 0 can mean "not
// looked up yet".
struct Item {
  Node* node;
  MeshRenderer* mr;
  const MaterialDef* def;
  const GpuMesh* mesh;
  GLuint texture;
  Mat4 world;
  Vec3 center;   // world bounds sphere
  float radius;
  RenderHook* hook;
};

// A transparent thing to sort: a mesh item, a line or a particle system.
struct Sorted {
  float key;      // queue * big + distance; drawn ascending queue, far first
  int queue;
  float dist;
  int kind;       // 0 item, 1 line, 2 particles
  int index;
};

// Scratch lists of one camera pass, holding indices into the gathered lists. Each nesting depth
// has its own, so a mirror camera rendered from a hook does not overwrite the visible list its
// outer pass is still walking.
struct Pass {
  std::vector<int> visible;
  std::vector<int> opaque;
  std::vector<Sorted> transparent;
};

}  // namespace

struct Renderer::Impl {
  Engine& engine;
  GLuint program = 0;
  // init fills this struct by position, so a new uniform has to go in at the same place here and
  // in the list there.
  struct {
    GLint viewProj, main, overlay, refl, color, tiling, lit, useOverlay, lightDir, lightColor, ambSky, ambGround,
        camPos, spec, shin, env, rim, reflect, reflTexel, holeCount, holes, fogColor, fog;
  } u{};
  GLuint instanceVbo = 0;
  GLuint dynVao = 0, dynVbo = 0, dynIbo = 0;
  // Bytes allocated for the two streaming buffers, not bytes in use. They start at 0, so the first
  // drawDynamic allocates both and sets the vertex layout.
  size_t dynCapacity = 0, dynIdxCapacity = 0;
  GLuint white = 0, black = 0;
  // Keyed by the mesh's address, so contents changed at a known address are not uploaded again.
  // Items point at the values, which an unordered_map leaves in place when it grows.
  std::unordered_map<const MeshData*, GpuMesh> meshes;
  // Besides uploaded images this holds white under names that were not found, so several names can
  // share one GL texture.
  std::unordered_map<std::string, GLuint> textures;
  size_t textureBytes = 0;
  size_t bufferBytes = 0;  // vertex, index and instance buffers
  size_t screenBytes = 0;  // the screen buffer and its resolve copy
  std::vector<std::string> toUpload;  // made ahead on workers, not yet on the GPU
  bool prepared = false;              // the making ahead has started
  std::unordered_map<int, uint64_t> lastPicture;  // camera id -> signature of its kept picture

  // Screen buffer (multisampled when possible).
  GLuint screenFbo = 0, screenColor = 0, screenDepth = 0;
  GLuint resolveFbo = 0, resolveColor = 0;  // single-sampled copy: read-back and showing
  int screenW = 0, screenH = 0, samples = 1, maxSamples = 1;

  // The frame's drawables.
  uint64_t gatheredFrame = ~0ull;
  std::vector<Item> items;
  std::vector<LineRenderer*> lines;
  std::vector<ParticleSystem*> particles;
  std::vector<Camera*> cameras;
  Light* light = nullptr;

  std::array<Pass, MAX_DEPTH> passes;
  // How many passes are open; the innermost one uses passes[depth - 1]. Every way out of
  // renderCamera after the increment has to lower it again.
  int depth = 0;
  std::vector<Mat4> instanceData;
  std::vector<Vec4> tintData;
  std::vector<Vertex> dynVerts;
  std::vector<uint32_t> dynIdx;
  // The render texture of the pass being drawn, null for the screen. bindMaterial compares a
  // material's reflection with it, and releaseTarget clears it if that texture goes away.
  RenderTexture* drawingInto = nullptr;
  RenderStats stats;
  bool frameStarted = false;
  std::unique_ptr<UiRenderer> ui;

  explicit Impl(Engine& e) : engine(e) {}

  bool init(std::string& err);
  void destroyGl();
  const GpuMesh* gpuMesh(const MeshData* m);
  GLuint texture(const std::string& name);
  GLuint upload(const std::string& name, const ImageData& img);
  void uploadPrepared();
  bool ensureTarget(RenderTexture& t);
  void releaseTarget(RenderTexture& t);
  bool ensureScreen();
  void deleteScreen();
  void gather();
  void gatherNode(Node* n);
  void renderCamera(Camera& cam);
  template <class InMask>
  bool pictureUnchanged(const Camera& cam, const RenderTexture& rt, const Mat4& vp, InMask inMask);
  void bindMaterial(const MaterialDef& def, GLuint tex, RenderTexture* reflection);
  // Null for a material that does not reflect and for a renderer with no mirror image set;
  // bindMaterial then binds black and sets the reflection strength to 0.
  static RenderTexture* reflectionOf(const MaterialDef& def, const Material* m) {
    return def.reflectivity > 0.0f && m ? m->getTexture("_ReflectionTex") : nullptr;
  }
  // Warming up: every material drawn once into each kind of target during
  // the logo, so the driver's lazy compiles of shader variants happen then
  // and not on the main scene's first frames.
  std::vector<std::string> toWarm;
  RenderTexture* warmTarget = nullptr;  // as the mirror's: colour + 16-bit depth
  GLuint warmStandIn = 0;               // sampled like a made texture (mipmapped, repeating)
  GLuint packedStandIn();
  MeshData warmTriangle;
  void warmUp();
  void warmDraws(const MaterialDef& def, GLuint tex, RenderTexture* reflection, CameraStats& cs);
  void drawItems(const int* idx, int n, Pass& P, CameraStats& cs);
  void drawDynamic(GLenum mode, CameraStats& cs);
  void appendLine(const LineRenderer& l, const Vec3& camPos);
  void appendParticles(const ParticleSystem& ps, const Vec3& right, const Vec3& up);
};

// ---- set-up ----

bool Renderer::Impl::init(std::string& err) {
  program = shaders::buildProgram(shaders::SURFACE_VS, shaders::SURFACE_FS, err);
  if (!program) return false;
  auto loc = [&](const char* n) { return glGetUniformLocation(program, n); };
  u = {loc("uViewProj"), loc("uMain"),     loc("uOverlay"),   loc("uRefl"),     loc("uColor"),    loc("uTiling"),
       loc("uLit"),      loc("uUseOverlay"), loc("uLightDir"), loc("uLightColor"), loc("uAmbSky"),  loc("uAmbGround"),
       loc("uCamPos"),   loc("uSpec"),     loc("uShin"),      loc("uEnv"),      loc("uRim"),      loc("uReflect"),
       loc("uReflTexel"), loc("uHoleCount"), loc("uHoles"),   loc("uFogColor"), loc("uFog")};
  glUseProgram(program);
  // These are the texture units bindMaterial fills: 0 main, 1 overlay, 2 reflection. Sampler units
  // are stored in the program, so setting them once is enough.
  glUniform1i(u.main, 0);
  glUniform1i(u.overlay, 1);
  glUniform1i(u.refl, 2);

  glGenBuffers(1, &instanceVbo);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  // Storage only; drawItems and warmDraws write into it. gpuMesh records this buffer in each
  // mesh's vertex array, so it must exist before the first mesh is uploaded, and it must keep its
  // name.
  glBufferData(GL_ARRAY_BUFFER, MAX_INSTANCES * (sizeof(Mat4) + sizeof(Vec4)), nullptr, GL_STREAM_DRAW);
  bufferBytes += MAX_INSTANCES * (sizeof(Mat4) + sizeof(Vec4));

  glGenVertexArrays(1, &dynVao);
  glGenBuffers(1, &dynVbo);
  glGenBuffers(1, &dynIbo);

  // A 1 x 1 texture of one colour. The minifying filter has to be set: GL's default expects
  // mipmaps, and without them the texture would be incomplete and not show its colour.
  auto solid = [](uint32_t rgba) {
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
  };
  white = solid(0xFFFFFFFFu);
  black = solid(0xFF000000u);

  GLint deviceSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &deviceSamples);
  maxSamples = std::max(1, static_cast<int>(deviceSamples));

  items.reserve(256);
  lines.reserve(32);
  particles.reserve(16);
  cameras.reserve(8);
  for (auto& p : passes) {
    p.visible.reserve(256);
    p.opaque.reserve(256);
    p.transparent.reserve(128);
  }
  instanceData.reserve(MAX_INSTANCES);
  tintData.reserve(MAX_INSTANCES);
  dynVerts.reserve(4096);
  dynIdx.reserve(6144);
  return true;
}

// Deletes what this object made, so the GL context must still be current. Render textures are not
// in these lists; they are freed through releaseTarget when they are destroyed.
void Renderer::Impl::destroyGl() {
  for (auto& [k, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  meshes.clear();
  bufferBytes = 0;
  // A name that was not found is cached as white, so white may be deleted here more than once; GL
  // ignores names that no longer exist.
  for (auto& [k, t] : textures) glDeleteTextures(1, &t);
  textures.clear();
  glDeleteTextures(1, &white);
  glDeleteTextures(1, &black);
  glDeleteBuffers(1, &instanceVbo);
  glDeleteVertexArrays(1, &dynVao);
  glDeleteBuffers(1, &dynVbo);
  glDeleteBuffers(1, &dynIbo);
  deleteScreen();
  if (program) glDeleteProgram(program);
}

// ---- GPU caches ----

namespace {
// Describes a Vertex at attribute locations 0 to 3. The vertex array and its vertex buffer must be
// bound first, because each glVertexAttribPointer call records the buffer bound at that moment.
// Locations 4 to 8 are left for the per-instance matrix and tint.
void vertexLayout() {
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
}
}  // namespace

// Uploads a mesh the first time it is asked for and finds it by address afterwards. A null mesh or
// one without indices gives null, and gatherNode then leaves the renderer out of the frame.
const GpuMesh* Renderer::Impl::gpuMesh(const MeshData* m) {
  if (!m || m->indices.empty()) return nullptr;
  auto it = meshes.find(m);
  if (it != meshes.end()) return &it->second;
  GpuMesh g;
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(Vertex)), m->vertices.data(), GL_STATIC_DRAW);
  vertexLayout();
  glGenBuffers(1, &g.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)), m->indices.data(),
               GL_STATIC_DRAW);
  g.bytes = m->vertices.size() * sizeof(Vertex) + m->indices.size() * sizeof(uint32_t);
  bufferBytes += g.bytes;
  // The shared instance buffer: matrices first, tints after them.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  // A matrix attribute takes four locations, one a column: 4, 5, 6 and 7 at byte offsets 0, 16, 32
  // and 48, with a stride of one 64-byte matrix. Locations 0 to 3 keep reading the mesh's own
  // buffer, which was recorded before the rebinding above. Divisor 1 moves on once an instance
  // instead of once a vertex.
  for (int c = 0; c < 4; ++c) {
    glEnableVertexAttribArray(static_cast<GLuint>(4 + c));
    glVertexAttribPointer(static_cast<GLuint>(4 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                          reinterpret_cast<void*>(sizeof(Vec4) * static_cast<size_t>(c)));
    glVertexAttribDivisor(static_cast<GLuint>(4 + c), 1);
  }
  glEnableVertexAttribArray(8);
  // The tints lie behind room for all 256 matrices, however few a draw uses, so this offset can be
  // fixed once and never depends on the batch size.
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Vec4), reinterpret_cast<void*>(MAX_INSTANCES * sizeof(Mat4)));
  glVertexAttribDivisor(8, 1);
  // Unbound before anything else binds an index buffer, since that binding is part of the vertex
  // array and would replace this mesh's.
  glBindVertexArray(0);
  g.count = static_cast<GLsizei>(m->indices.size());
  // The sphere around the bounding box: a box of 2 x 2 x 2 gets radius sqrt(12) / 2, about 1.73.
  // It relies on the mesh's bounds having been computed; left at zero they would cull the mesh as
  // a single point.
  g.center = (m->boundsMin + m->boundsMax) * 0.5f;
  g.radius = glm::length(m->boundsMax - m->boundsMin) * 0.5f;
  return &(meshes[m] = g);
}

// Looks in the cache, then among the generated images, then among the render textures, and falls
// back to white. An empty name means no texture, which is white too, so the material's colour
// shows unchanged. A first use may build and upload an image, so the call can be slow and can
// change the texture bound to the active unit.
GLuint Renderer::Impl::texture(const std::string& name) {
  if (name.empty()) return white;
  auto it = textures.find(name);
  if (it != textures.end()) return it->second;
  const ImageData* img = Assets::texture(name);
  if (!img || img->width <= 0 || img->height <= 0) {
    // A render texture is returned but not cached under its name: it can be destroyed and made
    // again with another GL texture, so it is looked up each time. ensureTarget may also bind its
    // framebuffer here.
    if (RenderTexture* rt = RenderTexture::find(name); rt && ensureTarget(*rt)) return rt->glTexture;
    logWarn("renderer: no texture \"" + name + "\"");
    // Remembering the miss keeps the warning to one line for each name instead of one a frame; the
    // name then stays white.
    textures[name] = white;
    return white;
  }
  return upload(name, *img);
}

namespace {
// The smaller levels by averaging 2 x 2 texels (an odd edge repeats its last
// texel), made here: a software GL makes them far more slowly, and a device
// GL no faster than this costs.
void uploadMipmaps(const ImageData& img) {
  // prev holds the level being shrunk and starts as a copy, so the caller's image is left as it
  // was.
  std::vector<uint8_t> prev(img.rgba.begin(), img.rgba.end()), next;
  int w = img.width, h = img.height;
  for (int level = 1; w > 1 || h > 1; ++level) {
    // Each side halves down to 1 and stays there, until both are 1: an 8 x 2 image gives levels of
    // 4 x 1, 2 x 1 and 1 x 1.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    next.resize(static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        // The clamping matters once a side has reached 1. Shrinking 4 x 1 to 2 x 1, both row
        // indices come out as 0, so the single row is averaged with itself instead of reading past
        // the end.
        const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
        const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int px, int py) {
            return static_cast<unsigned>(prev[(static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 4 + static_cast<size_t>(c)]);
          };
          // Adding 2 before dividing by 4 rounds to nearest: texels 10, 11, 11 and 11 sum to 43,
          // and 45 / 4 gives 11 where plain division would give 10. Without it every level would
          // come out slightly darker.
          next[(static_cast<size_t>(y) * static_cast<size_t>(nw) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] =
              static_cast<uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
        }
      }
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
    // The level just made becomes the source of the next one, and the old storage is reused for
    // its result.
    prev.swap(next);
    w = nw;
    h = nh;
  }
}
}  // namespace

// Puts an image on the GPU, caches it under its name and lets Assets drop the pixels. img must not
// be read after that release, so the sizes are taken before it.
GLuint Renderer::Impl::upload(const std::string& name, const ImageData& img) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  const GLint wrap = img.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (img.mipmaps) {
    uploadMipmaps(img);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  // A full mipmap chain adds about a third: 1024 x 1024 is 4194304 bytes for the first level and
  // counts as 5592405. Without mipmaps the factor is 3 / 3 and the size stays as it is.
  textureBytes += img.bytes() * (img.mipmaps ? 4 : 3) / 3;
  textures[name] = t;
  // The GPU holds it now; the pixels would only take memory.
  Assets::releaseTexture(name);
  return t;
}

// Moves finished images to the GPU within a byte budget each frame, passing over those the workers
// have not finished. The index advances only when a name stays in the list, because erasing
// already brings the next name to position i.
void Renderer::Impl::uploadPrepared() {
  // A few a frame, so no frame pays for many (mipmaps are made here too).
  size_t budget = UPLOAD_BYTES_PER_FRAME;
  bool any = false;
  // Until one image has gone up the budget does not count, so a texture larger than the budget
  // still gets its turn. A 4 MiB image goes up alone and leaves 0; of three 1 MiB images two go up
  // and the third waits a frame.
  for (size_t i = 0; i < toUpload.size() && (budget > 0 || !any);) {
    const std::string& name = toUpload[i];
    // Already drawn, and so uploaded on demand by texture(), or known to be missing: nothing is
    // left to do for this name.
    if (textures.count(name)) {
      toUpload.erase(toUpload.begin() + static_cast<long>(i));
      continue;
    }
    // Asking Assets for an image that is still being made could hold up the frame, so it is left
    // for a later one.
    if (!Assets::textureReady(name)) {
      ++i;
      continue;
    }
    const ImageData* img = Assets::texture(name);
    if (img && img->width > 0 && img->height > 0) {
      if (any && img->bytes() > budget) {
        ++i;  // next frame
        continue;
      }
      // Taking no more than what is left stops the unsigned budget from wrapping round to a huge
      // number when the first image is larger than it.
      budget -= std::min(budget, img->bytes());
      any = true;
      upload(name, *img);
    }
    toUpload.erase(toUpload.begin() + static_cast<long>(i));
  }
}

// Makes the GL side of a render texture on first use; a framebuffer that exists marks it as made.
// Making it leaves that framebuffer bound, so a caller in the middle of drawing has to bind its
// own again.
bool Renderer::Impl::ensureTarget(RenderTexture& t) {
  if (t.glFramebuffer) return true;
  glGenTextures(1, &t.glTexture);
  glBindTexture(GL_TEXTURE_2D, t.glTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // A target has a single level, so the filter must be one without mipmaps or the texture would be
  // incomplete when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &t.glFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.glFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.glTexture, 0);
  if (t.depthBits() > 0) {
    glGenRenderbuffers(1, &t.glDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.glDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, t.depthBits() > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, t.width(),
                          t.height());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.glDepth);
  }
  const bool complete = framebufferComplete();
  if (!complete) logError("renderer: render texture \"" + t.name() + "\" is incomplete");
  textureBytes += static_cast<size_t>(t.width()) * static_cast<size_t>(t.height()) * (4 + (t.depthBits() > 0 ? 2 : 0));
  return complete;
}

// Reached through RenderTexture::onRelease just before a texture is destroyed. It also copes with
// a texture that never got its GL objects, and zeroes the names so that nothing deletes them
// twice.
void Renderer::Impl::releaseTarget(RenderTexture& t) {
  if (t.glFramebuffer) {
    textureBytes -= std::min(textureBytes, static_cast<size_t>(t.width()) * static_cast<size_t>(t.height()) *
                                               (4 + (t.depthBits() > 0 ? 2 : 0)));
  }
  // A named target may also sit in the texture cache (looked up by name).
  for (auto it = textures.begin(); it != textures.end(); ++it)
    if (it->second == t.glTexture && t.glTexture) {
      textures.erase(it);
      break;
    }
  if (t.glTexture) glDeleteTextures(1, &t.glTexture);
  if (t.glDepth) glDeleteRenderbuffers(1, &t.glDepth);
  if (t.glFramebuffer) glDeleteFramebuffers(1, &t.glFramebuffer);
  t.glTexture = t.glDepth = t.glFramebuffer = 0;
  if (drawingInto == &t) drawingInto = nullptr;
}

// Makes the screen buffers again whenever the window size has changed; otherwise it returns at
// once, so it can be asked for in every pass. A new multisampling setting alone does not rebuild
// them.
bool Renderer::Impl::ensureScreen() {
  const int w = engine.screenWidth(), h = engine.screenHeight();
  if (screenFbo && w == screenW && h == screenH) return true;
  deleteScreen();
  screenW = w;
  screenH = h;
  samples = RenderSettings::samplesFor(w, h, maxSamples);
  glGenFramebuffers(1, &screenFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
  glGenRenderbuffers(1, &screenColor);
  glBindRenderbuffer(GL_RENDERBUFFER, screenColor);
  // A sample count of 0 asks GL for plain single-sampled storage, so one call serves both cases.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_RGBA8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, screenColor);
  glGenRenderbuffers(1, &screenDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, screenDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, screenDepth);
  // Colour and depth-stencil, four bytes each a sample; then the resolve copy.
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  // For 1280 x 720 with 2 samples: 921600 * 8 * 2 = 14745600 bytes, plus 3686400 for the resolve
  // copy, 18432000 in all.
  screenBytes = pixels * 8 * static_cast<size_t>(std::max(samples, 1)) + (samples > 1 ? pixels * 4 : 0);
  if (!framebufferComplete()) {
    logError("renderer: the screen buffer is incomplete");
    return false;
  }
  if (samples == 1) {
    // Nothing to resolve: the screen buffer is the single-sampled copy.
    resolveFbo = screenFbo;
    return true;
  }
  glGenFramebuffers(1, &resolveFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
  glGenRenderbuffers(1, &resolveColor);
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
  if (!framebufferComplete()) {
    logError("renderer: the resolve buffer is incomplete");
    return false;
  }
  return true;
}

void Renderer::Impl::deleteScreen() {
  // With one sample both names stand for the same framebuffer, so the second is replaced by 0 to
  // delete it only once.
  const GLuint fbos[2] = {screenFbo, resolveFbo == screenFbo ? 0 : resolveFbo}, rbs[3] = {screenColor, screenDepth, resolveColor};
  for (GLuint f : fbos)
    if (f) glDeleteFramebuffers(1, &f);
  for (GLuint r : rbs)
    if (r) glDeleteRenderbuffers(1, &r);
  screenFbo = resolveFbo = screenColor = screenDepth = resolveColor = 0;
  screenBytes = 0;
}

// ---- gathering ----

void Renderer::Impl::gatherNode(Node* n) {
  if (!n->activeInHierarchy()) return;
  for (auto& c : n->components()) {
    Component* comp = c.get();
    // UI trees are drawn by the UI pass, not by cameras.
    if (dynamic_cast<Canvas*>(comp)) return;
  }
  RenderHook* hook = nullptr;
  // With several active hooks on a node the last one found wins, since an item has room for one.
  for (auto& c : n->components())
    if (auto* h = dynamic_cast<RenderHook*>(c.get()); h && c->isActiveAndEnabled()) hook = h;
  for (auto& c : n->components()) {
    Component* comp = c.get();
    if (!comp->enabled()) continue;
    if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
      // A renderer whose material or mesh is unknown is dropped here, so later code can use both
      // pointers without checking. The mesh is built and uploaded at this point, even if no camera
      // will see it.
      const MaterialDef* def = Assets::material(mr->material.name);
      const GpuMesh* gm = gpuMesh(Assets::mesh(mr->mesh));
      if (!def || !gm) continue;
      // The texture is looked up once the item is seen (unseen art is never built).
      Item it{n, mr, def, gm, 0, n->worldMatrix(), Vec3(0.0f), 0.0f, hook};
      it.center = Vec3(it.world * Vec4(gm->center, 1.0f));
      // The columns of the world matrix give the scale along each axis. Taking the largest keeps
      // the sphere big enough: scale (1, 3, 1) turns radius 2 into 6. Too small a sphere would
      // make the object vanish at the edge of the view.
      const Vec3 s(glm::length(Vec3(it.world[0])), glm::length(Vec3(it.world[1])), glm::length(Vec3(it.world[2])));
      it.radius = gm->radius * std::max({s.x, s.y, s.z});
      items.push_back(it);
    } else if (auto* l = dynamic_cast<LineRenderer*>(comp)) {
      // Only lines with a known material are kept, and the same goes for particles below;
      // renderCamera relies on this when it uses the material pointer unchecked.
      if (Assets::material(l->material)) lines.push_back(l);
    } else if (auto* p = dynamic_cast<ParticleSystem*>(comp)) {
      if (Assets::material(p->material)) particles.push_back(p);
    } else if (auto* cam = dynamic_cast<Camera*>(comp)) {
      cameras.push_back(cam);
    } else if (auto* li = dynamic_cast<Light*>(comp)) {
      if (!light) light = li;
    }
  }
  for (auto& ch : n->children()) gatherNode(ch.get());
}

// Rebuilds the frame's lists from the loaded scenes. renderCamera calls it only when the lists are
// not from this frame, so all cameras of a frame normally share one walk.
void Renderer::Impl::gather() {
  gatheredFrame = engine.frameCount();
  items.clear();
  lines.clear();
  particles.clear();
  cameras.clear();
  light = nullptr;
  for (auto& s : engine.scenes())
    for (auto& r : s->roots()) gatherNode(r.get());
  // Lower depth draws first. The stable sort keeps cameras of equal depth in scene order, so which
  // one ends up on top does not change from frame to frame.
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

// ---- one camera ----

void Renderer::Impl::bindMaterial(const MaterialDef& def, GLuint tex, RenderTexture* rt) {
  switch (def.blend) {
    case BlendMode::Opaque:
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      break;
    case BlendMode::Transparent:
      glEnable(GL_BLEND);
      // Colour is mixed by the source's alpha. Alpha has its own factors so that the target
      // gathers coverage: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // Transparent surfaces test depth but do not write it; otherwise a near one would hide
      // whatever is drawn behind it later.
      glDepthMask(GL_FALSE);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      // Adds light to the colour and leaves the target's alpha alone.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      glDepthMask(GL_FALSE);
      break;
  }
  if (def.doubleSided) glDisable(GL_CULL_FACE);
  else glEnable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glUniform4fv(u.color, 1, &def.color[0]);
  glUniform2fv(u.tiling, 1, &def.tiling[0]);
  glUniform1i(u.lit, def.lit ? 1 : 0);
  const bool overlay = !def.overlayTexture.empty();
  glUniform1i(u.useOverlay, overlay ? 1 : 0);
  // Every unit the shader names holds a texture this material chose, so a
  // draw's state (and the driver's compiled variant) never depends on what
  // an earlier draw left bound.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, overlay ? texture(def.overlayTexture) : white);
  const bool pixelLights = RenderSettings::pixelLightCount > 0;
  // With no per-pixel lights the highlight is switched off by its strength, so the same program
  // serves both settings.
  glUniform1f(u.spec, pixelLights ? def.specular : 0.0f);
  glUniform1f(u.shin, def.shininess);
  glUniform1f(u.env, def.envStrength);
  glUniform1f(u.rim, def.rim);
  float reflect = 0.0f;
  glActiveTexture(GL_TEXTURE2);
  // Never sample the texture being drawn into (the mirror's own pass).
  if (def.reflectivity > 0.0f && rt && rt != drawingInto && ensureTarget(*rt)) {
    reflect = def.reflectivity;
    glBindTexture(GL_TEXTURE_2D, rt->glTexture);
    glUniform2f(u.reflTexel, 1.0f / static_cast<float>(rt->width()), 1.0f / static_cast<float>(rt->height()));
  } else {
    glBindTexture(GL_TEXTURE_2D, black);
  }
  // Unit 0 is left active so that an upload or a new render texture between draws only disturbs
  // the main texture's unit, which the next bindMaterial sets again.
  glActiveTexture(GL_TEXTURE0);
  glUniform1f(u.reflect, reflect);
  // At most three holes are sent; further ones in the definition are ignored. The directions lie
  // one after another in the vector, so the first one's address is enough for the whole array.
  const int holes = static_cast<int>(std::min<size_t>(def.holes.size(), 3));
  glUniform1i(u.holeCount, holes);
  if (holes) glUniform4fv(u.holes, holes, &def.holes[0][0]);
  // A range of 0 to 0 is sent both for a material without fog and for a scene without a light,
  // since the distances come from the light.
  if (def.fog && light) glUniform2f(u.fog, light->fogStart, light->fogEnd);
  else glUniform2f(u.fog, 0.0f, 0.0f);
}

// Draws n items with one instanced call. They must share the mesh, since only the first one's is
// bound, and bindMaterial must have run for their material. n must not exceed MAX_INSTANCES, or
// the matrices would run into the tints.
void Renderer::Impl::drawItems(const int* idx, int n, Pass&, CameraStats& cs) {
  // idx are runs of items sharing mesh, material and texture.
  instanceData.clear();
  tintData.clear();
  const Item& first = items[static_cast<size_t>(idx[0])];
  for (int i = 0; i < n; ++i) {
    const Item& it = items[static_cast<size_t>(idx[i])];
    instanceData.push_back(it.world);
    tintData.push_back(it.mr->material.color);
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instanceData.size() * sizeof(Mat4)), instanceData.data());
  glBufferSubData(GL_ARRAY_BUFFER, MAX_INSTANCES * sizeof(Mat4), static_cast<GLsizeiptr>(tintData.size() * sizeof(Vec4)),
                  tintData.data());
  glBindVertexArray(first.mesh->vao);
  glDrawElementsInstanced(GL_TRIANGLES, first.mesh->count, GL_UNSIGNED_INT, nullptr, n);
  ++cs.drawCalls;
  cs.triangles += first.mesh->count / 3 * n;
}

// Appends a line as a flat strip turned towards the camera, two triangles in world space. It only
// fills dynVerts and dynIdx; drawDynamic sends them.
void Renderer::Impl::appendLine(const LineRenderer& l, const Vec3& camPos) {
  const Vec3 a = l.positions[0], b = l.positions[1];
  Vec3 along = b - a;
  // Too short to have a direction; normalizing it would give NaN positions.
  if (glm::length(along) < 1e-5f) return;
  const Vec3 mid = (a + b) * 0.5f;
  // The strip widens at right angles to both the line and the view. A line from (0,0,0) to (2,0,0)
  // of width 0.2 seen from (1,0,-5) gives (0,5,0), so its edges lie at y = -0.1 and 0.1.
  Vec3 side = glm::cross(glm::normalize(along), camPos - mid);
  // Seen end on, the cross product vanishes and any sideways direction will do.
  if (glm::length(side) < 1e-5f) side = Vec3(1, 0, 0);
  side = glm::normalize(side) * (l.width * 0.5f);
  const uint32_t base = static_cast<uint32_t>(dynVerts.size());
  const Vec3 p[4] = {a - side, a + side, b + side, b - side};
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int k = 0; k < 4; ++k) {
    Vertex v;
    v.position = p[k];
    v.uv = uv[k];
    v.color = l.color;
    dynVerts.push_back(v);
  }
  dynIdx.insert(dynIdx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Appends each particle as a square facing the camera, spanned by the camera's right and up axes.
void Renderer::Impl::appendParticles(const ParticleSystem& ps, const Vec3& right, const Vec3& up) {
  for (const Particle& p : ps.particles()) {
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // The final 0.5 makes this half the side length, as the corners lie on both sides of the
    // centre. Size 2 with an end scale of 0.5 is, halfway through its life, 2 * 0.75 * 0.5 = 0.75,
    // a square 1.5 across.
    const float size = p.size * glm::mix(1.0f, ps.endSizeScale, t) * 0.5f;
    const Vec4 col = glm::mix(p.color, ps.colorEnd, t);
    const float r = glm::radians(p.rotation), c = std::cos(r) * size, s = std::sin(r) * size;
    // Both axes turned by the particle's rotation. They stay perpendicular: at 90 degrees ax
    // points along up and ay along minus right.
    const Vec3 ax = right * c + up * s, ay = up * c - right * s;
    const uint32_t base = static_cast<uint32_t>(dynVerts.size());
    const Vec3 q[4] = {p.position - ax - ay, p.position + ax - ay, p.position + ax + ay, p.position - ax + ay};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      Vertex v;
      v.position = q[k];
      v.uv = uv[k];
      v.color = col;
      dynVerts.push_back(v);
    }
    dynIdx.insert(dynIdx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

// Sends the gathered vertices and indices in one call and empties both lists, so each caller
// starts from empty ones and its indices count from 0. It draws nothing when every line of a run
// was too short.
void Renderer::Impl::drawDynamic(GLenum mode, CameraStats& cs) {
  if (dynIdx.empty()) return;
  glBindVertexArray(dynVao);
  glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
  const size_t vb = dynVerts.size() * sizeof(Vertex), ib = dynIdx.size() * sizeof(uint32_t);
  // Grows to at least double, so slowly rising counts do not reallocate each frame: with 1000
  // bytes in place, 1100 needed gives 2000, while 5000 needed gives 5000.
  if (vb > dynCapacity) {
    bufferBytes -= std::min(bufferBytes, dynCapacity);
    dynCapacity = std::max(vb, dynCapacity * 2);
    bufferBytes += dynCapacity;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynCapacity), nullptr, GL_STREAM_DRAW);
    vertexLayout();
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), dynVerts.data());
  // Bound while dynVao is, which records it there; the index upload below therefore belongs to
  // this vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo);
  if (ib > dynIdxCapacity) {
    bufferBytes -= std::min(bufferBytes, dynIdxCapacity);
    dynIdxCapacity = std::max(ib, dynIdxCapacity * 2);
    bufferBytes += dynIdxCapacity;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynIdxCapacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), dynIdx.data());
  // No instance arrays here: identity model matrix and white tint as constants.
  for (int c = 0; c < 4; ++c) {
    glDisableVertexAttribArray(static_cast<GLuint>(4 + c));
    Vec4 col(0.0f);
    // Column c gets its one on the diagonal, so the four constants form the identity; the vertices
    // are in world space already.
    col[c] = 1.0f;
    glVertexAttrib4fv(static_cast<GLuint>(4 + c), &col[0]);
  }
  glDisableVertexAttribArray(8);
  glVertexAttrib4f(8, 1.0f, 1.0f, 1.0f, 1.0f);
  glDrawElements(mode, static_cast<GLsizei>(dynIdx.size()), GL_UNSIGNED_INT, nullptr);
  ++cs.drawCalls;
  cs.triangles += static_cast<int>(dynIdx.size() / 3);
  dynVerts.clear();
  dynIdx.clear();
}

namespace {
// Frustum planes (n, d) of a view-projection, pointing inwards.
void frustumPlanes(const Mat4& m, std::array<Vec4, 6>& out) {
  // glm stores matrices by column, so the rows are gathered by hand. A point is in view when each
  // clip coordinate lies between -w and w, which makes every plane the fourth row plus or minus
  // one of the others.
  const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
      r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  out = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  // Unit normals make the plane equation a distance in world units, comparable with a radius. The
  // lower limit avoids dividing by zero.
  for (Vec4& p : out) p /= std::max(1e-6f, glm::length(Vec3(p)));
}
// The planes point inwards, so a sphere is out only when its centre lies further behind one of
// them than its radius: at distance -3, radius 2 is culled and radius 4 is kept. A sphere near a
// corner may pass without being visible, which only costs a draw.
bool sphereVisible(const std::array<Vec4, 6>& planes, const Vec3& c, float r) {
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  return true;
}
// The same test against the camera's own extra planes, of which at most four are read. The planes'
// normals need unit length for the radius to compare correctly.
bool insideExtraPlanes(const Camera& cam, const Vec3& c, float r) {
  for (int k = 0; k < cam.cullPlaneCount && k < 4; ++k) {
    const Vec4& p = cam.cullPlanes[static_cast<size_t>(k)];
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  }
  return true;
}

// FNV-1a over plain values: what a picture was drawn from.
struct Signature {
  uint64_t h = 1469598103934665603ull;
  template <class T>
  void add(const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
};
}  // namespace

template <class InMask>
bool Renderer::Impl::pictureUnchanged(const Camera& cam, const RenderTexture& rt, const Mat4& vp, InMask inMask) {
  // renderCamera has already raised depth, so this is the pass it is filling; its visible list
  // must be complete, with textures looked up.
  const Pass& P = passes[static_cast<size_t>(depth - 1)];
  Signature sig;
  sig.add(vp);
  sig.add(cam.clearColor);
  sig.add(cam.clearFlags);
  sig.add(rt.glTexture);
  sig.add(RenderSettings::pixelLightCount);
  sig.add(RenderSettings::invertCulling);
  if (light) {
    sig.add(light->direction());
    sig.add(light->color);
    sig.add(light->intensity);
  }
  for (int i : P.visible) {
    const Item& it = items[static_cast<size_t>(i)];
    sig.add(it.node);
    sig.add(it.world);
    sig.add(it.def);
    sig.add(it.mesh);
    sig.add(it.texture);
    sig.add(it.mr->material.color);
  }
  // Lines and particles move by themselves: any in view means a redraw.
  bool animated = false;
  for (const LineRenderer* l : lines) animated = animated || (l->isActiveAndEnabled() && inMask(l->node()));
  for (const ParticleSystem* ps : particles)
    animated = animated || (ps->isActiveAndEnabled() && inMask(ps->node()) && !ps->particles().empty());
  // A camera not seen before gets 0 here, which does not match its signature, so its first picture
  // is drawn.
  uint64_t& last = lastPicture[cam.instanceId()];
  const bool same = !animated && last == sig.h;
  // Storing 0 after an animated frame forces one more redraw once the movement ends; otherwise the
  // last lines or particles could stay in the kept picture.
  last = animated ? 0 : sig.h;
  return same;
}

// Draws the gathered scene through one camera, into its render texture or the screen buffer. It
// can be entered again from a hook, up to MAX_DEPTH passes deep; beyond that the call does
// nothing, which ends mirrors that see each other. The steps are culling, texture look-up, the
// reuse check, hooks, binding and clearing the target, opaque batches, then sorted transparent
// things.
void Renderer::Impl::renderCamera(Camera& cam) {
  if (depth >= MAX_DEPTH || !cam.node()) return;
  if (gatheredFrame != engine.frameCount()) gather();
  Pass& P = passes[static_cast<size_t>(depth++)];
  Camera* prevCam = Camera::current();
  Camera::setCurrent(&cam);
  RenderTexture* prevTarget = drawingInto;

  // The target first: the projection takes its aspect from it.
  RenderTexture* rt = cam.targetRenderTexture;
  if (!rt && !cam.targetTexture.empty()) {
    rt = RenderTexture::find(cam.targetTexture);
    if (!rt) rt = RenderTexture::create(cam.targetTexture, 512, 512, 16);
  }
  const Mat4 view = cam.worldToCameraMatrix();
  const Mat4 proj = cam.projectionMatrix();
  const Mat4 vp = proj * view;
  std::array<Vec4, 6> planes;
  frustumPlanes(vp, planes);
  const int mask = cam.cullingMask;
  // Layer n is bit n of the mask, so layer 5 tests the value 32. The & 31 keeps the shift within
  // the width of an int.
  auto inMask = [mask](const Node* n) { return (mask & (1 << (n->layer & 31))) != 0; };

  P.visible.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (inMask(it.node) && it.mr->isActiveAndEnabled() && sphereVisible(planes, it.center, it.radius) &&
        insideExtraPlanes(cam, it.center, it.radius))
      P.visible.push_back(static_cast<int>(i));
  }
  for (int i : P.visible) {
    Item& it = items[static_cast<size_t>(i)];
    // Done only for visible items and remembered in the item, so other cameras of the frame need
    // not look again. A texture named by the renderer's own material goes before the definition's.
    // It also has to happen before the target is bound, as the look-up may bind another
    // framebuffer.
    if (!it.texture) it.texture = texture(it.mr->material.mainTexture.empty() ? it.def->texture : it.mr->material.mainTexture);
  }
  // Leaves before the hooks run, so a reused picture also saves whatever they would have drawn. No
  // statistics entry is added for it.
  if (cam.reuseUnchanged && rt && ensureTarget(*rt) && pictureUnchanged(cam, *rt, vp, inMask)) {
    Camera::setCurrent(prevCam);
    --depth;
    return;
  }
  // Hooks run before this camera binds its target; they may draw others.
  for (int i : P.visible)
    if (items[static_cast<size_t>(i)].hook) items[static_cast<size_t>(i)].hook->onWillRenderObject();

  int w, h;
  if (rt) {
    if (!ensureTarget(*rt)) {
      Camera::setCurrent(prevCam);
      --depth;
      return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, rt->glFramebuffer);
    w = rt->width();
    h = rt->height();
  } else {
    if (!ensureScreen()) {
      Camera::setCurrent(prevCam);
      --depth;
      return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
    w = screenW;
    h = screenH;
  }
  // Set only after the hooks, whose nested passes restore it to the outer value themselves.
  drawingInto = rt;
  glViewport(0, 0, w, h);
  // glClear obeys the depth mask and the scissor box. A transparent draw leaves depth writes off,
  // so without these two lines the clear could miss the depth buffer or part of the picture.
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  Vec4 clear = cam.clearColor;
  GLbitfield bits = 0;
  if (cam.clearFlags == ClearFlags::SolidColor || cam.clearFlags == ClearFlags::Skybox) {
    // The sky is one flat colour taken from the Skybox component's material; without an active one
    // or a known material the camera's own clear colour is used.
    if (cam.clearFlags == ClearFlags::Skybox)
      if (auto* sky = cam.node()->get<Skybox>(); sky && sky->isActiveAndEnabled())
        if (const MaterialDef* d = Assets::material(sky->material)) clear = d->color;
    bits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  } else if (cam.clearFlags == ClearFlags::Depth) {
    bits = GL_DEPTH_BUFFER_BIT;
  }
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  if (bits) glClear(bits);

  glUseProgram(program);
  glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &vp[0][0]);
  const Vec3 camPos = cam.node()->worldPosition();
  glUniform3fv(u.camPos, 1, &camPos[0]);
  // Stand-by lighting for a scene without a light, so that lit materials still show; the black fog
  // colour has no effect then, as bindMaterial sends an empty range.
  Vec3 ldir = glm::normalize(Vec3(0.3f, -1.0f, 0.5f));
  Vec3 lcol(1.0f), sky(0.35f), ground(0.15f), fog(0.0f);
  if (light) {
    ldir = light->direction();
    lcol = Vec3(light->color) * light->intensity;
    sky = Vec3(light->ambientSky);
    ground = Vec3(light->ambientGround);
    fog = Vec3(light->fogColor);
  }
  // The light's direction is the way it travels; the shader is given the opposite one, towards the
  // light.
  const Vec3 toLight = -ldir;
  glUniform3fv(u.lightDir, 1, &toLight[0]);
  glUniform3fv(u.lightColor, 1, &lcol[0]);
  glUniform3fv(u.ambSky, 1, &sky[0]);
  glUniform3fv(u.ambGround, 1, &ground[0]);
  glUniform3fv(u.fogColor, 1, &fog[0]);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glCullFace(GL_BACK);
  // The camera's z flip mirrors screen winding: front faces come out
  // clockwise, and counter-clockwise again in a mirrored view.
  glFrontFace(RenderSettings::invertCulling ? GL_CCW : GL_CW);

  CameraStats cs;
  cs.cameraId = cam.instanceId();
  const Vec3 fwd = cam.node()->worldRotation() * Vec3(0, 0, 1);

  P.opaque.clear();
  P.transparent.clear();
  for (int i : P.visible) {
    const Item& it = items[static_cast<size_t>(i)];
    if (it.def->transparent()) {
      // Depth along the view direction rather than distance to the camera. It is negative for a
      // centre behind the camera whose sphere still reaches into view.
      const float d = glm::dot(it.center - camPos, fwd);
      P.transparent.push_back({0.0f, it.def->queue, d, 0, i});
    } else {
      P.opaque.push_back(i);
    }
  }
  // Lines and particles have no bounds here, so only the layer mask decides and GL clips the rest.
  // A line sorts by its midpoint, a particle system as a whole by its node's position.
  for (size_t i = 0; i < lines.size(); ++i) {
    LineRenderer* l = lines[i];
    if (!l->isActiveAndEnabled() || !inMask(l->node())) continue;
    const MaterialDef* d = Assets::material(l->material);
    const float dist = glm::dot((l->positions[0] + l->positions[1]) * 0.5f - camPos, fwd);
    P.transparent.push_back({0.0f, d->queue, dist, 1, static_cast<int>(i)});
  }
  for (size_t i = 0; i < particles.size(); ++i) {
    ParticleSystem* ps = particles[i];
    if (!ps->isActiveAndEnabled() || !inMask(ps->node()) || ps->particles().empty()) continue;
    const MaterialDef* d = Assets::material(ps->material);
    const float dist = glm::dot(ps->node()->worldPosition() - camPos, fwd);
    P.transparent.push_back({0.0f, d->queue, dist, 2, static_cast<int>(i)});
  }

  // Opaque: runs of equal mesh, material and texture become one call.
  std::sort(P.opaque.begin(), P.opaque.end(), [this](int a, int b) {
    const Item &x = items[static_cast<size_t>(a)], &y = items[static_cast<size_t>(b)];
    // The order itself means nothing, since the depth buffer settles what is in front; it only
    // brings equal items together. Material comes first to keep state changes few.
    if (x.def != y.def) return x.def < y.def;
    if (x.texture != y.texture) return x.texture < y.texture;
    return x.mesh < y.mesh;
  });
  for (size_t i = 0; i < P.opaque.size();) {
    const Item& a = items[static_cast<size_t>(P.opaque[i])];
    size_t j = i + 1;
    // A reflective material's textures are per renderer: never merged.
    if (a.def->reflectivity <= 0.0f)
      while (j < P.opaque.size() && j - i < MAX_INSTANCES) {
        const Item& b = items[static_cast<size_t>(P.opaque[j])];
        if (b.def != a.def || b.texture != a.texture || b.mesh != a.mesh) break;
        ++j;
      }
    // One binding serves the whole run. With 600 equal items the runs are 256, 256 and 88, which
    // makes three draw calls.
    bindMaterial(*a.def, a.texture, reflectionOf(*a.def, &a.mr->material));
    drawItems(&P.opaque[i], static_cast<int>(j - i), P, cs);
    i = j;
  }

  // Transparent: by queue, then far to near.
  std::sort(P.transparent.begin(), P.transparent.end(), [](const Sorted& a, const Sorted& b) {
    // Queue outranks distance: things at queue 0 and distances 5 and 20, and one at queue 1 and
    // distance 50, draw in the order 20, 5, 50.
    if (a.queue != b.queue) return a.queue < b.queue;
    return a.dist > b.dist;
  });
  const Vec3 right = cam.node()->worldRotation() * Vec3(1, 0, 0), up = cam.node()->worldRotation() * Vec3(0, 1, 0);
  for (size_t i = 0; i < P.transparent.size();) {
    const Sorted& s = P.transparent[i];
    if (s.kind == 0) {
      const Item& it = items[static_cast<size_t>(s.index)];
      bindMaterial(*it.def, it.texture, reflectionOf(*it.def, &it.mr->material));
      // Transparent items go one at a time, because a batch would join items that others must be
      // drawn between. The address of the single index serves as a run of one.
      drawItems(&s.index, 1, P, cs);
      ++i;
    } else if (s.kind == 1) {
      // Consecutive lines of one material share a call.
      const std::string& mat = lines[static_cast<size_t>(s.index)]->material;
      size_t j = i;
      while (j < P.transparent.size() && P.transparent[j].kind == 1 &&
             lines[static_cast<size_t>(P.transparent[j].index)]->material == mat) {
        appendLine(*lines[static_cast<size_t>(P.transparent[j].index)], camPos);
        ++j;
      }
      const MaterialDef* d = Assets::material(mat);
      bindMaterial(*d, texture(d->texture), nullptr);
      drawDynamic(GL_TRIANGLES, cs);
      i = j;
    } else {
      const ParticleSystem& ps = *particles[static_cast<size_t>(s.index)];
      const MaterialDef* d = Assets::material(ps.material);
      appendParticles(ps, right, up);
      bindMaterial(*d, texture(d->texture), nullptr);
      drawDynamic(GL_TRIANGLES, cs);
      ++i;
    }
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);

  // Nested cameras end first and so are listed before the one that triggered them. When the array
  // is full the entry is dropped, but the totals below still count the pass.
  if (stats.cameraCount < static_cast<int>(stats.cameras.size())) stats.cameras[static_cast<size_t>(stats.cameraCount++)] = cs;
  stats.drawCalls += cs.drawCalls;
  stats.triangles += cs.triangles;

  drawingInto = prevTarget;
  Camera::setCurrent(prevCam);
  --depth;
}

// ---- warming up ----

void Renderer::Impl::warmDraws(const MaterialDef& def, GLuint tex, RenderTexture* reflection, CameraStats& cs) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  bindMaterial(def, tex, reflection);
  // Facing does not choose a variant; culled, the triangle might not be drawn.
  glDisable(GL_CULL_FACE);
  const GpuMesh* tri = gpuMesh(&warmTriangle);
  instanceData.assign(1, Mat4(1.0f));
  tintData.assign(1, Vec4(1.0f));
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(Mat4), instanceData.data());
  glBufferSubData(GL_ARRAY_BUFFER, MAX_INSTANCES * sizeof(Mat4), sizeof(Vec4), tintData.data());
  glBindVertexArray(tri->vao);
  glDrawElementsInstanced(GL_TRIANGLES, tri->count, GL_UNSIGNED_INT, nullptr, 1);
  if (def.transparent()) {
    // Lines and particles: the same material through the unbatched path.
    for (const Vertex& v : warmTriangle.vertices) dynVerts.push_back(v);
    dynIdx.insert(dynIdx.end(), {0u, 1u, 2u});
    drawDynamic(GL_TRIANGLES, cs);
  }
  glBindVertexArray(0);
}

GLuint Renderer::Impl::packedStandIn() {
  // Made once and shared by all packed textures. upload caches it, so destroyGl frees it with the
  // others.
  if (warmStandIn) return warmStandIn;
  // Sampled as a made texture is by default (ImageData: repeating, mipmapped),
  // so the driver compiles what drawing the real one will need.
  ImageData img(4, 4);
  std::fill(img.rgba.begin(), img.rgba.end(), uint8_t(255));
  warmStandIn = upload("\x01warm-up stand-in", img);
  return warmStandIn;
}

// Called each frame between ensureScreen and the clear. It does at most one material a call and
// takes its helpers down when the list runs out, so afterwards it costs only the empty check.
void Renderer::Impl::warmUp() {
  if (toWarm.empty()) return;
  if (!warmTarget) {
    warmTarget = RenderTexture::create("\x01warm-up", 64, 64, 16);
    if (!ensureTarget(*warmTarget)) {
      toWarm.clear();
      return;
    }
    // A corner of the picture, in clip space: drawn with the identity below.
    Vertex a, b, c;
    a.position = Vec3(-1.0f, -1.0f, 0.0f);
    b.position = Vec3(-0.9f, -1.0f, 0.0f);
    c.position = Vec3(-1.0f, -0.9f, 0.0f);
    for (Vertex* v : {&a, &b, &c}) v->normal = Vec3(0, 0, 1);
    warmTriangle.vertices = {a, b, c};
    warmTriangle.indices = {0, 1, 2};
    warmTriangle.computeBounds();
  }
  glUseProgram(program);
  const Mat4 id(1.0f);
  glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &id[0][0]);
  CameraStats cs;
  // One material a frame (each may compile a few variants), once its
  // textures are on the GPU: a texture's format and sampling are part of
  // what the driver compiles for.
  for (size_t i = 0; i < toWarm.size(); ++i) {
    const MaterialDef* def = Assets::material(toWarm[i]);
    // A texture kept packed until drawn is not waited for: a stand-in of its kind is drawn.
    auto standIn = [&](const std::string& t) { return Assets::keptPacked(t) && !textures.count(t); };
    auto uploaded = [&](const std::string& t) {
      // Besides uploaded textures this passes names Assets does not know, such as a render
      // texture's or none at all: waiting for those would keep the material in the list for good.
      return t.empty() || !Assets::hasTexture(t) || textures.count(t) > 0 || standIn(t);
    };
    // Not ready: a later material may go first, and this one is tried again next frame. An unknown
    // material passes on, to be removed below.
    if (def && !(uploaded(def->texture) && uploaded(def->overlayTexture))) continue;
    toWarm.erase(toWarm.begin() + static_cast<std::ptrdiff_t>(i));
    if (!def) break;
    // A render texture not made yet: a stand-in, never cached under its name.
    const std::string& t = def->texture;
    const GLuint tex = standIn(t) ? packedStandIn()
                       : Assets::hasTexture(t) || RenderTexture::find(t) || t.empty() ? texture(t)
                                                                                       : white;
    // The screen buffer (cleared after this, before the frame is drawn)...
    glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
    glViewport(0, 0, screenW, screenH);
    warmDraws(*def, tex, warmTarget, cs);
    // ...and a mirror's kind of target, drawing into which never samples it.
    glBindFramebuffer(GL_FRAMEBUFFER, warmTarget->glFramebuffer);
    glViewport(0, 0, warmTarget->width(), warmTarget->height());
    RenderTexture* prev = drawingInto;
    // Naming the target here makes bindMaterial bind black instead of the reflection, as it will
    // in a mirror's own pass; the earlier draw to the screen did sample it.
    drawingInto = warmTarget;
    warmDraws(*def, tex, warmTarget, cs);
    drawingInto = prev;
    break;
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  if (toWarm.empty()) {
    // Goes through onRelease, so releaseTarget frees the GL objects and takes their size off the
    // count.
    RenderTexture::destroy(warmTarget);
    warmTarget = nullptr;
    if (auto it = meshes.find(&warmTriangle); it != meshes.end()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      bufferBytes -= std::min(bufferBytes, it->second.bytes);
      meshes.erase(it);
    }
  }
}

// ---- the module ----

Renderer::Renderer(Engine& e) : impl_(std::make_unique<Impl>(e)) {
  std::string err;
  // On failure the object stays unregistered: no current renderer, no release callback and no
  // module, which the destructor recognises by g_renderer.
  ok_ = impl_->init(err);
  if (!ok_) {
    logError("renderer: shader set-up failed: " + err);
    return;
  }
  g_renderer = this;
  RenderTexture::onRelease() = [this](RenderTexture& t) { impl_->releaseTarget(t); };
  impl_->ui = std::make_unique<UiRenderer>([this](const std::string& name) { return impl_->texture(name); });

  uiPass = [this](int w, int h) {
    impl_->ui->draw(w, h);
    impl_->stats.uiDrawCalls = impl_->ui->lastDrawCalls();
    impl_->stats.drawCalls += impl_->stats.uiDrawCalls;
  };
  e.addModule(this);
}

Renderer::~Renderer() {
  // Has to come before the release callback is removed, since that callback frees the texture's GL
  // objects.
  if (impl_->warmTarget) RenderTexture::destroy(impl_->warmTarget);
  if (g_renderer == this) {
    g_renderer = nullptr;
    RenderTexture::onRelease() = nullptr;
    impl_->engine.removeModule(this);
  }
  impl_->destroyGl();
}

Renderer* Renderer::current() { return g_renderer; }

void Renderer::onNodeDestroyed(Node* n) {
  // The gathered lists may point into n: gather again before the next pass.
  (void)n;
  // No frame number equals this, so the next renderCamera gathers afresh even within the same
  // frame.
  impl_->gatheredFrame = ~0ull;
  impl_->items.clear();
  impl_->lines.clear();
  impl_->particles.clear();
  impl_->cameras.clear();
  impl_->light = nullptr;
}

// Draws one whole frame: finished uploads, gathering, warm-up, cameras by depth, the UI, cameras
// over the UI, then the copy to the window's buffer. Showing that buffer is left to the caller.
void Renderer::renderFrame() {
  Impl& I = *impl_;
  I.stats.drawCalls = I.stats.triangles = I.stats.cameraCount = I.stats.uiDrawCalls = 0;
  I.uploadPrepared();
  I.gather();
  if (!I.ensureScreen()) return;
  // Scribbles on the screen buffer, so it has to run after that exists and before the clear below.
  I.warmUp();
  // Nothing drawn at all still shows black, not the previous frame.
  glBindFramebuffer(GL_FRAMEBUFFER, I.screenFbo);
  glViewport(0, 0, I.screenW, I.screenH);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Index loop: a hook may add cameras (their components start disabled).
  // A camera that sees only the UI layer draws its effects over the menus.
  auto overUi = [](const Camera* c) { return c->cullingMask == UI_LAYER_MASK && !c->targetRenderTexture && c->targetTexture.empty(); };
  for (size_t i = 0; i < I.cameras.size(); ++i) {
    Camera* c = I.cameras[i];
    if (c->isActiveAndEnabled() && !overUi(c)) I.renderCamera(*c);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, I.screenFbo);
  glViewport(0, 0, I.screenW, I.screenH);
  if (uiPass) uiPass(I.screenW, I.screenH);
  for (size_t i = 0; i < I.cameras.size(); ++i) {
    Camera* c = I.cameras[i];
    if (c->isActiveAndEnabled() && overUi(c)) I.renderCamera(*c);
  }
  // Resolve the samples (same format), then copy into the window's buffer.
  if (I.resolveFbo != I.screenFbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, I.screenFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, I.resolveFbo);
    glBlitFramebuffer(0, 0, I.screenW, I.screenH, 0, 0, I.screenW, I.screenH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // With one sample resolveFbo is the screen buffer itself, so this single copy is enough.
  // Framebuffer 0 is the window's.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, I.resolveFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, I.screenW, I.screenH, 0, 0, I.screenW, I.screenH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  I.stats.textureBytes = I.textureBytes + (I.ui ? I.ui->textureBytes() : 0);
  I.stats.bufferBytes = I.bufferBytes + (I.ui ? I.ui->bufferBytes() : 0);
  I.stats.screenBytes = I.screenBytes;
  if (!I.prepared) {
    // Once the first picture is out, everything else the scenes may draw is
    // made on workers while it shows, then moved to the GPU a few a frame.
    I.prepared = true;
    Assets::prepareAll();
    SpriteAtlas::get().prepare();
    I.toUpload = Assets::textureNames();
    // Packed textures stay out of the upload list; sending them ahead would undo the saving, so
    // texture() fetches them when drawn.
    std::erase_if(I.toUpload, [](const std::string& n) { return Assets::keptPacked(n); });  // on first draw
    I.toWarm = Assets::materialNames();
  }
}

void Renderer::render(Camera& cam) { impl_->renderCamera(cam); }

void Renderer::onLateFrame() {
  if (!drawEveryFrame) return;
  // A scene switched on in this frame (a loading screen's last frame, faded
  // out) is first drawn next frame: the two together were the longest frame
  // of the start. The screen keeps the last picture meanwhile.
  if (impl_->engine.sceneActivatedThisFrame()) return;
  renderFrame();
  if (present) present();
}

namespace {
// GL rows run bottom to top; images run top to bottom.
void flipRows(std::vector<uint8_t>& rgba, int w, int h) {
  const size_t row = static_cast<size_t>(w) * 4;
  // Only half the rows are walked, each swapped with its mirror. With 5 rows, 0 swaps with 4 and 1
  // with 3, while row 2 stays; going on to h would undo the flip.
  for (int y = 0; y < h / 2; ++y)
    std::swap_ranges(rgba.begin() + static_cast<long>(static_cast<size_t>(y) * row),
                     rgba.begin() + static_cast<long>(static_cast<size_t>(y + 1) * row),
                     rgba.begin() + static_cast<long>(static_cast<size_t>(h - 1 - y) * row));
}
}  // namespace

// Reads the last frame, top row first. It reads the resolved copy because glReadPixels cannot read
// a multisampled framebuffer, and returns false before the first frame has made one.
bool Renderer::readPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  Impl& I = *impl_;
  if (!I.resolveFbo) return false;
  w = I.screenW;
  h = I.screenH;
  rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, I.resolveFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  flipRows(rgba, w, h);
  // Alpha holds leftovers of blending; a picture of the screen should be opaque.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

// Unlike the screen version this keeps the alpha as drawn. A texture not drawn into yet gets its
// GL objects here.
bool Renderer::readPixels(RenderTexture& t, std::vector<uint8_t>& rgba) {
  if (!impl_->ensureTarget(t)) return false;
  rgba.resize(static_cast<size_t>(t.width()) * static_cast<size_t>(t.height()) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.glFramebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t.width(), t.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  flipRows(rgba, t.width(), t.height());
  return true;
}

// Draws a fresh frame first, even when drawEveryFrame is off, and does not present it. The rows
// come out top first, as writePng expects.
bool Renderer::saveScreenshot(const std::string& path) {
  renderFrame();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!readPixels(px, w, h)) return false;
  return writePng(path, w, h, px);
}

// Waits until the GPU has carried out everything asked of it so far.
void Renderer::finish() { glFinish(); }

// Refers to the live counters, which the next renderFrame resets; copy them to compare frames.
const RenderStats& Renderer::stats() const { return impl_->stats; }
int Renderer::samples() const { return impl_->samples; }
size_t Renderer::texturesWaiting() const { return impl_->toUpload.size(); }
size_t Renderer::materialsWaiting() const { return impl_->toWarm.size(); }

}  // namespace pf
