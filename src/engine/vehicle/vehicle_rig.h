#pragma once
// Ready-made jeep and trailer bodies for the test-drive world, the tests and
// the benchmarks: a chassis on four wheel colliders, and a two-axle trailer with
// a ball hitch on a configurable joint.
#include <array>
#include <functional>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/physics/wheel_collider.h"

namespace tr::veh {

struct JeepRig {
  phys::Body* body = nullptr;
  std::array<phys::WheelCollider*, 4> wheels{};  // FL, FR, RL, RR
  phys::Vec3 hitchLocal{0.0f, 0.6f, -2.45f};
};

struct TrailerRig {
  phys::Body* body = nullptr;
  std::vector<phys::WheelCollider*> wheels;  // left/right pairs
  phys::Joint* joint = nullptr;
  phys::Vec3 hitchLocal{0.0f, 0.6f, 2.9f};
};

// Jeep of 1500 kg; its frame origin is at ground level under the chassis.
JeepRig BuildJeep(phys::World& world, const phys::Pose& at, float mass = 1500.0f);
// Trailer of 800 kg with the joint's authored motions: linear locked, yaw (angular x)
// free, pitch (angular y) limited, roll (angular z) limited. Starts unconnected.
TrailerRig BuildTrailer(phys::World& world, const phys::Pose& at, float mass = 800.0f);
// Places the trailer behind the jeep with the hitch points together and connects the joint.
void HitchTrailer(TrailerRig& trailer, const JeepRig& jeep);

// A heightfield from a height function h(x, z) in metres, corner at `origin`.
phys::ColliderDesc MakeTerrain(int samples, float cell, const std::function<float(float, float)>& height,
                               const phys::Vec3& origin = phys::Vec3(0.0f));

}  // namespace tr::veh
