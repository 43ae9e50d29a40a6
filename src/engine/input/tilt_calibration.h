#pragma once
// Steering tilt from an accelerometer: the roll of gravity in the screen
// plane, measured from a rest position and scaled so that kFullLockDegrees is
// full lock. The roll angle in the screen plane does not depend on how far the
// device leans back, nor on which way round it is held in landscape.
#include "platform/core/types.h"

namespace tr {

class TiltCalibration {
 public:
  static constexpr int kRestSamples = 5;           // readings averaged into the rest position
  static constexpr float kFullLockDegrees = 45.0f;
  // Below this share of gravity in the screen plane the device lies flat and
  // the roll is undefined: the tilt keeps its last value.
  static constexpr float kMinPlanarShare = 0.25f;

  // One reading (m/s², device axes: x right, y up, z out of the screen in
  // portrait); returns the tilt, -1..1, + to the right (clockwise as the
  // player sees the screen). 0 until the rest position is set.
  float Read(Vec3 reading);
  // The next kRestSamples readings set a new rest position.
  void Recalibrate();
  bool calibrated() const { return samples_ >= kRestSamples; }
  float restAngleDegrees() const { return restDegrees_; }

 private:
  Vec2 restSum_{0.0f};
  int samples_ = 0;
  float restDegrees_ = 0.0f;
  float last_ = 0.0f;
};

}  // namespace tr
