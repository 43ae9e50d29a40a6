#include "engine/physics/wheel_collider.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/bt_convert.h"

namespace tr::phys {

namespace {

constexpr float kTwoPi = 6.28318531f;
// Slip speeds are divided by at least this (m/s), so slips stay finite at rest.
constexpr float kSlipSpeedFloor = 1.0f;
// A contact slower than this (m/s) sticks to the ground; faster than the second it lets go.
constexpr float kStickSpeed = 0.05f;
constexpr float kUnstickSpeed = 0.2f;
// Share of a stuck contact's offset from its anchor taken back per step, the
// fastest it is pulled back (m/s), and the offset (m) at which it re-anchors.
constexpr float kStickBeta = 0.2f;
constexpr float kStickMaxPull = 0.1f;
constexpr float kStickSlack = 0.1f;

float EffectiveMass(const btRigidBody* rb, const btVector3& rel, const btVector3& dir) {
  float inv = rb->getInvMass();
  btVector3 rxn = rel.cross(dir);
  inv += rxn.dot(rb->getInvInertiaTensorWorld() * rxn);
  return inv > 1e-12f ? 1.0f / inv : 1e12f;
}

// Wheel pushes must not keep a resting vehicle from falling asleep.
void PushNoWake(Body* b, const Vec3& v, const Vec3& at, bool impulse) {
  btRigidBody* rb = b->bullet();
  btVector3 rel = ToBt(at) - rb->getWorldTransform().getOrigin();
  if (impulse) rb->applyImpulse(ToBt(v), rel);
  else rb->applyForce(ToBt(v), rel);
}

// Velocity of a point at the end of the step under the forces gathered so far
// (gravity, suspension, anti-roll), so that friction cancels what they would add
// and a braked or parked vehicle holds instead of creeping.
Vec3 PredictedPointVelocity(const Body* b, const Vec3& p, float dt) {
  const btRigidBody* rb = b->bullet();
  btVector3 v = rb->getLinearVelocity() + (rb->getTotalForce() * rb->getInvMass() + rb->getGravity()) * dt;
  btVector3 w = rb->getAngularVelocity() + rb->getInvInertiaTensorWorld() * rb->getTotalTorque() * dt;
  btVector3 rel = ToBt(p) - rb->getWorldTransform().getOrigin();
  return FromBt(v + w.cross(rel));
}

// Moves w towards 0 by at most amount, without crossing it.
float TowardsZero(float w, float amount) {
  if (w > 0) return std::max(0.0f, w - amount);
  return std::min(0.0f, w + amount);
}

}  // namespace

float FrictionCurve::Evaluate(float slip) const {
  slip = std::fabs(slip);
  float v;
  if (slip <= extremumSlip) {
    v = extremumSlip > 0 ? extremumValue * slip / extremumSlip : extremumValue;
  } else if (slip < asymptoteSlip) {
    float t = (slip - extremumSlip) / (asymptoteSlip - extremumSlip);
    t = t * t * (3.0f - 2.0f * t);
    v = extremumValue + (asymptoteValue - extremumValue) * t;
  } else {
    v = asymptoteValue;
  }
  return std::max(0.0f, v * stiffness);
}

float WheelCollider::rpm() const { return omega_ * 60.0f / kTwoPi; }

float WheelCollider::sprungMass() const {
  size_t n = std::max<size_t>(1, body_->wheels().size());
  return body_->mass() / static_cast<float>(n);
}

bool WheelCollider::GetGroundHit(WheelHit* hit) const {
  if (!grounded_) return false;
  if (hit) *hit = hit_;
  return true;
}

Pose WheelCollider::worldPose() const { return body_->pose() * desc_.localPose; }

void WheelCollider::GetWorldPose(Vec3* position, Quat* rotation) const {
  Pose m = worldPose();
  Vec3 up = m.rotation * Vec3(0, 1, 0);
  float travel = grounded_ ? std::clamp(hitDistance_ - desc_.radius, 0.0f, desc_.suspensionDistance) : desc_.suspensionDistance;
  if (position) *position = m.position - up * travel;
  if (rotation) {
    Quat steer = glm::angleAxis(glm::radians(steerAngle), Vec3(0, 1, 0));
    Quat spin = glm::angleAxis(spin_, Vec3(1, 0, 0));
    *rotation = m.rotation * steer * spin;
  }
}

void WheelCollider::Probe() {
  Pose m = worldPose();
  Vec3 up = m.rotation * Vec3(0, 1, 0);
  float len = desc_.suspensionDistance + desc_.radius;
  RaycastHit h;
  grounded_ = world_->Raycast(m.position, -up, len, &h, world_->LayerMask(desc_.layer), false, body_);
  if (grounded_) {
    hitDistance_ = h.distance;
    float s = desc_.suspensionDistance;
    compression_ = s > 0 ? std::clamp((len - h.distance) / s, 0.0f, 1.0f) : 1.0f;
    hit_ = WheelHit{};
    hit_.point = h.point;
    hit_.normal = h.normal;
    hit_.collider = h.collider;
  } else {
    hitDistance_ = len;
    compression_ = 0.0f;
    hit_ = WheelHit{};
  }
}

void WheelCollider::Prepare(float dt) {
  const float r = desc_.radius;
  inertia_ = 0.5f * desc_.mass * r * r;
  solving_ = false;
  Pose m = worldPose();
  Vec3 up = m.rotation * Vec3(0, 1, 0);
  Vec3 fwd = m.rotation * (glm::angleAxis(glm::radians(steerAngle), Vec3(0, 1, 0)) * Vec3(0, 0, 1));

  if (!grounded_) {
    stuckLat_ = stuckLong_ = false;
    omega_ += motorTorque / inertia_ * dt;
    omega_ = TowardsZero(omega_, std::max(0.0f, brakeTorque) / inertia_ * dt);
    omega_ *= 1.0f / (1.0f + 0.05f * dt);
    return;
  }

  Vec3 n = hit_.normal;
  Vec3 fwdG = fwd - n * glm::dot(fwd, n);
  fwdG = glm::length(fwdG) > 1e-5f ? glm::normalize(fwdG) : fwd;
  Vec3 rightG = glm::normalize(glm::cross(n, fwdG));
  hit_.forwardDir = fwdG;
  hit_.sidewaysDir = rightG;

  Body* ground = hit_.collider ? hit_.collider->body() : nullptr;
  Vec3 vRel = body_->GetPointVelocity(hit_.point);
  if (ground) vRel -= ground->GetPointVelocity(hit_.point);
  float vLong = glm::dot(vRel, fwdG);
  float vLat = glm::dot(vRel, rightG);
  hit_.sidewaysSlip = std::atan2(vLat, std::max(std::fabs(vLong), kSlipSpeedFloor));

  if (body_->isKinematic()) {
    // Carried by a moving kinematic body the wheel just rolls along.
    omega_ = vLong / r;
    hit_.force = 0.0f;
    hit_.forwardSlip = 0.0f;
    stuckLat_ = stuckLong_ = false;
    return;
  }

  // The anti-roll bar, from both wheels' travel found this step.
  barLoad_ = 0.0f;
  if (antiRollPartner && antiRollStiffness > 0 && antiRollPartner != this) {
    const auto& mine = body_->wheels();
    if (std::find(mine.begin(), mine.end(), antiRollPartner) != mine.end() && antiRollPartner->grounded_)
      barLoad_ = (compression_ - antiRollPartner->compression_) * antiRollStiffness;
  }
  // Suspension: preload for the sprung mass keeps the rest point at targetPosition.
  const float s = desc_.suspensionDistance;
  float c = s + r - hitDistance_;
  float cdot = -glm::dot(vRel, up);
  float g = glm::length(world_->gravity());
  float force = sprungMass() * g + desc_.spring * (c - desc_.targetPosition * s) + desc_.damper * cdot + barLoad_;
  if (c > s) force += desc_.spring * 10.0f * (c - s);
  force = std::max(0.0f, force);
  hit_.force = force;
  PushNoWake(body_, up * force, hit_.point, false);
  if (ground && !ground->isKinematic()) PushNoWake(ground, -up * force, hit_.point, false);

  btRigidBody* rb = body_->bullet();
  Vec3 com = body_->worldCenterOfMass();
  Vec3 bodyUp = body_->rotation() * Vec3(0, 1, 0);
  Vec3 lever = hit_.point + up * desc_.forceAppPointDistance - com;
  lever -= bodyUp * (glm::dot(lever, bodyUp) * (1.0f - std::clamp(desc_.rollInfluence, 0.0f, 1.0f)));
  appPoint_ = com + lever;
  btVector3 rel = ToBt(lever);
  mLong_ = EffectiveMass(rb, rel, ToBt(fwdG));
  mLat_ = EffectiveMass(rb, rel, ToBt(rightG));

  w1_ = omega_ + motorTorque / inertia_ * dt;
  brake_ = std::max(0.0f, brakeTorque) + desc_.rollingResistance * std::max(0.0f, surfaceDrag) * force * r;
  // The brake holds the wheel if it can absorb what stopping the contact takes.
  float p0 = -vLong * mLong_ / std::max(1.0f, static_cast<float>(body_->wheels().size()));
  locked_ = brake_ > 0 && std::fabs(-inertia_ * w1_ + p0 * r) <= brake_ * dt;
  brakeLeft_ = 0.0f;
  if (!locked_) {
    // What the brake does not spend on the wheel's own spin it keeps for the
    // road's push on the tyre during the solve (else a wheel rolling slowly
    // down a grade would only be slowed by its own inertia, never stopped).
    const float before = w1_;
    w1_ = TowardsZero(w1_, brake_ / inertia_ * dt);
    brakeLeft_ = std::max(0.0f, brake_ * dt - inertia_ * std::fabs(before - w1_));
  }
  // The slip the tyre has now (before this step's torques) picks the grip.
  hit_.forwardSlip = (vLong - omega_ * r) / std::max(std::fabs(vLong), kSlipSpeedFloor);

  const FrictionCurve& fc = desc_.forwardFriction;
  const FrictionCurve& sc = desc_.sidewaysFriction;
  // Up to the extremum slip the tyre grips with its peak value (it sticks).
  float muLong = std::fabs(hit_.forwardSlip) <= fc.extremumSlip ? fc.extremumValue * fc.stiffness : fc.Evaluate(hit_.forwardSlip);
  const float peakLong = fc.extremumValue * fc.stiffness;
  muLong += (peakLong - muLong) * std::clamp(surfaceDig, 0.0f, 1.0f) * (muLong < peakLong ? 1.0f : 0.0f);
  float muLat = std::fabs(hit_.sidewaysSlip) <= sc.extremumSlip ? sc.extremumValue * sc.stiffness : sc.Evaluate(hit_.sidewaysSlip);
  omega_ = locked_ ? 0.0f : w1_;
  const float grip = std::max(0.0f, surfaceGrip);
  maxLong_ = muLong * grip * force * dt;
  maxLat_ = muLat * grip * force * dt;
  pLong_ = pLat_ = 0.0f;
  solving_ = force > 0;

  // A contact that has nearly stopped sticks where it is: a stiff spring-damper
  // pulls it back to that point, up to the tyre's peak grip (and along the wheel
  // up to what the brake holds). Sideways it always sticks; along the wheel only
  // while the brake holds the wheel and no torque drives it, else the anchor
  // slides along with the rolling wheel.
  Vec3 vTan = vRel - n * glm::dot(vRel, n);
  float speed2 = glm::dot(vTan, vTan);
  if (!solving_ || anchorOn_ != hit_.collider || speed2 > kUnstickSpeed * kUnstickSpeed) stuckLat_ = false;
  Vec3 anchor = hit_.point;
  if (stuckLat_) anchor = ground ? ground->pose().TransformPoint(anchor_) : anchor_;
  bool held = locked_ && brakeTorque > 0 && motorTorque == 0.0f;
  if (!stuckLat_ && solving_ && speed2 < kStickSpeed * kStickSpeed) {
    stuckLat_ = true;
    anchorOn_ = hit_.collider;
  }
  if (!stuckLong_ || !held) anchor += fwdG * glm::dot(hit_.point - anchor, fwdG);
  Vec3 off = hit_.point - anchor;
  off -= n * glm::dot(off, n);
  if (glm::dot(off, off) > kStickSlack * kStickSlack) {
    anchor = hit_.point;
    off = Vec3(0.0f);
  }
  stuckLong_ = stuckLat_ && held;
  if (stuckLat_) anchor_ = ground ? ground->pose().InverseTransformPoint(anchor) : anchor;
  auto pull = [dt](float e) { return std::clamp(-kStickBeta * e / dt, -kStickMaxPull, kStickMaxPull); };
  biasLong_ = stuckLong_ ? pull(glm::dot(off, fwdG)) : 0.0f;
  biasLat_ = stuckLat_ ? pull(glm::dot(off, rightG)) : 0.0f;
  holdLong_ = brake_ * dt / r;
}

void WheelCollider::SolveTyre(float dt) {
  if (!solving_) return;
  const float r = desc_.radius;
  Body* ground = hit_.collider ? hit_.collider->body() : nullptr;
  Vec3 vRel = PredictedPointVelocity(body_, appPoint_, dt);
  if (ground) vRel -= ground->isKinematic() ? ground->GetPointVelocity(hit_.point) : PredictedPointVelocity(ground, hit_.point, dt);
  float vLong = glm::dot(vRel, hit_.forwardDir);
  float vLat = glm::dot(vRel, hit_.sidewaysDir);
  float dLong = locked_ ? (biasLong_ - vLong) * mLong_ : (omega_ * r - vLong) / (r * r / inertia_ + 1.0f / mLong_);
  float dLat = (biasLat_ - vLat) * mLat_;
  float newLong = std::clamp(pLong_ + dLong, -maxLong_, maxLong_);
  float newLat = std::clamp(pLat_ + dLat, -maxLat_, maxLat_);
  if (maxLong_ > 0 && maxLat_ > 0) {
    float e = (newLong / maxLong_) * (newLong / maxLong_) + (newLat / maxLat_) * (newLat / maxLat_);
    if (e > 1.0f) {
      float k = 1.0f / std::sqrt(e);
      newLong *= k;
      newLat *= k;
    }
  }
  if (stuckLong_) newLong = std::clamp(newLong, -holdLong_, holdLong_);
  dLong = newLong - pLong_;
  dLat = newLat - pLat_;
  pLong_ = newLong;
  pLat_ = newLat;
  if (!locked_) {
    omega_ -= dLong * r / inertia_;
    if (brakeLeft_ > 0) {
      const float held = TowardsZero(omega_, brakeLeft_ / inertia_);
      brakeLeft_ = std::max(0.0f, brakeLeft_ - inertia_ * std::fabs(omega_ - held));
      omega_ = held;
    }
  }
  Vec3 impulse = hit_.forwardDir * dLong + hit_.sidewaysDir * dLat;
  PushNoWake(body_, impulse, appPoint_, true);
  if (ground && !ground->isKinematic()) PushNoWake(ground, -impulse, appPoint_, true);
}

void WheelCollider::Finish(float dt) {
  if (solving_ && stuckLat_) {
    // Held at the limit of the grip or the brake, the contact slips: it lets go.
    bool slips = !(maxLong_ > 0 && maxLat_ > 0) || (stuckLong_ && std::fabs(pLong_) >= 0.999f * holdLong_);
    if (!slips) slips = (pLong_ / maxLong_) * (pLong_ / maxLong_) + (pLat_ / maxLat_) * (pLat_ / maxLat_) > 0.998f;
    if (slips) stuckLat_ = stuckLong_ = false;
  }
  if (solving_ && locked_) {
    // The brake takes the road's torque up to its limit.
    omega_ = TowardsZero(w1_ - pLong_ * desc_.radius / inertia_, brake_ / inertia_ * dt);
  }
  solving_ = false;
  spin_ = std::fmod(spin_ + omega_ * dt, kTwoPi);
}

}  // namespace tr::phys
