/*
 * Splits tagged text into runs of one style in a single pass, without failing on bad input.
 * parseMarkup() gathers characters into a current run and, at each valid tag, emits that run and
 * recomputes the style from its stacks. stripMarkup() uses the same parser and joins the run
 * texts, so measured text and styled text agree on what counts as a tag.
 */
#include "platform/ui/Markup.h"

#include <cstdlib>

namespace pf {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Colours are packed with red in the top byte and alpha in the lowest.
struct Named {
  const char* name;
  unsigned rgba;
};
constexpr Named NAMES[] = {
    {"aqua", 0x00ffffff},  {"black", 0x000000ff},   {"blue", 0x0000ffff},   {"brown", 0xa52a2aff},
    {"cyan", 0x00ffffff},  {"darkblue", 0x0000a0ff}, {"fuchsia", 0xff00ffff}, {"green", 0x008000ff},
    {"grey", 0x808080ff},  {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},  {"magenta", 0xff00ffff},
    {"maroon", 0x800000ff}, {"navy", 0x000080ff},    {"olive", 0x808000ff},  {"orange", 0xffa500ff},
    {"purple", 0x800080ff}, {"red", 0xff0000ff},     {"silver", 0xc0c0c0ff}, {"teal", 0x008080ff},
    {"white", 0xffffffff}, {"yellow", 0xffff00ff},
};

bool parseSize(std::string_view s, float& out) {
  if (s.empty() || s.size() > 16) return false;
  // strtof needs a terminated string and a string_view has no such promise, hence the copy; the
  // length limit leaves room for the terminator.
  char buf[17];
  s.copy(buf, s.size());
  buf[s.size()] = '\0';
  char* end = nullptr;
  const float v = std::strtof(buf, &end);
  // The whole value must be a number, so "12px" fails. Writing the test as !(v > 0) also rejects
  // NaN.
  if (end != buf + s.size() || !(v > 0.0f) || v > 10000.0f) return false;
  out = v;
  return true;
}

}  // namespace

bool parseMarkupColor(std::string_view s, Vec4& out) {
  // Values may be quoted, as some authors write them.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  if (!s.empty() && s[0] == '#') {
    // These two lengths leave an even number of digits after '#', so s[i + 1] below stays in
    // range. Without an alpha pair, alpha stays 1: #FF8000 gives about (1, 0.5, 0, 1).
    if (s.size() != 7 && s.size() != 9) return false;
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
      const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return false;
      c[k] = float(hi * 16 + lo) / 255.0f;
    }
    out = Vec4(c[0], c[1], c[2], c[3]);
    return true;
  }
  for (const Named& n : NAMES) {
    // Names match exactly, in lower case only.
    if (s == n.name) {
      out = Vec4(float((n.rgba >> 24) & 255), float((n.rgba >> 16) & 255), float((n.rgba >> 8) & 255),
                 float(n.rgba & 255)) /
            255.0f;
      return true;
    }
  }
  return false;
}

// Appends to out without clearing it.
void parseMarkup(std::string_view s, const TextRun& base, std::vector<TextRun>& out) {
  // Colours and sizes nest on separate stacks, so closers may come in a different order from their
  // openers: in <color=red><size=30>a</color>b, the b returns to the base colour but keeps size
  // 30.
  std::vector<Vec4> colors;
  std::vector<float> sizes;
  int boldDepth = 0;
  TextRun cur = base;
  cur.text.clear();
  // Must run before a stack changes, so that text gathered so far keeps the style it was read
  // under.
  auto flush = [&] {
    if (!cur.text.empty()) out.push_back(cur);
    cur.text.clear();
  };
  auto restyle = [&] {
    cur.color = colors.empty() ? base.color : colors.back();
    cur.size = sizes.empty() ? base.size : sizes.back();
    cur.bold = base.bold || boldDepth > 0;
  };

  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      cur.text += s[i++];
      continue;
    }
    const size_t close = s.find('>', i + 1);
    const size_t reopen = s.find('<', i + 1);
    bool tag = false;
    // A '<' before the next '>' means this one opens no tag: in "a < <b>c", the first '<' is text
    // and the <b> still works.
    if (close != std::string_view::npos && (reopen == std::string_view::npos || reopen > close)) {
      const std::string_view body = s.substr(i + 1, close - i - 1);
      Vec4 c;
      float sz;
      if (body == "b") {
        flush();
        ++boldDepth;
        tag = true;
      } else if (body == "/b" && boldDepth > 0) {
        flush();
        --boldDepth;
        tag = true;
      } else if (body.starts_with("color=") && parseMarkupColor(body.substr(6), c)) {
        flush();
        colors.push_back(c);
        tag = true;
      } else if (body == "/color" && !colors.empty()) {
        flush();
        colors.pop_back();
        tag = true;
      } else if (body.starts_with("size=") && parseSize(body.substr(5), sz)) {
        flush();
        sizes.push_back(sz);
        tag = true;
      } else if (body == "/size" && !sizes.empty()) {
        flush();
        sizes.pop_back();
        tag = true;
      }
      if (tag) {
        restyle();
        i = close + 1;
      }
    }
    // Emits only the '<' of a rejected tag; the rest is scanned again as ordinary text.
    if (!tag) cur.text += s[i++];
  }
  flush();
}

std::string stripMarkup(std::string_view s) {
  // Text without '<' can hold no tag, so the parser is skipped.
  if (s.find('<') == std::string_view::npos) return std::string(s);
  std::vector<TextRun> runs;
  parseMarkup(s, TextRun{}, runs);
  std::string out;
  for (const TextRun& r : runs) out += r.text;
  return out;
}

}  // namespace pf
