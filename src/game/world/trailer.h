// The trailer: TrailerScriptUpdated on its root (hitching to the jeep, centre
// of mass, anti-roll between paired wheels, a token wheel torque from the
// throttle, the wheel models following their colliders) and TrailerAttach on
// the small trigger volume at its hitch, which hitches it when the jeep's
// "Anchor" marker enters.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace tr {

// One wheel: its collider, its visible model and the model's smoothed state.
struct TrailerWheel {
  Ref<WheelCollider> wheelCollider;
  Ref<GameObject> wheelModel;
  float compression = 0.0f;    // 0 fully extended, 1 fully compressed
  float wheelRotation = 0.0f;  // degrees
  void AddTorque(float torque) {
    if (wheelCollider) wheelCollider->motorTorque = torque;
  }
};
template <>
struct StructFields<TrailerWheel> {
  static auto fields() {
    return std::make_tuple(StructField("wheelCollider", &TrailerWheel::wheelCollider),
                           StructField("wheelModel", &TrailerWheel::wheelModel));
  }
};

// The six motion settings of a configurable joint, x, y, z, then angular x, y, z.
struct JointRestrictions {
  ConfigurableJointMotion motionX = ConfigurableJointMotion::Free, motionY = ConfigurableJointMotion::Free,
                          motionZ = ConfigurableJointMotion::Free, angularMotionX = ConfigurableJointMotion::Free,
                          angularMotionY = ConfigurableJointMotion::Free, angularMotionZ = ConfigurableJointMotion::Free;
  void Get(const ConfigurableJoint& joint);
  void Set(ConfigurableJoint& joint) const;
  static void Reset(ConfigurableJoint& joint);
};

class TrailerScriptUpdated : public Component, public VehicleTrailer {
  TR_COMPONENT(TrailerScriptUpdated, Component)
  Ref<VehicleController> carController;
  Ref<Rigidbody> rigid;
  Ref<ConfigurableJoint> joint;
  Ref<GameObject> COM;
  bool isSleeping = false;
  std::vector<TrailerWheel> trailerWheels;
  std::vector<Ref<WheelCollider>> allWheelColliders;
  std::vector<Ref<WheelCollider>> leftWheelColliders;
  std::vector<Ref<WheelCollider>> rightWheelColliders;
  float antiRoll = 20000.0f;
  // Height above the trailer marker at which the drive's start-up places it.
  float ydiff = 0.0f;
  bool IsTrailerAttached = false;
  JointRestrictions jointRestrictions;

  void AttachTrailer(VehicleController* vehicle);
  void DetachTrailer() override;
  void Waitt();
  void AntiRollBars();
  void WheelAlign();

  void Awake() override;
  void FixedUpdate() override;
  void Update() override;
};

class TrailerAttach : public Component {
  TR_COMPONENT(TrailerAttach, Component)
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace tr
