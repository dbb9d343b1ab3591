// Sections: canvases and the tree walk; images (simple, sliced, filled,
// raw); text and the caret; particles; quads and batches.
#include "platform/ui/draw/UiBatcher.h"

#include <array>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Render.h"
#include "platform/render/Assets.h"
#include "platform/render/RenderTexture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/draw/GlyphAtlas.h"
#include "platform/ui/draw/MeshModifier.h"
#include "platform/ui/draw/Sprites.h"

namespace pf {

namespace {

constexpr float PRESSED_SHADE = 0.78f;   // colour of a held control
constexpr float PRESSED_SCALE = 0.96f;   // a held control sinks a little
// Entries are keyed by label pointer and are not removed one by one, so buildOnce empties a cache
// outright once it holds more than this.
constexpr size_t MAX_TEXT_CACHE = 4096;

// Returns the first enabled T in component order, or null. It tests the component's own flag only;
// the callers skip inactive nodes themselves.
template <class T>
T* enabledOn(const Node& n) {
  for (auto& c : n.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled()) return t;
  return nullptr;
}

// Stops at the first enabled canvas on each path down the tree. A canvas nested below it is not
// collected: drawNode reaches it as an ordinary node of the outer tree, so its sortOrder plays no
// part.
void findCanvases(const Node& n, std::vector<Canvas*>& out) {
  if (!n.activeInHierarchy()) return;
  if (auto* c = enabledOn<Canvas>(n)) {
    out.push_back(c);
    return;
  }
  for (auto& c : n.children()) findCanvases(*c, out);
}

// Angle in radians of the rotated x axis in the xy plane: a quarter turn about z takes (1,0,0) to
// (0,1,0) and gives pi/2.
float zAngle(const Node& n) {
  const Vec3 x = n.localRotation * Vec3(1, 0, 0);
  return std::atan2(x.y, x.x);
}

// Clips are (min x, min y, max x, max y), not position and size: (0,0,100,100) with (50,20,200,80)
// gives (50,20,100,80). Rects that do not meet come out with a min at or above the max, which
// drawNode tests for.
Vec4 intersectClip(const Vec4& a, const Vec4& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

}  // namespace

bool UiBatcher::isRawTexture(const std::string& name) { return RenderTexture::find(name) != nullptr; }

// ---- canvases and the tree walk ----

void UiBatcher::build(int w, int h) {
  // UVs are fractions of the atlases: if one grew while this frame was built
  // (a texture or glyphs packed on first sight), what came before it points
  // at the wrong texels, so build once more.
  auto sizes = [] {
    // The generation is compared too, because the glyph atlas can start over and move its glyphs
    // without changing size.
    const GlyphAtlas& g = GlyphAtlas::get();
    return std::array<int, 4>{SpriteAtlas::get().height(), g.width(), g.height(), static_cast<int>(g.generation())};
  };
  // Labels of a fit group learn their common size while the frame is built,
  // so a change of it builds the frame again too.
  for (int pass = 0; pass < 4; ++pass) {
    // Example: two labels of a new group fit at 20 and 16. The first pass draws each at its own
    // size and records 16; the second draws both at 16, records 16 again and the loop ends. The
    // needs come from each label's own fit, never from the group size, so they do not chase each
    // other. After four passes the last result stands.
    const auto before = sizes();
    buildOnce(w, h);
    // Compare before the copy below, or a change could never be seen. A group that appears or
    // vanishes counts as a change as well.
    const bool regroup = groupNeeds_ != groupSizes_;
    groupSizes_ = groupNeeds_;
    if (sizes() == before && !regroup) break;
  }
}

// One full pass. It resets the counters and drawn sizes as well as the geometry, so after a
// repeated build they describe the last pass alone. groupSizes_ and the text caches carry over.
void UiBatcher::buildOnce(int w, int h) {
  verts_.clear();
  idx_.clear();
  batches_.clear();
  relayouts_ = 0;
  drawnSizes_.clear();
  groupNeeds_.clear();
  // emit and useRaw work on batches_.back(), so one batch has to be open before anything is drawn.
  batches_.push_back({});
  caretText_ = nullptr;
  if (!Engine::exists()) {
    batches_.clear();
    return;
  }
  const Engine& e = Engine::get();
  realTime_ = e.realtimeSinceStartup();
  if (UiSystem* ui = UiSystem::existing())
    if (InputField* f = ui->focusedField(); f && f->node() && !f->textComponent.empty())
      caretText_ = f->node()->find(f->textComponent);
  canvases_.clear();
  for (auto& scene : e.scenes())
    for (auto& root : scene->roots()) findCanvases(*root, canvases_);
  // Insertion sort with a strict comparison: canvases of equal sortOrder keep the order of their
  // scenes and roots, so the later one is drawn on top.
  for (size_t i = 1; i < canvases_.size(); ++i)
    for (size_t k = i; k > 0 && canvases_[k - 1]->sortOrder > canvases_[k]->sortOrder; --k)
      std::swap(canvases_[k - 1], canvases_[k]);

  const Vec2 screen(static_cast<float>(w), static_cast<float>(h));
  const Vec4 everything(-1e9f, -1e9f, 1e9f, 1e9f);
  for (Canvas* c : canvases_) {
    // k is pixels per canvas unit. A 1920x1080 screen at k = 1.5 gives a canvas of 1280x720
    // centred on (960, 540); its corner (-640, -360) maps to pixel (0, 0).
    const float k = c->scaleOn(screen);
    const Vec2 size = screen / k;
    Xf xf;
    xf.o = screen * 0.5f;
    xf.ax = Vec2(k, 0.0f);
    xf.ay = Vec2(0.0f, k);
    drawNode(*c->node(), xf, Rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y}, 1.0f, everything);
  }
  // The open batch may have received no quads; dropping it keeps drawCalls at 0 for an empty UI.
  if (batches_.back().indexCount == 0) batches_.pop_back();
  // Cleared only after the walk, since drawText holds references into these maps while it works.
  if (texts_.size() > MAX_TEXT_CACHE) texts_.clear();
  if (groupedTexts_.size() > MAX_TEXT_CACHE) groupedTexts_.clear();
}

// xf takes the node's local units to pixels, local is its rect around the pivot, and alpha is the
// product of the groups above it. The caller has already checked that the node is active. Own
// graphic, then particles, then children: the order of the indices is the order of drawing.
void UiBatcher::drawNode(const Node& n, const Xf& xf, const Rect& local, float alpha, const Vec4& clip) {
  if (const auto* g = enabledOn<CanvasGroup>(n)) alpha *= g->alpha;
  if (alpha <= 0.002f) return;  // nothing under a transparent group shows

  const Graphic* graphic = nullptr;
  const Selectable* control = nullptr;
  // The first enabled graphic and the first enabled control count; further ones on the same node
  // are ignored.
  for (auto& c : n.components()) {
    if (!c->enabled()) continue;
    if (!graphic) graphic = dynamic_cast<const Graphic*>(c.get());
    if (!control) control = dynamic_cast<const Selectable*>(c.get());
  }
  Vec4 tint(1.0f);
  // Disabled wins over pressed. The tint colours this node's graphic only and is not handed to the
  // children, whereas the press scale below reaches the whole subtree.
  if (control) {
    if (!control->isInteractable()) tint = control->disabledTint;
    else if (control->isPressed()) tint = control->normalTint * Vec4(PRESSED_SHADE, PRESSED_SHADE, PRESSED_SHADE, 1.0f);
    else tint = control->normalTint;
  }

  // Marks where this node's vertices begin, so the modifiers and the group fade touch neither the
  // parent's nor the children's.
  const size_t v0 = verts_.size();
  if (graphic) {
    // Text gets the bare tint instead of col: its glyph quads already carry their colours from the
    // layout, and the label colour would be applied twice.
    Vec4 col = graphic->color * tint;
    if (dynamic_cast<const Image*>(graphic))
      drawImage(n, xf, local, col, clip);
    else if (dynamic_cast<const RawImage*>(graphic))
      drawRawImage(n, xf, local, col, clip);
    else if (const auto* t = dynamic_cast<const Text*>(graphic))
      drawText(*t, xf, local, tint, clip);
  }
  if (verts_.size() > v0) {
    // Modifiers run in component order, each on the result of the one before, and ahead of the
    // fade, so any alpha they write fades with the group. They can change vertices in place but
    // not add any.
    for (auto& c : n.components())
      if (auto* m = dynamic_cast<MeshModifier*>(c.get()); m && c->isActiveAndEnabled())
        m->modifyMesh(verts_.data() + v0, verts_.size() - v0);
    if (alpha < 1.0f)
      for (size_t i = v0; i < verts_.size(); ++i)
        verts_[i].color[3] = static_cast<uint8_t>(static_cast<float>(verts_[i].color[3]) * alpha + 0.5f);
  }
  // Emitted after the modifier and fade steps, so particles are not modified and take the group
  // alpha as an argument instead.
  if (enabledOn<ParticleSystem>(n)) drawParticles(n, xf, clip, alpha);

  Vec4 inner = clip;
  if (const auto* s = enabledOn<ScrollRect>(n); s && s->clipping) {
    // min and max put the mapped corners in order even when a negative scale mirrors the area.
    // Only the children get the narrower clip; the node's own graphic was drawn with the outer
    // one.
    const Vec2 a = xf.map({local.x, local.y}), b = xf.map({local.x + local.w, local.y + local.h});
    inner = intersectClip(clip, Vec4(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)));
    if (inner.x >= inner.z || inner.y >= inner.w) return;
  }

