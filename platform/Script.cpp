/*
 * Turns script text into numbered command lines and plays them through the engine frame by frame.
 * loadText drops comments and blank lines. Once attach has hooked it in, onFrame alternates
 * between startNext, which parses one line into a step, and that step, which it calls until it
 * returns true. A step that needs no frame of its own is followed by the next line within the same
 * call. The first call to fail, or running out of lines, sets done_ and stops the run.
 */
#include "platform/Script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace pf {
namespace {

/// Points a second that a swipe's finger reports (a phone's touch panel).
constexpr double SWIPE_SAMPLE_RATE = 120.0;

// The table is built on first use, so addCommand also works from a static initializer in another
// source file, whatever order those run in.
std::map<std::string, ScriptRunner::Factory>& commands() {
  static std::map<std::string, ScriptRunner::Factory> m;
  return m;
}

// Finite numbers only: "nan" or "inf" seconds would never end a wait.
bool parseFloat(const std::string& s, float& out) {
  // The whole word must be a number: "3s" leaves end at the 's' and is refused, and "1e50"
  // overflows to infinity and is refused too. out is written even when the result is false.
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return end && *end == '\0' && !s.empty() && std::isfinite(out);
}

bool parseInt(const std::string& s, long& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would make a
  // good number look out of range.
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return end && *end == '\0' && !s.empty() && errno != ERANGE;
}

// A line as an error message shows it: long ones cut short.
std::string shown(const std::string& line) {
  constexpr size_t MOST = 120;
  return line.size() <= MOST ? line : line.substr(0, MOST) + "...";
}

// Is a the same node as b or one of its ancestors or descendants?
bool related(const Node* a, const Node* b) {
  // Both walks climb parent links. The first also covers a and b being the same node.
  for (const Node* n = a; n; n = n->parent())
    if (n == b) return true;
  for (const Node* n = b; n; n = n->parent())
    if (n == a) return true;
  return false;
}

// An input field wins over a Text on the same node; a node with neither reads as empty.
std::string nodeText(const Node& n) {
  if (auto* f = n.get<InputField>()) return f->text();
  if (auto* t = n.get<Text>()) return t->text();
  return "";
}

}  // namespace

