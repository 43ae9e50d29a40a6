#pragma once
// The vehicle-physics package: the vehicle controller on a jeep's rigid body
// and four wheel colliders, and the vehicle follow camera. Inputs come from
// tr::Input (keys, gamepad, touch buttons, the on-screen wheel and tilt,
// according to Input::mode()) unless readInput is cleared.
#include <array>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace tr {

namespace veh {
class VehicleModel;
class VehicleCameraModel;
}  // namespace veh

enum class IndicatorState { Off, Left, Right, All };
enum class VehicleDrive { FrontWheels, RearWheels, AllWheels };
TR_ENUM(IndicatorState, "Off", "Left", "Right", "All");
TR_ENUM(VehicleDrive, "FrontWheels", "RearWheels", "AllWheels");

// What the controller needs of a hitched trailer; the trailer's component implements it.
class VehicleTrailer {
 public:
  virtual ~VehicleTrailer() = default;
  virtual void DetachTrailer() = 0;
};

// What the ground is made of, as tyres feel it.
enum class GroundKind { Road, Grass, Rock, Mud, Sand };
TR_ENUM(GroundKind, "Road", "Grass", "Rock", "Mud", "Sand");

// The ground of this object's colliders and its children's for the tyres of
// vehicles on it: one kind all over, or with SplatMap a blend at each point. The
// splat map is a picture of road, grass, rock and mud weights (red, green, blue,
// alpha; what they leave of 1 is sand) laid over Size metres (x, z) from the
// object's position, its top row along the low-z edge as the terrain generators
// write it. Grip scales the tyres'
// friction; drag their rolling resistance (mud and sand hold a wheel back).
class GroundSurface : public Component {
  TR_COMPONENT(GroundSurface, Component)
  GroundKind Kind = GroundKind::Road;
  std::string SplatMap;
  Vec2 Size{0.0f, 0.0f};

  struct Feel {
    float grip = 1.0f;
    float drag = 1.0f;
    float dig = 0.0f;  // of the grip lost past the tyre's peak, the share a spinning tyre keeps
  };
  static Feel FeelOf(GroundKind kind);
  // At a world point (Kind where the map is missing or the point is off it).
  Feel FeelAt(const Vec3& world) const;
  // Splat weights at a world point (road, grass, rock, mud); false without a map there.
  bool WeightsAt(const Vec3& world, Vec4* weights) const;

  void Awake() override;

 private:
  int w_ = 0, h_ = 0;
  std::vector<uint8_t> splat_;  // RGBA rows, top row first
};

// The controller's engine, drive, brake, limit and fuel settings, set in the
// jeep's template and by the game. The vehicle model reads them in place every
// physics step (one owner: nothing copies them) and burns the fuel in place.
struct VehicleTuning {
  float minEngineRPM = 900.0f;
  float maxEngineRPM = 6000.0f;
  std::vector<Vec2> engineTorqueCurve{{900, 260}, {2500, 360}, {4000, 380}, {5500, 320}, {6000, 280}};  // (rpm, N m)
  std::vector<float> gearRatios{3.8f, 2.3f, 1.55f, 1.15f, 0.9f};
  float reverseGearRatio = 3.6f;
  float finalDriveRatio = 4.1f;
  float drivetrainEfficiency = 0.85f;
  // Automatic gearbox: up above shiftUpRPM, down below shiftDownRPM, the clutch
  // open for shiftTime seconds and at least shiftPause seconds between shifts.
  float shiftUpRPM = 5200.0f;
  float shiftDownRPM = 2200.0f;
  float shiftTime = 0.25f;
  float shiftPause = 1.0f;
  // Torque converter in first and reverse (the higher gears run locked up): at
  // full throttle against a held output the engine runs at converterStallRPM
  // (less with less throttle) and the converter multiplies its torque by
  // converterTorqueRatio, falling to 1 as the output comes up to the engine's
  // speed. A ratio of 1 is a plain clutch that slips at a standstill.
  float converterStallRPM = 2400.0f;
  float converterTorqueRatio = 1.5f;
  VehicleDrive drive = VehicleDrive::AllWheels;
  float maxSteerAngle = 35.0f;        // degrees at standstill
  float highSpeedSteerAngle = 12.0f;  // degrees at highSpeedSteerKmh
  float highSpeedSteerKmh = 100.0f;
  float steerSpeed = 4.0f;            // steering input units per second
  float brakeTorque = 3500.0f;        // N m per wheel at full brake
  float handbrakeTorque = 8000.0f;    // N m per rear wheel
  float engineBrakeTorque = 120.0f;   // N m per driven wheel with the throttle released
  float maxspeed = 80.0f;             // km/h; the drive fades out over speedLimitBand below it
  float speedLimitBand = 3.0f;
  bool tractionControl = true;        // cuts a driven wheel's torque while it spins
  float tractionSlip = 0.25f;         // forward slip from which the cut starts
  bool antiLockBrakes = true;         // eases a wheel's foot brake while it locks (above a crawl)
  float antiLockSlip = 0.3f;          // braking slip from which it eases
  float antiRollFrontHorizontal = 8000.0f;
  float antiRollRearHorizontal = 8000.0f;
  float engineStartDelay = 1.0f;      // seconds of game time from StartEngine to running (0: at once)
  float minimumCollisionForce = 8.0f;  // relative speed (m/s) of a hard hit
  float minEngineSoundPitch = 0.8f;
  float maxEngineSoundPitch = 2.0f;
  bool engineRunningAtStart = false;

