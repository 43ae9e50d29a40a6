// The scene "PlayMode" in the 2 km world:
//  - BM_PlayModeStartupCpu: CPU of the start-up's work (scene load, world,
//    trailer, jeep, minimap, controls, sky), the waits of the loading bar left
//    out: this process's CPU time over every frame until the cockpit shows,
//    less that of as many frames of the running scene afterwards (wall_ms is
//    the same in wall-clock time, which a busy machine inflates). cold:1 with
//    the templates not yet parsed (the first run of a process), cold:0 with
//    them cached (a restart). Each run must end with the jeep on a Village
//    spawn point and the trailer on its marker, in the whole world. Goal:
//    150 ms for both.
//  - BM_PlayModeHeadlessMemory: the peak resident memory of a headless run,
//    the first start-up (peak_first_mb) and then a restart of the same
//    process (peak_restart_mb), the scene checked as above after each. The
//    peak is reset before the run, so earlier benchmarks of this process do
//    not count. Goal: 60 MB.
//  - BM_PlayModeHeadlessRealTime: 60 s of driving through the whole frame
//    loop: jeep 1 with trailer 1 hitched and its six straw bales fixed
//    ("Easy"), driven by the autopilot out of the Village yard and along the
//    road to the Mine (the hitching and the cargo zone before it untimed).
//    The run fails unless the jeep really drove: a path of 300 m or more
//    (moved_m, the sum of each frame's displacement), never below the
//    terrain, never rolled over, never above its top speed, the leg still
//    being driven at the end. x_realtime is simulated seconds per wall-clock
//    second. peak_rss_mb is the process's peak.
//  - BM_PlayModeFrameGameCpu: the game side of one windowed frame at the
//    Village (the busiest yard, trees all round): the engine frame and the
//    frame handed to the null renderer, whose draw lists cover every camera
//    (the main view, the minimap's render target and, with mirrors:1, both
//    side mirrors' render targets). Goal: 1.5 ms per frame with the mirrors on.
//  - BM_PlayModeCockpitFrameGameCpu: the same with the whole cockpit busy: the
//    jeep driving at about 30 km/h (speedometer, rev counter, clutch and fuel
//    gauges moving), the hazard lights ticking, the low beams on, the seat-belt
//    warning chiming and blinking, the speed limiter open and both mirrors on.
//    Goal: 1.5 ms per frame.
//  - BM_PlayModeFrame1280x720: whole frames with GLES at each quality level,
//    and at two levels with both side mirrors drawing (mirrors:1); main_cpu_ms
//    is the CPU time of the main thread per frame (game, renderer and the
//    driver's share on it; llvmpipe rasterises on threads of its own).
//  - BM_WholeJobHeadless: a whole job with jeep 1 and trailer 1, driven by the
//    autopilot through the whole engine from the spawn to the payout: hitch,
//    cargo zone, the straw bales picked on the panel, the road. tough:0
//    "Easy" (the six bales become fixed parts of the trailer after 2 s) and
//    tough:1/bales:6 "Tough" with the six bales as picked, Quarry to Mine;
//    tough:1/bales:30 "Tough" with the picked load swapped for thirty bales in
//    two tiers (five loads), every one a body, Village to Mine. The job must
//    be delivered with every bale on the bed,
//    or the benchmark fails; x_cpu is game seconds per second of the
//    process's CPU, x_realtime per wall-clock second.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "game/drive/autopilot.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicle_game.h"
#include "game/drive/vehicles_handler.h"
#include "platform/physics.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "support/content_engine.h"
#include "support/trailer_rig.h"

