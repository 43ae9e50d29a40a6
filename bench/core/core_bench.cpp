// Engine core figures: template instantiation, scene loading, waiting
// routines, and the cost of an empty frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "platform/engine.h"

namespace tr {
namespace {

class Mover : public Component {
  TR_COMPONENT(Mover, Component)
  float Speed = 1;
  Ref<GameObject> Target;
};
TR_REFLECT(Mover) {
  t.field("Speed", &Mover::Speed);
  t.field("Target", &Mover::Target);
}

struct Content {
  std::string dir;
  Content() {
    dir = (std::filesystem::temp_directory_path() / "tumbleridge-bench-core").string();
    std::filesystem::create_directories(dir + "/scenes");
    std::filesystem::create_directories(dir + "/resources");
    std::ofstream(dir + "/resources/Big.json") << Tree("Big", 1000);
    std::ofstream(dir + "/scenes/Big.json") << Tree("Root", 2000);
  }
  // A root with n-1 descendants in groups of ten, each with a component
  // that references its group's first object.
  static std::string Tree(const std::string& root, int n) {
    std::string s = "{\"objects\": [{\"name\": \"" + root + "\", \"children\": [";
    int made = 1;
    for (int g = 0; made < n; ++g) {
      if (g) s += ",";
      std::string gname = "G" + std::to_string(g);
      s += "{\"name\": \"" + gname + "\", \"position\": [1, 2, 3], \"children\": [";
      ++made;
      for (int k = 0; k < 9 && made < n; ++k, ++made) {
        if (k) s += ",";
        s += "{\"name\": \"N" + std::to_string(k) + "\", \"components\": [{\"type\": \"Mover\", \"Speed\": 2.5, \"Target\": \"" +
             root + "/" + gname + "\"}]}";
      }
      s += "]}";
    }
    return s + "]}]}";
  }
};

Content& TheContent() {
  static Content c;
  return c;
}

EngineOptions Opts() {
  EngineOptions o;
  o.contentDir = TheContent().dir;
  o.dataDir = TheContent().dir + "/data";
  o.echoLog = false;
  return o;
}

void BM_InstantiateAndDestroy1000(benchmark::State& state) {
  Engine e(Opts());
  if (!Instantiate("Big")) state.SkipWithError("template failed");
  e.Frame(1.0 / 60);
  for (auto _ : state) {
    GameObject* g = Instantiate("Big");
    DestroyImmediate(g);
  }
}
BENCHMARK(BM_InstantiateAndDestroy1000)->Unit(benchmark::kMillisecond);

void BM_LoadScene2000(benchmark::State& state) {
  Engine e(Opts());
  for (auto _ : state) {
    if (!e.LoadSceneNow("Big")) state.SkipWithError("scene failed");
  }
}
BENCHMARK(BM_LoadScene2000)->Unit(benchmark::kMillisecond);

Routine Waiter() { co_await WaitForSeconds{1e9f}; }

void BM_Frame10000WaitingRoutines(benchmark::State& state) {
  Engine e(Opts());
  GameObject* g = GameObject::Create("Host");
  Component* c = g->AddComponent<Mover>();
  for (int i = 0; i < 10000; ++i) c->StartCoroutine(Waiter());
  for (auto _ : state) e.Frame(1.0 / 60);
}
BENCHMARK(BM_Frame10000WaitingRoutines)->Unit(benchmark::kMicrosecond);

void BM_EmptyHeadlessFrame(benchmark::State& state) {
  Engine e(Opts());
  for (auto _ : state) e.Frame(1.0 / 60);
}
BENCHMARK(BM_EmptyHeadlessFrame)->Unit(benchmark::kMicrosecond);

// A component that overrides none of the per-frame callbacks (most of a
// scene's components: renderers, colliders, markers, UI pieces).
class Idle : public Component {
  TR_COMPONENT(Idle, Component)
  float Value = 0;
};
TR_REFLECT(Idle) { t.field("Value", &Idle::Value); }

// One that overrides all three and does next to nothing in them.
class Ticking : public Component {
  TR_COMPONENT(Ticking, Component)
  int ticks = 0;
  void Update() override { ++ticks; }
  void FixedUpdate() override { ++ticks; }
  void LateUpdate() override { ++ticks; }
};
TR_REFLECT(Ticking) {}

// A frame (one fixed step, Update, LateUpdate) of the core engine with 1,000
// objects, each with one component of type T; checks the components stayed alive.
template <class T>
void FrameWith1000(benchmark::State& state) {
  Engine e(Opts());
  std::vector<Ref<Component>> made;
  for (int i = 0; i < 1000; ++i) made.emplace_back(GameObject::Create("O" + std::to_string(i))->AddComponent<T>());
  e.Frame(1.0 / 60);
  for (auto _ : state) e.Frame(1.0 / 50);  // the fixed step is 1/50 s: one step a frame
  for (auto& c : made) {
    if (!c || !c->isActiveAndEnabled()) {
      state.SkipWithError("a component went away");
      break;
    }
    if constexpr (requires(T t) { t.ticks; }) {
      if (static_cast<T*>(c.get())->ticks < 3 * static_cast<int>(state.iterations())) {
        state.SkipWithError("a component missed its callbacks");
        break;
      }
    }
  }
  state.counters["components"] = static_cast<double>(made.size());
}
void BM_Frame1000IdleComponents(benchmark::State& state) { FrameWith1000<Idle>(state); }
BENCHMARK(BM_Frame1000IdleComponents)->Unit(benchmark::kMicrosecond);
void BM_Frame1000UpdatingComponents(benchmark::State& state) { FrameWith1000<Ticking>(state); }
BENCHMARK(BM_Frame1000UpdatingComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