  // Fuel.
  float fuelTankCapacity = 60.0f;
  float fuel = 60.0f;
  float fuelConsumptionRate = 1.0f;
  bool useFuelConsumption = false;
};

class VehicleController : public Component, public VehicleTuning {
  TR_COMPONENT(VehicleController, Component)
  VehicleController();
  ~VehicleController() override;

  // Set in the jeep model.
  Ref<WheelCollider> FrontLeftWheelCollider;
  Ref<WheelCollider> FrontRightWheelCollider;
  Ref<WheelCollider> RearLeftWheelCollider;
  Ref<WheelCollider> RearRightWheelCollider;
  // The visible wheels, moved every frame to their colliders' world poses (spin,
  // steer, suspension travel), relative to the body so they follow its interpolation.
  Ref<GameObject> FrontLeftWheelModel;
  Ref<GameObject> FrontRightWheelModel;
  Ref<GameObject> RearLeftWheelModel;
  Ref<GameObject> RearRightWheelModel;
  // Parent of the jeep's light objects (the whole model when empty).
  Ref<GameObject> LightHolder;
  // Engine sound: a looping source pitched by the revolutions between
  // minEngineSoundPitch and maxEngineSoundPitch (louder with the throttle), and a
  // source whose clip plays once when the engine starts. Silent while the engine
  // is off or starting, and while engineSoundStopped is set.
  Ref<AudioSource> EngineSound;
  Ref<AudioSource> EngineStartSound;
  // Played on a hard hit (a collision faster than minimumCollisionForce), louder the harder.
  Ref<AudioSource> HitSound;
  float minEngineSoundVolume = 0.55f;  // at idle with the throttle released
  float maxEngineSoundVolume = 1.0f;   // at full throttle

  bool readInput = true;
  // Brake lights come on with the foot brake and reverse lights in reverse
  // (switched on changes only, so the game may switch them too).
  bool pedalLights = true;

  // Inputs (0..1; steer -1..1), read from tr::Input each frame when readInput is
  // set; the model takes them at each physics step.
  float throttleInput = 0.0f;
  float brakeInput = 0.0f;
  float steerInput = 0.0f;
  float handbrakeInput = 0.0f;

  // State the game reads and sets.
  bool canGoReverseNow = false;
  float speed = 0.0f;  // km/h, updated every physics step
  // Also readable by scripts (expect field, log field): rpm, gear, direction and
  // engineRunning below, and fuel above.
  IndicatorState indicatorsOn = IndicatorState::Off;
  float indicatorTimer = 0.0f;
  // Set: the engine sound is silent. The game owns it (its engine button
  // switches it a moment after each toggle, its pause sets it).
  bool engineSoundStopped = false;
  Ref<Component> attachedTrailer;  // a component that is also a VehicleTrailer
  // Hard hits so far and the relative speed (m/s) of the last one; the vehicle
  // camera shakes when the count goes up.
  int hardHits = 0;
  float lastHitSpeed = 0.0f;

  // The jeep's light objects, handed over by the game (it finds them by name
  // when the jeep is created). The controller blinks the indicators and
  // switches the brake and reverse lights with the pedal and gear.
  Ref<GameObject> LowHeadLights, HighHeadLights, BrakeLights, ReverseLights, LeftIndicatorLights, RightIndicatorLights;