std::vector<std::string> splitWords(const std::string& line, size_t maxParts) {
  std::vector<std::string> out;
  size_t i = 0;
  // A carriage return (a script saved with Windows line ends) separates like
  // a space; it must never stop a word without being skipped.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    if (i >= line.size()) break;
    // maxParts 0 means no limit, since the left side is at least 1. With 3, "type a/b hi there"
    // gives "type", "a/b" and "hi there".
    if (out.size() + 1 == maxParts) {
      size_t end = line.size();
      // The last argument keeps its spaces (a text may end in one).
      while (end > i && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
      out.push_back(line.substr(i, end - i));
      break;
    }
    size_t j = i;
    while (j < line.size() && !space(line[j])) ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

ScriptRunner::ScriptRunner(Engine& e) : e_(e) {
  out = [](const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

ScriptRunner::~ScriptRunner() {
  // The hook holds a pointer to this runner, so it must not outlive it. The engine may already be
  // gone or replaced, hence the check before touching e_.
  if (Engine::exists() && &Engine::get() == &e_) e_.beforeInput = nullptr;
}

// A second registration of a name replaces the first. Built-in commands are matched before this
// table, so their names cannot be overridden.
void ScriptRunner::addCommand(const std::string& name, Factory f) { commands()[name] = std::move(f); }

bool ScriptRunner::loadFile(const std::string& path) {
  auto text = Files::readText(path);
  if (!text) {
    fail(2, "cannot read script " + path);
    return false;
  }
  loadText(*text);
  // An overlong line makes loadText fail the run, which shows here as done_.
  return !done_;
}

// Lines are appended to those already loaded, with numbering from 1 again for each text.
void ScriptRunner::loadText(const std::string& text) {
  int n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ++n;
    if (end - at > MAX_LINE) {
      fail(2, "line " + std::to_string(n) + ": longer than " + std::to_string(MAX_LINE) + " bytes");
      // One overlong line discards the whole script, so no part of it runs.
      lines_.clear();
      return;
    }
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows line ends
    const size_t hash = line.find('#');
    // '#' starts a comment unless it is inside the text of type/expect-text.
    std::string body = line;
    auto words = splitWords(line, 2);
    const bool textCmd = !words.empty() && (words[0] == "type" || words[0] == "expect-text");
    if (!textCmd && hash != std::string::npos) body = line.substr(0, hash);
    if (textCmd && !line.empty() && splitWords(line, 1).front()[0] == '#') body.clear();
    // Skipped lines were still counted in n, so error messages give the line as an editor shows
    // it.
    if (splitWords(body, 0).empty()) continue;
    lines_.emplace_back(n, body);
  }
}

void ScriptRunner::attach() {
  e_.beforeInput = [this] { onFrame(); };
}

void ScriptRunner::fail(int code, const std::string& message) {
  // The first failure decides the message and the exit status; later ones are ignored.
  if (done_) return;
  out(message);
  exit_ = code;
  done_ = true;
}

void ScriptRunner::onFrame() {
  while (!done_) {
    if (current_) {
      // A step gets its first call in the same frame that startNext built it.
      if (!current_()) return;  // still running; next frame
      current_ = nullptr;
      // A step may call fail and still return true, so done_ is checked before another line
      // starts.
      if (done_) return;
    }
    if (!startNext()) return;
  }
}

bool ScriptRunner::startNext() {
  if (next_ >= lines_.size()) {
    done_ = true;
    return false;
  }
  // Plain names, not a structured binding: the lambdas below capture them.
  const int no = lines_[next_].first;
  const std::string& text = lines_[next_].second;
  ++next_;
  lineNo_ = no;
  auto head = splitWords(text, 2);
  // head has at least one word because loadText keeps no blank lines.
  const std::string& cmd = head[0];
  const std::string where = "line " + std::to_string(no) + ": ";
  auto malformed = [&](const std::string& why) {
    fail(2, where + why + ": " + shown(text));
    return false;
  };
  Engine& e = e_;
  std::vector<std::string> a;
  // 0 splits at every space; a command whose last argument may contain spaces passes its number of
  // parts instead.
  auto words = [&](size_t parts) { a = splitWords(text, parts); };

  if (cmd == "wait") {
    words(0);
    float s;
    if (a.size() != 2 || !parseFloat(a[1], s) || s < 0) return malformed("wait takes SECONDS");
    // The small allowance keeps rounding in the summed frame times from costing an extra frame.
    const double until = e.unscaledTime() + s - 1e-9;
    current_ = [&e, until] { return e.unscaledTime() >= until; };
  } else if (cmd == "frames") {
    words(0);
    long n;
    if (a.size() != 2 || !parseInt(a[1], n) || n < 0) return malformed("frames takes N");
    // The counter is shared because a lambda's captured copies are const. "frames 2" sees 2, then
    // 1, then 0, so it ends on the third call, two frames after it began; "frames 0" ends at once.
    auto left = std::make_shared<long>(n);
    current_ = [left] { return (*left)-- <= 0; };
  } else if (cmd == "press" || cmd == "move") {
    words(0);
    float x, y;
    if (a.size() != 3 || !parseFloat(a[1], x) || !parseFloat(a[2], y)) return malformed(cmd + " takes X Y");
    if (cmd == "press") e.input().pushPointerDown({x, y});
    else e.input().pushPointerMove({x, y});
    // False on the first call, true on the second: the engine gets a frame to handle the event
    // before the next command runs.
    auto first = std::make_shared<bool>(true);
    current_ = [first] { return !std::exchange(*first, false); };
  } else if (cmd == "release") {
    words(0);
    if (a.size() != 1) return malformed("release takes nothing");
    e.input().pushPointerUp(e.input().pointerPosition());
    auto first = std::make_shared<bool>(true);
    current_ = [first] { return !std::exchange(*first, false); };
  } else if (cmd == "back") {
    e.input().pushBack();
    auto first = std::make_shared<bool>(true);
    current_ = [first] { return !std::exchange(*first, false); };
  } else if (cmd == "swipe") {
    words(0);
    float x1, y1, x2, y2, s;
    if (a.size() != 6 || !parseFloat(a[1], x1) || !parseFloat(a[2], y1) || !parseFloat(a[3], x2) ||
        !parseFloat(a[4], y2) || !parseFloat(a[5], s) || s < 0)
      return malformed("swipe takes X1 Y1 X2 Y2 SECONDS");
    // A finger that went down just after the last frame and is sampled at a
    // touch panel's rate whatever the frame rate, so a slow frame receives
    // every point it missed, each with its own time.
    const double t0 = e.unscaledTime() - e.unscaledDeltaTime();
    auto sent = std::make_shared<int>(0);  // samples delivered; -1 once released
    // Each call delivers the points that fell due since the last one. At 60 frames a second the
    // first call sends the press and the points at 1/120 and 2/120 s.
    current_ = [&e, t0, x1, y1, x2, y2, s, sent] {
      if (*sent < 0) return true;
      const double now = e.unscaledTime();
      auto age = [now](double t) { return static_cast<float>(std::max(0.0, now - t)); };
      if (*sent == 0) {
        e.input().pushPointerDown({x1, y1}, age(t0));
        *sent = 1;
      }
      for (;; ++*sent) {
        const double t = t0 + *sent / SWIPE_SAMPLE_RATE;
        // Stops short of the end point, which is sent below at exactly x2, y2. With s of 0 it
        // breaks at once, so the division by s is not reached.
        if (t >= t0 + s - 1e-6 || t > now + 1e-9) break;
        const float k = static_cast<float>((t - t0) / s);
        e.input().pushPointerMove({x1 + (x2 - x1) * k, y1 + (y2 - y1) * k}, age(t));
      }
      if (t0 + s <= now + 1e-9) {
        e.input().pushPointerMove({x2, y2}, age(t0 + s));
        e.input().pushPointerUp({x2, y2}, age(t0 + s));
        *sent = -1;
      }
      // Also false right after the release, so that gets a frame of its own before the next
      // command.
      return false;
    };
  } else if (cmd == "tap") {
    words(2);
    if (a.size() != 2) return malformed("tap takes PATH");
    const std::string path = a[1];
    const double limit = e.unscaledTime() + waitLimit;
    // 0 waits for the control, 1 has pressed, 2 has released.
    auto phase = std::make_shared<int>(0);
    // The impossible start position makes the first sighting count as moving, so a tap needs two
    // sightings at nearly the same place.
    auto last = std::make_shared<Rect>(Rect{-1e30f, -1e30f, 0, 0});  // where the control was a frame ago
    current_ = [this, &e, path, limit, phase, last] {
      if (*phase == 1) {
        e.input().pushPointerUp(e.input().pointerPosition());
        *phase = 2;
        return false;
      }
      if (*phase == 2) return true;
      // Wait until a tap at the centre would reach this control, and it has
      // stopped sliding: the finger comes up a frame later, and on a slow
      // frame a control still animating in is gone from under it by then.
      Node* n = e.find(path);
      if (n && n->activeInHierarchy()) {
        const Rect r = screenRectOf(*n);
        const bool still = std::fabs(r.x - last->x) < 0.5f && std::fabs(r.y - last->y) < 0.5f &&
                           std::fabs(r.w - last->w) < 0.5f && std::fabs(r.h - last->h) < 0.5f;
        *last = r;
        const Vec2 c = r.center();
        Node* hit = still && r.w > 0 && r.h > 0 ? uiSystem().hitTest(c) : nullptr;
        // The hit may be a child of the named node, such as a label on a button, or a parent that
        // takes taps for it.
        if (hit && related(hit, n)) {
          e.input().pushPointerDown(c);
          *phase = 1;
          return false;
        }
      }
      // Checked after the attempt, so a control that becomes ready on the last frame is still
      // tapped.
      if (e.unscaledTime() > limit) {
        fail(1, "tap " + path + ": " + (n ? "the control never became tappable" : "no such node"));
        return true;
      }
      return false;
    };
  } else if (cmd == "type") {
    words(3);
    if (a.size() < 2) return malformed("type takes PATH TEXT");
    const std::string path = a[1];
    // With no TEXT the field is emptied.
    const std::string value = a.size() > 2 ? a[2] : "";
    const double limit = e.unscaledTime() + waitLimit;
    current_ = [this, &e, path, value, limit] {
      Node* n = e.find(path);
      InputField* f = n ? n->get<InputField>() : nullptr;
      // The field has to be active but, unlike for tap, need not be reachable by a touch.
      if (f && n->activeInHierarchy()) {
        f->activate();
        f->setText(value);
        f->deactivate();
        return true;
      }
      if (e.unscaledTime() > limit) {
        fail(1, "type " + path + ": " + (f ? "the field never showed" : "no input field there"));
        return true;
      }
      return false;
    };
  } else if (cmd == "expect-text") {
    words(3);
    if (a.size() < 2) return malformed("expect-text takes PATH TEXT");
    const std::string want = a.size() > 2 ? a[2] : "";
    // Looked up once, with no waiting: a script must wait for the text to appear before expecting
    // it. The comparison is exact, trailing spaces included.
    Node* n = e.find(a[1]);
    if (!n) {
      fail(1, "expect-text " + a[1] + ": expected \"" + want + "\", no such node");
      return false;
    }
    const std::string got = nodeText(*n);
    if (got != want) {
      fail(1, "expect-text " + a[1] + ": expected \"" + want + "\", got \"" + got + "\"");
      return false;
    }
    current_ = [] { return true; };
  } else if (cmd == "expect-active") {
    words(0);
    if (a.size() != 3 || (a[2] != "true" && a[2] != "false")) return malformed("expect-active takes PATH true|false");
    const bool want = a[2] == "true";
    Node* n = e.find(a[1]);
    const bool got = n && n->activeInHierarchy();
    // A missing node fails even when false is expected, so a mistyped path cannot pass as
    // inactive.
    if (!n || got != want) {
      fail(1, "expect-active " + a[1] + ": expected " + a[2] + ", got " + (n ? (got ? "true" : "false") : "no such node"));
      return false;
    }
    current_ = [] { return true; };
  } else if (cmd == "dump") {
    words(2);
    if (a.size() != 2) return malformed("dump takes PATH");
    Node* n = e.find(a[1]);
    Json j;
    j["path"] = a[1];
    // A missing node is reported in the output and does not fail the run.
    if (!n) {
      j["found"] = false;
    } else {
      j["found"] = true;
      j["active"] = n->activeInHierarchy();
      j["activeSelf"] = n->activeSelf();
      const Vec3 p = n->worldPosition();
      j["position"] = {p.x, p.y, p.z};
      j["components"] = Json::array();
      for (auto& c : n->components()) {
        Json cj;
        cj["type"] = c->typeName();
        cj["enabled"] = c->enabled();
        c->dump(cj);
        j["components"].push_back(cj);
      }
    }
    // Indent -1 keeps the JSON on one line; replace substitutes invalid UTF-8, which would
    // otherwise throw.
    out(j.dump(-1, ' ', false, Json::error_handler_t::replace));
    current_ = [] { return true; };
  } else if (cmd == "screenshot") {
    words(2);
    if (a.size() != 2) return malformed("screenshot takes FILE");
    // Having no writer just logs a warning and the script goes on; a writer that returns false
    // ends the run with status 1.
    if (!screenshot) logWarn("screenshot " + a[1] + ": nothing is drawn in a headless run");
    else if (!screenshot(a[1])) fail(1, "screenshot " + a[1] + ": could not write the file");
    current_ = [] { return true; };
  } else if (auto it = commands().find(cmd); it != commands().end()) {
    words(0);
    std::string err;
    // The factory receives the command name as args[0], with its arguments from args[1] on.
    ScriptStep step = it->second(*this, a, err);
    if (!step) return malformed(err.empty() ? "bad arguments" : err);
    current_ = std::move(step);
  } else {
    return malformed("unknown command \"" + cmd + "\"");
  }
  // A command that acts at once finishes before the next frame's input.
  return true;
}

}  // namespace pf
