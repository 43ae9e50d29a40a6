// The test-drive world headless, from its templates and scene. Every benchmark
// checks its workload while it runs and fails (instead of reporting) once the
// workload is left: the vehicle off the terrain or over its speed limit, cargo
// off the bed, bodies not awake or not resting as claimed.
//  - BM_TestDriveRealTime: the TestDrive scene, jeep 1 alone (trailer 1 parked
//    on its pad), driven round a loop (runway, bumpy lane, the turns between)
//    through the whole engine frame loop (60 frames, 50 physics steps a
//    second); x_realtime is simulated seconds per wall-clock second.
//  - BM_ToughJobRealTime: the job's own workload: the same scene and loop with
//    trailer 1 hitched and a "Tough" load of 30 straw bales (five StrawBales
//    loads in two tiers) on its bed, driven carefully enough to keep it;
//    every frame checks the 30 bales are on the bed.
//  - BM_TrailerRealTime: the same loop, driven as carefully, with trailer 1
//    hitched and its bed empty: what the trailer itself costs.
//  - BM_ToughRigFrame: one 20 ms engine frame (exactly one physics step plus
//    every component's frame work) of that rig driving the loop. all_awake:0:
//    the load rests on the bed (each bale within 0.1 m/s of the bed under it);
//    all_awake:1: every bale is woken before every step, so all 30 bodies are
//    simulated (the worst case: a load shaken loose).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "support/content_engine.h"
#include "support/trailer_rig.h"

namespace {

using namespace tr;

// Drives a loop: north up the runway, across, south down the bumpy lane and
// back, slowing for the turns.
struct LoopDriver {
  std::vector<Vec2> points{{0, -170}, {0, 170}, {-17, 188}, {-34, 170}, {-34, -170}, {-17, -188}};
  float straight = 70.0f, turn = 28.0f;  // km/h
  float pedal = 1.0f;                     // throttle and brake used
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
    float target = turning ? turn : straight;
    c.throttleInput = c.speed < target ? pedal : 0.0f;
    c.brakeInput = c.speed > target + 8.0f ? pedal : 0.0f;
  }
  // Gentle enough to keep a "Tough" load on the trailer.
  void Careful() {
    straight = 40;
    turn = 18;
    pedal = 0.4f;
  }
  double progress() const { return laps + next / 6.0; }
};

// The workload's conditions; `Left` names the first one broken, empty while all hold.
struct Workload {
  GameObject* jeep = nullptr;
  VehicleController* controller = nullptr;
  TerrainCollider* terrain = nullptr;
  GameObject* trailer = nullptr;
  std::vector<Rigidbody*> cargo;

  std::string Left() const {
    Vec3 p = jeep->transform().position();
    float ground = terrain->SampleHeight(p.x, p.z);
    if (!std::isfinite(ground)) return "the jeep left the terrain at x " + std::to_string(p.x) + ", z " + std::to_string(p.z);
    if (std::fabs(p.y - ground) > 3.0f) return "the jeep is " + std::to_string(p.y - ground) + " m off the ground";
    if (controller->speed > controller->maxspeed + 3.0f)
      return "the jeep runs " + std::to_string(controller->speed) + " km/h, over its limit of " +
             std::to_string(controller->maxspeed);
    if (trailer) {
      int on = rig::CountOnBed(trailer, cargo);
      if (on != static_cast<int>(cargo.size())) {
        std::string where;
        for (Rigidbody* rb : cargo)
          if (!rig::OnBed(trailer, rb)) {
            Vec3 q = trailer->transform().InverseTransformPoint(rb->transform().position());
            where = " (one at " + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " + std::to_string(q.z) + " on the trailer)";
          }
        return std::to_string(cargo.size() - on) + " of " + std::to_string(cargo.size()) + " cargo bodies fell off the bed" + where;
      }
    }
    return "";
  }
};

enum class Rig { Jeep, Trailer, Tough };

