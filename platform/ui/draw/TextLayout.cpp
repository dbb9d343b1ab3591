#include "platform/ui/draw/TextLayout.h"

#include <cmath>

#include "platform/ui/Markup.h"
#include "platform/ui/Utf8.h"
#include "platform/ui/draw/GlyphAtlas.h"

namespace pf {

namespace {

struct Char {
  uint32_t cp;
  uint16_t run;
  float advance;  // local units
};

struct Line {
  size_t begin, end;  // chars [begin, end), trailing spaces dropped
  float width = 0, height = 0, ascent = 0;
};

struct Scratch {
  std::vector<TextRun> runs;
  std::vector<Char> chars;
  std::vector<Line> lines;
  std::vector<int> pixelSizes;
};

int pixelSizeFor(float size, float scale) { return std::max(1, static_cast<int>(std::lround(size * scale))); }

}  // namespace

void layoutText(const TextLayoutInput& in, TextLayoutResult& out) {
  static Scratch s;  // the UI draws on one thread; kept to avoid per-frame allocation
  GlyphAtlas& atlas = GlyphAtlas::get();
  out.quads.clear();
  out.lines = 0;
  out.height = 0;
  const float k = in.pixelScale > 0 ? in.pixelScale : 1.0f;

  TextRun base;
  base.color = in.color;
  base.size = static_cast<float>(in.fontSize);
  base.bold = in.bold;
  s.runs.clear();
  if (in.richText) {
    parseMarkup(in.text, base, s.runs);
  } else {
    base.text.assign(in.text);
    s.runs.push_back(base);
  }
  s.pixelSizes.clear();
  s.chars.clear();
  for (size_t r = 0; r < s.runs.size(); ++r) {
    const int px = pixelSizeFor(s.runs[r].size, k);
    s.pixelSizes.push_back(px);
    const std::string& t = s.runs[r].text;
    for (size_t i = 0; i < t.size();) {
      uint32_t cp = 0xFFFD;
      if (!utf8::next(t, i, cp)) cp = 0xFFFD;
      const float adv = cp == '\n' ? 0.0f : atlas.glyph(cp, px, s.runs[r].bold).advance / k;
      s.chars.push_back({cp, static_cast<uint16_t>(r), adv});
    }
  }

  // Break into lines.
  const float maxW = in.wrap ? std::max(1.0f, in.rect.w) : 1e30f;
  s.lines.clear();
  auto lineMetrics = [&](Line& l) {
    l.width = 0;
    l.height = 0;
    l.ascent = 0;
    while (l.end > l.begin && s.chars[l.end - 1].cp == ' ') --l.end;
    for (size_t i = l.begin; i < l.end; ++i) l.width += s.chars[i].advance;
    // A line's height is its tallest run (an empty line takes the base size).
    bool any = false;
    for (size_t i = l.begin; i < std::max(l.end, l.begin + 1) && i < s.chars.size(); ++i) {
      const TextRun& run = s.runs[s.chars[i].run];
      const int px = s.pixelSizes[s.chars[i].run];
      l.height = std::max(l.height, atlas.lineHeight(px, run.bold) / k);
      l.ascent = std::max(l.ascent, atlas.ascender(px, run.bold) / k);
      any = true;
    }
    if (!any) {
      const int px = pixelSizeFor(base.size, k);
      l.height = atlas.lineHeight(px, base.bold) / k;
      l.ascent = atlas.ascender(px, base.bold) / k;
    }
    l.height *= in.lineSpacing;
  };
  size_t start = 0;
  while (start <= s.chars.size()) {
    float w = 0;
    size_t i = start, lastSpace = SIZE_MAX;
    bool hardBreak = false;
    for (; i < s.chars.size(); ++i) {
      const Char& c = s.chars[i];
      if (c.cp == '\n') {
        hardBreak = true;
        break;
      }
      if (c.cp == ' ') lastSpace = i;
      if (w + c.advance > maxW && c.cp != ' ' && i > start) break;
      w += c.advance;
    }
    Line l{start, i};
    size_t next = i;
    if (hardBreak) {
      next = i + 1;
    } else if (i < s.chars.size()) {
      // Overflow: break after the last space, else inside the word.
      if (lastSpace != SIZE_MAX && lastSpace > start) {
        l.end = lastSpace;
        next = lastSpace + 1;
      }
    }
    lineMetrics(l);
    s.lines.push_back(l);
    if (i >= s.chars.size() && !hardBreak) break;
    start = next;
    if (start == s.chars.size() && !hardBreak) break;
  }

  float total = 0;
  for (const Line& l : s.lines) total += l.height;
  out.lines = static_cast<int>(s.lines.size());
  out.height = total;

  const int a = static_cast<int>(in.alignment);
  const int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  const Rect& r = in.rect;
  float top = row == 0 ? r.y + r.h : row == 1 ? r.y + r.h * 0.5f + total * 0.5f : r.y + total;
  Vec2 caret(r.x, top);
  float caretH = 0;
  for (const Line& l : s.lines) {
    float pen = col == 0 ? r.x : col == 1 ? r.x + (r.w - l.width) * 0.5f : r.x + r.w - l.width;
    // The spacing beyond one line height splits above and below the letters.
    const float extra = l.height - l.height / std::max(0.01f, in.lineSpacing);
    const float baseline = top - extra * 0.5f - l.ascent;
    // Pixel-align the baseline and pen so glyphs sample texel centres.
    const float bl = std::round(baseline * k) / k;
    pen = std::round(pen * k) / k;
    for (size_t i = l.begin; i < l.end; ++i) {
      const Char& c = s.chars[i];
      const TextRun& run = s.runs[c.run];
      const Glyph& g = atlas.glyph(c.cp, s.pixelSizes[c.run], run.bold);
      if (g.w > 0 && g.h > 0) {
        GlyphQuad q;
        q.p0 = Vec2(pen + static_cast<float>(g.left) / k, bl + static_cast<float>(g.top - g.h) / k);
        q.p1 = q.p0 + Vec2(static_cast<float>(g.w), static_cast<float>(g.h)) / k;
        q.t0 = Vec2(static_cast<float>(g.x), static_cast<float>(g.y));
        q.t1 = q.t0 + Vec2(static_cast<float>(g.w), static_cast<float>(g.h));
        q.color = run.color;
        out.quads.push_back(q);
      }
      pen += c.advance;
    }
    caret = Vec2(pen, bl);
    caretH = l.height / std::max(0.01f, in.lineSpacing);
    top -= l.height;
  }
  out.caret = caret;
  out.caretHeight = caretH;
}

}  // namespace pf
