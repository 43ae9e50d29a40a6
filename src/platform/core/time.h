#pragma once
// Frame and physics-step time.
#include <cstdint>

namespace tr {

struct Time {
  // Scaled seconds of the current frame (the fixed step inside FixedUpdate).
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static void setFixedDeltaTime(float seconds);
  static float timeScale();
  static void setTimeScale(float scale);  // 0 pauses game time
  // Scaled seconds since start-up (game time), as of this frame.
  static double time();
  // Unscaled seconds since start-up, as of this frame.
  static double unscaledTime();
  // Real seconds since start-up, read now (virtual in headless runs).
  static double realtimeSinceStartup();
  static uint64_t frameCount();
  static bool inFixedStep();
};

}  // namespace tr
