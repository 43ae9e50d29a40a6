/*
 * Builds a jeep and a trailer as rigid bodies on four wheel colliders each, couples the two, and
 * turns a height function into a heightfield collider. The trailer is created with its joint
 * already in place but free on every axis, so it moves on its own until HitchTrailer connects that
 * joint to a jeep's body. Both rigs must therefore exist before hitching. The bodies, wheels and
 * joint are created through the caller's world, and the rigs only carry the handles.
 */
#include "engine/vehicle/vehicle_rig.h"

namespace tr::veh {

using phys::Pose;
using phys::Vec3;

JeepRig BuildJeep(phys::World& world, const Pose& at, float mass) {
  JeepRig rig;
  phys::BodyDesc bd;
  bd.mass = mass;
  bd.pose = at;
  bd.angularDamping = 0.05f;
  bd.linearDamping = 0.05f;
  bd.interpolation = phys::Interpolation::Interpolate;
  rig.body = world.CreateBody(bd);
  world.CreateCollider(phys::ColliderDesc::Box(Vec3(0.9f, 0.4f, 2.1f), {Vec3(0, 0.95f, 0), {1, 0, 0, 0}}), rig.body);
  world.CreateCollider(phys::ColliderDesc::Box(Vec3(0.8f, 0.35f, 0.9f), {Vec3(0, 1.7f, -0.3f), {1, 0, 0, 0}}), rig.body);
  // Below the centres of both boxes (0.95 and 1.7), so the jeep resists rolling over in turns.
  rig.body->setCenterOfMass(Vec3(0, 0.55f, 0.1f));
  // Front left, front right, rear left, rear right: VehicleModel steers indices 0 and 1 and puts
  // the handbrake on 2 and 3, so this order must hold.
  const Vec3 mounts[4] = {{-0.8f, 0.6f, 1.35f}, {0.8f, 0.6f, 1.35f}, {-0.8f, 0.6f, -1.35f}, {0.8f, 0.6f, -1.35f}};
  for (int i = 0; i < 4; ++i) {
    phys::WheelDesc wd;
    wd.localPose.position = mounts[i];
    wd.radius = 0.4f;
    wd.suspensionDistance = 0.3f;
    wd.spring = 45000.0f;
    wd.damper = 5000.0f;
    wd.targetPosition = 0.5f;
    wd.mass = 25.0f;
    wd.forceAppPointDistance = 0.2f;
    rig.wheels[i] = world.CreateWheel(rig.body, wd);
  }
  return rig;
}

TrailerRig BuildTrailer(phys::World& world, const Pose& at, float mass) {
  TrailerRig rig;
  phys::BodyDesc bd;
  bd.mass = mass;
  bd.pose = at;
  bd.linearDamping = 0.05f;
  bd.angularDamping = 0.05f;
  bd.interpolation = phys::Interpolation::Interpolate;
  rig.body = world.CreateBody(bd);
  world.CreateCollider(phys::ColliderDesc::Box(Vec3(0.95f, 0.15f, 2.0f), {Vec3(0, 0.85f, 0), {1, 0, 0, 0}}), rig.body);
  world.CreateCollider(phys::ColliderDesc::Box(Vec3(0.08f, 0.08f, 0.5f), {Vec3(0, 0.65f, 2.4f), {1, 0, 0, 0}}), rig.body);
  rig.body->setCenterOfMass(Vec3(0, 0.7f, 0.0f));
  const Vec3 mounts[4] = {{-0.85f, 0.6f, 1.1f}, {0.85f, 0.6f, 1.1f}, {-0.85f, 0.6f, -1.1f}, {0.85f, 0.6f, -1.1f}};
  for (const Vec3& m : mounts) {
    phys::WheelDesc wd;
    wd.localPose.position = m;
    wd.radius = 0.4f;
    wd.suspensionDistance = 0.25f;
    wd.spring = 30000.0f;
    wd.damper = 3500.0f;
    wd.mass = 20.0f;
    wd.forceAppPointDistance = 0.2f;
    rig.wheels.push_back(world.CreateWheel(rig.body, wd));
  }
  phys::JointDesc jd;
  jd.body = rig.body;
  jd.anchor = rig.hitchLocal;
  jd.axis = Vec3(0, 1, 0);
  jd.secondaryAxis = Vec3(1, 0, 0);
  // With every motion free the angular limits below hold nothing back yet; a limit acts only once
  // its axis is set to Limited.
  jd.motion = {phys::JointMotion::Free, phys::JointMotion::Free, phys::JointMotion::Free,
               phys::JointMotion::Free, phys::JointMotion::Free, phys::JointMotion::Free};
  jd.lowAngularXLimit = -80.0f;
  jd.highAngularXLimit = 80.0f;
  jd.angularYLimit = 25.0f;
  jd.angularZLimit = 15.0f;
  rig.joint = world.CreateJoint(jd);
  return rig;
}

void HitchTrailer(TrailerRig& trailer, const JeepRig& jeep) {
  Pose jp = jeep.body->pose();
  Vec3 hitchWorld = jp.TransformPoint(jeep.hitchLocal);
  Pose tp{Vec3(0.0f), jp.rotation};
  // Puts the trailer's hitch point exactly on the jeep's before the joint locks; a gap left here
  // would be pulled shut with a jolt. Unrotated, a jeep hitch at z = -2 and a trailer hitch at
  // local z = 3 place the trailer at z = -5.
  tp.position = hitchWorld - jp.rotation * trailer.hitchLocal;
  trailer.body->setPose(tp);
  trailer.joint->setConnectedBody(jeep.body);
  // Locked linear axes hold the hitch points together, while the trailer can still turn about the
  // vertical and, within limits, pitch and roll.
  const phys::JointMotion L = phys::JointMotion::Locked;
  trailer.joint->setMotion(phys::Joint::X, L);
  trailer.joint->setMotion(phys::Joint::Y, L);
  trailer.joint->setMotion(phys::Joint::Z, L);
  trailer.joint->setMotion(phys::Joint::AngularX, phys::JointMotion::Free);
  trailer.joint->setMotion(phys::Joint::AngularY, phys::JointMotion::Limited);
  trailer.joint->setMotion(phys::Joint::AngularZ, phys::JointMotion::Limited);
}

phys::ColliderDesc MakeTerrain(int samples, float cell, const std::function<float(float, float)>& height,
                               const Vec3& origin) {
  std::vector<float> h(static_cast<size_t>(samples) * samples);
  // Rows run along z, with x fastest. Heights are sampled at world x and z: 3 samples with cell 2
  // from origin.x = 10 read x = 10, 12 and 14, so the ground spans (samples - 1) * cell.
  for (int z = 0; z < samples; ++z)
    for (int x = 0; x < samples; ++x)
      h[static_cast<size_t>(z) * samples + x] = height(origin.x + x * cell, origin.z + z * cell);
  return phys::ColliderDesc::Heightfield(samples, samples, std::move(h), Vec3(cell, 1.0f, cell), {origin, {1, 0, 0, 0}});
}

}  // namespace tr::veh
