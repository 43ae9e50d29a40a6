#pragma once
// The vehicle controller's model: engine, gearbox, inputs, limits, indicators
// and fuel for a rigid body on four wheel colliders. Plain C++; the component
// layer feeds it inputs and game time.
#include <array>
#include <functional>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/physics/wheel_collider.h"

namespace tr::veh {

using phys::Vec3;

enum class IndicatorState { Off, Left, Right, All };
enum class DriveWheels { Front, Rear, All };
// How the player steers: arrow buttons, the on-screen wheel, or tilting the phone.
enum class InputMode { Buttons, SteeringWheel, Tilt };

// The process-wide input mode of all vehicles.
InputMode GlobalInputMode();
void SetGlobalInputMode(InputMode mode);

struct TorquePoint {
  float rpm;
  float torque;  // N m
};

struct VehicleSettings {
  float idleRpm = 900.0f;
  float maxRpm = 6000.0f;
  std::vector<TorquePoint> torqueCurve{{900, 260}, {2500, 360}, {4000, 380}, {5500, 320}, {6000, 280}};
  std::vector<float> gearRatios{3.8f, 2.3f, 1.55f, 1.15f, 0.9f};
  float reverseRatio = 3.6f;
  float finalDrive = 4.1f;
  float efficiency = 0.85f;
  float shiftUpRpm = 5200.0f;
  float shiftDownRpm = 2200.0f;
  float shiftTime = 0.25f;  // seconds with the clutch open
  float shiftPause = 1.0f;  // seconds after a shift before the next one
  DriveWheels drive = DriveWheels::All;
  float maxSteerAngle = 35.0f;       // degrees at standstill
  float highSpeedSteerAngle = 12.0f;  // degrees at highSpeedSteerKmh
  float highSpeedSteerKmh = 100.0f;
  float steerSpeed = 4.0f;  // steering input units per second
  float brakeTorque = 3500.0f;  // per wheel at full brake
  float handbrakeTorque = 8000.0f;  // per rear wheel
  float engineBrakeTorque = 120.0f;  // per driven wheel with the throttle released
  float maxSpeedKmh = 80.0f;
  float speedLimitBand = 3.0f;  // km/h below the top speed over which the drive fades out
  bool tractionControl = true;    // cuts a driven wheel's torque while it spins
  float tractionSlip = 0.25f;     // forward slip from which the cut starts
  float antiRollFront = 8000.0f;
  float antiRollRear = 8000.0f;
  float engineStartDelay = 1.0f;  // seconds of game time
  float minCollisionForce = 8.0f;  // relative speed (m/s) that counts as a hard hit
  float tankCapacity = 60.0f;
  float fuelLevel = 60.0f;
  float fuelConsumptionRate = 1.0f;
  bool fuelConsumption = false;
  float minEnginePitch = 0.8f;
  float maxEnginePitch = 1.8f;
  bool engineRunningAtStart = false;
};

// What a vehicle needs of the trailer hitched to it.
class TrailerLink {
 public:
  virtual ~TrailerLink() = default;
  virtual void DetachTrailer() = 0;
};

class VehicleModel {
 public:
  // Wheels in the order front left, front right, rear left, rear right.
  VehicleModel(phys::Body* body, const std::array<phys::WheelCollider*, 4>& wheels, const VehicleSettings& settings = {});

  phys::Body* body() const { return body_; }
  const std::array<phys::WheelCollider*, 4>& wheels() const { return wheels_; }
  VehicleSettings& settings() { return s_; }
  const VehicleSettings& settings() const { return s_; }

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
  float rpm() const { return rpm_; }
  int gear() const { return gear_; }  // 0 while in reverse, else 1..n
  float clutch() const { return clutch_; }
  // Engine sound pitch from the revolutions; the audio side reads it.
  float enginePitch() const;
  bool engineSoundStopped = true;

  // Direction: +1 forward, -1 reverse (only while reversing is allowed).
  int direction() const { return direction_; }
  void setDirection(int d);
  bool canGoReverse = false;

  float maxSpeedKmh() const { return s_.maxSpeedKmh; }
  void setMaxSpeedKmh(float v) { s_.maxSpeedKmh = v > 0 ? v : 0; }
  // Speed of the body in km/h (updated each step; may be set, e.g. to 0 while hitching).
  float speedKmh = 0.0f;
  float forwardSpeedKmh() const;

  IndicatorState indicator = IndicatorState::Off;
  float indicatorTimer = 0.0f;
  void setIndicator(IndicatorState s);
  // Blink phase: on for the first half of each second of the timer.
  bool indicatorLightOn() const;

  float antiRollRear() const { return s_.antiRollRear; }
  TrailerLink* attachedTrailer = nullptr;
  void DetachTrailer();

  float minCollisionForce() const { return s_.minCollisionForce; }
  bool IsHardHit(float relativeSpeed) const { return relativeSpeed > s_.minCollisionForce; }

  float tankCapacity() const { return s_.tankCapacity; }
  void setTankCapacity(float c);
  float fuel() const { return s_.fuelLevel; }
  void setFuel(float f);
  float fuelConsumptionRate() const { return s_.fuelConsumptionRate; }
  void setFuelConsumptionRate(float r) { s_.fuelConsumptionRate = r > 0 ? r : 0; }
  bool fuelConsumption() const { return s_.fuelConsumption; }
  void setFuelConsumption(bool on) { s_.fuelConsumption = on; }

  // Per frame with the frame's game time (0 while paused): start delay, indicator timer.
  void Update(float gameDeltaTime);
  // Per physics step, before the world steps: drive, brakes, steering, anti-roll, fuel.
  void FixedStep(float dt);

  float EngineTorqueAt(float rpm) const;

 private:
  float CurrentRatio() const;
  void AntiRoll(phys::WheelCollider* l, phys::WheelCollider* r, float stiffness);
  phys::Body* body_;
  std::array<phys::WheelCollider*, 4> wheels_;
  VehicleSettings s_;
  bool running_ = false;
  bool starting_ = false;
  float startTimer_ = 0.0f;
  float rpm_ = 0.0f;
  int gear_ = 1;
  float clutch_ = 0.0f;
  float shiftTimer_ = 0.0f;
  float sinceShift_ = 10.0f;
  std::array<float, 4> traction_{1.0f, 1.0f, 1.0f, 1.0f};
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
