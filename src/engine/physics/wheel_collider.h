#pragma once
// Raycast wheel colliders: a suspension, a spinning wheel and slip-based tyre
// friction that push on the body they belong to. A contact that has stopped
// sticks to the ground like static friction (sideways, and along the wheel while
// the brake holds it) until the tyre's grip or the brake gives.
//
// The wheel's frame (its mount) is fixed to the body: x is the axle (right),
// y is up along the suspension, z is forward. The wheel centre travels from the
// mount (fully compressed) down to the mount - up * suspensionDistance (fully
// extended); the ground is found by a ray from the mount of length
// suspensionDistance + radius.
#include "engine/physics/physics_world.h"

namespace tr::phys {

// Tyre force coefficient over slip: rises to the extremum, then falls to the asymptote.
struct FrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  float stiffness = 1.0f;
  float Evaluate(float slip) const;
};

struct WheelDesc {
  Pose localPose;  // the mount, in the body's frame
  float radius = 0.4f;
  float suspensionDistance = 0.3f;
  float spring = 35000.0f;  // N/m
  float damper = 4500.0f;   // N s/m
  float targetPosition = 0.5f;  // rest point of the suspension: 0 fully extended, 1 fully compressed
  float mass = 20.0f;
  float forceAppPointDistance = 0.0f;  // tyre forces act this far above the contact point
  // Share of the height between that point and the centre of mass that the tyre
  // forces' lever keeps (1: full roll and pitch torque, 0: none).
  float rollInfluence = 0.1f;
  float rollingResistance = 0.015f;    // times the load, as a torque at the rim
  FrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  FrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  int layer = 0;  // the ray hits what this layer collides with
  void* userData = nullptr;
};

struct WheelHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  Vec3 forwardDir{0.0f};
  Vec3 sidewaysDir{0.0f};
  float force = 0.0f;  // suspension force, newtons
  float forwardSlip = 0.0f;
  float sidewaysSlip = 0.0f;
  Collider* collider = nullptr;
};

class WheelCollider {
 public:
  Body* body() const { return body_; }
  const WheelDesc& desc() const { return desc_; }

  float radius() const { return desc_.radius; }
  void setRadius(float r) { desc_.radius = r > 0.01f ? r : 0.01f; }
  float suspensionDistance() const { return desc_.suspensionDistance; }
  void setSuspensionDistance(float s) { desc_.suspensionDistance = s > 0 ? s : 0; }
  float spring() const { return desc_.spring; }
  void setSpring(float v) { desc_.spring = v > 0 ? v : 0; }
  float damper() const { return desc_.damper; }
  void setDamper(float v) { desc_.damper = v > 0 ? v : 0; }
  float targetPosition() const { return desc_.targetPosition; }
  void setTargetPosition(float t) { desc_.targetPosition = t < 0 ? 0 : (t > 1 ? 1 : t); }
  float mass() const { return desc_.mass; }
  void setMass(float m) { desc_.mass = m > 0.1f ? m : 0.1f; }
  float forceAppPointDistance() const { return desc_.forceAppPointDistance; }
  void setForceAppPointDistance(float d) { desc_.forceAppPointDistance = d; }
  float rollInfluence() const { return desc_.rollInfluence; }
  void setRollInfluence(float v) { desc_.rollInfluence = v < 0 ? 0 : (v > 1 ? 1 : v); }
  const FrictionCurve& forwardFriction() const { return desc_.forwardFriction; }
  void setForwardFriction(const FrictionCurve& c) { desc_.forwardFriction = c; }
  const FrictionCurve& sidewaysFriction() const { return desc_.sidewaysFriction; }
  void setSidewaysFriction(const FrictionCurve& c) { desc_.sidewaysFriction = c; }
  int layer() const { return desc_.layer; }
  void setLayer(int l) { desc_.layer = l; }
  const Pose& localPose() const { return desc_.localPose; }
  void setLocalPose(const Pose& p) { desc_.localPose = p; }

