// pindrift in a browser: the same game as the desktop program, with the
// browser's animation frames as the frame loop. The page (web/shell.html)
// sizes the canvas; web/pre.js has the save folder loaded from IndexedDB
// before main runs.
#include <emscripten.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/boot.h"
#include "game/content.h"
#include "game/mainScript.h"
#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/WebPage.h"
#include "platform/Window.h"
#include "platform/render/Renderer.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiHandler.h"
#include "platform/ui/UiSystem.h"

namespace {

struct WebGame {
  std::unique_ptr<pf::Engine> engine;
  std::unique_ptr<pf::Window> window;
  std::unique_ptr<pf::Renderer> renderer;
};

WebGame* g_game = nullptr;
bool g_hidden = false;
// Another tab took the save over: this one never draws or writes again.
bool g_stopped = false;

void frame() {
  WebGame& g = *g_game;
  bool quit = false;
  g.window->pumpEvents(g.engine->input(), quit);
  if (g.window->width() != g.engine->screenWidth() || g.window->height() != g.engine->screenHeight())
    g.engine->setScreenSize(g.window->width(), g.window->height());
  g.engine->frame();
  // On the main menu at rest the back key does nothing: there the browser's Back leaves.
  const mainScript* m = theMainScript();
  pf::web::setBackLeavesPage(!m || !m->levelLoadingDone ||
                             (m->curScreen == SCREENS::MainMenu && m->screenToGoAfterMenuAnim == SCREENS::Null));
  pf::web::frameDone();
}

// Whether a tap from one point of the canvas to another (fractions from the
// top-left corner) is a click on a text field that takes it: both ends on the
// same field that takes input, no farther apart than a click may move.
bool tapFocuses(float x0, float y0, float x1, float y1) {
  if (!g_game) return false;
  const float w = static_cast<float>(g_game->engine->screenWidth());
  const float h = static_cast<float>(g_game->engine->screenHeight());
  const pf::Vec2 a(x0 * w, (1.0f - y0) * h), b(x1 * w, (1.0f - y1) * h);
  if (glm::length(b - a) > pf::UiSystem::DRAG_THRESHOLD) return false;
  pf::UiSystem& ui = pf::uiSystem();
  auto* field = dynamic_cast<pf::InputField*>(ui.handlerAt(b));
  return field && field->isInteractable() && ui.handlerAt(a) == field;
}

// The renderer (its shaders: the page waits while the browser compiles and
// links them); then the frames start.
void startRenderer(void* arg) {
  auto* g = static_cast<WebGame*>(arg);
  g->renderer = std::make_unique<pf::Renderer>(*g->engine);
  if (!g->renderer->ok()) {
    pf::logError("no WebGL 2 (the renderer could not start)");
    pf::web::fail("This browser cannot draw the game (WebGL 2 is needed).");
    return;
  }
  pf::Window* w = g->window.get();
  g->renderer->present = [w] { w->swap(); };
  g->renderer->drawEveryFrame = true;
  g_game = g;
  pf::web::setTapFocuses(tapFocuses);
  pf::web::listenToPage();
  if (!g_hidden && !g_stopped) emscripten_resume_main_loop();
}

// The window and its drawing context, which the browser makes while the page
// waits (a fifth of a second with a software GL): a task of its own.
void openWindow(void* arg) {
  auto* g = static_cast<WebGame*>(arg);
  pf::WindowOptions wo;
  wo.width = pf::web::cssWidth();
  wo.height = pf::web::cssHeight();
  std::string err;
  g->window = pf::Window::open(wo, err);
  if (!g->window) {
    pf::logError("no WebGL 2 (" + err + ")");
    pf::web::fail("This browser cannot draw the game (WebGL 2 is needed).");
    return;
  }
  g->engine->setScreenSize(g->window->width(), g->window->height());
  emscripten_async_call(startRenderer, g, 0);
}

// The start after main, a step a task.
struct WebStart {
  BootOptions options;
  WebGame* game = nullptr;
};

void bootInTask(void* arg);

// The content folder's check (its scene files read whole).
void checkInTask(void* arg) {
  auto* start = static_cast<WebStart*>(arg);
  const ContentLookup content = findContentDir("");
  if (!content.ok()) {
    delete start->game;
    delete start;
    pf::logError(content.error);
    pf::web::fail("The game could not start.");
    return;
  }
  start->options.contentDir = content.dir;
  emscripten_async_call(bootInTask, start, 0);
}

void bootInTask(void* arg) {
  std::unique_ptr<WebStart> start(static_cast<WebStart*>(arg));
  start->game->engine = bootGame(start->options);
  if (!start->game->engine) {
    pf::web::fail("The game could not start.");
    return;
  }
  emscripten_async_call(openWindow, start->game, 0);
}

}  // namespace

