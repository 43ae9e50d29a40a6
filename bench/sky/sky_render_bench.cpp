// Game-side CPU of the sky in the window, per frame: the model (clock,
// weather, lighting, rain/snow drops around a moving camera), the render
// settings, the frame's sun, fog and point sprites, and the billboards the
// renderer builds from the drops. Everything but the GL driver.
#include <benchmark/benchmark.h>

#include "engine/sky/sky_render.h"

namespace {

void SkyWindowFrame(benchmark::State& state, const char* preset) {
  tr::sky::SkyModel sky;
  sky.SetAutoWeather(false);
  sky.SetWeatherPresetInstant(preset);
  sky.SetTime(2021, 1, 17, 45, 0);
  tr::render::SceneFrame frame;
  std::vector<tr::render::SpriteVertex> vertices;
  std::vector<uint32_t> indices;
  glm::vec3 cam(0.0f, 2.0f, 0.0f);
  for (auto _ : state) {
    cam += glm::vec3(0.2f, 0.0f, 0.1f);  // about 40 km/h at 60 frames per second
    sky.SetFollowPositions(cam - glm::vec3(0, 0, 6), cam);
    sky.Update(1.0f / 60.0f, 1.0f / 60.0f);
    tr::sky::ApplyRenderSettings(sky.Output());
    frame.sprites.clear();
    tr::sky::FillFrame(sky, frame);
    vertices.clear();
    indices.clear();
    for (const auto& s : frame.sprites)
      tr::render::BuildPointSprites(s, cam, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), &vertices, &indices);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["rain"] = static_cast<double>(sky.Particles().Rain().size());
  state.counters["snow"] = static_cast<double>(sky.Particles().Snow().size());
}

void BM_SkyWindowClear(benchmark::State& s) { SkyWindowFrame(s, "Clear Sky"); }
void BM_SkyWindowHeavyRain(benchmark::State& s) { SkyWindowFrame(s, "Heavy Rain"); }
void BM_SkyWindowStorm(benchmark::State& s) { SkyWindowFrame(s, "Storm"); }
void BM_SkyWindowHeavySnow(benchmark::State& s) { SkyWindowFrame(s, "Heavy Snow"); }

}  // namespace

BENCHMARK(BM_SkyWindowClear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyWindowHeavyRain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyWindowStorm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyWindowHeavySnow)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
