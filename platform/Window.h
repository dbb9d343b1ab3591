#pragma once
// The game's window: SDL2 with a GLES 3.0 context. Offscreen it draws with no
// display (SDL's offscreen driver on Mesa EGL), for screenshots and tests.
// Mouse and touch feed the primary pointer (pixels, origin bottom-left);
// Escape and the Android back key are the back key.
// Engine interface: game code may include this header.
#include <memory>
#include <string>

namespace pf {

class Input;
struct ImageData;

struct WindowOptions {
  int width = 540;          ///< pixels
  int height = 960;
  bool offscreen = false;   ///< no display needed
  bool vsync = true;
  std::string title = "Pindrift HD";
};

class Window {
 public:
  /// Opens the window and makes its context current; null (and error set)
  /// when video or GLES 3 is unavailable. A window asked for where there is
  /// no display fails with error NO_DISPLAY rather than drawing nowhere.
  static std::unique_ptr<Window> open(const WindowOptions& o, std::string& error);
  static constexpr const char* NO_DISPLAY = "no display";
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Turns pending window events into input; sets quit on a close request.
  void pumpEvents(Input& in, bool& quit);
  /// Shows the drawn frame (waits for vsync when on).
  void swap();
  /// The icon the desktop shows for the window (title bar, task switcher).
  void setIcon(const ImageData& icon);
  /// Size of the drawable in pixels (may differ from the window on HiDPI).
  int width() const { return w_; }
  int height() const { return h_; }
  bool offscreen() const { return offscreen_; }
  bool vsync() const { return vsync_; }

 private:
  Window() = default;
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  int w_ = 0, h_ = 0;
  bool offscreen_ = false, vsync_ = false, textInput_ = false;
  long long finger_ = -1;    // the touch that is the primary pointer
};

}  // namespace pf