namespace tr {
namespace {

constexpr double kDt = 1.0 / 60.0;

// Drives one autopilot leg to its end, stepping `frame` (at most 15 minutes
// of game time); "" when the jeep arrived, else why it did not.
template <class Frame>
std::string DriveLeg(Autopilot* pilot, Autopilot::Leg leg, Frame&& frame) {
  std::string failure;
  if (!pilot->Begin(leg, &failure)) return failure.empty() ? "the leg did not begin" : failure;
  for (int i = 0; i < 900 * 60 && pilot->status() == Autopilot::Status::Driving; ++i) frame();
  if (pilot->status() == Autopilot::Status::Arrived) return "";
  return pilot->failure().empty() ? "the leg did not end in 15 minutes" : pilot->failure();
}

// The straw bales (job 3) picked on the cargo panel as its buttons pick them,
// then the mode ("EasyMode" or "ToughMode").
void PickStrawBales(PlayController* play, const char* mode) {
  play->SelectJobCargo(3);
  play->OnBtnClick("LetsPlay");
  play->OnBtnClick(mode);
}

double PeakRssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Starts the peak over: what earlier benchmarks of this process freed goes back
// to the system and the kernel's high-water mark is set to the current size.
bool ResetPeakRss() {
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

float Horizontal(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

class Run {
 public:
  explicit Run(bool headless, const char* job = "start=Village,destination=Mine,trailer=1,jeep=1")
      : engine("tr_playmode_bench", headless, 3) {
    const ScriptCommand* cmd = FindScriptCommand("job");
    ok_ = cmd && (*cmd)({job}).empty();
  }
  bool Load(benchmark::State& state) {
    std::string err;
    ok_ = ok_ && engine->LoadSceneNow("PlayMode", &err);
    if (!ok_) state.SkipWithError(("PlayMode did not start: " + err).c_str());
    return ok_;
  }
  bool CockpitShown() const {
    auto* play = FindObjectOfType<PlayController>();
    return play && play->PlayPanel && play->PlayPanel->activeInHierarchy();
  }
  GameObject* Jeep() const {
    auto* h = FindObjectOfType<GamePlayVehiclesHandler>();
    return h ? h->Vehicle.get() : nullptr;
  }
  // Empty when the whole world is there (all 64 terrain chunks), the jeep
  // stands on one of the start's spawn points and the trailer on the start's
  // marker, neither fallen nor thrown; otherwise what is wrong.
  std::string Misplaced(const std::string& start = "Village") const {
    auto* play = FindObjectOfType<PlayController>();
    auto* h = FindObjectOfType<GamePlayVehiclesHandler>();
    if (!play || !play->Environment || !h) return "no world";
    if (FindObjectsOfType<TerrainCollider>().size() != 64) return "not all the terrain chunks are there";
    GameObject* jeep = h->Vehicle.get();
    GameObject* trailer = play->Trailer.get();
    if (!jeep || !trailer) return "no jeep or no trailer";
    if (!h->SpawnPoint || !h->SpawnPoint->transform().parent() || h->SpawnPoint->transform().parent()->gameObject()->name() != start)
      return "the jeep is not on a spawn point of " + start;
    const Vec3 spawn = h->SpawnPoint->transform().position(), at = jeep->transform().position();
    if (Horizontal(at, spawn) > 0.5f || std::abs(at.y - spawn.y) > 2.0f) return "the jeep is away from its spawn point";
    GameObject* marker = FindObjectAtPath("Locations/CargoTrailerPositions/" + start);
    if (!marker) return "no trailer marker for " + start;
    const Vec3 mark = marker->transform().position(), tr = trailer->transform().position();
    if (Horizontal(tr, mark) > 0.3f || std::abs(tr.y - mark.y) > 2.0f) return "the trailer is away from its marker";
    return {};
  }
  // Loads the scene and steps it until the cockpit shows and checks it; false
  // (the benchmark skipped with the reason) if it did not start as it should.
  bool Start(benchmark::State& state, int* frames = nullptr) {
    if (!Load(state)) return false;
    int n = 0;
    for (; n < 600 && !CockpitShown(); ++n) engine->Frame(kDt);
    if (frames) *frames = n;
    return Check(state);
  }
  bool Check(benchmark::State& state) const {
    std::string why = CockpitShown() ? Misplaced() : "the cockpit did not show";
    if (!why.empty()) state.SkipWithError(why.c_str());
    return why.empty();
  }
  bench::ContentEngine engine;

 private:
  bool ok_ = false;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_PlayModeStartupCpu(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  int frames = 0;
  double wall = 0;
  for (auto _ : state) {
    Run run(true);
    if (!cold && !run.Start(state)) return;  // parse the templates once, as a first run does
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    if (!run.Load(state)) return;
    frames = 0;
    while (!run.CockpitShown() && frames < 600) {
      run.engine->Frame(kDt);
      ++frames;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = ProcessCpuSeconds();
    for (int i = 0; i < frames; ++i) run.engine->Frame(kDt);
    const auto t2 = std::chrono::steady_clock::now();
    const double c2 = ProcessCpuSeconds();
    if (!run.Check(state)) return;
    state.SetIterationTime(std::max(0.0, (c1 - c0) - (c2 - c1)));
    wall += std::max(0.0, Seconds(t0, t1) - Seconds(t1, t2));
  }
  state.counters["frames"] = frames;
  state.counters["wall_ms"] = 1000.0 * wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayModeStartupCpu)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_PlayModeHeadlessMemory(benchmark::State& state) {
  double first = 0, restart = 0;
  for (auto _ : state) {
    if (!ResetPeakRss()) {
      state.SkipWithError("cannot reset the peak resident size");
      return;
    }
    Run run(true);
    if (!run.Start(state)) return;
    for (int i = 0; i < 120; ++i) run.engine->Frame(kDt);
    first = PeakRssMb();
    if (!run.Start(state)) return;  // the restart loads the scene again
    for (int i = 0; i < 120; ++i) run.engine->Frame(kDt);
    restart = PeakRssMb();
  }
  state.counters["peak_first_mb"] = first;
  state.counters["peak_restart_mb"] = restart;
}
BENCHMARK(BM_PlayModeHeadlessMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlayModeHeadlessRealTime(benchmark::State& state) {
  double simulated = 0, wall = 0, travelled = 0;
  for (auto _ : state) {
    Run run(true);
    if (!run.Start(state)) return;
    auto* play = FindObjectOfType<PlayController>();
    GameObject* jeep = run.Jeep();
    auto* car = jeep ? jeep->GetComponent<VehicleController>() : nullptr;
    if (!play || !car) {
      state.SkipWithError("no cockpit or jeep");
      return;
    }
    // Untimed: hitch the trailer, load it in the cargo zone, then out on the road.
    auto* pilot = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
    std::string failure;
    auto step = [&] { run.engine->Frame(kDt); };
    for (Autopilot::Leg leg : {Autopilot::Leg::Trailer, Autopilot::Leg::Cargo})
      if (failure.empty()) failure = DriveLeg(pilot, leg, step);
    if (failure.empty()) {
      PickStrawBales(play, "EasyMode");
      for (int i = 0; i < 150; ++i) run.engine->Frame(kDt);  // "Easy" fixes the load after 2 s
      car->RefillFuel();
      pilot->Begin(Autopilot::Leg::Finish, &failure);
    }
    if (!failure.empty()) {
      state.SkipWithError(("the jeep did not set out on the road: " + failure).c_str());
      return;
    }
    const std::vector<TerrainCollider*> ground = FindObjectsOfType<TerrainCollider>();
    Vec3 last = jeep->transform().position();
    float fastest = 0.0f, lowest = 0.0f, leastUp = 1.0f;  // lowest: metres above the terrain at the worst
    bool overGround = false;
    travelled = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 60 * 60 && pilot->status() == Autopilot::Status::Driving; ++i) {
      run.engine->Frame(kDt);
      const Vec3 at = jeep->transform().position();
      travelled += glm::length(at - last);
      last = at;
      fastest = std::max(fastest, car->speed);
      leastUp = std::min(leastUp, jeep->transform().up().y);
      for (TerrainCollider* g : ground) {
        const float h = g->SampleHeight(at.x, at.z);
        if (std::isnan(h)) continue;
        lowest = overGround ? std::min(lowest, at.y - h) : at.y - h;
        overGround = true;
        break;
      }
    }
    wall += Seconds(t0, std::chrono::steady_clock::now());
    simulated += 60.0;
    std::string why;
    if (pilot->status() != Autopilot::Status::Driving)
      why = "the autopilot stopped driving before 60 s: " + (pilot->failure().empty() ? std::string("arrived") : pilot->failure());
    else if (travelled < 300.0)
      why = "the jeep drove only " + std::to_string(travelled) + " m in 60 s";
    else if (!overGround || lowest < -1.0f)
      why = "the jeep went below the terrain";
    else if (leastUp < 0.45f)
      why = "the jeep rolled over";
    else if (fastest > car->maxspeed)
      why = "the jeep went " + std::to_string(fastest) + " km/h, above its top speed";
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.counters["x_realtime"] = simulated / wall;
  state.counters["moved_m"] = travelled;
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_PlayModeHeadlessRealTime)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlayModeFrameGameCpu(benchmark::State& state) {
  Run run(true);
  if (!run.Start(state)) return;
  if (state.range(0) != 0) {
    auto* play = FindObjectOfType<PlayController>();
    for (int i = 0; i < 3 && play; ++i) play->OnBtnClick("SideMirrors");  // Off -> Left -> Right -> Both
    if (!play || play->SideMirrorState != "Both") {
      state.SkipWithError("the side mirrors did not come on");
      return;
    }
  }
  auto renderer = render::CreateNullRenderer();
  for (int i = 0; i < 30; ++i) {
    run.engine->Frame(kDt);
    Graphics::DrawFrame(*renderer, 1280, 720);
  }
  for (auto _ : state) {
    run.engine->Frame(kDt);
    Graphics::DrawFrame(*renderer, 1280, 720);
  }
  const render::FrameStats& s = renderer->stats();
  state.counters["draws"] = s.drawCalls;
  state.counters["culled"] = s.culled;
  state.counters["cameras"] = s.cameras;
}
BENCHMARK(BM_PlayModeFrameGameCpu)->ArgName("mirrors")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WholeJobHeadless(benchmark::State& state) {
  const bool tough = state.range(0) != 0;
  const bool thirty = state.range(1) == rig::kToughBales;
  double game = 0, wall = 0, cpu = 0;
  int delivered = 0, pieces = 0, onBed = 0;
  std::vector<Rigidbody*> bales;
  std::string failure;
  // The templates parsed once, as by an earlier job of the same process: the
  // timed job is the scene loaded again, as the next job or a restart loads it.
  // Thirty bales in two tiers stand higher than trailer 1's sides: on the
  // Quarry's road the autopilot's careful drive loses one, on the Village's it keeps them.
  Run run(true, thirty ? "start=Village,destination=Mine,trailer=1,jeep=1" : "start=Quarry,destination=Mine,trailer=1,jeep=1");
  if (!run.Load(state)) return;
  for (int i = 0; i < 300 && !run.CockpitShown(); ++i) run.engine->Frame(kDt);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    if (!run.Load(state)) return;
    auto frame = [&] {
      run.engine->Frame(kDt);
      game += kDt;
    };
    for (int i = 0; i < 300 && !run.CockpitShown(); ++i) frame();
    auto* play = FindObjectOfType<PlayController>();
    auto* pilot = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
    for (Autopilot::Leg leg : {Autopilot::Leg::Trailer, Autopilot::Leg::Cargo, Autopilot::Leg::Finish}) {
      // A full tank for the road (the autopilot passes the fuel stations by).
      if (leg == Autopilot::Leg::Finish)
        if (GameObject* jeep = run.Jeep()) jeep->GetComponent<VehicleController>()->RefillFuel();
      failure = DriveLeg(pilot, leg, frame);
      if (!failure.empty()) break;
      if (leg == Autopilot::Leg::Cargo) {
        PickStrawBales(play, tough ? "ToughMode" : "EasyMode");
        bales.clear();
        if (thirty && play->Trailer) {  // the picked load swapped for thirty bales
          if (GameObject* picked = play->Trailer->FindChild("CargoItems/StrawBales")) picked->SetActive(false);
          bales = rig::LoadToughBales(play->Trailer.get());
        }
        for (int i = 0; i < 150; ++i) frame();  // "Easy" fixes the load after 2 s
        pieces = 0;
        if (play->Trailer && !thirty)
          for (Rigidbody* rb : play->Trailer->GetComponentsInChildren<Rigidbody>())
            if (rb->gameObject() != play->Trailer.get()) bales.push_back(rb);
        pieces = static_cast<int>(bales.size());
        if (tough && pieces != state.range(1)) {
          state.SkipWithError(("the Tough load has " + std::to_string(pieces) + " bodies").c_str());
          return;
        }
      }
      if (leg == Autopilot::Leg::Finish) {
        ++delivered;
        onBed = play->Trailer ? rig::CountOnBed(play->Trailer.get(), bales) : 0;
      }
    }
    wall += Seconds(t0, std::chrono::steady_clock::now());
    cpu += ProcessCpuSeconds() - c0;
  }
  if (!failure.empty() || delivered == 0) {
    state.SkipWithError(("the job was not delivered: " + failure).c_str());
    return;
  }
  if (onBed != pieces) {
    state.SkipWithError((std::to_string(pieces - onBed) + " of " + std::to_string(pieces) + " bales fell off the bed").c_str());
    return;
  }
  state.counters["delivered"] = delivered;
  state.counters["cargo_bodies"] = pieces;
  state.counters["game_s"] = game;
  state.counters["x_realtime"] = game / wall;
  state.counters["x_cpu"] = game / cpu;  // the same per second of this process's CPU (a busy machine aside)
}
BENCHMARK(BM_WholeJobHeadless)
    ->ArgNames({"tough", "bales"})
    ->Args({0, 6})
    ->Args({1, 6})
    ->Args({1, rig::kToughBales})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_PlayModeCockpitFrameGameCpu(benchmark::State& state) {
  Run run(true);
  if (!run.Start(state)) return;
  auto* play = FindObjectOfType<PlayController>();
  GameObject* jeep = run.Jeep();
  auto* car = jeep ? jeep->GetComponent<VehicleController>() : nullptr;
  auto* game = jeep ? jeep->GetComponent<VehicleGame>() : nullptr;
  if (!play || !car || !game) {
    state.SkipWithError("no cockpit or jeep");
    return;
  }
  for (const char* b : {"SideMirrors", "SideMirrors", "SideMirrors", "Light", "HazardLight", "SpeedChangeHolder"})
    play->OnBtnClick(b);
  game->KillOrStartEngine();
  car->readInput = false;
  // Round and round in the yard, so the jeep keeps moving however long the run.
  auto drive = [&] {
    car->throttleInput = car->speed < 30.0f ? 0.7f : 0.0f;
    car->steerInput = 0.5f;
    run.engine->Frame(kDt);
  };
  for (int i = 0; i < 8 * 60; ++i) drive();
  if (!car->engineRunning() || car->speed < 15.0f || !play->IsCheckingSeatBelt) {
    state.SkipWithError("the jeep is not driving with the belt warning on");
    return;
  }
  auto renderer = render::CreateNullRenderer();
  for (auto _ : state) {
    drive();
    Graphics::DrawFrame(*renderer, 1280, 720);
  }
  state.counters["kmh_at_end"] = car->speed;
  state.counters["cameras"] = renderer->stats().cameras;
}
BENCHMARK(BM_PlayModeCockpitFrameGameCpu)->Unit(benchmark::kMicrosecond);

// The game side of every frame of a whole job, Village to Mine: hitching, the
// cargo zone, the bales fixed ("Easy"), then the road over fords, through mud
// and past the forests whose scenery comes and goes, with both mirrors and the
// low beams on and every frame handed to the null renderer. Each frame's CPU
// time of this thread; p50/p99/max in microseconds, where the slowest frame
// was (x, z) and how many frames took over 1.5 ms. The first frame, which
// loads the meshes and pictures drawn (first_us), is left out of the maximum.
// The job must be delivered.
void BM_PlayModeJobFrameGameCpu(benchmark::State& state) {
  std::vector<double> us;
  double worst = -1;
  Vec3 worstAt{0.0f};
  std::string failure;
  bool delivered = false;
  for (auto _ : state) {
    Run run(true);
    if (!run.Start(state)) return;
    auto* play = FindObjectOfType<PlayController>();
    for (const char* b : {"SideMirrors", "SideMirrors", "SideMirrors", "Light"}) play->OnBtnClick(b);
    if (play->SideMirrorState != "Both") {
      state.SkipWithError("the side mirrors did not come on");
      return;
    }
    auto renderer = render::CreateNullRenderer();
    us.clear();
    us.reserve(20000);
    auto frame = [&] {
      const double c0 = ThreadCpuSeconds();
      run.engine->Frame(kDt);
      Graphics::DrawFrame(*renderer, 1280, 720);
      const double t = (ThreadCpuSeconds() - c0) * 1e6;
      us.push_back(t);
      if (us.size() > 1 && t > worst) {  // the first frame loads what is drawn: first_us
        worst = t;
        if (GameObject* jeep = run.Jeep()) worstAt = jeep->transform().position();
      }
    };
    auto* pilot = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
    for (Autopilot::Leg leg : {Autopilot::Leg::Trailer, Autopilot::Leg::Cargo, Autopilot::Leg::Finish}) {
      if (leg == Autopilot::Leg::Finish)
        if (GameObject* jeep = run.Jeep()) jeep->GetComponent<VehicleController>()->RefillFuel();
      failure = DriveLeg(pilot, leg, frame);
      if (!failure.empty()) break;
      if (leg == Autopilot::Leg::Cargo) {
        PickStrawBales(play, "EasyMode");
        for (int i = 0; i < 150; ++i) frame();
      }
      if (leg == Autopilot::Leg::Finish) delivered = true;
    }
  }
  if (!delivered || us.empty()) {
    state.SkipWithError(("the job was not delivered: " + failure).c_str());
    return;
  }
  std::vector<double> sorted = us;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))]; };
  state.counters["frames"] = static_cast<double>(us.size());
  state.counters["first_us"] = us.front();
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = worst;
  state.counters["max_at_x"] = worstAt.x;
  state.counters["max_at_z"] = worstAt.z;
  state.counters["over_1_5ms"] = static_cast<double>(std::count_if(us.begin(), us.end(), [](double t) { return t > 1500.0; }));
}
BENCHMARK(BM_PlayModeJobFrameGameCpu)->Unit(benchmark::kSecond)->Iterations(1);

// The frames of a start-up in the window at 1280x720, from the scene load
// until 2 s after the cockpit shows, each frame's main-thread CPU time:
// loading_worst_ms, the slowest frame behind the loading panel (the world
// built, what it draws loaded and uploaded), first_ms the frame that shows
// the cockpit, after_worst_ms the slowest of the 2 s after it; peak_rss_mb
// the process's peak. Opens the
// window, so it runs after the headless ones.
void BM_PlayModeStartFrames1280x720(benchmark::State& state) {
  WindowSettings ws;
  ws.width = 1280;
  ws.height = 720;
  ws.vsync = false;
  Graphics::ConfigureWindow(ws);
  double loadingWorst = 0, first = 0, afterWorst = 0;
  for (auto _ : state) {
    Run run(false);
    if (!run.Load(state)) return;
    loadingWorst = first = afterWorst = 0;
    auto frame = [&] {
      const double c0 = ThreadCpuSeconds();
      run.engine->Frame(kDt);
      glFinish();
      return (ThreadCpuSeconds() - c0) * 1e3;
    };
    // The frame that shows the cockpit draws it first.
    for (int n = 0; n < 600 && !run.CockpitShown(); ++n) {
      const double ms = frame();
      if (run.CockpitShown()) first = ms;
      else loadingWorst = std::max(loadingWorst, ms);
    }
    if (!Graphics::renderer()) {
      state.SkipWithError("no OpenGL ES window");
      return;
    }
    if (!run.Check(state)) return;
    for (int i = 0; i < 120; ++i) afterWorst = std::max(afterWorst, frame());
  }
  state.counters["loading_worst_ms"] = loadingWorst;
  state.counters["first_ms"] = first;
  state.counters["after_worst_ms"] = afterWorst;
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_PlayModeStartFrames1280x720)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Opens the window (once per process), so it runs after the headless ones.
void BM_PlayModeFrame1280x720(benchmark::State& state) {
  WindowSettings ws;
  ws.width = 1280;
  ws.height = 720;
  ws.vsync = false;
  Graphics::ConfigureWindow(ws);
  {
    Run run(false);
    if (!run.Load(state)) return;
    run.engine->Frame(kDt);
    if (!Graphics::renderer()) {
      state.SkipWithError("no OpenGL ES window");
      return;
    }
    QualitySettings::SetQualityLevel(static_cast<int>(state.range(0)));
    for (int i = 0; i < 240 && !run.CockpitShown(); ++i) run.engine->Frame(kDt);
    if (state.range(1) != 0)
      if (auto* play = FindObjectOfType<PlayController>())
        for (int i = 0; i < 3; ++i) play->OnBtnClick("SideMirrors");  // both mirrors draw
    for (int i = 0; i < 30; ++i) run.engine->Frame(kDt);
    glFinish();
    double mainCpu = 0;
    for (auto _ : state) {
      const double c0 = ThreadCpuSeconds();
      run.engine->Frame(kDt);
      mainCpu += ThreadCpuSeconds() - c0;  // the game, the renderer and the driver's work on this thread
      glFinish();
    }
    const render::FrameStats& s = Graphics::renderer()->stats();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["main_cpu_ms"] = 1000.0 * mainCpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["draws"] = s.drawCalls;
    state.counters["instanced"] = s.instanced;
    state.counters["triangles"] = s.triangles;
    state.counters["peak_rss_mb"] = PeakRssMb();
    QualitySettings::ResetForTests();
  }
}
BENCHMARK(BM_PlayModeFrame1280x720)
    ->ArgNames({"quality", "mirrors"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0}})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
