#include "engine/vehicle/vehicle_model.h"

#include <algorithm>
#include <cmath>

namespace tr::veh {

namespace {

InputMode gInputMode = InputMode::Buttons;

phys::Quat LookRotation(const Vec3& dir, const Vec3& up) {
  Vec3 z = glm::length(dir) > 1e-6f ? glm::normalize(dir) : Vec3(0, 0, 1);
  Vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) x = glm::cross(Vec3(0, 0, 1), z);
  x = glm::normalize(x);
  Vec3 y = glm::cross(z, x);
  return glm::quat_cast(glm::mat3(x, y, z));
}

}  // namespace

InputMode GlobalInputMode() { return gInputMode; }
void SetGlobalInputMode(InputMode mode) { gInputMode = mode; }

VehicleModel::VehicleModel(phys::Body* body, const std::array<phys::WheelCollider*, 4>& wheels, VehicleTuning* tuning)
    : body_(body), wheels_(wheels), s_(tuning ? tuning : &own_) {
  Init();
}

VehicleModel::VehicleModel(phys::Body* body, const std::array<phys::WheelCollider*, 4>& wheels, const VehicleTuning& tuning)
    : body_(body), wheels_(wheels), own_(tuning), s_(&own_) {
  Init();
}

void VehicleModel::Init() {
  setFuel(s_->fuel);
  if (s_->engineRunningAtStart) {
    running_ = true;
    rpm_ = s_->minEngineRPM;
  }
}

void VehicleModel::StartEngine() {
  if (running_ || starting_) return;
  starting_ = true;
  startTimer_ = s_->engineStartDelay;
  if (startTimer_ <= 0) {
    starting_ = false;
    running_ = true;
    rpm_ = s_->minEngineRPM;
  }
}

void VehicleModel::StopEngine() {
  running_ = false;
  starting_ = false;
  startTimer_ = 0.0f;
}

void VehicleModel::SetRunningNow(bool on) {
  StopEngine();
  if (on) {
    running_ = true;
    rpm_ = std::max(rpm_, s_->minEngineRPM);
  }
}

void VehicleModel::KillOrStartEngine() {
  if (running_ || starting_) StopEngine();
  else StartEngine();
}

float VehicleModel::enginePitch() const {
  if (!running_) return s_->minEngineSoundPitch;
  float span = std::max(1.0f, MaxRpm() - s_->minEngineRPM);
  float t = std::clamp((rpm_ - s_->minEngineRPM) / span, 0.0f, 1.0f);
  return s_->minEngineSoundPitch + (s_->maxEngineSoundPitch - s_->minEngineSoundPitch) * t;
}

void VehicleModel::setDirection(int d) {
  if (d < 0) {
    if (!canGoReverse) return;
    direction_ = -1;
  } else {
    direction_ = 1;
  }
}

float VehicleModel::forwardSpeedKmh() const {
  Vec3 fwd = body_->rotation() * Vec3(0, 0, 1);
  return glm::dot(body_->velocity(), fwd) * 3.6f;
}

void VehicleModel::DetachTrailer() {
  TrailerLink* t = attachedTrailer;
  attachedTrailer = nullptr;
  if (t) t->DetachTrailer();
}

void VehicleModel::setFuel(float f) { s_->fuel = std::clamp(f, 0.0f, std::max(0.0f, s_->fuelTankCapacity)); }

void VehicleModel::Update(float dt) {
  if (!(dt > 0)) return;
  if (starting_) {
    startTimer_ -= dt;
    if (startTimer_ <= 0) {
      starting_ = false;
      running_ = true;
      rpm_ = std::max(rpm_, s_->minEngineRPM);
    }
  }
}

float VehicleModel::EngineTorqueAt(float rpm) const {
  const auto& c = s_->engineTorqueCurve;
  if (c.empty()) return 0.0f;
  if (rpm <= c.front().x) return c.front().y;
  for (size_t i = 1; i < c.size(); ++i) {
    if (rpm <= c[i].x) {
      float span = c[i].x - c[i - 1].x;
      float t = span > 0 ? (rpm - c[i - 1].x) / span : 1.0f;
      return c[i - 1].y + (c[i].y - c[i - 1].y) * t;
    }
  }
  return c.back().y;
}

float VehicleModel::CurrentRatio() const {
  const auto& g = s_->gearRatios;
  float r = direction_ < 0 ? s_->reverseGearRatio
            : g.empty()    ? 1.0f
                           : g[std::clamp(gear_, 1, static_cast<int>(g.size())) - 1];
  return r * s_->finalDriveRatio;
}

