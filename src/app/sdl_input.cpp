/*
 * Feeds controllers and tilt into the shared Input state by two routes: Handle translates SDL
 * events as they arrive, and Poll runs once per frame. Whether the constructor found an
 * accelerometer decides the source of tilt for the object's whole life. With a sensor, Poll reads
 * it; without one, the right stick and the Q and E keys stand in.
 */
#include "sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/input.h"

namespace tr::app {

namespace {
// SDL's game controller buttons in our layout; none for those we do not read.
std::optional<GamepadButton> PadButton(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DpadRight;
    default: return std::nullopt;
  }
}
}  // namespace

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
      // Here which is a device index, while in the other controller events it is an instance id.
      // SDL sends axis and button events only for opened controllers.
      SDL_GameControllerOpen(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which)) SDL_GameControllerClose(c);
      Input::ReleaseGamepad();
      break;
    case SDL_CONTROLLERAXISMOTION: {
      SDL_GameController* c = SDL_GameControllerFromInstanceID(e.caxis.which);
      if (!c) break;
      auto axis = [c](SDL_GameControllerAxis a) {
        // Raw values run from -32768 to 32767, so the lowest comes out just under -1 and is
        // clamped. A raw 3000 is about 0.09 and becomes 0; 16384 gives 0.5.
        float v = SDL_GameControllerGetAxis(c, a) / 32767.0f;
        return std::abs(v) < 0.12f ? 0.0f : std::clamp(v, -1.0f, 1.0f);  // dead zone
      };
      // Input takes the three axes together, so a move of one reads the current state of all
      // three.
      Input::SetGamepadAxes(axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
                            axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
      if (!sensor_) Input::SetTilt(axis(SDL_CONTROLLER_AXIS_RIGHTX));
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (auto b = PadButton(e.cbutton.button)) Input::SetGamepadButton(*b, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    }
    default:
      break;
  }
}

void SdlInput::Poll() {
  if (sensor_) {
    float data[3] = {0, 0, 0};
    // Tilt is measured from the rest position the first readings set.
    if (SDL_SensorGetData(static_cast<SDL_Sensor*>(sensor_), data, 3) == 0)
      Input::SetAccelerometer(Vec3(data[0], data[1], data[2]));
    return;
  }
  // Desktop stand-in: Q and E tilt, springing back to the neutral zero point.
  float target = (Input::GetKey("Q") ? -1.0f : 0.0f) + (Input::GetKey("E") ? 1.0f : 0.0f);
  // At rest with no key held nothing is written, which leaves a tilt set by the right stick alone.
  if (target != 0.0f || tiltKeys_ != 0.0f) {
    // Moves at most 0.08 per call, so a held key takes 13 calls from 0 to full tilt. The last step
    // is the exact remainder, so the way back ends at 0 and the writes stop.
    tiltKeys_ += std::clamp(target - tiltKeys_, -0.08f, 0.08f);
    Input::SetTilt(tiltKeys_);
  }
}

}  // namespace tr::app
