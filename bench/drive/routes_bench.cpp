// Every one of the 30 routes driven whole by the autopilot, headless, in one
// run, each with another jeep and trailer in turn (as the all-routes test):
// from the scene load through the hitch, the cargo panel (job 1, "Easy") and
// the roads to the payout. Counters: routes delivered, the game time they
// took, the real time, and x_realtime = game seconds per real second (the goal
// is 500 or more). A table with one line per route goes to the standard output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core/engine.h"
#include "game/drive/autopilot.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "platform/vehicle.h"
#include "support/content_engine.h"

namespace tr {
namespace {

constexpr double kDt = 1.0 / 50.0;
const char* const kLocations[] = {"Farmstead", "Quarry", "Sawmill", "Harbour", "Village", "Mine"};

struct Outcome {
  bool delivered = false;
  double gameSeconds = 0;
  float metres = 0, fuel = 0;
  std::string failure;
};

Outcome DriveRoute(const std::string& from, const std::string& to, int jeep, int trailer) {
  Outcome out;
  {
    bench::ContentEngine engine("tr_routes_bench", true, 3);
    auto frame = [&] {
      engine->Frame(kDt);
      out.gameSeconds += kDt;
    };
    const ScriptCommand* job = FindScriptCommand("job");
    std::string err;
    const std::string jobArgs = "start=" + from + ",destination=" + to + ",jeep=" + std::to_string(jeep) + ",trailer=" + std::to_string(trailer);
    if (!job || !(*job)({jobArgs}).empty() || !engine->LoadSceneNow("PlayMode", &err)) {
      out.failure = "no run: " + err;
    } else {
      auto* play = FindObjectOfType<PlayController>();
      for (int i = 0; i < 300 && !(play->PlayPanel && play->PlayPanel->activeInHierarchy()); ++i) frame();
      auto* pilot = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
      auto* car = FindObjectOfType<GamePlayVehiclesHandler>()->Vehicle->GetComponent<VehicleController>();
      const float fuel = car->fuel;
      for (Autopilot::Leg leg : {Autopilot::Leg::Trailer, Autopilot::Leg::Cargo, Autopilot::Leg::Finish}) {
        if (!pilot->Begin(leg, &out.failure)) break;
        for (int i = 0; i < 900 * 50 && pilot->status() == Autopilot::Status::Driving; ++i) frame();
        out.metres += pilot->distance();
        if (pilot->status() != Autopilot::Status::Arrived) {
          out.failure = pilot->failure();
          break;
        }
        if (leg == Autopilot::Leg::Cargo) {
          // The cargo panel's entry 1, LET'S PLAY and EASY, as their buttons do.
          play->SelectJobCargo(1);
          play->OnBtnClick("LetsPlay");
          play->OnBtnClick("EasyMode");
        }
        if (leg == Autopilot::Leg::Finish) out.delivered = true;
      }
      out.fuel = fuel - car->fuel;
    }
  }
  return out;
}

void BM_AllRoutesHeadless(benchmark::State& state) {
  int delivered = 0;
  double game = 0, wall = 0;
  for (auto _ : state) {
    delivered = 0;
    game = 0;
    const auto t0 = std::chrono::steady_clock::now();
    int i = 0;
    for (const char* a : kLocations)
      for (const char* b : kLocations) {
        if (std::string(a) == b) continue;
        const int jeep = i % 6 + 1, trailer = (i / 6) % 3 + 1;
        ++i;
        const auto r0 = std::chrono::steady_clock::now();
        const Outcome r = DriveRoute(a, b, jeep, trailer);
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
        delivered += r.delivered;
        game += r.gameSeconds;
        std::printf("%-9s -> %-9s jeep %d trailer %d: %6.0f m %6.1f s game %5.2f s real %5.1f fuel %s\n", a, b, jeep, trailer,
                    r.metres, r.gameSeconds, real, r.fuel, r.delivered ? "delivered" : r.failure.c_str());
      }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["routes_delivered"] = delivered;
  state.counters["game_s"] = game;
  state.counters["real_s"] = wall;
  state.counters["x_realtime"] = game / wall;
}
BENCHMARK(BM_AllRoutesHeadless)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
