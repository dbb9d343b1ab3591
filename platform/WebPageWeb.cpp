#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/Engine.h"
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
}

namespace pf::web {
namespace {
std::string take(char* s) {
  std::string out = s ? s : "";
  std::free(s);
  return out;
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

}  // namespace pf::web

// The hidden text field's typing, fed to the same input queue as the
// window's events (web/shell.html calls these).
extern "C" {
EMSCRIPTEN_KEEPALIVE void pindrift_web_text(const char* utf8) {
  if (pf::Engine::exists() && utf8 && *utf8) pf::Engine::get().input().pushText(utf8);
}
/// 1: backspace, 2: Return, 3: back.
EMSCRIPTEN_KEEPALIVE void pindrift_web_key(int key) {
  if (!pf::Engine::exists()) return;
  pf::Input& in = pf::Engine::get().input();
  if (key == 1) in.pushBackspace();
  else if (key == 2) in.pushReturn();
  else if (key == 3) in.pushBack();
}
}