  for (auto& childPtr : n.children()) {
    const Node& c = *childPtr;
    if (!c.activeInHierarchy()) continue;
    // A child without a RectTransform keeps its parent's origin, axes and rect; only its scale is
    // applied.
    Xf cx = xf;
    Rect cl = local;
    Vec2 scale(c.localScale.x, c.localScale.y);
    if (const auto* sel = enabledOn<Selectable>(c); sel && sel->isPressed()) scale *= PRESSED_SCALE;
    if (const auto* rt = c.get<RectTransform>()) {
      Vec2 pivotPos, size;
      rt->place(local, pivotPos, size);
      // Puts the pivot at the origin: a size of 200x50 with pivot (0.5, 0) gives the rect (-100,
      // 0, 200, 50).
      cl = {-size.x * rt->pivot.x, -size.y * rt->pivot.y, size.x, size.y};
      cx.o = xf.map(pivotPos);
      const float a = zAngle(c);
      if (a != 0.0f) {
        const float cs = std::cos(a), sn = std::sin(a);
        // Both axes are computed from the parent's xf, not from cx, so the second does not see the
        // first already turned. At a quarter turn ax becomes the parent's ay, and ay its negated
        // ax.
        cx.ax = xf.ax * cs + xf.ay * sn;
        cx.ay = xf.ay * cs - xf.ax * sn;
      }
    }
    // Scaling the axes after the turn scales along the child's own directions, about its pivot. cl
    // stays unscaled, so descendants are placed in unscaled units.
    cx.ax *= scale.x;
    cx.ay *= scale.y;
    drawNode(c, cx, cl, alpha, inner);
  }
}

