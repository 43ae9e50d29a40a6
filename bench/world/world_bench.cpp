// The test-drive world headless, from its templates and scene:
//  - BM_TestDriveRealTime: the TestDrive scene driven round a loop (runway,
//    bumpy lane, the turns between) through the whole engine frame loop (60
//    frames, 50 physics steps a second); x_realtime is simulated seconds per
//    wall-clock second.
//  - BM_LoadedPhysicsStep: one 20 ms engine frame (exactly one physics step plus
//    the components' frame work) of the world with jeep 1, trailer 1 hitched and
//    carrying its oil barrels (6 bodies) and 24 more cargo bodies (six CargoBox
//    loads beside the lane) on the 256 x 256 heightfield, while the pair drives
//    the bumpy lane at 60 km/h. Counters: cargo bodies, awake cargo bodies, speed.
//    With all_awake:1 the resting boxes are woken before every step, so all 30
//    bodies are simulated (the worst case: a load shaken loose).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <filesystem>
#include <memory>

#include "engine/core/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace {

using namespace tr;

std::unique_ptr<Engine> Boot(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  EngineOptions o;
  o.headless = true;
  o.dataDir = dataDir;
  o.contentDir = TR_CONTENT_DIR;
  o.seed = 7;
  o.echoLog = false;
  return std::make_unique<Engine>(o);
}

// Drives a loop: north up the runway, across, south down the bumpy lane and
// back, slowing for the turns.
struct LoopDriver {
  std::vector<Vec2> points{{0, -170}, {0, 170}, {-17, 188}, {-34, 170}, {-34, -170}, {-17, -188}};
  size_t next = 0;
  int laps = 0;
  void Drive(VehicleController& c, const Transform& t) {
    Vec2 p(t.position().x, t.position().z);
    if (glm::length(points[next] - p) < 8.0f && ++next == points.size()) {
      next = 0;
      ++laps;
    }
    Vec2 to = points[next] - p;
    Vec3 f = t.forward();
    float heading = std::atan2(f.x, f.z), want = std::atan2(to.x, to.y);
    float err = std::remainder(want - heading, 6.2831853f);
    c.steerInput = std::clamp(err / 0.5f, -1.0f, 1.0f);
    bool turning = glm::length(to) < 30.0f || std::fabs(err) > 0.4f;
    float target = turning ? 28.0f : 70.0f;
    c.throttleInput = c.speed < target ? 1.0f : 0.0f;
    c.brakeInput = c.speed > target + 8.0f ? 1.0f : 0.0f;
  }
};

void BM_TestDriveRealTime(benchmark::State& state) {
  auto engine = Boot("/tmp/tr-world-bench");
  LoadScene("TestDrive");
  engine->Frame(1.0 / 60.0);
  GameObject* jeep = FindObject("Vehicle (1)");
  if (!jeep) {
    state.SkipWithError("TestDrive has no Vehicle (1)");
    return;
  }
  auto* controller = jeep->GetComponent<VehicleController>();
  controller->readInput = false;
  LoopDriver driver;
  double simulated = 0, wall = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20 * 60; ++i) {
      driver.Drive(*controller, jeep->transform());
      engine->Frame(1.0 / 60.0);
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += 20.0;
  }
  state.counters["x_realtime"] = simulated / wall;
  state.counters["laps"] = driver.laps + driver.next / 6.0;
  int awake = 0, bodies = 0;
  for (Rigidbody* rb : FindObjectsOfType<Rigidbody>()) {
    ++bodies;
    awake += rb->IsSleeping() ? 0 : 1;
  }
  state.counters["bodies"] = bodies;
  state.counters["awake_at_end"] = awake;
}
BENCHMARK(BM_TestDriveRealTime)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_LoadedPhysicsStep(benchmark::State& state) {
  auto engine = Boot("/tmp/tr-world-bench");
  GameObject* env = Instantiate("GamePlay/Environment");
  Transform& start = env->FindChild("Markers/BumpyStart")->transform();
  GameObject* jeep = Instantiate("Vehicles/Vehicle (1)", start.position() + Vec3(0, 0.1f, 0), start.rotation());
  auto* controller = jeep->GetComponent<VehicleController>();
  auto* body = jeep->GetComponent<Rigidbody>();
  controller->readInput = false;
  controller->maxspeed = 60;
  auto frames = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 50); ++i) engine->Frame(0.02);
  };
  frames(1);
  Vec3 local = jeep->FindChild("TrailersPos/Trailer1")->transform().localPosition();
  GameObject* trailer = Instantiate("Trailers/Trailer1", jeep->transform().TransformPoint(local), jeep->transform().rotation());
  frames(0.2);
  DestroyImmediate(jeep->FindChild("Anchor"));
  trailer->transform().SetParent(&jeep->transform(), true);
  trailer->transform().setLocalPosition(local);
  auto* joint = trailer->GetComponent<ConfigurableJoint>();
  joint->configuredInWorldSpace = true;
  joint->connectedBody = body;
  trailer->GetComponent<Rigidbody>()->isKinematic = false;
  trailer->FindChild("CargoItems/OilBarrel")->SetActive(true);
  for (int i = 0; i < 6; ++i) {
    Vec3 at = start.position() + Vec3(8.0f + 3.0f * (i % 2), 0, 20.0f + 6.0f * (i / 2));
    Instantiate("Cargo/CargoBox", at, Quat(1, 0, 0, 0));
  }
  frames(0.5);
  controller->StartEngine();
  controller->throttleInput = 1;
  frames(8);  // up to speed
  std::vector<Rigidbody*> cargo;
  for (GameObject* g : FindGameObjectsWithTag("Cargo"))
    if (auto* rb = g->GetComponent<Rigidbody>()) cargo.push_back(rb);
  double awake = 0;
  int steps = 0;
  for (auto _ : state) {
    // One frame of 20 ms: exactly one physics step, with the vehicle controller's
    // own step and every component's frame work around it.
    engine->Frame(0.02);
    state.PauseTiming();
    if (state.range(0))
      for (Rigidbody* rb : cargo) rb->WakeUp();
    for (Rigidbody* rb : cargo) awake += rb->IsSleeping() ? 0 : 1;
    ++steps;
    state.ResumeTiming();
  }
  state.counters["cargo_bodies"] = static_cast<double>(cargo.size());
  state.counters["awake_cargo"] = awake / std::max(1, steps);
  state.counters["speed_kmh"] = controller->speed;
}
BENCHMARK(BM_LoadedPhysicsStep)->ArgName("all_awake")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(150)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
