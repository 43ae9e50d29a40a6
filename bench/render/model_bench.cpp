// Loading the jeep and trailer model files from disk, as the asset cache does
// on first use (file read, glTF parse, checks, conversion to engine meshes).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/render/model.h"

namespace {

const char* kFiles[] = {"jeep_short", "jeep_pickup", "jeep_wagon", "jeep_safari", "jeep_military", "jeep_heavy",
                        "trailer_small", "trailer_tandem", "trailer_lowloader"};

void BM_LoadModel(benchmark::State& state) {
  const std::string name = kFiles[state.range(0)];
  const std::string path = std::string(TR_CONTENT_DIR) + "/models/" + name + ".glb";
  state.SetLabel(name);
  size_t triangles = 0;
  for (auto _ : state) {
    std::string err;
    auto m = tr::render::LoadModel(path, &err);
    if (!m) {
      state.SkipWithError(err.c_str());
      return;
    }
    triangles = 0;
    for (const auto& mesh : m->meshes)
      for (const auto& p : mesh.primitives) triangles += p.mesh->triangleCount();
    benchmark::DoNotOptimize(m);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_LoadModel)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
