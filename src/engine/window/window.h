#pragma once
// The game window: an SDL2 window with an OpenGL ES 3.0 context.
// Works with SDL's "offscreen" video driver (Mesa EGL), so the same code
// renders in CI with no display.
#include <functional>
#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace tr::window {

struct WindowDesc {
  std::string title = "Tumbleridge";
  int width = 1280;
  int height = 720;
  bool resizable = true;
  bool fullscreen = false;  // desktop fullscreen
  bool vsync = false;
  bool hidden = false;
};

class Window {
 public:
  // Creates the window and makes its GLES 3.0 context current. Returns
  // nullptr and fills *error when SDL video or the context is unavailable.
  static std::unique_ptr<Window> Create(const WindowDesc& desc, std::string* error = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Window size in screen units and the drawable (framebuffer) size in pixels.
  int width() const;
  int height() const;
  int drawableWidth() const;
  int drawableHeight() const;
  void SetSize(int width, int height);
  void SetTitle(const std::string& title);

  bool fullscreen() const { return fullscreen_; }
  bool SetFullscreen(bool on);
  bool ToggleFullscreen() { return SetFullscreen(!fullscreen_); }
  void SetVsync(bool on);

  // Handles window events itself (resize, close) and hands every event to
  // listener. Returns false once the window was asked to close.
  bool PumpEvents(const std::function<void(const SDL_Event&)>& listener = {});
  // Feeds one event polled elsewhere; true if it asked the window to close.
  bool HandleEvent(const SDL_Event& event);
  bool closeRequested() const { return closeRequested_; }
  // Bumped whenever the drawable size changes.
  int resizeCount() const { return resizeCount_; }

  void MakeCurrent();
  void SwapBuffers();

  SDL_Window* sdlWindow() const { return window_; }
  void* glContext() const { return context_; }
  // "offscreen", "x11", "wayland", ...
  std::string videoDriver() const;
  // GL_VERSION and GL_RENDERER of the context.
  std::string glVersion() const;
  std::string glRenderer() const;

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool closeRequested_ = false;
  int resizeCount_ = 0;
};

}  // namespace tr::window
