// Frames of the real game with its content.
// - Game-side CPU of one rendered frame of the consent scene: the engine's
//   frame (every game system, UI layout), then the frame the render system
//   hands to the renderer (scene frame, UI draw list, overlays) drawn by the
//   null renderer, which does the renderer's CPU work (ordering, culling,
//   lights, billboards) without GL; the same for the test drive.
// - Whole windowed frames of the test drive by day, and at 23:00 with the
//   jeep's low beams off and on, at 1280x720 with GLES (llvmpipe here), at 0 and 4
//   samples. TR_GAME_BENCH_SHOT=file.png saves one of its frames.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "support/content_engine.h"

namespace tr {
namespace {

constexpr double kDt = 1.0 / 60.0;

class HeadlessScene {
 public:
  explicit HeadlessScene(const char* scene) : scene_(scene), engine_("tr_consent_bench", true, 1) {
    ok_ = engine_->LoadSceneNow(scene_, &error_);
    renderer_ = render::CreateNullRenderer();
    for (int i = 0; ok_ && i < 120; ++i) Frame(true, true);  // past start-up work
  }
  bool ok(benchmark::State& state) {
    if (!ok_) state.SkipWithError(("the " + scene_ + " scene did not load: " + error_).c_str());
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
    state.counters["lights"] = s.lights;
    state.counters["same_scene"] = ActiveSceneName() == scene_ ? 1 : 0;
  }

 private:
  std::string scene_;
  std::unique_ptr<render::Renderer> renderer_;  // outlives the engine
  bench::ContentEngine engine_;
  std::string error_;
  bool ok_ = false;
};

// The whole game side of a frame: what the figure "<= 1 ms" is about.
void BM_ConsentFrameGameCpu(benchmark::State& state) {
  HeadlessScene s("Consent");
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(true, true);
  s.Report(state);
}
BENCHMARK(BM_ConsentFrameGameCpu)->Unit(benchmark::kMicrosecond);

// Its two halves: the engine frame alone, and the frame handed to the renderer alone.
void BM_ConsentEngineFrame(benchmark::State& state) {
  HeadlessScene s("Consent");
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(true, false);
}
BENCHMARK(BM_ConsentEngineFrame)->Unit(benchmark::kMicrosecond);

void BM_ConsentDrawFrameNullRenderer(benchmark::State& state) {
  HeadlessScene s("Consent");
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(false, true);
  s.Report(state);
}
BENCHMARK(BM_ConsentDrawFrameNullRenderer)->Unit(benchmark::kMicrosecond);

// The same for the test drive (physics, the jeep, the sky, 170 draws).
void BM_TestDriveFrameGameCpu(benchmark::State& state) {
  HeadlessScene s("TestDrive");
  if (!s.ok(state)) return;
  for (auto _ : state) s.Frame(true, true);
  s.Report(state);
}
BENCHMARK(BM_TestDriveFrameGameCpu)->Unit(benchmark::kMicrosecond);

// Opens the window (once per process: it outlives engines), so it runs after the headless ones.
void BM_TestDriveFrame1280x720(benchmark::State& state) {
  WindowSettings ws;
  ws.width = 1280;
  ws.height = 720;
  ws.vsync = false;
  Graphics::ConfigureWindow(ws);
  {
    bench::ContentEngine engine("tr_testdrive_bench", false, 1);
    std::string err;
    if (!engine->LoadSceneNow("TestDrive", &err)) {
      state.SkipWithError(("the TestDrive scene did not load: " + err).c_str());
      return;
    }
    engine->Frame(kDt);
    if (!Graphics::renderer()) {
      state.SkipWithError("no OpenGL ES window");
      return;
    }
    QualitySettings::setAntiAliasing(static_cast<int>(state.range(0)));
    const bool night = state.range(1) != 0, lowBeams = state.range(1) == 2;
    if (Sky* sky = Sky::Current(); sky && night) sky->SetHour(23.0f);
    // What the environment picker does at night: the jeep's low beams on.
    int beams = 0;
    for (Light* l : FindObjectsOfType<Light>(true)) {
      if (!lowBeams) break;
      GameObject* holder = l->gameObject()->transform().parent() ? l->gameObject()->transform().parent()->gameObject()
                                                                : nullptr;
      if (holder && holder->name() == "LowHeadLightHodler") {
        holder->SetActive(true);
        ++beams;
      }
    }
    for (int i = 0; i < 60; ++i) engine->Frame(kDt);  // settle the sky and the jeep
    glFinish();
    if (const char* shot = std::getenv("TR_GAME_BENCH_SHOT")) Graphics::SaveScreenshot(shot);
    for (auto _ : state) {
      engine->Frame(kDt);
      glFinish();
    }
    const render::FrameStats& s = Graphics::renderer()->stats();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["samples"] = Graphics::renderer()->effectiveMsaaSamples();
    state.counters["draws"] = s.drawCalls;
    state.counters["lights"] = s.lights;
    state.counters["low_beams"] = beams;
    QualitySettings::ResetForTests();
  }
}
// Arguments: samples, and the time: 0 the scene's 10:30 as it starts, 1 23:00 with the
// jeep's lights off, 2 23:00 with the low beams on.
BENCHMARK(BM_TestDriveFrame1280x720)
    ->ArgsProduct({{0, 4}, {0, 1, 2}})
    ->ArgNames({"samples", "night"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