// ---- images ----

void UiBatcher::drawImage(const Node& n, const Xf& xf, const Rect& r, const Vec4& color, const Vec4& clip) {
  const auto* img = n.get<Image>();
  SpriteAtlas& atlas = SpriteAtlas::get();
  // The name is tried as a sprite, then as a texture, and falls back to plain white. White counts
  // as flat: it has no aspect to keep and no borders to slice.
  const SpriteFrame* f = img->sprite.empty() ? &atlas.white() : atlas.sprite(img->sprite);
  if (!f) f = atlas.texture(img->sprite);
  if (!f) f = &atlas.white();
  const bool flat = f == &atlas.white();
  Vec2 p0(r.x, r.y), p1(r.x + r.w, r.y + r.h);
  // Fits the picture inside the rect and centres it: a square sprite in a 200x100 rect becomes
  // 100x100 with 50 units free on each side.
  if (img->preserveAspect && !flat && f->w > 0 && f->h > 0) {
    const float aspect = static_cast<float>(f->w) / static_cast<float>(f->h);
    Vec2 size(r.w, r.h);
    if (size.x / std::max(1e-6f, size.y) > aspect) size.x = size.y * aspect;
    else size.y = size.x / aspect;
    const Vec2 c((p0 + p1) * 0.5f);
    p0 = c - size * 0.5f;
    p1 = c + size * 0.5f;
  }
  const Vec2 s0(0.0f), s1(1.0f);
  switch (img->type) {
    case Image::Type::Filled: {
      // Fills from the left. The quad and its share of the sprite are cut by the same t, so the
      // picture is uncovered rather than squashed: t = 0.25 on a width of 200 draws 50 units with
      // the first quarter of the sprite.
      const float t = img->fillAmount();
      if (t <= 0.0f) return;
      const Vec2 q1(p0.x + (p1.x - p0.x) * t, p1.y);
      // A bar with rounded ends keeps them: the filled part is drawn sliced.
      if (flat || !sliced(xf, p0, q1, *f, color, clip)) spriteQuad(xf, p0, q1, *f, s0, Vec2(t, 1.0f), color, clip);
      return;
    }
    case Image::Type::Sliced:
      if (!flat && sliced(xf, p0, p1, *f, color, clip)) return;
      break;
    case Image::Type::Simple: break;
  }
  spriteQuad(xf, p0, p1, *f, s0, s1, color, clip);
}

