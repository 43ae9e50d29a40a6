#pragma once
// The vehicle controller's model: engine, gearbox, inputs, limits, indicators
// and fuel for a rigid body on four wheel colliders. Plain C++; the component
// layer feeds it inputs and game time.
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/physics/wheel_collider.h"
#include "platform/vehicle.h"

namespace tr::veh {

using phys::Vec3;

// How the player steers: arrow buttons, the on-screen wheel, or tilting the phone.
enum class InputMode { Buttons, SteeringWheel, Tilt };

// The process-wide input mode of all vehicles.
InputMode GlobalInputMode();
void SetGlobalInputMode(InputMode mode);

// What a physics step asks of one wheel.
struct WheelCommand {
  float motorTorque = 0.0f;
  float brakeTorque = 0.0f;
  float steerAngle = 0.0f;
};

// What a vehicle needs of the trailer hitched to it.
class TrailerLink {
 public:
  virtual ~TrailerLink() = default;
  virtual void DetachTrailer() = 0;
};

class VehicleModel {
 public:
  // Wheels in the order front left, front right, rear left, rear right. The
  // model reads `tuning` in place (the controller's own settings, which must
  // outlive it) or, without one, a copy of its own.
  VehicleModel(phys::Body* body, const std::array<phys::WheelCollider*, 4>& wheels, VehicleTuning* tuning);
  VehicleModel(phys::Body* body, const std::array<phys::WheelCollider*, 4>& wheels, const VehicleTuning& tuning = {});
  VehicleModel(const VehicleModel&) = delete;
  VehicleModel& operator=(const VehicleModel&) = delete;

  phys::Body* body() const { return body_; }
  const std::array<phys::WheelCollider*, 4>& wheels() const { return wheels_; }
  VehicleTuning& tuning() { return *s_; }
  const VehicleTuning& tuning() const { return *s_; }

  // Inputs: throttle, brake and handbrake 0..1; steer -1 (left) .. 1 (right).
  float throttleInput = 0.0f;
  float brakeInput = 0.0f;
  float steerInput = 0.0f;
  float handbrakeInput = 0.0f;

  // Engine. Start takes engineStartDelay seconds of game time (see Update).
  bool engineRunning() const { return running_; }
  bool engineStarting() const { return starting_; }
  void StartEngine();
  void StopEngine();
  void KillOrStartEngine();
  // Running (or stopped) at once, without the start delay.
  void SetRunningNow(bool on);
  float rpm() const { return rpm_; }
  int gear() const { return gear_; }  // 0 while in reverse, else 1..n
  float clutch() const { return clutch_; }
  // Engine sound pitch from the revolutions; the audio side reads it.
  float enginePitch() const;

  // Direction: +1 forward, -1 reverse (only while reversing is allowed).
  int direction() const { return direction_; }
  void setDirection(int d);
  bool canGoReverse = false;

  // Speed of the body in km/h, measured at each physics step.
  float speedKmh = 0.0f;
  float forwardSpeedKmh() const;

  TrailerLink* attachedTrailer = nullptr;
  void DetachTrailer();

  bool IsHardHit(float relativeSpeed) const { return relativeSpeed > s_->minimumCollisionForce; }

  float fuel() const { return s_->fuel; }
  void setFuel(float f);  // clamped to the tank

  // Per frame with the frame's game time (0 while paused): the start delay.
  void Update(float gameDeltaTime);
  // Per physics step, before the world steps: drive, brakes, steering, anti-roll
  // and fuel. The wheels' torques and steering go to commands(), and straight to
  // the wheels too while applyToWheels is set (a controller hands them to its
  // wheel components instead, which the physics system passes on).
  void FixedStep(float dt);
  const std::array<WheelCommand, 4>& commands() const { return commands_; }
  bool applyToWheels = true;

  float EngineTorqueAt(float rpm) const;

 private:
  void Init();
  float MaxRpm() const { return std::max(s_->minEngineRPM + 1.0f, s_->maxEngineRPM); }
  float CurrentRatio() const;
  void AntiRoll(phys::WheelCollider* l, phys::WheelCollider* r, float stiffness);
  phys::Body* body_;
  std::array<phys::WheelCollider*, 4> wheels_;
  VehicleTuning own_;
  VehicleTuning* s_;
  std::array<WheelCommand, 4> commands_{};
  bool running_ = false;
  bool starting_ = false;
  float startTimer_ = 0.0f;
  float rpm_ = 0.0f;
  int gear_ = 1;
  float clutch_ = 0.0f;
  float shiftTimer_ = 0.0f;
  float sinceShift_ = 10.0f;
  std::array<float, 4> traction_{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 4> antiLock_{1.0f, 1.0f, 1.0f, 1.0f};
  int direction_ = 1;
  float steer_ = 0.0f;
};

// Follow camera: chase view behind the target, first-person view at a mount on
// the target, or wheel view at a mount the game moves.
enum class CameraMode { Chase, FirstPerson, Wheel };

class VehicleCameraModel {
 public:
  CameraMode mode = CameraMode::Chase;
  float distance = 6.0f;
  float height = 0.9f;
  float pitchAngle = 0.0f;  // degrees, added to the view's pitch (negative looks down more)
  float nearClip = 0.1f;
  float farClip = 1000.0f;
  float followSharpness = 8.0f;  // chase smoothing, 1/s
  float fieldOfView = 60.0f;
  // The chase view turned around the target, degrees: yaw round the vertical
  // (positive towards the target's left), pitch raising the view; applied to
  // the smoothed chase position, so a turn follows at once.
  float orbitYaw = 0.0f;
  float orbitPitch = 0.0f;
  phys::Pose firstPersonMount{Vec3(0, 1.3f, 0.3f), {1, 0, 0, 0}};  // in the target's frame
  phys::Pose wheelMount;  // world pose, set by the game each frame

  void SetTarget(const phys::Pose& target) { target_ = target; hasTarget_ = true; }
  bool hasTarget() const { return hasTarget_; }
  void SnapToTarget() { snapped_ = false; }
  // Advances by dt (frame time) and returns the camera pose (looking along +z).
  phys::Pose Update(float dt);
  const phys::Pose& pose() const { return pose_; }

 private:
  phys::Pose target_;
  phys::Pose pose_;
  Vec3 chasePos_{0.0f};
  bool hasTarget_ = false;
  bool snapped_ = false;
};

}  // namespace tr::veh
