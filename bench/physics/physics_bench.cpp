// The jeep alone (physics world alone, and through the engine) on a hilly
// 510 m field; each drive checks it stays on the field and under its limit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/vehicle/vehicle_model.h"
#include "engine/vehicle/vehicle_rig.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace {

using namespace tr;

float Hills(float x, float z) {
  return 3.0f * std::sin(x * 0.02f) * std::cos(z * 0.025f) + 0.1f * std::sin(z * 0.8f) * std::sin(x * 0.6f);
}

struct Scene {
  phys::World world;
  veh::JeepRig jeep;
  std::unique_ptr<veh::VehicleModel> car;
  Scene() {
    world.CreateCollider(veh::MakeTerrain(256, 2.0f, Hills, phys::Vec3(-256, 0, -256)));
    jeep = veh::BuildJeep(world, {phys::Vec3(0, Hills(0, 0) + 0.2f, 0), {1, 0, 0, 0}});
    VehicleTuning s;
    s.engineRunningAtStart = true;
    s.maxspeed = 60;
    car = std::make_unique<veh::VehicleModel>(jeep.body, jeep.wheels, s);
    car->throttleInput = 1.0f;
    // A few obstacles.
    for (int i = 0; i < 6; ++i)
      world.CreateCollider(phys::ColliderDesc::Box(phys::Vec3(1.5f), {phys::Vec3(-60 + 25 * i, Hills(-60 + 25 * i, 80), 80), {1, 0, 0, 0}}));
  }
  void Step() {
    car->Update(world.fixedDeltaTime());
    car->FixedStep(world.fixedDeltaTime());
    world.Step();
  }
};

// Where a drive left the hilly field (off its edge, or off the ground, or over
// the 60 km/h limit); empty while it is on it.
std::string OffField(const Vec3& p, float kmh) {
  if (std::fabs(p.x) > 250 || std::fabs(p.z) > 250 || std::fabs(p.y - Hills(p.x, p.z)) > 3 || kmh > 63)
    return "the jeep left the field: at " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ", " + std::to_string(kmh) + " km/h";
  return "";
}

// Simulated driving time per real second of the physics world alone: the jeep
// only (no trailer) on the hills with six obstacles, weaving round a wide
// circle at full throttle; checked on the field every 30 steps.
void BM_HeadlessDriveSpeed(benchmark::State& state) {
  double simulated = 0, real = 0;
  for (auto _ : state) {
    Scene scene;
    std::string off;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1500 && off.empty(); ++i) {
      scene.car->steerInput = 0.25f + 0.1f * std::sin(i * 0.01f);
      scene.Step();
      if (i % 30 == 0) off = OffField(scene.jeep.body->position(), scene.car->speedKmh);
    }
    real += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!off.empty()) {
      state.SkipWithError(off.c_str());
      return;
    }
    simulated += 1500 * scene.world.fixedDeltaTime();
  }
  state.counters["x_real_time"] = simulated / real;
}
BENCHMARK(BM_HeadlessDriveSpeed)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same drive (jeep only) through the engine: components, transform sync and
// notifications, 60 frames per simulated second; checked every 30 frames.
void BM_HeadlessEngineDriveSpeed(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "tr-physics-bench").string();
  double simulated = 0, real = 0;
  for (auto _ : state) {
    EngineOptions o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = 1;
    o.echoLog = false;
    Engine engine(o);
    GameObject* ground = GameObject::Create("Terrain");
    ground->transform().setPosition(Vec3(-256, 0, -256));
    auto* tc = ground->AddComponent<TerrainCollider>();
    tc->resolution = 256;
    tc->size = Vec3(510, 1, 510);
    for (int z = 0; z < 256; ++z)
      for (int x = 0; x < 256; ++x) tc->heights.push_back(Hills(-256 + 2.0f * x, -256 + 2.0f * z));
    GameObject* jeep = GameObject::Create("Jeep");
    jeep->transform().setPosition(Vec3(0, Hills(0, 0) + 0.2f, 0));
    auto* rb = jeep->AddComponent<Rigidbody>();
    rb->mass = 1500;
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->SetCenterOfMass(Vec3(0, 0.55f, 0.1f));
    auto* box = jeep->AddComponent<BoxCollider>();
    box->size = Vec3(1.8f, 0.8f, 4.2f);
    box->center = Vec3(0, 0.95f, 0);
    auto* car = jeep->AddComponent<VehicleController>();
    car->readInput = false;
    car->engineRunningAtStart = true;
    car->maxspeed = 60;
    const Vec3 mounts[4] = {{-0.8f, 0.6f, 1.35f}, {0.8f, 0.6f, 1.35f}, {-0.8f, 0.6f, -1.35f}, {0.8f, 0.6f, -1.35f}};
    Ref<WheelCollider>* slots[4] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                    &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
    for (int i = 0; i < 4; ++i) {
      GameObject* w = GameObject::Create("Wheel", &jeep->transform());
      w->transform().setLocalPosition(mounts[i]);
      auto* wc = w->AddComponent<WheelCollider>();
      wc->radius = 0.4f;
      wc->suspensionSpring = {45000, 5000, 0.5f};
      *slots[i] = wc;
    }
    car->throttleInput = 1;
    std::string off;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1800 && off.empty(); ++i) {
      car->steerInput = 0.25f + 0.1f * std::sin(i * 0.01f);
      engine.Frame(1.0 / 60.0);
      if (i % 30 == 0) off = OffField(jeep->transform().position(), car->speed);
    }
    real += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!off.empty()) {
      state.SkipWithError(off.c_str());
      return;
    }
    simulated += 1800 / 60.0;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  state.counters["x_real_time"] = simulated / real;
}
BENCHMARK(BM_HeadlessEngineDriveSpeed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
