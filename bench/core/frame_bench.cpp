// An empty headless frame with every engine system of the game registered.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/engine.h"
#include "platform/prefs.h"

namespace tr {
namespace {

void BM_EmptyHeadlessFrameAllSystems(benchmark::State& state) {
  SetPrefsStore(MakeMemoryPrefsStore());
  EngineOptions o;
  o.dataDir = (std::filesystem::temp_directory_path() / "tumbleridge-bench-frame").string();
  o.echoLog = false;
  {
    Engine e(o);
    state.counters["systems"] = static_cast<double>(e.systems().size());
    for (auto _ : state) e.Frame(1.0 / 60);
  }
  SetPrefsStore(nullptr);
}
BENCHMARK(BM_EmptyHeadlessFrameAllSystems)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
