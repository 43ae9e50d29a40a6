// Game-side CPU of one rendered frame of the consent scene with the real
// game content: the engine's frame (every game system, UI layout), then the
// frame the render system hands to the renderer (scene frame, UI draw list,
// overlays) drawn by the null renderer, which does the renderer's CPU work
// (ordering, culling, lights, billboards) without GL.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace tr {
namespace {

constexpr double kDt = 1.0 / 60.0;

class ConsentScene {
 public:
  ConsentScene() {
    dir_ = std::filesystem::temp_directory_path() / ("tr_consent_bench_" + std::to_string(::getpid()));
    SetPrefsStore(MakeMemoryPrefsStore());
    device::SetHeadless(true);
    EngineOptions o;
    o.headless = true;
    o.dataDir = dir_.string();
    o.contentDir = TR_CONTENT_DIR;
    o.seed = 1;
    o.echoLog = false;
    engine_ = std::make_unique<Engine>(o);
    ok_ = engine_->LoadSceneNow("Consent", &error_);
    renderer_ = render::CreateNullRenderer();
    for (int i = 0; ok_ && i < 120; ++i) Frame(true, true);  // past start-up work
  }
  ~ConsentScene() {
    engine_.reset();
    SetPrefsStore(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok(benchmark::State& state) {
    if (!ok_) state.SkipWithError(("the Consent scene did not load: " + error_).c_str());
    return ok_;
  }
  void Frame(bool engineFrame, bool draw) {
    if (engineFrame) engine_->Frame(kDt);
    if (draw) Graphics::DrawFrame(*renderer_, 1280, 720);
  }
  void Report(benchmark::State& state) {
    const render::FrameStats& s = renderer_->stats();
    state.counters["draws"] = s.drawCalls;
    state.counters["ui_commands"] = s.uiCommands;
    state.counters["cameras"] = s.cameras;
    state.counters["still_consent"] = ActiveSceneName() == "Consent" ? 1 : 0;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<render::Renderer> renderer_;
  std::string error_;
  bool ok_ = false;
};

// The whole game side of a frame: what the figure "<= 1 ms" is about.
void BM_ConsentFrameGameCpu(benchmark::State& state) {
  ConsentScene s;
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(true, true);
  s.Report(state);
}
BENCHMARK(BM_ConsentFrameGameCpu)->Unit(benchmark::kMicrosecond);

// Its two halves: the engine frame alone, and the frame handed to the renderer alone.
void BM_ConsentEngineFrame(benchmark::State& state) {
  ConsentScene s;
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(true, false);
}
BENCHMARK(BM_ConsentEngineFrame)->Unit(benchmark::kMicrosecond);

void BM_ConsentDrawFrameNullRenderer(benchmark::State& state) {
  ConsentScene s;
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(false, true);
  s.Report(state);
}
BENCHMARK(BM_ConsentDrawFrameNullRenderer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