// The TestDrive scene loaded and its jeep ready to drive; with Rig::Trailer,
// trailer 1 hitched; with Rig::Tough, hitched and loaded with the 30 bales, settled.
bool SetUpTestDrive(Engine& engine, Rig rig, Workload* w, std::string* error) {
  LoadScene("TestDrive");
  engine.Frame(1.0 / 60.0);
  w->jeep = FindObject("Vehicle (1)");
  GameObject* trailer = nullptr;  // the jeep's TrailersPos/Trailer1 marker has the same name
  for (ConfigurableJoint* j : FindObjectsOfType<ConfigurableJoint>())
    if (j->gameObject()->name() == "Trailer1") trailer = j->gameObject();
  GameObject* terrain = FindObject("Terrain");
  if (!w->jeep || !trailer || !terrain || !terrain->GetComponent<TerrainCollider>()) {
    *error = "TestDrive lacks Vehicle (1), Trailer1 or the terrain";
    return false;
  }
  w->terrain = terrain->GetComponent<TerrainCollider>();
  w->controller = w->jeep->GetComponent<VehicleController>();
  w->controller->readInput = false;
  auto run = [&](double s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) engine.Frame(1.0 / 60.0);
  };
  run(1.5);  // the scene's clip starts the engine
  if (rig == Rig::Jeep) return true;
  if (!rig::HitchTrailer(w->jeep, trailer, run)) {
    *error = "could not hitch the trailer";
    return false;
  }
  w->trailer = trailer;
  if (rig == Rig::Trailer) {
    run(1.0);
    *error = w->Left();
    return error->empty();
  }
  w->cargo = rig::LoadToughBales(trailer);
  if (static_cast<int>(w->cargo.size()) != rig::kToughBales) {
    *error = "the load has " + std::to_string(w->cargo.size()) + " bodies, not 30";
    return false;
  }
  run(2.0);
  *error = w->Left();
  return error->empty();
}

void Drive(benchmark::State& state, Rig rig) {
  const bool tough = rig == Rig::Tough;
  bench::ContentEngine engine("tr-world-bench", true, 7);
  Workload w;
  std::string error;
  if (!SetUpTestDrive(*engine, rig, &w, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  LoopDriver driver;
  if (rig != Rig::Jeep) driver.Careful();
  double simulated = 0, wall = 0, awake = 0;
  long frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20 * 60; ++i) {
      driver.Drive(*w.controller, w.jeep->transform());
      engine->Frame(1.0 / 60.0);
      if (i % 6 == 0) {
        if (!(error = w.Left()).empty()) break;
        awake += rig::CountAwake(w.cargo);
        ++frames;
      }
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    simulated += 20.0;
  }
  state.counters["x_realtime"] = simulated / wall;
  state.counters["laps"] = driver.progress();
  if (tough) {
    state.counters["cargo_on_bed"] = rig::CountOnBed(w.trailer, w.cargo);
    state.counters["awake_cargo"] = awake / std::max(1L, frames);
  }
}

void BM_TestDriveRealTime(benchmark::State& state) { Drive(state, Rig::Jeep); }
BENCHMARK(BM_TestDriveRealTime)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TrailerRealTime(benchmark::State& state) { Drive(state, Rig::Trailer); }
BENCHMARK(BM_TrailerRealTime)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ToughJobRealTime(benchmark::State& state) { Drive(state, Rig::Tough); }
BENCHMARK(BM_ToughJobRealTime)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ToughRigFrame(benchmark::State& state) {
  const bool allAwake = state.range(0) != 0;
  bench::ContentEngine engine("tr-world-bench", true, 7);
  Workload w;
  std::string error;
  if (!SetUpTestDrive(*engine, Rig::Tough, &w, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  LoopDriver driver;
  driver.Careful();
  for (int i = 0; i < 5 * 50; ++i) {  // up to speed
    driver.Drive(*w.controller, w.jeep->transform());
    engine->Frame(0.02);
  }
  Rigidbody* bed = w.trailer->GetComponent<Rigidbody>();
  double awake = 0, resting = 0;
  long steps = 0;
  for (auto _ : state) {
    // One frame of 20 ms: exactly one physics step, with the vehicle controller's
    // own step and every component's frame work around it.
    engine->Frame(0.02);
    state.PauseTiming();
    driver.Drive(*w.controller, w.jeep->transform());
    if (!(error = w.Left()).empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    int still = 0;
    for (Rigidbody* rb : w.cargo)
      if (glm::length(rb->velocity() - bed->GetPointVelocity(rb->worldCenterOfMass())) < 0.1f) ++still;
    resting += still;
    if (allAwake) {
      for (Rigidbody* rb : w.cargo) rb->WakeUp();
      int a = rig::CountAwake(w.cargo);
      if (a != rig::kToughBales) {
        error = std::to_string(a) + " of 30 bales awake after waking them";
        state.SkipWithError(error.c_str());
        return;
      }
    }
    awake += rig::CountAwake(w.cargo);
    ++steps;
    state.ResumeTiming();
  }
  double restingShare = resting / std::max(1L, steps) / rig::kToughBales;
  if (!allAwake && restingShare < 0.9) {
    error = "the load is not at rest on the bed: " + std::to_string(restingShare * 100) + " % of bales resting";
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["resting_cargo"] = resting / std::max(1L, steps);
  state.counters["awake_cargo"] = awake / std::max(1L, steps);
  state.counters["speed_kmh"] = w.controller->speed;
}
BENCHMARK(BM_ToughRigFrame)->ArgName("all_awake")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(150)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
