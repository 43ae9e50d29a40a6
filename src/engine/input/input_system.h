#pragma once
// Per-engine input state. Edges ("this frame") are cleared once the frame's
// updates are over, so events fed before or early in a frame reach them.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/input/tilt_calibration.h"
#include "platform/core/system.h"
#include "platform/input.h"

namespace tr {

class InputSystem : public EngineSystem {
 public:
  void AfterLateUpdate() override;

  std::set<std::string, std::less<>> held, down, up;
  std::map<int, Input::Pointer> extraPointers;  // ids other than 0
  Vec2 pointer{0.0f};
  bool pointerHeld = false, pointerDown = false, pointerUp = false, pointerConsumed = false;
  bool touch[5] = {};
  float wheelSteer = 0, padSteer = 0, padThrottle = 0, padBrake = 0, tilt = 0;
  InputMode mode = InputMode::TouchButtons;
  // Gamepad buttons as bits (1 << GamepadButton): held, pressed and released this frame.
  uint32_t padHeld = 0, padDown = 0, padUp = 0;
  TiltCalibration tiltCalibration;
};

InputSystem& TheInput();

}  // namespace tr
