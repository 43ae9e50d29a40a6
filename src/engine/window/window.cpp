/*
 * Opens an SDL2 window with an OpenGL ES 3.0 context and turns SDL events into a close flag and a
 * resize counter. Create() sets up video, window and context in that order and hands out a Window
 * that owns the last two. PumpEvents() drains SDL's queue through HandleEvent(), which can also be
 * fed directly. Sizes are not stored but asked from SDL on each call.
 */
#include "engine/window/window.h"

#include <SDL.h>
#include <GLES3/gl3.h>

namespace tr::window {

namespace {

// Call it right after the failing SDL call, while SDL_GetError() still describes that failure.
void SetError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + SDL_GetError();
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowDesc& desc, std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetError(error, "SDL video init failed");
    return nullptr;
  }
  // GL attributes take effect when the window and context are created, so they are set first; the
  // reset clears values left by an earlier window.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The renderer draws into its own framebuffers and copies the finished
  // picture into the window's, which so needs no samples, depth or stencil.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;

  // The constructor is private, which rules out make_unique. From here an early return lets
  // ~Window release whatever was created.
  std::unique_ptr<Window> w(new Window());
  w->window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                desc.width, desc.height, flags);
  if (!w->window_) {
    SetError(error, "SDL_CreateWindow failed");
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    SetError(error, "OpenGL ES 3.0 context creation failed");
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  w->fullscreen_ = desc.fullscreen;
  // The swap interval belongs to the current context, so this follows MakeCurrent.
  w->SetVsync(desc.vsync);
  return w;
}

Window::~Window() {
  // The context goes before the window it was created for.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
}

int Window::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

int Window::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int Window::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

void Window::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  SDL_SetWindowSize(window_, width, height);
  // SDL also sends SIZE_CHANGED for such a change, so the counter can rise twice for one resize.
  // Compare it for difference, not amount.
  ++resizeCount_;
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

bool Window::SetFullscreen(bool on) {
  // On failure fullscreen_ keeps its old value, so the next toggle still starts from the real
  // mode.
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  fullscreen_ = on;
  ++resizeCount_;
  return true;
}

void Window::SetVsync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }

// The result is sticky: after a close request it stays true for later, unrelated events. Alt+Enter
// ignores key repeat, so holding it toggles once.
bool Window::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_QUIT) {
    closeRequested_ = true;
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(window_)) {
    if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) ++resizeCount_;
  } else if (e.type == SDL_KEYDOWN && e.key.repeat == 0 && e.key.keysym.sym == SDLK_RETURN &&
             (e.key.keysym.mod & KMOD_ALT)) {
    ToggleFullscreen();
  }
  return closeRequested_;
}

bool Window::PumpEvents(const std::function<void(const SDL_Event&)>& listener) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    HandleEvent(e);
    // The listener sees events after the window has handled them, including those it acted on.
    if (listener) listener(e);
  }
  return !closeRequested_;
}

void Window::MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }
void Window::SwapBuffers() { SDL_GL_SwapWindow(window_); }

std::string Window::videoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

std::string Window::glVersion() const {
  const GLubyte* s = glGetString(GL_VERSION);
  // glGetString returns null without a current context, and a std::string must not be built from
  // null.
  return s ? reinterpret_cast<const char*>(s) : "";
}

std::string Window::glRenderer() const {
  const GLubyte* s = glGetString(GL_RENDERER);
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace tr::window
