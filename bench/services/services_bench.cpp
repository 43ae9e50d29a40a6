// What the services cost the frame loop: an idle pump, typed reads of remote
// values, logging an event, and one loopback GET from send to completion.
#include <benchmark/benchmark.h>

#include <thread>

#include "loopback_services.h"

namespace {

namespace rc = tr::services::remote_config;

// Configured with a local document already active, no listener, no uploads.
class Configured {
 public:
  // Adds the routes first, since Configure() starts the server. When the constructor returns
  // normally the document is meant to be active, so the benchmarks read fetched values.
  Configured() {
    services_.server().Get("/config", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"isOffline":false,"skipAdOnMainPlayBtn":true,"eagleMaxAdsToUnlock":3,)"
                      R"("autoAdBrakeInterval":120,"miniAdBreakInterval":4})",
                      "application/json");
    });
    services_.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    services_.Configure();
    bool done = false;
    // Activation starts from the fetch's completion, so it cannot run before the fetch has ended.
    // Both need the pump below to get on; `done` is set only by the second. Neither callback looks
    // at the task result.
    rc::FetchAsync(std::chrono::seconds(0), [&](const tr::services::TaskResult&) {
      rc::ActivateAsync([&](const tr::services::TaskResult&, bool) { done = true; });
    });
    tr::test::PumpUntil([] { tr::services::Pump(); }, [&] { return done; });
  }
  std::string url(const std::string& path) const { return services_.url(path); }

 private:
  tr::bench::LoopbackServices services_{"tr_services_bench"};
};

// Setting up happens before the loop and is not timed; this holds for the other benchmarks here
// too.
void BM_PumpIdle(benchmark::State& state) {
  Configured c;
  for (auto _ : state) tr::services::Pump();
}
BENCHMARK(BM_PumpIdle);

// One iteration is all five reads, so divide the time by five for a single one.
void BM_ReadFiveValues(benchmark::State& state) {
  Configured c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rc::GetBoolean("isOffline"));
    benchmark::DoNotOptimize(rc::GetBoolean("skipAdOnMainPlayBtn"));
    benchmark::DoNotOptimize(rc::GetLong("eagleMaxAdsToUnlock"));
    benchmark::DoNotOptimize(rc::GetLong("autoAdBrakeInterval"));
    benchmark::DoNotOptimize(rc::GetLong("miniAdBreakInterval"));
  }
}
BENCHMARK(BM_ReadFiveValues);

void BM_LogEvent(benchmark::State& state) {
  Configured c;
  for (auto _ : state) tr::services::analytics::LogEvent("most_played_vehicle_03");
}
BENCHMARK(BM_LogEvent);

// Polls without sleeping, so no sleep interval is added to the latency. Wall time is reported
// because the round trip includes the server's work on another thread.
void BM_LoopbackGetThroughPump(benchmark::State& state) {
  Configured c;
  const std::string url = c.url("/ping");
  for (auto _ : state) {
    auto h = tr::web::Get(url);
    while (!h.isDone()) tr::web::PumpCompletions();
  }
}
BENCHMARK(BM_LoopbackGetThroughPump)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
