#include "sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/input.h"

namespace tr::app {

SdlInput::SdlInput() {
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
  for (int i = 0; i < SDL_NumSensors(); ++i)
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
      sensor_ = SDL_SensorOpen(i);
      break;
    }
}

SdlInput::~SdlInput() {
  if (sensor_) SDL_SensorClose(static_cast<SDL_Sensor*>(sensor_));
}

void SdlInput::Handle(const SDL_Event& e, int w, int h) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!e.key.repeat) Input::SetKey(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEMOTION:
      Input::SetPointer(Vec2(e.motion.x, h - e.motion.y), Input::pointerHeld());
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;  // the finger events below carry it
      if (e.button.button == SDL_BUTTON_LEFT) Input::SetPointer(Vec2(e.button.x, h - e.button.y), e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      Input::SetPointer(Vec2(e.tfinger.x * w, h - e.tfinger.y * h), e.type != SDL_FINGERUP);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      SDL_GameControllerOpen(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which)) SDL_GameControllerClose(c);
      Input::SetGamepadAxes(0, 0, 0);
      break;
    case SDL_CONTROLLERAXISMOTION: {
      SDL_GameController* c = SDL_GameControllerFromInstanceID(e.caxis.which);
      if (!c) break;
      auto axis = [c](SDL_GameControllerAxis a) {
        float v = SDL_GameControllerGetAxis(c, a) / 32767.0f;
        return std::abs(v) < 0.12f ? 0.0f : std::clamp(v, -1.0f, 1.0f);  // dead zone
      };
      Input::SetGamepadAxes(axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
                            axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
      if (!sensor_) Input::SetTilt(axis(SDL_CONTROLLER_AXIS_RIGHTX));
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) Input::SetTouchAction(DriveAction::Handbrake, down);
      break;
    }
    default:
      break;
  }
}

void SdlInput::Poll() {
  if (sensor_) {
    float data[3] = {0, 0, 0};
    if (SDL_SensorGetData(static_cast<SDL_Sensor*>(sensor_), data, 3) == 0) {
      // Landscape phone: gravity along x tilts the wheel; 45 degrees is full lock.
      Input::SetTilt(std::clamp(data[1] / (SDL_STANDARD_GRAVITY * 0.7071f), -1.0f, 1.0f));
    }
    return;
  }
  // Desktop stand-in: Q and E tilt, springing back to the neutral zero point.
  float target = (Input::GetKey("Q") ? -1.0f : 0.0f) + (Input::GetKey("E") ? 1.0f : 0.0f);
  if (target != 0.0f || tiltKeys_ != 0.0f) {
    tiltKeys_ += std::clamp(target - tiltKeys_, -0.08f, 0.08f);
    Input::SetTilt(tiltKeys_);
  }
}

}  // namespace tr::app
