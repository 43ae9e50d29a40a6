// Save file and preference store timings. Run with
//   state_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Each save benchmark that compares with Mono runs Mono's BinaryFormatter on
// the same file within the same repetition, both sides timed per iteration
// (the *_median_ns counters; mono_over_ours is their ratio). Files live in a
// fresh folder under the temp directory (the disk the game's data would be on).
#include <fcntl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/state/save_file.h"
#include "game/state/truck_game_data.h"
#include "platform/serializer.h"
#include "platform/prefs.h"
#include "run_process.h"

namespace {

namespace fs = std::filesystem;
using tr::SaveFile;
using tr::TruckGameData;

// Removed at exit. The name is never destroyed: the exit handler, registered
// while it is being made, runs after the destructors of statics made before
// it returns, so a static string would already be gone (and the folder left).
const std::string& Folder() {
  static const std::string* folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "tr-state-bench-XXXXXX").string();
    const auto* path = new std::string(::mkdtemp(tmpl.data()));
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return path;
  }();
  return *folder;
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

// The operations timed (the game's read and decode paths).
bool DecodeOp(std::span<const std::uint8_t> bytes, TruckGameData& out) { return TruckGameData::DecodeInto(bytes, out); }
bool ReadOp(SaveFile& save, TruckGameData& out) { return bool(save.ReadInto(out)); }

// Per-iteration timings: each iteration is timed on its own with the steady
// clock, and the clock's own cost (the median of back-to-back readings) is
// taken off. Reported as the median, the 10th and the 90th percentile.
class Samples {
 public:
  explicit Samples(std::size_t capacity = 1 << 20) { ns_.reserve(capacity); }
  void Add(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    AddNs(std::chrono::duration<double, std::nano>(b - a).count());
  }
  void AddNs(double ns) {
    if (ns_.size() < ns_.capacity()) ns_.push_back(ns);
  }
  // The share of iterations slower than `ns`.
  double FractionOver(double ns) const {
    if (ns_.empty()) return 0;
    std::size_t n = 0;
    for (double v : ns_) n += v > ns;
    return double(n) / double(ns_.size());
  }
  // The mean over every timed iteration, clock cost off (not limited by the
  // clock's resolution the way one iteration's timing is).
  double Mean() const {
    if (ns_.empty()) return 0;
    double sum = 0;
    for (double v : ns_) sum += v;
    return std::max(0.0, sum / double(ns_.size()) - ClockCost());
  }
  double Percentile(double p) {
    if (ns_.empty()) return 0;
    std::sort(ns_.begin(), ns_.end());
    const double v = ns_[std::min(ns_.size() - 1, std::size_t(p * double(ns_.size())))];
    return std::max(0.0, v - ClockCost());
  }
  static double ClockCost() {
    static const double cost = [] {
      std::vector<double> d(20000);
      for (auto& x : d) {
        const auto a = std::chrono::steady_clock::now();
        const auto b = std::chrono::steady_clock::now();
        x = std::chrono::duration<double, std::nano>(b - a).count();
      }
      std::sort(d.begin(), d.end());
      return d[d.size() / 2];
    }();
    return cost;
  }

 private:
  std::vector<double> ns_;
};

// Mono's BinaryFormatter on the same file, run now, in this benchmark run:
// each of `count` decodes timed on its own. Returns the median in ns (or a
// negative value when mono or mcs is missing).
struct MonoFigures {
  double median = -1, p10 = -1, p90 = -1;
};
MonoFigures Mono(const char* mode, const std::string& file, int count) {
  static const std::string exe = tr::interop::BuildInteropProgram(TR_SOURCE_DIR, Folder());
  MonoFigures m;
  if (exe.rfind("error: ", 0) == 0) return m;
  const auto r = tr::interop::RunProcess({"mono", exe, "samples", mode, file, std::to_string(count)});
  auto field = [&](const std::string& name) {
    const auto at = r.output.find(name + "=");
    return at == std::string::npos ? -1.0 : std::stod(r.output.substr(at + name.size() + 1));
  };
  if (r.exitCode != 0) return m;
  m.median = field("median_ns");
  m.p10 = field("p10_ns");
  m.p90 = field("p90_ns");
  return m;
}

void Report(benchmark::State& state, Samples& ours, const MonoFigures& mono) {
  const double median = ours.Percentile(0.5);
  state.counters["ours_median_ns"] = median;
  state.counters["ours_p10_ns"] = ours.Percentile(0.1);
  state.counters["ours_p90_ns"] = ours.Percentile(0.9);
  state.counters["mono_median_ns"] = mono.median;
  state.counters["mono_p10_ns"] = mono.p10;
  state.counters["mono_p90_ns"] = mono.p90;
  state.counters["mono_over_ours"] = median > 0 ? mono.median / median : 0;
  // The cautious ratio: Mono's median over our mean (a mean includes every
  // slow iteration; a 20 ns median is near the clock's resolution).
  const double mean = ours.Mean();
  state.counters["ours_mean_ns"] = mean;
  state.counters["mono_median_over_ours_mean"] = mean > 0 ? mono.median / mean : 0;
}