bool UiBatcher::sliced(const Xf& xf, Vec2 p0, Vec2 p1, const SpriteFrame& f, const Vec4& color, const Vec4& clip) {
  const Vec4 b = f.border;
  if (b.x <= 0 && b.y <= 0 && b.z <= 0 && b.w <= 0) return false;
  // Borders in local units; shrunk together when the rect is too small.
  Vec4 u = b / f.pixelsPerUnit;
  const float w = p1.x - p0.x, h = p1.y - p0.y;
  // Borders run left, bottom, right, top. With 16 units left and right in a width of 20, kx is
  // 20/32 = 0.625 and each becomes 10, leaving a middle column of no width that the loop skips.
  // The smaller factor serves both directions, so corners keep their proportions.
  const float kx = u.x + u.z > w ? w / (u.x + u.z) : 1.0f;
  const float ky = u.y + u.w > h ? h / (u.y + u.w) : 1.0f;
  u *= std::min(kx, ky);
  const float xs[4] = {p0.x, p0.x + u.x, p1.x - u.z, p1.x};
  const float ys[4] = {p0.y, p0.y + u.y, p1.y - u.w, p1.y};
  const float fw = static_cast<float>(f.w), fh = static_cast<float>(f.h);
  // The cuts in the sprite stay at the full borders even when the drawn ones shrink, so a corner
  // is scaled down whole.
  const float us[4] = {0.0f, b.x / fw, 1.0f - b.z / fw, 1.0f};
  const float vs[4] = {0.0f, b.y / fh, 1.0f - b.w / fh, 1.0f};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      spriteQuad(xf, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, f, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, color, clip);
    }
  return true;
}

