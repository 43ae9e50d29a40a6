// What a large remote-configuration document costs the main thread, frame by
// frame. The document is parsed on a worker thread; the frame loop's
// services pump only checks whether the parse is done and then applies it
// (the fetched values, and for a real-time update the compare with the
// values before). Frames run at 60 per second, one pump each. Each
// benchmark iteration is one response received and applied; the counters are
// what the pumps cost the main thread meanwhile (thread CPU time):
//   worst_frame_cpu_us   the costliest pump of the run (the frame a player feels)
//   worst_frame_wall_us  the same in wall time (on a busy machine also preemption)
//   apply_frame_cpu_us   the pump in which the document was applied, on average
//   frame_cpu_us         the mean pump
//   frames               frames from the request to the document applied
// The response is a flat object of N keys (the argument: about 1 KiB, 64 KiB
// and 1 MiB, the largest the game accepts), as a server could send.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <time.h>

#include "loopback_services.h"
#include "platform/services.h"

namespace {

namespace rc = tr::services::remote_config;
using Clock = std::chrono::steady_clock;

// A flat document of about `bytes` bytes; `version` changes every value.
std::string FlatDocument(std::size_t bytes, int version) {
  std::string doc = "{";
  for (int i = 0; doc.size() + 40 < bytes; ++i) {
    if (i) doc += ',';
    doc += "\"key_" + std::to_string(i) + "\":" + std::to_string(version * 1000003 + i);
  }
  return doc + "}";
}

class LargeConfig {
 public:
  explicit LargeConfig(std::size_t bytes, bool realtime) {
    bodies_[0] = FlatDocument(bytes, 1);
    bodies_[1] = FlatDocument(bytes, 2);
    // Every answer is another version, with an etag of its own, at once.
    services_.server().Get("/config", [this](const httplib::Request&, httplib::Response& res) {
      const int n = served_++;
      res.set_header("ETag", "\"v" + std::to_string(n) + "\"");
      res.set_content(bodies_[n % 2], "application/json");
    });
    services_.Configure([&](tr::services::Settings& s) {
      s.realtimeUpdates = realtime;
      s.realtimeWaitSeconds = 0;
      s.realtimeMinIntervalSeconds = 0;
      s.realtimeRetrySeconds = 0;
    });
  }

 private:
  std::string bodies_[2];
  std::atomic<int> served_{0};
  // Last, so that the server stops before the bodies it serves go.
  tr::bench::LoopbackServices services_{"tr_remote_config_frame_bench"};
};

// Thread CPU time: what the pump itself costs, whatever else the machine
// runs meanwhile (wall time is kept too; on a busy machine it also holds the
// times the thread was not running).
double ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Frames at 60 per second: one pump each, timed, then the rest of the frame asleep.
struct Frames {
  static constexpr auto kFrame = std::chrono::microseconds(16667);
  double worstCpu = 0, worstWall = 0, totalCpu = 0, applyCpu = 0;
  long frames = 0, applied = 0;
  Clock::time_point next = Clock::now();

  // One frame; `applied` tells whether the document was applied in it.
  template <class Done>
  bool Pump(Done done) {
    const bool before = done();
    const double c0 = ThreadCpuMicros();
    const auto t0 = Clock::now();
    tr::services::Pump();
    const double cpu = ThreadCpuMicros() - c0;
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    worstCpu = std::max(worstCpu, cpu);
    worstWall = std::max(worstWall, wall);
    totalCpu += cpu;
    ++frames;
    const bool now = done();
    if (now && !before) {
      applyCpu += cpu;
      ++applied;
    }
    next += kFrame;
    std::this_thread::sleep_until(next);
    if (Clock::now() > next + kFrame) next = Clock::now();  // fell behind: no catching up
    return now;
  }
};

void Report(benchmark::State& state, const Frames& f, std::size_t bytes) {
  state.counters["worst_frame_cpu_us"] = f.worstCpu;
  state.counters["worst_frame_wall_us"] = f.worstWall;
  state.counters["apply_frame_cpu_us"] = f.applied ? f.applyCpu / double(f.applied) : 0.0;
  state.counters["frame_cpu_us"] = f.frames ? f.totalCpu / double(f.frames) : 0.0;
  state.counters["frames"] = f.applied ? double(f.frames) / double(f.applied) : 0.0;
  state.counters["doc_bytes"] = double(bytes);
}

std::size_t Bytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// A fetch of the document, pumped frame by frame until its completion ran.
void BM_FetchLargeDocumentFrames(benchmark::State& state) {
  LargeConfig c(Bytes(state), false);
  Frames f;
  for (auto _ : state) {
    bool done = false, ok = false;
    rc::FetchAsync(std::chrono::seconds(0), [&](const tr::services::TaskResult& r) {
      done = true;
      ok = !r.faulted;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!f.Pump([&] { return done; }) && Clock::now() < deadline) {
    }
    if (!ok) {
      state.SkipWithError("the fetch did not succeed");
      break;
    }
  }
  Report(state, f, Bytes(state));
}
BENCHMARK(BM_FetchLargeDocumentFrames)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// Real-time updates: every poll brings a new version of the document, which
// is compared with the values before and handed to the listener.
void BM_RealtimeUpdateOfLargeDocumentFrames(benchmark::State& state) {
  LargeConfig c(Bytes(state), true);
  int updates = 0;
  const auto id = rc::AddConfigUpdateListener([&](const rc::ConfigUpdate& u) {
    if (!u.hasError && !u.updatedKeys.empty()) ++updates;
  });
  Frames f;
  for (auto _ : state) {
    const int before = updates;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!f.Pump([&] { return updates != before; }) && Clock::now() < deadline) {
    }
    if (updates == before) {
      state.SkipWithError("no real-time update arrived");
      break;
    }
  }
  rc::RemoveConfigUpdateListener(id);
  Report(state, f, Bytes(state));
}
BENCHMARK(BM_RealtimeUpdateOfLargeDocumentFrames)
    ->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
