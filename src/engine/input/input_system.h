#pragma once
// Per-engine input state; edges ("this frame") are cleared at the start of each frame.
#include <set>
#include <string>

#include "platform/core/system.h"
#include "platform/input.h"

namespace tr {

class InputSystem : public EngineSystem {
 public:
  int order() const override { return -100; }
  void BeginFrame() override;

  std::set<std::string, std::less<>> held, down, up;
  Vec2 pointer{0.0f};
  bool pointerHeld = false, pointerDown = false, pointerUp = false;
  bool touch[5] = {};
  float wheelSteer = 0, padSteer = 0, padThrottle = 0, padBrake = 0, tilt = 0;
  InputMode mode = InputMode::TouchButtons;
};

InputSystem& TheInput();

}  // namespace tr