// The file the game writes for a garage of eight jeeps, written to disk for
// both decoders.
const std::string& RecordFile() {
  static const std::string file = [] {
    const std::string f = Folder() + "/record.bin";
    const auto bytes = kRecord.Encode();
    std::ofstream out(f, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return f;
  }();
  return file;
}

// Runs Mono's side (`mode` on `file`) first, then times `op` (which fills
// the record it is given) per iteration, and reports both.
template <class Op>
void OursVersusMono(benchmark::State& state, const char* mode, const std::string& file, Op op) {
  const MonoFigures mono = Mono(mode, file, 30000);
  if (mono.median < 0) {
    state.SkipWithError("mono or mcs is not available");
    return;
  }
  TruckGameData out;
  Samples ours;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    const bool ok = op(out);
    const auto b = std::chrono::steady_clock::now();
    ours.Add(a, b);
    if (!ok) state.SkipWithError("our side failed");
    benchmark::DoNotOptimize(out.TotalCash);
  }
  if (out != kRecord) state.SkipWithError("our side ended with the wrong record");
  Report(state, ours, mono);
}

// Decode alone, in memory: the record's bytes to the record, ours against
// Mono's BinaryFormatter (MemoryStream over the bytes, Deserialize).
void BM_Decode_OursVersusMono(benchmark::State& state) {
  const auto bytes = kRecord.Encode();
  OursVersusMono(state, "decode", RecordFile(), [&](TruckGameData& out) { return DecodeOp(bytes, out); });
}
BENCHMARK(BM_Decode_OursVersusMono);

// Read and decode, as GetTotalCash does: read and decode the save file, ours
// against Mono's (File.ReadAllBytes, then Deserialize).
void BM_ReadDecode_OursVersusMono(benchmark::State& state) {
  SaveFile& save = Save();
  OursVersusMono(state, "read", save.path(), [&](TruckGameData& out) { return ReadOp(save, out); });
}
BENCHMARK(BM_ReadDecode_OursVersusMono);

// The general document decoder on the same bytes, for comparison with the
// record's own path.
void BM_Decode_GeneralDocumentDecoder(benchmark::State& state) {
  const auto bytes = kRecord.Encode();
  for (auto _ : state) {
    auto doc = tr::nrbf::Decode(bytes);
    auto r = TruckGameData::FromDocument(doc.value());
    benchmark::DoNotOptimize(r->TotalCash);
  }
}
BENCHMARK(BM_Decode_GeneralDocumentDecoder);

