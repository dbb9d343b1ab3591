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
  bool ellipsis = false;  // an ellipsis follows the line's last char
};

struct Scratch {
  std::vector<TextRun> runs;
  std::vector<Char> chars;
  std::vector<Line> lines;
  std::vector<int> pixelSizes;
};

constexpr uint32_t ELLIPSIS = 0x2026;

int pixelSizeFor(float size, float scale) { return std::max(1, static_cast<int>(std::lround(size * scale))); }

// Measures every char with the runs' sizes times shrink.
void measure(Scratch& s, float shrink, float k) {
  GlyphAtlas& atlas = GlyphAtlas::get();
  s.pixelSizes.clear();
  s.chars.clear();
  for (size_t r = 0; r < s.runs.size(); ++r) {
    const int px = pixelSizeFor(s.runs[r].size * shrink, k);
    s.pixelSizes.push_back(px);
    const std::string& t = s.runs[r].text;
    for (size_t i = 0; i < t.size();) {
      uint32_t cp = 0xFFFD;
      if (!utf8::next(t, i, cp)) cp = 0xFFFD;
      const float adv = cp == '\n' ? 0.0f : atlas.glyph(cp, px, s.runs[r].bold).advance / k;
      s.chars.push_back({cp, static_cast<uint16_t>(r), adv});
    }
  }
}

void lineMetrics(Scratch& s, Line& l, const TextRun& base, float shrink, float k, float lineSpacing) {
  GlyphAtlas& atlas = GlyphAtlas::get();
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
    const int px = pixelSizeFor(base.size * shrink, k);
    l.height = atlas.lineHeight(px, base.bold) / k;
    l.ascent = atlas.ascender(px, base.bold) / k;
  }
  l.height *= lineSpacing;
}

// Breaks the measured chars into lines; true when a word had to be split.
bool breakLines(Scratch& s, const TextLayoutInput& in, const TextRun& base, float shrink, float k) {
  const float maxW = in.wrap ? std::max(1.0f, in.rect.w) : 1e30f;
  bool broken = false;
  s.lines.clear();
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
      } else {
        broken = true;
      }
    }
    lineMetrics(s, l, base, shrink, k, in.lineSpacing);
    s.lines.push_back(l);
    if (i >= s.chars.size() && !hardBreak) break;
    start = next;
    if (start == s.chars.size() && !hardBreak) break;
  }
  return broken;
}

float totalHeight(const Scratch& s) {
  float total = 0;
  for (const Line& l : s.lines) total += l.height;
  return total;
}

float widest(const Scratch& s) {
  float w = 0;
  for (const Line& l : s.lines) w = std::max(w, l.width);
  return w;
}

// The run an ellipsis after line l takes its look from.
uint16_t lastRun(const Scratch& s, const Line& l) {
  if (s.chars.empty()) return 0;
  return s.chars[l.end > l.begin ? l.end - 1 : std::min(l.begin, s.chars.size() - 1)].run;
}

// At the floor size: drops the lines below the rect and cuts what is still
// too wide, putting an ellipsis where text went missing.
bool cutToFit(Scratch& s, const TextLayoutInput& in, float k) {
  constexpr float SLACK = 0.5f;  // rounding of pixel-aligned glyphs
  bool cut = false;
  float total = totalHeight(s);
  while (s.lines.size() > 1 && total > in.rect.h + SLACK) {
    total -= s.lines.back().height;
    s.lines.pop_back();
    s.lines.back().ellipsis = true;
    cut = true;
  }
  GlyphAtlas& atlas = GlyphAtlas::get();
  for (Line& l : s.lines) {
    if (!l.ellipsis && l.width <= in.rect.w + SLACK) continue;
    const uint16_t run = lastRun(s, l);
    const float ell = s.runs.empty() ? 0.0f : atlas.glyph(ELLIPSIS, s.pixelSizes[run], s.runs[run].bold).advance / k;
    while (l.end > l.begin && (l.width + ell > in.rect.w + SLACK || s.chars[l.end - 1].cp == ' ')) {
      l.width -= s.chars[l.end - 1].advance;
      --l.end;
    }
    l.width += ell;
    l.ellipsis = true;
    cut = true;
  }
  return cut;
}

}  // namespace

TextLayoutInput layoutInputOf(const Text& t, const Rect& rect, float pixelScale) {
  TextLayoutInput in;
  in.text = t.text();
  in.richText = t.richText;
  in.color = t.color;
  in.fontSize = t.fontSize;
  in.minFontSize = t.minFontSize;
  in.bold = t.bold;
  in.alignment = t.alignment;
  in.wrap = t.wrap;
  in.lineSpacing = t.lineSpacing;
  in.rect = rect;
  in.pixelScale = pixelScale;
  return in;
}

void layoutText(const TextLayoutInput& in, TextLayoutResult& out) {
  static Scratch s;  // the UI draws on one thread; kept to avoid per-frame allocation
  GlyphAtlas& atlas = GlyphAtlas::get();
  out.quads.clear();
  out.lines = 0;
  out.height = 0;
  out.width = 0;
  out.truncated = false;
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

  // Shrink to fit: the largest size from fontSize down to the floor whose
  // lines fit the rect without splitting a word.
  constexpr float SLACK = 0.5f;
  const int floor = in.minFontSize > 0 ? std::min(in.minFontSize, in.fontSize) : in.fontSize;
  int size = in.fontSize;
  float shrink = 1.0f;
  bool broken = false;
  for (;; --size) {
    shrink = static_cast<float>(size) / static_cast<float>(std::max(1, in.fontSize));
    measure(s, shrink, k);
    broken = breakLines(s, in, base, shrink, k);
    if (size <= floor) break;
    const bool fits = !broken && totalHeight(s) <= in.rect.h + SLACK && (in.wrap || widest(s) <= in.rect.w + SLACK);
    if (fits) break;
  }
  if (in.minFontSize > 0) out.truncated = cutToFit(s, in, k);
  out.fontSize = size;
  out.wordBroken = broken;

  const float total = totalHeight(s);
  out.lines = static_cast<int>(s.lines.size());
  out.height = total;
  out.width = widest(s);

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
    auto put = [&](uint32_t cp, uint16_t ri) {
      const TextRun& run = s.runs[ri];
      const Glyph& g = atlas.glyph(cp, s.pixelSizes[ri], run.bold);
      if (g.w > 0 && g.h > 0) {
        GlyphQuad q;
        q.p0 = Vec2(pen + static_cast<float>(g.left) / k, bl + static_cast<float>(g.top - g.h) / k);
        q.p1 = q.p0 + Vec2(static_cast<float>(g.w), static_cast<float>(g.h)) / k;
        q.t0 = Vec2(static_cast<float>(g.x), static_cast<float>(g.y));
        q.t1 = q.t0 + Vec2(static_cast<float>(g.w), static_cast<float>(g.h));
        q.color = run.color;
        out.quads.push_back(q);
      }
      return g.advance / k;
    };
    for (size_t i = l.begin; i < l.end; ++i) {
      put(s.chars[i].cp, s.chars[i].run);
      pen += s.chars[i].advance;
    }
    if (l.ellipsis && !s.runs.empty()) pen += put(ELLIPSIS, lastRun(s, l));
    caret = Vec2(pen, bl);
    caretH = l.height / std::max(0.01f, in.lineSpacing);
    top -= l.height;
  }
  out.caret = caret;
  out.caretHeight = caretH;
}

}  // namespace pf
