// Save file and preference store timings. Run with
//   state_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// for medians. Files live in a fresh folder under the temp directory.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "game/state/save_file.h"
#include "platform/prefs.h"
#include "run_process.h"

namespace {

namespace fs = std::filesystem;
using tr::SaveFile;
using tr::TruckGameData;

const std::string& Folder() {
  static const std::string folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "tr-state-bench-XXXXXX").string();
    std::string path = ::mkdtemp(tmpl.data());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return path;
  }();
  return folder;
}

// A save after the garage has stored its jeep list.
const TruckGameData kRecord{12345, true, 8, 3, std::vector<bool>{true, true, false, true, false, false, true, false}};

SaveFile& Save() {
  static SaveFile save = [] {
    SaveFile s(Folder(), 500, [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
    if (!s.Write(kRecord)) std::abort();
    return s;
  }();
  return save;
}

// GetTotalCash: read the file and decode the record.
void BM_GetTotalCash_ReadDecode(benchmark::State& state) {
  SaveFile& save = Save();
  for (auto _ : state) {
    auto r = save.Read();
    if (!r) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r->TotalCash);
  }
}
BENCHMARK(BM_GetTotalCash_ReadDecode);

// SetTotalCash: read and decode, change the gold, durable atomic write.
void BM_SetTotalCash_ReadDecodeDurableWrite(benchmark::State& state) {
  SaveFile& save = Save();
  std::int32_t cash = 0;
  for (auto _ : state) {
    auto r = save.Read();
    if (!r) state.SkipWithError("read failed");
    r->TotalCash = ++cash;
    if (!save.Write(r.value())) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_SetTotalCash_ReadDecodeDurableWrite)->Unit(benchmark::kMicrosecond);

void BM_DecodeInMemory(benchmark::State& state) {
  const auto bytes = kRecord.Encode();
  for (auto _ : state) {
    auto r = TruckGameData::Decode(bytes);
    benchmark::DoNotOptimize(r->TotalCash);
  }
}
BENCHMARK(BM_DecodeInMemory);

void BM_EncodeInMemory(benchmark::State& state) {
  for (auto _ : state) {
    auto bytes = kRecord.Encode();
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeInMemory);

// Decodes the same file with our decoder and, once, with Mono's
// BinaryFormatter in a loop that times itself; reports both and the ratio.
void BM_DecodeOursVersusMono(benchmark::State& state) {
  const auto bytes = kRecord.Encode();
  const std::string file = Folder() + "/mono-input.bin";
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static double monoNs = [&] {
    const std::string exe = tr::interop::BuildInteropProgram(TR_SOURCE_DIR, Folder());
    if (exe.rfind("error: ", 0) == 0) return -1.0;
    const auto r = tr::interop::RunProcess({"mono", exe, "bench", file, "200000"});
    const auto at = r.output.find("ns_per_decode=");
    if (r.exitCode != 0 || at == std::string::npos) return -1.0;
    return std::stod(r.output.substr(at + 14));
  }();
  if (monoNs < 0) {
    state.SkipWithError("mono or mcs is not available");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto r = TruckGameData::Decode(bytes);
    benchmark::DoNotOptimize(r->TotalCash);
  }
  const double oursNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ours_ns"] = oursNs;
  state.counters["mono_ns"] = monoNs;
  state.counters["mono_over_ours"] = monoNs / oursNs;
}
BENCHMARK(BM_DecodeOursVersusMono);

tr::PreferenceStore& Store() {
  static std::unique_ptr<tr::PreferenceStore> store = [] {
    auto s = tr::OpenSqlitePrefsStore(Folder());
    if (!s) std::abort();
    // A realistic table: the defaults and one fuel key per jeep.
    s->SetString("SteeringControl", "Arrows");
    s->SetString("Graphics", "Low");
    s->SetFloat("MusicVolume", -15.0f);
    s->SetInt("BgMusicNumber", 1);
    for (int i = 0; i < 8; ++i) s->SetFloat("Vehicle" + std::to_string(i) + "CurrentFuel", 60.0f);
    return s;
  }();
  return *store;
}

void BM_PrefsGetString(benchmark::State& state) {
  auto& s = Store();
  for (auto _ : state) benchmark::DoNotOptimize(s.GetString("Graphics"));
}
BENCHMARK(BM_PrefsGetString);

void BM_PrefsGetFloat(benchmark::State& state) {
  auto& s = Store();
  for (auto _ : state) benchmark::DoNotOptimize(s.GetFloat("Vehicle3CurrentFuel"));
}
BENCHMARK(BM_PrefsGetFloat);

void BM_PrefsHasKey(benchmark::State& state) {
  auto& s = Store();
  for (auto _ : state) benchmark::DoNotOptimize(s.HasKey("Vehicle3CurrentFuel"));
}
BENCHMARK(BM_PrefsHasKey);

void BM_PrefsSetFloat(benchmark::State& state) {
  auto& s = Store();
  float fuel = 0;
  for (auto _ : state) {
    if (!s.SetFloat("Vehicle3CurrentFuel", fuel += 0.25f)) state.SkipWithError("set failed");
  }
}
BENCHMARK(BM_PrefsSetFloat);

void BM_PrefsSetString(benchmark::State& state) {
  auto& s = Store();
  bool flip = false;
  for (auto _ : state) {
    if (!s.SetString("ControlSide", (flip = !flip) ? "Left" : "Right")) state.SkipWithError("set failed");
  }
}
BENCHMARK(BM_PrefsSetString);

}  // namespace

BENCHMARK_MAIN();