void UiBatcher::drawRawImage(const Node& n, const Xf& xf, const Rect& r, const Vec4& color, const Vec4& clip) {
  const auto* img = n.get<RawImage>();
  const Vec2 p0(r.x, r.y), p1(r.x + r.w, r.y + r.h);
  const Vec2 uv0(img->uvRect.x, img->uvRect.y), uv1 = uv0 + Vec2(img->uvRect.z, img->uvRect.w);
  if (img->texture.empty()) {
    spriteQuad(xf, p0, p1, SpriteAtlas::get().white(), Vec2(0.0f), Vec2(1.0f), color, clip);
    return;
  }
  if (!isRawTexture(img->texture)) {
    // Generated art small enough to share the atlas draws with everything else.
    if (const SpriteFrame* f = SpriteAtlas::get().texture(img->texture)) {
      spriteQuad(xf, p0, p1, *f, uv0, uv1, color, clip);
      return;
    }
  }
  // Has to come before the quads, because emit adds them to whichever batch is last.
  useRaw(img->texture);
  // At 0.5 the two ramps meet in the middle and the strip between them has no width, so it is
  // skipped.
  const float fade = std::clamp(img->edgeFade, 0.0f, 0.5f);
  if (fade <= 0.0f) {
    quad(xf, p0, p1, uv0, uv1, color, clip, UiSource::Raw);
    return;
  }
  // Strips across the width: the outer ones ramp the alpha up from nothing
  // at each edge along a smooth step, so whatever the picture holds there
  // dissolves with no line where the fade begins or ends.
  constexpr int RAMP = 6;
  // 14 edges bound 13 strips: six rising, one full, six falling. With a width of 400 and a fade of
  // 0.25, edge 3 lies 50 units in and its mirror, edge 10, at 350, both at alpha 0.5.
  float xs[2 * RAMP + 2], us[2 * RAMP + 2], as[2 * RAMP + 2];
  for (int i = 0; i <= RAMP; ++i) {
    const float t = static_cast<float>(i) / RAMP;
    const float a = t * t * (3.0f - 2.0f * t);
    xs[i] = p0.x + r.w * fade * t;
    us[i] = uv0.x + (uv1.x - uv0.x) * fade * t;
    xs[2 * RAMP + 1 - i] = p1.x - r.w * fade * t;
    us[2 * RAMP + 1 - i] = uv1.x - (uv1.x - uv0.x) * fade * t;
    as[i] = as[2 * RAMP + 1 - i] = a;
  }
  for (int i = 0; i <= 2 * RAMP; ++i) {
    if (xs[i + 1] <= xs[i]) continue;
    const size_t v = verts_.size();
    quad(xf, {xs[i], p0.y}, {xs[i + 1], p1.y}, {us[i], uv0.y}, {us[i + 1], uv1.y}, color, clip, UiSource::Raw);
    // quad emits nothing for a fully transparent colour, and then there are no vertices at v to
    // adjust.
    if (verts_.size() == v) continue;
    // Corners 0 and 3 are the strip's left edge, 1 and 2 its right.
    const std::pair<size_t, float> corners[4] = {{0u, as[i]}, {3u, as[i]}, {1u, as[i + 1]}, {2u, as[i + 1]}};
    for (const auto& [corner, a] : corners)
      verts_[v + corner].color[3] = static_cast<uint8_t>(std::lround(verts_[v + corner].color[3] * a));
  }
}

// ---- text ----

int UiBatcher::drawnFontSize(const Text& t) const {
  auto it = drawnSizes_.find(&t);
  return it == drawnSizes_.end() ? 0 : it->second;
}

const TextLayoutResult& UiBatcher::layout(const Text& t, const Rect& local, float pixelScale, int size,
                                          std::unordered_map<const Text*, TextCache>& cache) {
  // Creates the entry on first sight. References to map elements survive later insertions, so the
  // returned result stays valid until the cache is cleared or this label is laid out again in it.
  TextCache& c = cache[&t];
  const GlyphAtlas& g = GlyphAtlas::get();
  // Everything the quads depend on is compared, with the text last so that a cheaper difference
  // ends the test first. The generation is part of it because the quads hold atlas positions,
  // which go stale when the atlas starts over.
  const bool same = c.generation == g.generation() && c.size == size && c.minSize == t.minFontSize &&
                    c.bold == t.bold && c.rich == t.richText && c.wrap == t.wrap &&
                    c.align == static_cast<int>(t.alignment) && c.spacing == t.lineSpacing &&
                    c.pixelScale == pixelScale && c.color == t.color && c.rect.x == local.x && c.rect.y == local.y &&
                    c.rect.w == local.w && c.rect.h == local.h && c.text == t.text();
  if (same) return c.result;
  ++relayouts_;
  c.text = t.text();
  c.size = size;
  c.minSize = t.minFontSize;
  c.bold = t.bold;
  c.rich = t.richText;
  c.wrap = t.wrap;
  c.align = static_cast<int>(t.alignment);
  c.spacing = t.lineSpacing;
  c.pixelScale = pixelScale;
  c.color = t.color;
  c.rect = local;
  TextLayoutInput in = layoutInputOf(t, local, pixelScale);
  in.text = c.text;  // the cached copy: the label may change before the next layout
  // Another member may have a lower floor than this label, so the floor comes down with the size:
  // asked 24 with floor 18 in a group at 16 is laid out with both at 16.
  if (size != in.fontSize) {
    in.fontSize = size;
    if (in.minFontSize > size) in.minFontSize = size;
  }
  const unsigned gen = g.generation();
  layoutText(in, c.result);
  // The atlas started over part-way: the early glyphs moved, so lay out again.
  if (g.generation() != gen) layoutText(in, c.result);
  // Read after the layout, which may itself have advanced it; the older value would force another
  // layout next time.
  c.generation = g.generation();
  return c.result;
}

