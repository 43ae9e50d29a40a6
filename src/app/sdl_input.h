#pragma once
// Turns SDL events into the engine's input state: keys, mouse, touch,
// hot-plugged game controllers and the accelerometer (tilt).
union SDL_Event;

namespace tr::app {

class SdlInput {
 public:
  SdlInput();
  ~SdlInput();
  // windowHeight flips y so that the UI's origin is bottom-left.
  void Handle(const SDL_Event& e, int windowWidth, int windowHeight);
  // Reads the accelerometer (or the stand-ins) once per frame.
  void Poll();

 private:
  void* sensor_ = nullptr;
  float tiltKeys_ = 0;
};

}  // namespace tr::app
