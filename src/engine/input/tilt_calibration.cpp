#include "engine/input/tilt_calibration.h"

#include <algorithm>
#include <cmath>

namespace tr {

namespace {
constexpr float kGravity = 9.80665f;
constexpr float kDegrees = 57.2957795f;
}  // namespace

float TiltCalibration::Read(Vec3 reading) {
  Vec2 planar(reading.x, reading.y);
  float len = std::sqrt(planar.x * planar.x + planar.y * planar.y);
  if (len < kMinPlanarShare * kGravity) return calibrated() ? last_ : 0.0f;
  // The reading points away from the ground; its angle in the screen plane
  // grows as the device turns clockwise.
  if (!calibrated()) {
    restSum_ += planar / len;
    if (++samples_ == kRestSamples) restDegrees_ = std::atan2(restSum_.y, restSum_.x) * kDegrees;
    last_ = 0.0f;
    return 0.0f;
  }
  float delta = std::atan2(planar.y, planar.x) * kDegrees - restDegrees_;
  delta = std::remainder(delta, 360.0f);  // -180..180
  last_ = std::clamp(delta / kFullLockDegrees, -1.0f, 1.0f);
  return last_;
}

void TiltCalibration::Recalibrate() {
  restSum_ = Vec2(0.0f);
  samples_ = 0;
  last_ = 0.0f;
}

}  // namespace tr
