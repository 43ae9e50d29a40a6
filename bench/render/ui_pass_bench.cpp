// The UI pass on a booted headless engine: 500 laid-out widgets (panels,
// buttons with outlines, radial fills, labels) turned into a draw list, and
// the layout the UI module runs before it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/render/ui_pass.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

// Writes a scene file into a folder of its own and lets a real engine load it, so the widgets come
// from the normal scene loading. The process id keeps two runs at the same time out of each
// other's folder.
struct UiScene {
  std::filesystem::path dir;
  std::unique_ptr<tr::Engine> engine;

  UiScene() {
    dir = std::filesystem::temp_directory_path() / ("tr_ui_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "content/scenes");
    nlohmann::json children = nlohmann::json::array();
    for (int i = 0; i < 500; ++i) {
      // Cells of 51 by 36 hold widgets of 50 by 35. Widget 26 is at (51, 36), and the last column
      // and row end at 1274 and 719, inside 1280x720.
      nlohmann::json rect = {{"anchor", {0, 0}}, {"pivot", {0, 0}},
                             {"anchoredPosition", {(i % 25) * 51, (i / 25) * 36}}, {"size", {50, 35}}};
      nlohmann::json comps = nlohmann::json::array();
      switch (i % 4) {
        case 0: comps.push_back({{"type", "Image"}, {"Color", {0.1, 0.1, 0.1, 0.8}}}); break;
        case 1:
          comps.push_back({{"type", "Image"}});
          comps.push_back({{"type", "Button"}});
          comps.push_back({{"type", "Outline"}, {"EffectColor", {1, 0, 0, 1}}});
          break;
        case 2: comps.push_back({{"type", "Image"}, {"Fill", "Radial360"}, {"FillAmount", 0.6}}); break;
        case 3: comps.push_back({{"type", "Text"}, {"Text", "JEEP " + std::to_string(i) + "\nKm/h"}, {"FontSize", 14}}); break;
      }
      children.push_back({{"name", "W" + std::to_string(i)}, {"rect", rect}, {"components", comps}});
    }
    // The extra braces make "objects" and "components" arrays of one element; a plain list of key
    // and value pairs would become an object.
    nlohmann::json scene = {{"objects", {{{"name", "Canvas"}, {"rect", nlohmann::json::object()},
                                          {"components", {{{"type", "Canvas"}}}}, {"children", children}}}}};
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the engine reads it.
    std::ofstream(dir / "content/scenes/Ui.json") << scene.dump();
    tr::EngineOptions o;
    o.headless = true;
    o.dataDir = (dir / "data").string();
    o.contentDir = (dir / "content").string();
    o.echoLog = false;
    engine = std::make_unique<tr::Engine>(o);
    engine->LoadSceneNow("Ui");
    engine->Frame(1.0 / 60);
  }
  ~UiScene() {
    // The engine has to go before the folder that holds its data and content. Left to the member's
    // own destruction, it would go only after remove_all.
    engine.reset();
    std::filesystem::remove_all(dir);
  }
};

// The layout runs once, outside the timing. tr::UiDrawList() is a function that gives the pass its
// input, while tr::render::UiDrawList is the type it writes to.
void BM_UiPassBuild500(benchmark::State& state) {
  UiScene s;
  tr::render::UiPass pass;
  tr::render::UiDrawList list;
  tr::LayoutUi();
  pass.Build(tr::UiDrawList(), &list);
  for (auto _ : state) {
    // Build would otherwise be given a list still holding the last iteration's output.
    list.Clear();
    pass.Build(tr::UiDrawList(), &list);
    benchmark::DoNotOptimize(list.vertices().data());
  }
  state.counters["widgets"] = static_cast<double>(tr::UiDrawList().size());
  state.counters["vertices"] = static_cast<double>(list.vertices().size());
}
BENCHMARK(BM_UiPassBuild500)->Unit(benchmark::kMicrosecond);

// Does the same build with the layout inside the loop, so the difference to BM_UiPassBuild500 is
// roughly the price of the layout.
void BM_UiLayoutAndBuild500(benchmark::State& state) {
  UiScene s;
  tr::render::UiPass pass;
  tr::render::UiDrawList list;
  for (auto _ : state) {
    tr::LayoutUi();
    list.Clear();
    pass.Build(tr::UiDrawList(), &list);
    benchmark::DoNotOptimize(list.vertices().data());
  }
}
BENCHMARK(BM_UiLayoutAndBuild500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
