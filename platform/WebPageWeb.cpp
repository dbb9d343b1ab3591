#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/WebPage.h"

extern "C" {
int pindrift_web_css_width();
int pindrift_web_css_height();
char* pindrift_web_origin();
char* pindrift_web_setting(const char* name);
void pindrift_web_fail(const char* message);
void pindrift_web_persist();
void pindrift_web_keyboard(int show);
void pindrift_web_frame_done();
void pindrift_web_listen_touches();
}

namespace pf::web {
namespace {
std::string take(char* s) {
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

std::vector<PageEvent> g_events;
TapFocuses g_tapFocuses = nullptr;
bool g_touchFocus = false;
// Where each finger on the glass went down, and whether it is the game's
// pointer (the first finger down while no other is; the window ignores the rest).
struct Start {
  int finger;
  float x, y;
  bool primary;
};
std::vector<Start> g_starts;
int g_primary = -1;

void push(PageEvent::Kind kind, std::string text = {}) {
  PageEvent e;
  e.kind = kind;
  e.stampMs = emscripten_get_now();
  e.text = std::move(text);
  g_events.push_back(std::move(e));
}
}  // namespace

int cssWidth() { return pindrift_web_css_width(); }
int cssHeight() { return pindrift_web_css_height(); }
std::string origin() { return take(pindrift_web_origin()); }
std::string setting(const char* name) { return take(pindrift_web_setting(name)); }
void fail(const std::string& message) { pindrift_web_fail(message.c_str()); }
void persistFiles() { pindrift_web_persist(); }
void showKeyboard(bool show) { pindrift_web_keyboard(show ? 1 : 0); }
void frameDone() { pindrift_web_frame_done(); }

void listenForTouches() {
  // SDL's own listeners go; the page's stamp each touch with its real time.
  emscripten_set_touchstart_callback("#canvas", nullptr, 0, nullptr);
  emscripten_set_touchmove_callback("#canvas", nullptr, 0, nullptr);
  emscripten_set_touchend_callback("#canvas", nullptr, 0, nullptr);
  emscripten_set_touchcancel_callback("#canvas", nullptr, 0, nullptr);
  pindrift_web_listen_touches();
}

std::vector<PageEvent> takeEvents() {
  std::vector<PageEvent> out;
  out.swap(g_events);
  return out;
}

double nowMs() { return emscripten_get_now(); }

void setTapFocuses(TapFocuses f) { g_tapFocuses = f; }

bool takeTouchFocus() { return std::exchange(g_touchFocus, false); }

}  // namespace pf::web

extern "C" {
// One finger's touch from the page's listeners (web/library.js): kind 0 down,
// 1 move, 2 up, 3 cancelled; x, y fractions of the canvas from its top-left
// corner; stamp the event's own time on the page's clock.
EMSCRIPTEN_KEEPALIVE void pindrift_web_touch(int kind, int finger, float x, float y, double stamp) {
  using pf::web::PageEvent;
  using namespace pf::web;
  PageEvent e;
  e.kind = kind == 0 ? PageEvent::Kind::Down : kind == 1 ? PageEvent::Kind::Move : PageEvent::Kind::Up;
  e.finger = finger;
  e.x = x;
  e.y = y;
  // A stamp from another clock (some older browsers) or ahead of now reads as now.
  const double now = emscripten_get_now();
  e.stampMs = stamp > 0 && stamp <= now ? stamp : now;
  g_events.push_back(e);
  auto start = std::find_if(g_starts.begin(), g_starts.end(), [finger](const Start& s) { return s.finger == finger; });
  if (kind == 0) {
    const bool primary = g_primary < 0 || g_primary == finger;
    if (primary) g_primary = finger;
    if (start == g_starts.end()) g_starts.push_back({finger, x, y, primary});
    else *start = {finger, x, y, primary};
    return;
  }
  if (kind == 1 || start == g_starts.end()) return;
  const Start s = *start;
  g_starts.erase(start);
  if (s.primary) g_primary = -1;
  // A phone raises its keyboard only for a focus made inside the touch
  // handler: a tap on a text field focuses the hidden field here and now.
  if (kind == 2 && s.primary && g_tapFocuses && g_tapFocuses(s.x, s.y, x, y)) {
    showKeyboard(true);
    g_touchFocus = true;
  }
}

// The hidden text field's typing, in order with the touches (web/shell.html
// calls these).
EMSCRIPTEN_KEEPALIVE void pindrift_web_text(const char* utf8) {
  if (utf8 && *utf8) pf::web::push(pf::web::PageEvent::Kind::Text, utf8);
}
/// 1: backspace, 2: Return, 3: back.
EMSCRIPTEN_KEEPALIVE void pindrift_web_key(int key) {
  using K = pf::web::PageEvent::Kind;
  if (key == 1) pf::web::push(K::Backspace);
  else if (key == 2) pf::web::push(K::Return);
  else if (key == 3) pf::web::push(K::Back);
}
}
