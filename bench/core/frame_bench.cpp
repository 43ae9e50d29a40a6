// Headless frames with every engine system of the game registered: empty, and
// with 1,000 idle components (objects whose component has no per-frame work).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace tr {
namespace {

class Idle : public Component {
  TR_COMPONENT(Idle, Component)
  float Value = 0;
};
TR_REFLECT(Idle) { t.field("Value", &Idle::Value); }

EngineOptions Options() {
  EngineOptions o;
  o.dataDir = (std::filesystem::temp_directory_path() / "tumbleridge-bench-frame").string();
  o.echoLog = false;
  return o;
}

void BM_EmptyHeadlessFrameAllSystems(benchmark::State& state) {
  SetPrefsStore(MakeMemoryPrefsStore());
  {
    Engine e(Options());
    state.counters["systems"] = static_cast<double>(e.systems().size());
    for (auto _ : state) e.Frame(1.0 / 60);
  }
  SetPrefsStore(nullptr);
}
BENCHMARK(BM_EmptyHeadlessFrameAllSystems)->Unit(benchmark::kMicrosecond);

// 1,000 active objects in ten groups, each with one idle component; the count
// of live, enabled components is checked before and after the timed frames.
void BM_HeadlessFrame1000IdleComponents(benchmark::State& state) {
  SetPrefsStore(MakeMemoryPrefsStore());
  {
    Engine e(Options());
    for (int g = 0; g < 10; ++g) {
      GameObject* group = GameObject::Create("Group" + std::to_string(g));
      for (int i = 0; i < 100; ++i) GameObject::Create("Idle" + std::to_string(i), &group->transform())->AddComponent<Idle>();
    }
    e.Frame(1.0 / 60);
    auto live = [] {
      int n = 0;
      for (Idle* c : FindObjectsOfType<Idle>()) n += c->isActiveAndEnabled() ? 1 : 0;
      return n;
    };
    if (live() != 1000) state.SkipWithError("not 1,000 live idle components");
    for (auto _ : state) e.Frame(1.0 / 60);
    if (live() != 1000) state.SkipWithError("idle components lost during the frames");
    state.counters["components"] = live();
  }
  SetPrefsStore(nullptr);
}
BENCHMARK(BM_HeadlessFrame1000IdleComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