  bool engineRunning() const;
  bool engineStarting() const;
  // Start takes one second of game time; stop is at once.
  void StartEngine();
  void KillEngine();
  void KillOrStartEngine();
  // A collision this fast (relative speed, m/s) is a hard hit.
  bool IsHardHit(float relativeSpeed) const { return relativeSpeed > minimumCollisionForce; }
  float engineRPM() const;
  int currentGear() const;
  float clutch() const;  // 0..1
  float enginePitch() const;
  int direction() const;  // +1 forward, -1 reverse
  void SetDirection(int d);  // -1 only while canGoReverseNow
  void DetachTrailer();
  Rigidbody* rigid() const;
  // Fills the tank.
  void RefillFuel() { fuel = fuelTankCapacity; }

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;

 private:
  bool EnsureModel();
  void UpdateSound();
  void UpdatePedalLights();
  IndicatorState shownIndicator_ = IndicatorState::Off;
  std::array<const Collider*, 4> groundSeen_{};
  std::array<Ref<GroundSurface>, 4> groundSurface_{};
  bool brakeLit_ = false;
  bool reverseLit_ = false;
  std::array<Quat, 4> wheelModelTurn_{};
  std::array<GameObject*, 4> wheelModelSeen_{};
  std::unique_ptr<veh::VehicleModel> model_;
  bool wantRunning_ = false;
  bool startPending_ = false;  // StartEngine before the body exists
  bool wasStarting_ = false;
};

// Moves the visible model of a wheel (this object) with its wheel collider every
// frame, as the vehicle controller moves the jeep's: for wheels no controller
// drives, such as a trailer's.
class WheelModelFollower : public Component {
  TR_COMPONENT(WheelModelFollower, Component)
  Ref<WheelCollider> wheelCollider;
  void LateUpdate() override;

 private:
  Quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
  bool seen_ = false;
};

enum class VehicleCameraMode { Chase, FirstPerson, Wheel };
TR_ENUM(VehicleCameraMode, "Chase", "FirstPerson", "Wheel");

// Follows playerVehicle: behind it (distance, height), from its first-person
// mount, or from the wheel-camera mount that the game moves. Sets the near and
// far clip of the Camera on its object or its children.
class VehicleCamera : public Component {
  TR_COMPONENT(VehicleCamera, Component)
  VehicleCamera();
  ~VehicleCamera() override;

  Ref<GameObject> playerVehicle;
  VehicleCameraMode cameraMode = VehicleCameraMode::Chase;
  float TPSDistance = 6.0f;
  float TPSHeight = 0.9f;
  float TPSPitchAngle = 0.0f;  // degrees, negative looks up
  float followSharpness = 8.0f;
  Ref<GameObject> firstPersonAnchor;  // a child of the vehicle
  Ref<GameObject> wheelCameraAnchor;  // a child of the vehicle the game moves
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  // The chase view turned around the followed vehicle, in degrees and
  // without lag: orbitYaw round the vertical (positive moves the view round
  // to the vehicle's left side, 180 looks at its front), orbitPitch raising
  // the view over the vehicle (negative lowers it). Both 0 is the usual view
  // from behind; ChangeCamera sets both to 0.
  float orbitYaw = 0.0f;
  float orbitPitch = 0.0f;
  // Layers (a bit per layer) the chase view keeps in front of: a wall or a
  // bank between the vehicle and the view pulls the view in, obstructionGap
  // metres before it. 0: nothing does.
  int obstructionMask = 0;
  float obstructionGap = 0.3f;
  // A hard hit of the followed vehicle shakes the view for shakeSeconds, by up
  // to shakeMetres at the hardest.
  float shakeSeconds = 0.45f;
  float shakeMetres = 0.18f;

  void SetTarget(GameObject* vehicle);
  // Starts a shake of strength 0..1 (a hard hit does this).
  void Shake(float strength);
  float shakeLeft() const { return shakeLeft_; }
  void ChangeCamera(VehicleCameraMode mode);

  void Start() override;
  void LateUpdate() override;

 private:
  void ApplyClip();
  std::unique_ptr<veh::VehicleCameraModel> model_;
  float appliedNear_ = -1.0f;
  float appliedFar_ = -1.0f;
  int hitsSeen_ = -1;
  const GameObject* hitsOf_ = nullptr;
  float shakeLeft_ = 0.0f;
  float shakeStrength_ = 0.0f;
  float shakeClock_ = 0.0f;
};

}  // namespace tr
