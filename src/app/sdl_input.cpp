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

void SdlInput::Handle(const SDL_Event& e) {
  switch (e.type) {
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