// What the page's tests see of a node: shown or not, its text, its rectangle
// in CSS pixels from the top-left corner, whether a tap at its centre reaches
// it, and its components' state. Read-only; returns JSON that stays valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pindrift_web_probe(const char* path) {
  static std::string out;
  pf::Json j;
  pf::Node* n = g_game && path ? g_game->engine->find(path) : nullptr;
  j["found"] = n != nullptr;
  if (g_game) {
    j["clock"] = g_game->engine->unscaledTime();
    j["frame"] = g_game->engine->frameCount();
  }
  if (n) {
    j["active"] = n->activeInHierarchy();
    if (auto* f = n->get<pf::InputField>()) j["text"] = f->text();
    else if (auto* t = n->get<pf::Text>()) j["text"] = t->text();
    const pf::Rect r = pf::screenRectOf(*n);
    const float css = static_cast<float>(pf::web::cssWidth());
    const float ratio = css > 0 ? static_cast<float>(g_game->engine->screenWidth()) / css : 1.0f;
    const float h = static_cast<float>(g_game->engine->screenHeight());
    j["rect"] = {r.x / ratio, (h - r.y - r.h) / ratio, r.w / ratio, r.h / ratio};
    pf::Node* hit = r.w > 0 && r.h > 0 ? pf::uiSystem().hitTest(r.center()) : nullptr;
    bool reaches = false;
    for (pf::Node* k = hit; k && !reaches; k = k->parent()) reaches = k == n;
    for (pf::Node* k = n; k && !reaches; k = k->parent()) reaches = k == hit;
    // A control that ignores input while its screen slides in is not tappable yet.
    if (auto* sel = n->get<pf::Selectable>()) reaches = reaches && sel->isInteractable();
    j["tappable"] = reaches;
    // What the script command "dump" shows of its components (the game's state).
    for (auto& c : n->components()) {
      pf::Json cj;
      c->dump(cj);
      if (!cj.empty()) j["state"][c->typeName()] = cj;
    }
  }
  out = j.dump(-1, ' ', false, pf::Json::error_handler_t::replace);
  return out.c_str();
}

// The page was hidden (another tab, the phone's home screen, a locked
// screen) or shown again: a game in play pauses and is written down, and the
// frames stop until the page is back.
extern "C" EMSCRIPTEN_KEEPALIVE void pindrift_web_visibility(int visible) {
  g_hidden = !visible;
  if (!g_game || g_stopped) return;
  if (g_hidden) {
    if (mainScript* m = theMainScript()) m->pauseForLookingAway();
    emscripten_pause_main_loop();
  } else {
    emscripten_resume_main_loop();
  }
}

// Another tab of this site took the save folder over: the game stops where
// it stands, with nothing more written (the page keeps the files unsynced).
extern "C" EMSCRIPTEN_KEEPALIVE void pindrift_web_stop() {
  if (g_stopped) return;
  g_stopped = true;
  pf::web::stopWriting();
  emscripten_pause_main_loop();
}

int main() {
  // The loop exists before the window, so the window's swap interval can
  // choose animation-frame timing.
  emscripten_set_main_loop(frame, 0, 0);
  emscripten_pause_main_loop();

  BootOptions o;
  o.headless = false;
  o.keepGenerated = true;
  o.dataDir = pf::web::DATA_DIR;
  o.width = pf::web::cssWidth();
  o.height = pf::web::cssHeight();
  // The score server that serves the page holds the table.
  o.settings["scoreServerUrl"] = pf::web::origin();
  // A page cannot keep a secret: the build hands it to every browser, and
  // the server's own checks guard the table.
  if (const std::string s = pf::web::setting("scoresSecret"); !s.empty()) o.settings["scoreServerSecret"] = s;

  // The content folder's check, the boot, the drawing context and the
  // renderer each in a task of their own, and none in the task that filled
  // the save folder from the browser's store: together they held the page
  // for half a second.
  auto* start = new WebStart{o, new WebGame};  // the game lives as long as the page
  emscripten_async_call(checkInTask, start, 0);
  return 0;
}
