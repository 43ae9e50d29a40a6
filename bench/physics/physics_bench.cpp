#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "engine/vehicle/vehicle_model.h"
#include "engine/vehicle/vehicle_rig.h"

namespace {

using namespace tr;

float Hills(float x, float z) {
  return 3.0f * std::sin(x * 0.02f) * std::cos(z * 0.025f) + 0.1f * std::sin(z * 0.8f) * std::sin(x * 0.6f);
}

struct Scene {
  phys::World world;
  veh::JeepRig jeep;
  veh::TrailerRig trailer;
  std::unique_ptr<veh::VehicleModel> car;
  explicit Scene(bool withTrailerAndCargo = true) {
    world.CreateCollider(veh::MakeTerrain(256, 2.0f, Hills, phys::Vec3(-256, 0, -256)));
    jeep = veh::BuildJeep(world, {phys::Vec3(0, Hills(0, 0) + 0.2f, 0), {1, 0, 0, 0}});
    veh::VehicleSettings s;
    s.engineRunningAtStart = true;
    s.maxSpeedKmh = 60;
    car = std::make_unique<veh::VehicleModel>(jeep.body, jeep.wheels, s);
    car->throttleInput = 1.0f;
    if (!withTrailerAndCargo) {
      // The test-drive world: the jeep, a few obstacles.
      for (int i = 0; i < 6; ++i)
        world.CreateCollider(phys::ColliderDesc::Box(phys::Vec3(1.5f), {phys::Vec3(-60 + 25 * i, Hills(-60 + 25 * i, 80), 80), {1, 0, 0, 0}}));
      return;
    }
    trailer = veh::BuildTrailer(world, {});
    veh::HitchTrailer(trailer, jeep);
    // 30 cargo boxes stacked on the trailer bed.
    phys::Pose bed = trailer.body->pose();
    for (int i = 0; i < 30; ++i) {
      phys::BodyDesc bd;
      bd.mass = 20;
      bd.pose = {bed.TransformPoint(phys::Vec3(-0.6f + 0.6f * (i % 3), 1.25f + 0.42f * (i / 15), -1.6f + 0.42f * ((i / 3) % 5) * 1.5f)),
                 bed.rotation};
      phys::Body* b = world.CreateBody(bd);
      world.CreateCollider(phys::ColliderDesc::Box(phys::Vec3(0.2f)), b);
    }
  }
  void Step() {
    car->Update(world.fixedDeltaTime());
    car->FixedStep(world.fixedDeltaTime());
    world.Step();
  }
};

// One fixed step with jeep, trailer and 30 cargo bodies while driving.
void BM_StepJeepTrailerCargo(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 250; ++i) scene.Step();  // settle and get moving
  int n = 0;
  for (auto _ : state) {
    scene.car->steerInput = 0.2f * std::sin(n++ * 0.01f);
    scene.Step();
  }
  state.counters["kmh"] = scene.car->speedKmh;
}
BENCHMARK(BM_StepJeepTrailerCargo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Simulated driving time per real second, headless, in the test-drive world.
void BM_HeadlessDriveSpeed(benchmark::State& state) {
  double simulated = 0, real = 0;
  for (auto _ : state) {
    Scene scene(false);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1500; ++i) {
      scene.car->steerInput = 0.2f * std::sin(i * 0.01f);
      scene.Step();
    }
    real += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += 1500 * scene.world.fixedDeltaTime();
  }
  state.counters["x_real_time"] = simulated / real;
}
BENCHMARK(BM_HeadlessDriveSpeed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