void BM_EncodeInMemory(benchmark::State& state) {
  for (auto _ : state) {
    auto bytes = kRecord.Encode();
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeInMemory);

// What the thread did while one iteration ran: wall time, time spent
// runnable but waiting for a processor (the kernel's run-queue delay from
// /proc/thread-self/schedstat) and sleeps (voluntary context switches, one
// per wait for the disk). Wall minus run-queue delay is what the disk and
// the kernel's own work took; the rest is other processes holding the CPUs.
class ThreadClock {
 public:
  ThreadClock() : schedstat_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ~ThreadClock() {
    if (schedstat_ >= 0) ::close(schedstat_);
  }
  struct Reading {
    std::chrono::steady_clock::time_point at;
    double runQueueNs = 0;
    long sleeps = 0;
  };
  Reading Now() const {
    Reading r;
    r.runQueueNs = RunQueueNs();
    struct rusage u {};
    ::getrusage(RUSAGE_THREAD, &u);
    r.sleeps = u.ru_nvcsw;
    r.at = std::chrono::steady_clock::now();
    return r;
  }
  bool HasRunQueue() const { return schedstat_ >= 0; }

 private:
  double RunQueueNs() const {
    if (schedstat_ < 0) return 0;
    char buf[96];
    const ssize_t n = ::pread(schedstat_, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    buf[n] = 0;
    unsigned long long onCpu = 0, waiting = 0;
    if (std::sscanf(buf, "%llu %llu", &onCpu, &waiting) != 2) return 0;
    return double(waiting);
  }
  int schedstat_;
};

// Per-iteration wall time, its part not spent waiting for a processor, and
// the sleeps, each reported as median, 10th and 90th percentile (µs).
struct WriteSamples {
  Samples wall{1 << 16}, disk{1 << 16}, runQueue{1 << 16};
  std::vector<double> sleeps;
  void Add(const ThreadClock::Reading& a, const ThreadClock::Reading& b) {
    const double wallNs = std::chrono::duration<double, std::nano>(b.at - a.at).count();
    const double rq = b.runQueueNs - a.runQueueNs;
    wall.AddNs(wallNs);
    runQueue.AddNs(rq);
    disk.AddNs(std::max(0.0, wallNs - rq));
    sleeps.push_back(double(b.sleeps - a.sleeps));
  }
  void Report(benchmark::State& state, const std::string& prefix) {
    state.counters[prefix + "median_us"] = wall.Percentile(0.5) / 1000;
    state.counters[prefix + "p10_us"] = wall.Percentile(0.1) / 1000;
    state.counters[prefix + "p90_us"] = wall.Percentile(0.9) / 1000;
    state.counters[prefix + "over_2ms_pct"] = wall.FractionOver(2e6) * 100;
    state.counters[prefix + "runqueue_median_us"] = runQueue.Percentile(0.5) / 1000;
    state.counters[prefix + "runqueue_p90_us"] = runQueue.Percentile(0.9) / 1000;
    state.counters[prefix + "disk_median_us"] = disk.Percentile(0.5) / 1000;
    state.counters[prefix + "disk_p90_us"] = disk.Percentile(0.9) / 1000;
    std::sort(sleeps.begin(), sleeps.end());
    double sum = 0;
    for (double v : sleeps) sum += v;
    state.counters[prefix + "sleeps_mean"] = sleeps.empty() ? 0 : sum / double(sleeps.size());
  }
};

// SetTotalCash: read and decode, change the gold, durable write (the new
// record written into the spare and its data flushed, the old file linked
// as the backup, renames, the folder flushed). Each iteration is timed on
// its own; the median is the figure, split into the disk's part and the
// wait for a processor.
void DurableWriteOnce(SaveFile& save, TruckGameData& record, std::int32_t cash, benchmark::State& state) {
  if (!ReadOp(save, record)) state.SkipWithError("read failed");
  record.TotalCash = cash;
  if (!save.Write(record)) state.SkipWithError("write failed");
}

void BM_SetTotalCash_DurableWrite(benchmark::State& state) {
  SaveFile& save = Save();
  TruckGameData record;
  ThreadClock clock;
  WriteSamples samples;
  std::int32_t cash = 0;
  for (auto _ : state) {
    const auto a = clock.Now();
    DurableWriteOnce(save, record, ++cash, state);
    samples.Add(a, clock.Now());
  }
  if (!ReadOp(save, record) || record.TotalCash != cash) state.SkipWithError("the last write was not read back");
  samples.Report(state, "");
}
BENCHMARK(BM_SetTotalCash_DurableWrite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The floor of a crash-safe replace on this disk, and the save write beside
// it, alternated per iteration so that both meet the same disk and the same
// load: the floor is the record written in place into a file whose blocks
// are on disk and its data flushed, then one rename in the folder and the
// folder flushed (the two flushes that ordering needs, and nothing else).
// "inplace_" is a single in-place write and flush, for reference only: it
// is not crash-safe (a torn write would leave neither record).
void BM_DurableWrite_AgainstTheFloor(benchmark::State& state) {
  SaveFile& save = Save();
  const auto bytes = kRecord.Encode();
  const std::string floorFile = Folder() + "/floor.bin", floorLink = Folder() + "/floor.link",
                    floorName = Folder() + "/floor.name";
  const int fd = ::open(floorFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()) || ::fsync(fd) != 0) {
    state.SkipWithError("cannot make the floor's file");
    return;
  }
  const int dir = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TruckGameData record;
  ThreadClock clock;
  WriteSamples ours, floor, inplace;
  std::int32_t cash = 0;
  bool ok = true;
  for (auto _ : state) {
    auto a = clock.Now();
    DurableWriteOnce(save, record, ++cash, state);
    auto b = clock.Now();
    ours.Add(a, b);

    a = clock.Now();
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()) && ::fdatasync(fd) == 0;
    ::unlink(floorLink.c_str());
    ok = ok && ::link(floorFile.c_str(), floorLink.c_str()) == 0;
    ok = ok && ::rename(floorLink.c_str(), floorName.c_str()) == 0 && ::fsync(dir) == 0;
    b = clock.Now();
    floor.Add(a, b);

    a = clock.Now();
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()) && ::fdatasync(fd) == 0;
    b = clock.Now();
    inplace.Add(a, b);
  }
  ::close(dir);
  ::close(fd);
  if (!ok) state.SkipWithError("a floor write failed");
  ours.Report(state, "save_");
  floor.Report(state, "floor_");
  inplace.Report(state, "inplace_");
}
BENCHMARK(BM_DurableWrite_AgainstTheFloor)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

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