  float motorTorque = 0.0f;  // N m, positive drives forward (wakes a sleeping body)
  float brakeTorque = 0.0f;  // N m, >= 0 (releasing it wakes a sleeping body)
  float steerAngle = 0.0f;   // degrees about the mount's up axis, positive turns right
  // The ground under the tyre: its grip scales both friction curves, its drag
  // the rolling resistance (1: a firm road). Set by whoever knows the ground.
  float surfaceGrip = 1.0f;
  float surfaceDrag = 1.0f;
  // Share of the grip lost past the forward curve's peak that a spinning or
  // sliding tyre keeps on this ground (loose ground it digs into: mud, sand).
  float surfaceDig = 0.0f;
  // An anti-roll bar to the other wheel of the axle (on the same body): it moves
  // load from the more extended wheel to the other, stiffness newtons per full
  // suspension travel of difference. It acts through the two contacts with the
  // springs (never as a push on the body from nowhere), so a wheel that has
  // lifted takes none and a body rolls over its outer wheels when the lateral
  // load is high enough. Null or 0: no bar.
  WheelCollider* antiRollPartner = nullptr;
  float antiRollStiffness = 0.0f;
  float barLoad() const { return barLoad_; }  // this step's, newtons

  float rpm() const;
  float angularVelocity() const { return omega_; }  // radians per second
  bool isGrounded() const { return grounded_; }
  bool GetGroundHit(WheelHit* hit) const;
  // 0 fully extended .. 1 fully compressed (0 in the air).
  float compression() const { return compression_; }
  float sprungMass() const;

  // The mount's world pose (at the body's pose of the last step).
  Pose worldPose() const;
  Vec3 worldPosition() const { return worldPose().position; }
  Vec3 up() const { return worldPose().rotation * Vec3(0, 1, 0); }
  Vec3 forward() const { return worldPose().rotation * Vec3(0, 0, 1); }
  Vec3 right() const { return worldPose().rotation * Vec3(1, 0, 0); }
  // The visible wheel: centre on the suspension, turned by steer and spin.
  void GetWorldPose(Vec3* position, Quat* rotation) const;

  void* userData = nullptr;

 private:
  friend class World;
  WheelCollider() = default;
  // Step parts, called by the world for each body: find the ground, load the
  // suspension, then solve the tyre impulses of all wheels together.
  void Probe();
  void Prepare(float dt);
  void SolveTyre(float dt);
  void Finish(float dt);
  World* world_ = nullptr;
  Body* body_ = nullptr;
  WheelDesc desc_;
  float omega_ = 0.0f;
  float spin_ = 0.0f;  // radians
  bool grounded_ = false;
  float compression_ = 0.0f;
  float hitDistance_ = 0.0f;
  WheelHit hit_;
  float lastBrake_ = 0.0f;
  float lastSteer_ = 0.0f;
  float barLoad_ = 0.0f;
  // Tyre solver state of the current step.
  bool solving_ = false;
  bool locked_ = false;
  float inertia_ = 1.0f;
  float w1_ = 0.0f;
  float brake_ = 0.0f;
  float brakeLeft_ = 0.0f;  // the brake's angular impulse (N m s) still free in this step's solve
  float mLong_ = 1.0f;
  float mLat_ = 1.0f;
  float maxLong_ = 0.0f;
  float maxLat_ = 0.0f;
  float pLong_ = 0.0f;
  float pLat_ = 0.0f;
  Vec3 appPoint_{0.0f};
  // Stick: a stopped contact holds its place on the ground like static friction,
  // sideways always and along the wheel too while the brake holds it.
  bool stuckLat_ = false;
  bool stuckLong_ = false;
  Collider* anchorOn_ = nullptr;  // the ground it stuck to
  Vec3 anchor_{0.0f};             // where, in that ground's body frame (world for static ground)
  float holdLong_ = 0.0f;         // the brake's hold this step, as an impulse at the contact
  float biasLong_ = 0.0f;         // contact velocities that pull back to the anchor
  float biasLat_ = 0.0f;
};

}  // namespace tr::phys