// The bars work inside the wheels' suspension step (through the contacts).
// Like an off-roader's disconnecting sway bars they are free at a crawl, so
// the axles can twist over uneven climbs with every wheel pulling, and act in
// full from 30 km/h. They leave a parked jeep free to sleep: its braked
// wheels' hold on the ground lasts through the sleep.
void VehicleModel::AntiRoll(phys::WheelCollider* l, phys::WheelCollider* r, float stiffness) {
  if (!l || !r) return;
  const float engaged = std::clamp((speedKmh - 10.0f) / 20.0f, 0.0f, 1.0f);
  l->antiRollPartner = r;
  r->antiRollPartner = l;
  l->antiRollStiffness = r->antiRollStiffness = std::max(0.0f, stiffness) * engaged;
}

void VehicleModel::FixedStep(float dt) {
  if (!(dt > 0)) return;
  Vec3 v = body_->velocity();
  speedKmh = glm::length(v) * 3.6f;
  float fwdKmh = forwardSpeedKmh();

  if (s_->useFuelConsumption) {
    if (running_) setFuel(s_->fuel - (rpm_ / 10000.0f) * std::max(0.0f, s_->fuelConsumptionRate) * dt);
    if (s_->fuel <= 0 && running_) StopEngine();
  }

  // Steering eases towards the input and narrows with speed.
  float target = std::clamp(steerInput, -1.0f, 1.0f);
  float step = s_->steerSpeed * dt;
  steer_ += std::clamp(target - steer_, -step, step);
  float speedT = std::clamp(std::fabs(fwdKmh) / std::max(1.0f, s_->highSpeedSteerKmh), 0.0f, 1.0f);
  float maxSteer = s_->maxSteerAngle + (s_->highSpeedSteerAngle - s_->maxSteerAngle) * speedT;
  for (int i = 0; i < 4; ++i) commands_[i].steerAngle = i < 2 ? steer_ * maxSteer : 0.0f;

  bool driven[4] = {s_->drive != VehicleDrive::RearWheels, s_->drive != VehicleDrive::RearWheels, s_->drive != VehicleDrive::FrontWheels,
                    s_->drive != VehicleDrive::FrontWheels};
  float wheelRpm = 0.0f;
  int nDriven = 0;
  int nGrounded = 0;
  for (int i = 0; i < 4; ++i) {
    if (!driven[i] || !wheels_[i]) continue;
    ++nDriven;
    if (!wheels_[i]->isGrounded()) continue;
    wheelRpm += wheels_[i]->rpm();
    ++nGrounded;
  }
  // Wheels spinning in the air say nothing about the road speed.
  if (nGrounded > 0) wheelRpm /= static_cast<float>(nGrounded);
  else wheelRpm = fwdKmh / 3.6f / std::max(0.05f, wheels_[0] ? wheels_[0]->radius() : 0.4f) * 60.0f / 6.2831853f;
  float throttle = running_ ? std::clamp(throttleInput, 0.0f, 1.0f) : 0.0f;
  if (direction_ < 0 && !canGoReverse) direction_ = 1;

  // Automatic gearbox (forward gears only). It shifts by the road speed, so
  // wheels that spin up over a bump or in mud do not shift it up and down.
  int gears = std::max(1, static_cast<int>(s_->gearRatios.size()));
  float wheelEngineRpm = std::fabs(wheelRpm) * CurrentRatio();
  const float radius = std::max(0.05f, wheels_[0] ? wheels_[0]->radius() : 0.4f);
  float roadEngineRpm = std::fabs(fwdKmh) / 3.6f / radius * 60.0f / 6.2831853f * CurrentRatio();
  sinceShift_ += dt;
  if (shiftTimer_ > 0) {
    shiftTimer_ -= dt;
  } else if (direction_ > 0 && nGrounded > 0 && sinceShift_ >= s_->shiftPause) {
    if (roadEngineRpm > s_->shiftUpRPM && gear_ < gears && throttle > 0.01f) {
      ++gear_;
      shiftTimer_ = s_->shiftTime;
      sinceShift_ = 0.0f;
    } else if (roadEngineRpm < s_->shiftDownRPM && gear_ > 1) {
      --gear_;
      shiftTimer_ = s_->shiftTime;
      sinceShift_ = 0.0f;
    }
  }
  if (direction_ < 0) gear_ = 1;
  wheelEngineRpm = std::fabs(wheelRpm) * CurrentRatio();
  bool shifting = shiftTimer_ > 0;

  // The converter works in first and reverse while the throttle is open; the
  // higher gears are locked up, and a closed throttle couples through the clutch.
  const bool converter = s_->converterTorqueRatio > 1.0f && (direction_ < 0 || gear_ == 1) && throttle > 0.01f;
  if (!running_) {
    clutch_ = 0.0f;
    rpm_ = std::max(0.0f, rpm_ - 4000.0f * dt);
  } else {
    float engage = s_->minEngineRPM * 1.2f;
    float freeRpm = s_->minEngineRPM + throttle * (MaxRpm() - s_->minEngineRPM) * 0.6f;
    float coupled = std::max(wheelEngineRpm, s_->minEngineRPM);
    float targetRpm = 0.0f;
    if (shifting) {
      clutch_ = 0.0f;
      targetRpm = freeRpm;
    } else if (converter) {
      // Against a held output the engine runs at the stall speed; as the output
      // comes up the engine follows it, a smooth maximum of the two.
      const float stall = s_->minEngineRPM + throttle * std::max(0.0f, s_->converterStallRPM - s_->minEngineRPM);
      const float a = std::pow(stall, 8.0f), b = std::pow(coupled, 8.0f);
      targetRpm = std::pow(a + b, 1.0f / 8.0f);
      clutch_ = std::clamp(wheelEngineRpm / std::max(1.0f, rpm_), 0.0f, 1.0f);
    } else {
      if (wheelEngineRpm >= engage) clutch_ = 1.0f;
      else if (throttle > 0.01f) clutch_ = std::clamp(0.3f + 0.7f * wheelEngineRpm / engage, 0.0f, 1.0f);
      else clutch_ = std::clamp(wheelEngineRpm / engage, 0.0f, 1.0f);
      targetRpm = freeRpm + (coupled - freeRpm) * clutch_;
    }
    rpm_ += (targetRpm - rpm_) * std::min(1.0f, dt * 10.0f);
    rpm_ = std::clamp(rpm_, s_->minEngineRPM, MaxRpm());
  }

  float motor = 0.0f;
  if (running_ && throttle > 0 && !shifting && nDriven > 0) {
    float engineTorque = EngineTorqueAt(rpm_) * throttle;
    if (rpm_ >= MaxRpm() - 1.0f) engineTorque = 0.0f;
    // The converter multiplies the torque most at a standstill, none from its
    // coupling point (the output at 85 % of the engine's speed) on.
    if (converter) {
      const float ratio = std::clamp(wheelEngineRpm / std::max(1.0f, rpm_), 0.0f, 1.0f);
      engineTorque *= 1.0f + (s_->converterTorqueRatio - 1.0f) * std::clamp(1.0f - ratio / 0.85f, 0.0f, 1.0f);
    }
    float total = engineTorque * CurrentRatio() * s_->drivetrainEfficiency;
    // The drive fades out over the last speedLimitBand km/h below the top speed.
    float along = fwdKmh * static_cast<float>(direction_);
    float fade = std::clamp((s_->maxspeed - along) / std::max(0.1f, s_->speedLimitBand), 0.0f, 1.0f);
    motor = total * fade / static_cast<float>(nDriven) * static_cast<float>(direction_);
  }

  float brake = std::clamp(brakeInput, 0.0f, 1.0f) * s_->brakeTorque;
  // Held at the limit also downhill.
  if (std::fabs(fwdKmh) > s_->maxspeed + 1.0f) brake = std::max(brake, 0.3f * s_->brakeTorque);
  float handbrake = std::clamp(handbrakeInput, 0.0f, 1.0f) * s_->handbrakeTorque;
  // Traction control brakes a spinning driven wheel; through the differentials
  // the torque it takes off goes to the driven wheels that grip (up to twice
  // their even share), so an unloaded front axle on a climb does not waste it.
  float cut[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float kept = 0.0f;
  for (int i = 0; i < 4; ++i) {
    phys::WheelCollider* w = wheels_[i];
    if (!w) continue;
    phys::WheelHit hit;
    if (s_->tractionControl && w->GetGroundHit(&hit)) {
      float spin = -hit.forwardSlip * static_cast<float>(direction_);
      float target = std::clamp(1.0f - (spin - s_->tractionSlip) * 2.0f, 0.1f, 1.0f);
      traction_[i] += (target - traction_[i]) * std::min(1.0f, dt * 15.0f);
      cut[i] = traction_[i];
    } else {
      traction_[i] = 1.0f;
    }
    if (driven[i]) kept += cut[i];
  }
  const float share = kept > 0 ? std::min(2.0f, static_cast<float>(nDriven) / kept) : 1.0f;
  for (int i = 0; i < 4; ++i) {
    phys::WheelCollider* w = wheels_[i];
    if (!w) continue;
    commands_[i].motorTorque = driven[i] ? motor * cut[i] * share : 0.0f;
    // Anti-lock: above a crawl a foot-braked wheel that locks has its brake eased
    // until it turns again, so the tyre brakes near its peak grip instead of sliding.
    float ease = 1.0f;
    phys::WheelHit hit;
    if (s_->antiLockBrakes && brake > 0 && std::fabs(fwdKmh) > 5.0f && w->GetGroundHit(&hit)) {
      const float lock = hit.forwardSlip * (fwdKmh > 0 ? 1.0f : -1.0f);
      const float target = std::clamp(1.0f - (lock - s_->antiLockSlip) * 3.0f, 0.0f, 1.0f);
      antiLock_[i] += (target - antiLock_[i]) * std::min(1.0f, dt * 50.0f);
      ease = antiLock_[i];
    } else {
      antiLock_[i] = 1.0f;
    }
    float b = brake * ease;
    // The engine brakes through the clutch: not at a standstill, where it is open.
    if (driven[i] && running_ && throttle < 0.01f) b += s_->engineBrakeTorque * clutch_;
    if (i >= 2) b += handbrake;
    commands_[i].brakeTorque = b;
  }
  if (applyToWheels)
    for (int i = 0; i < 4; ++i)
      if (phys::WheelCollider* w = wheels_[i]) {
        w->motorTorque = commands_[i].motorTorque;
        w->brakeTorque = commands_[i].brakeTorque;
        if (i < 2) w->steerAngle = commands_[i].steerAngle;
      }

  AntiRoll(wheels_[0], wheels_[1], s_->antiRollFrontHorizontal);
  AntiRoll(wheels_[2], wheels_[3], s_->antiRollRearHorizontal);
}

phys::Pose VehicleCameraModel::Update(float dt) {
  if (!hasTarget_) return pose_;
  Vec3 fwd = target_.rotation * Vec3(0, 0, 1);
  Vec3 flat(fwd.x, 0.0f, fwd.z);
  flat = glm::length(flat) > 1e-4f ? glm::normalize(flat) : Vec3(0, 0, 1);
  phys::Quat pitch = glm::angleAxis(glm::radians(pitchAngle), Vec3(1, 0, 0));
  switch (mode) {
    case CameraMode::Chase: {
      Vec3 desired = target_.position - flat * distance + Vec3(0, height, 0);
      if (!snapped_ || !(dt > 0)) {
        if (!snapped_) chasePos_ = desired;
        snapped_ = true;
      } else {
        float k = 1.0f - std::exp(-followSharpness * dt);
        chasePos_ += (desired - chasePos_) * k;
      }
      Vec3 look = target_.position + Vec3(0, height * 0.5f, 0);
      Vec3 eye = chasePos_;
      if (orbitYaw != 0.0f || orbitPitch != 0.0f) {
        // Round the point looked at, keeping the distance: the yaw turns the
        // offset about the vertical, the pitch adds to its elevation.
        Vec3 o = chasePos_ - look;
        const float r = glm::length(o);
        const float across = glm::length(Vec2(o.x, o.z));
        Vec3 dir = across > 1e-4f ? Vec3(o.x, 0.0f, o.z) / across : -flat;
        dir = glm::angleAxis(glm::radians(orbitYaw), Vec3(0, 1, 0)) * dir;
        const float up = std::clamp(std::atan2(o.y, across) + glm::radians(orbitPitch), -1.4f, 1.4f);
        eye = look + dir * (r * std::cos(up)) + Vec3(0, r * std::sin(up), 0);
      }
      pose_ = {eye, LookRotation(look - eye, Vec3(0, 1, 0)) * pitch};
      break;
    }
    case CameraMode::FirstPerson: {
      phys::Pose p = target_ * firstPersonMount;
      pose_ = {p.position, p.rotation * pitch};
      snapped_ = false;
      break;
    }
    case CameraMode::Wheel:
      pose_ = {wheelMount.position, wheelMount.rotation * pitch};
      snapped_ = false;
      break;
  }
  return pose_;
}

}  // namespace tr::veh
