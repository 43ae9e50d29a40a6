#pragma once
// A small headless drive world for the vehicle tests.
#include <cmath>
#include <functional>
#include <memory>

#include "engine/vehicle/vehicle_model.h"
#include "engine/vehicle/vehicle_rig.h"

namespace tr::veh {

struct DriveWorld {
  phys::World world;
  phys::Collider* terrain = nullptr;
  JeepRig jeep;
  std::unique_ptr<VehicleModel> car;

  // Terrain from h(x, z) over [-100, 410] on both axes (cell 2); the jeep starts at (0, h, 0) facing +z.
  // With cell 4 the terrain reaches to 920.
  explicit DriveWorld(const std::function<float(float, float)>& h, VehicleTuning s = {}, float cell = 2.0f) {
    terrain = world.CreateCollider(MakeTerrain(256, cell, h, phys::Vec3(-100, 0, -100)));
    jeep = BuildJeep(world, {phys::Vec3(0, h(0, 0) + 0.1f, 0), {1, 0, 0, 0}});
    s.engineRunningAtStart = true;
    car = std::make_unique<VehicleModel>(jeep.body, jeep.wheels, s);
  }
  void Step() {
    car->Update(world.fixedDeltaTime());
    car->FixedStep(world.fixedDeltaTime());
    world.Step();
  }
  void Run(float seconds) {
    int n = static_cast<int>(std::lround(seconds / world.fixedDeltaTime()));
    for (int i = 0; i < n; ++i) Step();
  }
};

inline float Flat(float, float) { return 0.0f; }

}  // namespace tr::veh
