// The menu scene "GamePlay", headless on the game's content:
//  - BM_MenuLoadToFirstFrame: loading the scene (parse, build, place, every
//    component's Awake and Start) and its first frame, as on a return from a
//    drive. The loading bar's waits come after this and are not counted.
//  - BM_MenuFrame: one frame of the main screen once it is up (the orbiting
//    camera, the UI's layout, the sky, the managers), without drawing: the
//    game's side of a menu frame.
// Both report CPU time; the goals are 100 ms and 1 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "game/state/game_controller.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "support/content_engine.h"

namespace {

using namespace tr;

// The menu as a returning player sees it: no intro, no first-run pop-ups,
// the network reachable. Called once the engine is made.
void ReturningPlayer() {
  device::ForceReachability(device::ReachabilityForce::On);
  GameController::StoreFirstStartDefaults();
  Prefs().SetString("IsOneTime", "No");
  Prefs().SetString("OneTimeDWPopUp", "No");
  GameController::IsFirstTime = false;
}

void BM_MenuLoadToFirstFrame(benchmark::State& state) {
  bench::ContentEngine engine("tr-menu-bench-load", true, 7);
  ReturningPlayer();
  std::string error;
  for (auto _ : state) {
    if (!engine->LoadSceneNow("GamePlay", &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    engine->Frame(1.0 / 60.0);
  }
}
BENCHMARK(BM_MenuLoadToFirstFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(20);

void BM_MenuFrame(benchmark::State& state) {
  bench::ContentEngine engine("tr-menu-bench-frame", true, 7);
  ReturningPlayer();
  std::string error;
  if (!engine->LoadSceneNow("GamePlay", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (int i = 0; i < 180; ++i) engine->Frame(1.0 / 60.0);  // past the loading bar and the picker's set-up
  for (auto _ : state) engine->Frame(1.0 / 60.0);
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
