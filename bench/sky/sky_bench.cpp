// Game-side cost of the sky per frame: clock, weather blend, lightning,
// lighting output and the rain/snow particle simulation around a moving camera.
#include <benchmark/benchmark.h>

#include "engine/sky/sky_model.h"

namespace {

// Nothing is updated before the timed loop, so any build-up of drops in a new model is part of the
// measurement. Automatic weather is off to keep the chosen preset for the whole run.
void SkyFrame(benchmark::State& state, const char* preset, bool clockRuns) {
  tr::sky::SkyModel sky;
  sky.SetTimeProgression(clockRuns);
  sky.SetAutoWeather(false);
  sky.SetWeatherPresetInstant(preset);
  sky.SetTime(2021, 1, 17, 45, 0);
  glm::vec3 cam(0.0f, 2.0f, 0.0f);
  for (auto _ : state) {
    cam += glm::vec3(0.2f, 0.0f, 0.1f);  // about 40 km/h at 60 frames per second
    // Both points move with the camera and keep their distance of 6 along z.
    sky.SetFollowPositions(cam - glm::vec3(0, 0, 6), cam);
    sky.Update(1.0f / 60.0f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(sky.Output());
    benchmark::DoNotOptimize(sky.Particles().Rain().data());
  }
  // Counts after the last update, not averages; they show how many particles the timing stands
  // for.
  state.counters["rain"] = static_cast<double>(sky.Particles().Rain().size());
  state.counters["snow"] = static_cast<double>(sky.Particles().Snow().size());
}

// The clock runs for the clear sky and the storm but stands still for heavy rain and snow, so the
// four differ in more than the weather.
void BM_SkyClear(benchmark::State& s) { SkyFrame(s, "Clear Sky", true); }
void BM_SkyHeavyRain(benchmark::State& s) { SkyFrame(s, "Heavy Rain", false); }
void BM_SkyStorm(benchmark::State& s) { SkyFrame(s, "Storm", true); }
void BM_SkyHeavySnow(benchmark::State& s) { SkyFrame(s, "Heavy Snow", false); }

// Reads a model in its default state that is never updated; one iteration is all four reads.
void BM_SkyReadBacks(benchmark::State& state) {
  tr::sky::SkyModel sky;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sky.TimeOfDay());
    benchmark::DoNotOptimize(sky.WeatherPresetName());
    benchmark::DoNotOptimize(sky.CurrentSeasonName());
    benchmark::DoNotOptimize(sky.TemperatureText());
  }
}

}  // namespace

BENCHMARK(BM_SkyClear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyHeavyRain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyStorm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyHeavySnow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyReadBacks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