void UiBatcher::drawText(const Text& t, const Xf& xf, const Rect& local, const Vec4& tint, const Vec4& clip) {
  // Glyphs are rasterised for the canvas scale, not for animated scales, so
  // a label growing in does not fill the atlas with in-between sizes.
  float pixelScale = 1.0f;
  if (const auto* canvas = t.node()->getInParent<Canvas>()) pixelScale = canvas->scaleFactor();
  (void)xf;
  // Always laid out at its own size first, since that fit is what the group needs to know. The
  // group size goes to a second cache, so the two layouts do not overwrite each other every frame.
  const TextLayoutResult* fitted = &layout(t, local, pixelScale, t.fontSize, texts_);
  if (!t.fitGroup.empty()) {
    const int own = fitted->fontSize;
    // The first member drawn sets the need and later ones can only lower it. The size used below
    // comes from groupSizes_, filled by the pass before, as later members are not yet known here.
    auto [need, added] = groupNeeds_.try_emplace(t.fitGroup, own);
    if (!added) need->second = std::min(need->second, own);
    auto it = groupSizes_.find(t.fitGroup);
    if (it != groupSizes_.end() && it->second < own) fitted = &layout(t, local, pixelScale, it->second, groupedTexts_);
  }
  const TextLayoutResult& r = *fitted;
  drawnSizes_[&t] = r.fontSize;
  const GlyphAtlas& g = GlyphAtlas::get();
  // Read after the layouts, which can grow the atlas. Cached quads keep atlas pixels and become
  // fractions only here.
  const Vec2 inv(1.0f / static_cast<float>(g.width()), 1.0f / static_cast<float>(g.height()));
  for (const GlyphQuad& q : r.quads)
    quad(xf, q.p0, q.p1, q.t0 * inv, q.t1 * inv, q.color * tint, clip, UiSource::Glyph);
  // Shown for the first 0.55 of every second: on at 12.3, off at 12.7.
  if (t.node() == caretText_ && std::fmod(realTime_, 1.0) < 0.55) {
    // At font size 24 the caret is 1.92 units wide; at 10 the product is 0.8, so the minimum of
    // 1.5 applies. It reaches from 22% of its height below the baseline to 73% above.
    const float w = std::max(1.5f, static_cast<float>(t.fontSize) * 0.08f);
    const Vec2 c0(r.caret.x + 1.0f, r.caret.y - r.caretHeight * 0.22f);
    spriteQuad(xf, c0, c0 + Vec2(w, r.caretHeight * 0.95f), SpriteAtlas::get().white(), Vec2(0.0f), Vec2(1.0f),
               t.color * tint, clip);
  }
}

// ---- particles ----

