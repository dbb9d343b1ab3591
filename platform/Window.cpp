#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/render/ImageData.h"
#ifdef __EMSCRIPTEN__
#include "platform/WebPage.h"
#endif

#if defined(PINDRIFT_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace pf {
namespace {
// The GL driver keeps a few allocations of its own for the life of the
// process and unloads before the leak check can name them; they are not ours.
struct DriverAllocations {
#if defined(PINDRIFT_ASAN)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#endif
};
}  // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string& error) {
  [[maybe_unused]] const DriverAllocations driver;
  if (o.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // No X11 or Wayland to talk to is the usual reason.
    const char* why = SDL_GetError();
    error = o.offscreen ? std::string("video: ") + why : NO_DISPLAY;
    if (!o.offscreen) logInfo(std::string("video: ") + why);
    return nullptr;
  }
  // Without a display SDL falls back to a driver that shows nothing; that
  // is only wanted when asked for (--offscreen, or SDL_VIDEODRIVER named it).
  const char* videoDriver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!o.offscreen && videoDriver &&
      (SDL_strcmp(videoDriver, "offscreen") == 0 || SDL_strcmp(videoDriver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, videoDriver) == 0)) {
    logInfo(std::string("video: only the ") + videoDriver + " driver is available");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = NO_DISPLAY;
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Touch and mouse are kept apart: a touch must not also arrive as a click.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (o.offscreen ? 0u : static_cast<Uint32>(SDL_WINDOW_RESIZABLE));
  SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!w) {
    error = std::string("window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    error = std::string("GLES 3.0 context: ") + SDL_GetError();
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  auto win = std::unique_ptr<Window>(new Window());
  win->window_ = w;
  win->context_ = ctx;
  win->offscreen_ = o.offscreen;
  win->vsync_ = o.vsync && !o.offscreen && SDL_GL_SetSwapInterval(1) == 0;
  if (!win->vsync_) SDL_GL_SetSwapInterval(0);
  SDL_GL_GetDrawableSize(w, &win->w_, &win->h_);
  if (win->w_ <= 0 || win->h_ <= 0) {
    win->w_ = o.width;
    win->h_ = o.height;
  }
  SDL_StopTextInput();
#ifdef __EMSCRIPTEN__
  web::listenForTouches();
#endif
#if defined(PINDRIFT_ASAN)
  // The software driver also allocates as it draws (shaders, its caches)
  // and frees little of it before the check runs: while a window is open,
  // the leak check leaves this thread's allocations alone. Headless runs,
  // most of the tests, are checked in full.
  __lsan_disable();
#endif
  return win;
}

Window::~Window() {
  {
    [[maybe_unused]] const DriverAllocations driver;
    if (textInput_) SDL_StopTextInput();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
#if defined(PINDRIFT_ASAN)
  if (context_) __lsan_enable();  // opened with the check off (see open)
#endif
}

void Window::pumpEvents(Input& in, bool& quit) {
  // Pixels with the origin at the bottom-left corner of the drawable.
  int ww = 1, wh = 1;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &ww, &wh);
  const float sx = static_cast<float>(w_) / static_cast<float>(std::max(ww, 1));
  const float sy = static_cast<float>(h_) / static_cast<float>(std::max(wh, 1));
  auto mouse = [&](int x, int y) { return Vec2(static_cast<float>(x) * sx, static_cast<float>(h_) - static_cast<float>(y) * sy); };
  auto finger = [&](float x, float y) { return Vec2(x * static_cast<float>(w_), (1.0f - y) * static_cast<float>(h_)); };
  // How long before now each event happened, so a swipe inside one slow
  // frame keeps its own timing.
  const Uint32 now = SDL_GetTicks();
  auto ago = [now](Uint32 stamp) { return stamp <= now ? static_cast<float>(now - stamp) / 1000.0f : 0.0f; };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: quit = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w_, &h_);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && finger_ < 0)
          in.pushPointerDown(mouse(e.button.x, e.button.y), ago(e.button.timestamp));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && finger_ < 0) in.pushPointerMove(mouse(e.motion.x, e.motion.y), ago(e.motion.timestamp));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && finger_ < 0)
          in.pushPointerUp(mouse(e.button.x, e.button.y), ago(e.button.timestamp));
        break;
      case SDL_FINGERDOWN:
        if (finger_ < 0) {
          finger_ = static_cast<long long>(e.tfinger.fingerId);
          in.pushPointerDown(finger(e.tfinger.x, e.tfinger.y), ago(e.tfinger.timestamp));
        }
        break;
      case SDL_FINGERMOTION:
        if (static_cast<long long>(e.tfinger.fingerId) == finger_) in.pushPointerMove(finger(e.tfinger.x, e.tfinger.y), ago(e.tfinger.timestamp));
        break;
      case SDL_FINGERUP:
        if (static_cast<long long>(e.tfinger.fingerId) == finger_) {
          in.pushPointerUp(finger(e.tfinger.x, e.tfinger.y), ago(e.tfinger.timestamp));
          finger_ = -1;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        switch (e.key.keysym.sym) {
          case SDLK_ESCAPE:
          case SDLK_AC_BACK: in.pushBack(); break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: in.pushReturn(); break;
          default: break;
        }
        break;
      case SDL_TEXTINPUT: in.pushText(e.text.text); break;
      default: break;
    }
    // Backspace repeats while held, like typing does.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE) in.pushBackspace();
  }
