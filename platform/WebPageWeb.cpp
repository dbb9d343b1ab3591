#include <emscripten.h>
#include <emscripten/html5.h>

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
void pindrift_web_listen_page();
void pindrift_web_back_leaves(int leaves);
void pindrift_web_stop_writing();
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
void listenToPage() { pindrift_web_listen_page(); }
void stopWriting() { pindrift_web_stop_writing(); }

void setBackLeavesPage(bool leaves) {
  static int told = -1;
  if (told == (leaves ? 1 : 0)) return;
  told = leaves ? 1 : 0;
  pindrift_web_back_leaves(told);
}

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
  PageEvent e;
  e.kind = kind == 0 ? PageEvent::Kind::Down : kind == 1 ? PageEvent::Kind::Move : PageEvent::Kind::Up;
  e.finger = finger;
  e.x = x;
  e.y = y;
  // A stamp from another clock (some older browsers) or ahead of now reads as now.
  const double now = emscripten_get_now();
  e.stampMs = stamp > 0 && stamp <= now ? stamp : now;
  pf::web::g_events.push_back(e);
}

// The first finger's tap ended, from the page's touchend handler: a phone
// raises its keyboard only for a focus made there, so a tap on a text field
// focuses the hidden field here and now.
EMSCRIPTEN_KEEPALIVE void pindrift_web_tap_ended(float x0, float y0, float x1, float y1) {
  using namespace pf::web;
  if (g_tapFocuses && g_tapFocuses(x0, y0, x1, y1)) {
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