void UiBatcher::drawParticles(const Node& n, const Xf& xf, const Vec4& clip, float alpha) {
  const auto* ps = enabledOn<ParticleSystem>(n);
  if (!ps || ps->particles().empty()) return;
  const MaterialDef* def = Assets::material(ps->material);
  SpriteAtlas& atlas = SpriteAtlas::get();
  const SpriteFrame* f = def && !def->texture.empty() ? atlas.texture(def->texture) : nullptr;
  if (!f) f = &atlas.white();
  // The blend choice travels with the vertices, so additive particles need no batch of their own.
  const uint8_t add = def && def->blend == BlendMode::Additive ? 1 : 0;
  const Vec4 matColor = def ? def->color : Vec4(1.0f);
  // Particles live in world units around the emitter; under a canvas one
  // world unit is one canvas unit of the emitter's rect.
  const Vec3 origin = n.worldPosition();
  const Vec2 fx0 = atlas.uv(static_cast<float>(f->x), static_cast<float>(f->y));
  const Vec2 fx1 = atlas.uv(static_cast<float>(f->x + f->w), static_cast<float>(f->y + f->h));
  for (const Particle& p : ps->particles()) {
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // Half the side, since the corners lie one axis either way from the centre: size 10 with
    // endSizeScale 0.2 halfway through its life gives 10 * 0.6 * 0.5 = 3.
    const float half = p.size * glm::mix(1.0f, ps->endSizeScale, t) * 0.5f;
    Vec4 col = glm::mix(p.color, ps->colorEnd, t) * matColor;
    col.w *= alpha;
    const Vec2 c(p.position.x - origin.x, p.position.y - origin.y);
    const float r = glm::radians(p.rotation), cs = std::cos(r) * half, sn = std::sin(r) * half;
    const Vec2 ax(cs, sn), ay(-sn, cs);
    // The corners are turned by the particle's rotation before xf adds the emitter's, so they go
    // straight to emit; quad takes only upright rects.
    const Vec2 corners[4] = {xf.map(c - ax - ay), xf.map(c + ax - ay), xf.map(c + ax + ay), xf.map(c - ax + ay)};
    const Vec2 uvs[4] = {fx0, {fx1.x, fx0.y}, fx1, {fx0.x, fx1.y}};
    emit(corners, uvs, col, clip, UiSource::Sprite, add);
  }
}

// ---- quads and batches ----

void UiBatcher::useRaw(const std::string& name) {
  // A batch reads at most one raw texture. One that has none yet adopts the name, as the sprites
  // and glyphs already in it do not read it. Pictures drawn in the order A, A, B, A need three
  // batches.
  UiBatch& b = batches_.back();
  if (b.rawTexture == name) return;
  if (b.rawTexture.empty()) {
    b.rawTexture = name;
    return;
  }
  UiBatch next;
  next.firstIndex = static_cast<uint32_t>(idx_.size());
  next.rawTexture = name;
  batches_.push_back(std::move(next));
}

void UiBatcher::quad(const Xf& xf, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Vec4& color, const Vec4& clip,
                     UiSource src, uint8_t additive) {
  // Invisible quads take no vertices, so callers that touch the result must check that some were
  // added.
  if (color.w <= 0.0f) return;
  const Vec2 ps[4] = {xf.map(p0), xf.map({p1.x, p0.y}), xf.map(p1), xf.map({p0.x, p1.y})};
  const Vec2 uvs[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
  emit(ps, uvs, color, clip, src, additive);
}

void UiBatcher::emit(const Vec2 (&px)[4], const Vec2 (&uv)[4], const Vec4& color, const Vec4& clip, UiSource src,
                     uint8_t additive) {
  // Indices count from the start of verts_, not of the batch: with 8 vertices present they are 8,
  // 9, 10 and 8, 10, 11. Nothing is cut to the clip here; it is stored in each vertex.
  const uint32_t base = static_cast<uint32_t>(verts_.size());
  for (int k = 0; k < 4; ++k) {
    UiVertex v;
    v.pos = px[k];
    v.uv = uv[k];
    v.setColor(color);
    v.clip = clip;
    v.source = src;
    v.additive = additive;
    verts_.push_back(v);
  }
  idx_.insert(idx_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  batches_.back().indexCount += 6;
}

void UiBatcher::spriteQuad(const Xf& xf, Vec2 p0, Vec2 p1, const SpriteFrame& f, Vec2 s0, Vec2 s1, const Vec4& color,
                           const Vec4& clip) {
  // s0, s1: fractions of the sprite; half a texel in keeps neighbours out.
  const SpriteAtlas& a = SpriteAtlas::get();
  const float fw = static_cast<float>(f.w), fh = static_cast<float>(f.h);
  const float x0 = static_cast<float>(f.x), y0 = static_cast<float>(f.y);
  auto at = [&](Vec2 s) {
    // A sprite 64 texels wide at x = 10 is read from 10.5 to 73.5. Cuts further in, such as a
    // nine-slice border at 16, are not moved and land on 26.
    return a.uv(x0 + std::clamp(s.x * fw, 0.5f, fw - 0.5f), y0 + std::clamp(s.y * fh, 0.5f, fh - 0.5f));
  };
  quad(xf, p0, p1, at(s0), at(s1), color, clip, UiSource::Sprite);
}

}  // namespace pf