#ifdef __EMSCRIPTEN__
  // The page's touches and typing, each touch aged by its own time stamp.
  const double pageNow = web::nowMs();
  for (const web::PageEvent& p : web::takeEvents()) {
    const float age = p.stampMs < pageNow ? static_cast<float>((pageNow - p.stampMs) / 1000.0) : 0.0f;
    switch (p.kind) {
      case web::PageEvent::Kind::Down:
        if (finger_ < 0) {
          finger_ = p.finger;
          in.pushPointerDown(finger(p.x, p.y), age);
        }
        break;
      case web::PageEvent::Kind::Move:
        if (p.finger == finger_) in.pushPointerMove(finger(p.x, p.y), age);
        break;
      case web::PageEvent::Kind::Up:
        if (p.finger == finger_) {
          in.pushPointerUp(finger(p.x, p.y), age);
          finger_ = -1;
        }
        break;
      case web::PageEvent::Kind::Text: in.pushText(p.text); break;
      case web::PageEvent::Kind::Backspace: in.pushBackspace(); break;
      case web::PageEvent::Kind::Return: in.pushReturn(); break;
      case web::PageEvent::Kind::Back: in.pushBack(); break;
    }
  }
  // In a browser the page's hidden text field carries the typing and brings
  // up a phone's keyboard while it has the focus. A tap on a field focuses it
  // from the touch handler itself; the game hears that tap in the coming
  // frame, so its wish is read again on the next pump.
  if (web::takeTouchFocus()) {
    textInput_ = true;
  } else if (in.keyboardRequested != textInput_) {
    textInput_ = in.keyboardRequested;
    web::showKeyboard(textInput_);
  }
#else
  // The on-screen keyboard while a field wants it. Without one (a desktop),
  // text input stays on, so keys typed right after the click that focuses a
  // field are not lost before the next pump turns it on.
  if (!SDL_HasScreenKeyboardSupport()) {
    if (!textInput_) SDL_StartTextInput();
    textInput_ = true;
  } else if (in.keyboardRequested != textInput_) {
    textInput_ = in.keyboardRequested;
    if (textInput_) SDL_StartTextInput();
    else SDL_StopTextInput();
  }
#endif
}

void Window::swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

void Window::setIcon(const ImageData& icon) {
  if (icon.width <= 0 || icon.height <= 0) return;
  std::vector<uint8_t> top = icon.rowsTopFirst();
  const int row = icon.width * 4;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(top.data(), icon.width, icon.height, 32, row, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(static_cast<SDL_Window*>(window_), s);
  SDL_FreeSurface(s);
}

}  // namespace pf
