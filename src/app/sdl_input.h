#pragma once
// Game controllers (hot-plugged) and the accelerometer (tilt) for the
// engine's input state; keys, mouse and touch come from the render system.
union SDL_Event;

namespace tr::app {

class SdlInput {
 public:
  SdlInput();
  ~SdlInput();
  void Handle(const SDL_Event& e);
  // Reads the accelerometer (or the stand-ins) once per frame.
  void Poll();

 private:
  void* sensor_ = nullptr;
  float tiltKeys_ = 0;
};

}  // namespace tr::app
