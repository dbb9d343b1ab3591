#pragma once
// Builds the UI's vertices for one frame, headless or not: every canvas in
// sortOrder, each tree depth-first (children over their parent, later
// siblings on top), with group alpha, press feedback, the focused field's
// caret, scroll-area clipping, mesh modifiers and particles under canvases.
// Sprites and glyphs share a call; only a raw texture (a render target)
// starts a new one, so a screen's draw calls are counted without GL.
//
// Vectors keep their capacity and text layouts are cached per label, so a UI
// that does not change allocates nothing per frame.
// Engine back end: only the engine (platform/) includes this header.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/draw/TextLayout.h"
#include "platform/ui/draw/UiVertex.h"

namespace pf {

class Canvas;
class Node;
class Text;
struct SpriteFrame;

struct UiBatch {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  std::string rawTexture;  ///< texture the Raw vertices of this call read; empty when none
};

class UiBatcher {
 public:
  /// Lays out and tessellates every enabled canvas for a screen in pixels.
  void build(int screenWidth, int screenHeight);

  const std::vector<UiVertex>& vertices() const { return verts_; }
  const std::vector<uint32_t>& indices() const { return idx_; }
  const std::vector<UiBatch>& batches() const { return batches_; }
  /// Calls the last build needs.
  int drawCalls() const { return static_cast<int>(batches_.size()); }
  /// Labels laid out again in the last build (0 when no text changed).
  int textRelayouts() const { return relayouts_; }

  /// The font size the last build drew a label at (after shrinking to fit
  /// and to its fit group); 0 when it was not drawn.
  int drawnFontSize(const Text& t) const;

  /// Is the named texture one the atlas cannot hold (drawn as its own call)?
  /// Defaults to: a render texture of that name exists.
  static bool isRawTexture(const std::string& name);

 private:
  struct Xf {
    Vec2 o{0.0f}, ax{1.0f, 0.0f}, ay{0.0f, 1.0f};
    Vec2 map(Vec2 p) const { return o + ax * p.x + ay * p.y; }
  };
  struct TextCache {
    std::string text;
    bool rich = true, bold = false, wrap = true;
    int size = 0, minSize = 0, align = 0;
    float spacing = 1, pixelScale = 0;
    Vec4 color{0.0f};
    Rect rect;
    unsigned generation = ~0u;
    TextLayoutResult result;
  };

  void buildOnce(int w, int h);
  void drawNode(const Node& n, const Xf& xf, const Rect& local, float alpha, const Vec4& clip);
  void drawImage(const Node& n, const Xf& xf, const Rect& local, const Vec4& color, const Vec4& clip);
  /// Nine-slice of f over [p0, p1]; false when f has no borders.
  bool sliced(const Xf& xf, Vec2 p0, Vec2 p1, const SpriteFrame& f, const Vec4& color, const Vec4& clip);
  void drawRawImage(const Node& n, const Xf& xf, const Rect& local, const Vec4& color, const Vec4& clip);
  void drawText(const Text& t, const Xf& xf, const Rect& local, const Vec4& tint, const Vec4& clip);
  void drawParticles(const Node& n, const Xf& xf, const Vec4& clip, float alpha);
  /// The label laid out at `size` (its own fontSize, or smaller for its fit
  /// group), cached per label in `cache`.
  const TextLayoutResult& layout(const Text& t, const Rect& local, float pixelScale, int size,
                                 std::unordered_map<const Text*, TextCache>& cache);
  void quad(const Xf& xf, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Vec4& color, const Vec4& clip, UiSource src,
            uint8_t additive = 0);
  void spriteQuad(const Xf& xf, Vec2 p0, Vec2 p1, const SpriteFrame& f, Vec2 s0, Vec2 s1, const Vec4& color,
                  const Vec4& clip);
  /// One quad from corners in pixels (counter-clockwise from bottom-left).
  void emit(const Vec2 (&px)[4], const Vec2 (&uv)[4], const Vec4& color, const Vec4& clip, UiSource src, uint8_t additive);
  void useRaw(const std::string& name);

  std::vector<UiVertex> verts_;
  std::vector<uint32_t> idx_;
  std::vector<UiBatch> batches_;
  std::vector<Canvas*> canvases_;
  std::unordered_map<const Text*, TextCache> texts_;
  std::unordered_map<const Text*, TextCache> groupedTexts_;  // members drawn below their own fit
  std::unordered_map<const Text*, int> drawnSizes_;
  // Fit groups: the size each is drawn at, and the smallest its shown members
  // need in the build under way; a change builds the frame once more.
  std::unordered_map<std::string, int> groupSizes_, groupNeeds_;
  const Node* caretText_ = nullptr;  // the focused field's label
  double realTime_ = 0;
  int relayouts_ = 0;
};

}  // namespace pf
