// Peak memory of the game in a window, the way a player runs it: the game
// executable started as a process of its own straight into "PlayMode" at the
// Village (jeep 1, trailer 1, a fixed seed, so always the same spawn point),
// 1280x720, on SDL's offscreen video driver and so on this machine's GL
// (llvmpipe here), at each quality level (--quality). A script drives with the
// cockpit showing: the autopilot turns in the yard and backs onto the trailer,
// drives into the cargo zone, the first job is taken in "Easy" and the rig
// sets off for the Harbour until --max-seconds ends the run: 75 s at levels 0
// and 1 (the default is 0), longer at the higher levels, whose frames come
// slower on a software rasteriser (on a busy machine they may not get as far).
//  - peak_rss_mb: the process's peak resident memory (the kernel's high-water
//    mark, from wait4), everything counted: the game, the GL driver's copies
//    and code, the libraries. Goal: 200 MB at the default level.
//  - reached: how far the script got (1 cockpit shown, 2 trailer hitched,
//    3 job taken and on the road); levels 0 and 1 fail below 3, the others
//    only when the cockpit never showed. exit is the game's exit code (0, or 1 for a script step that
//    failed after that).
// The six levels take about thirteen minutes. TR_GAME_BINARY in the
// environment measures another build of the game (before and after a change).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Not offline: without the internet the drive start-up holds the game until it is back.
constexpr const char* kScript =
    "wait-until active Canvas/PlayPanel timeout 30\n"
    "log mark: cockpit shown\n"
    "autopilot trailer\n"
    "log mark: trailer hitched\n"
    "autopilot cargo\n"
    "click Canvas/JobCargoSelectionPanel/Jobs/Job0\n"
    "click Canvas/JobCargoSelectionPanel/LetsPlayBtn\n"
    "click Canvas/ModeSelectionPanel/EasyMode\n"
    "log mark: job taken\n"
    "autopilot finish\n";

struct Outcome {
  int status = -1;
  double peakMb = 0;
  std::string log;
};

// Runs the game with args in a fresh data folder; its output goes to a file there.
Outcome RunGame(const fs::path& dir, const std::vector<std::string>& args) {
  Outcome out;
  const std::string logPath = (dir / "game.log").string();
  const char* other = std::getenv("TR_GAME_BINARY");
  std::vector<std::string> argv{other && *other ? other : TR_GAME_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!freopen(logPath.c_str(), "w", stdout) || !freopen(logPath.c_str(), "a", stderr)) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (pid < 0) return out;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return out;
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  out.log = text.str();
  return out;
}

void BM_PlayModeWindowMemory(benchmark::State& state) {
  const int quality = static_cast<int>(state.range(0));
  const double seconds = quality <= 1 ? 75 : quality <= 3 ? 130 : 160;
  const int needed = quality <= 1 ? 3 : 1;
  char tmpl[] = "/tmp/tr_window_memory_XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir(tmpl);
  std::ofstream(dir / "drive.script") << kScript;
  Outcome run;
  for (auto _ : state) {
    run = RunGame(dir, {"--data-dir", (dir / "data").string(), "--seed", "1", "--start-scene", "PlayMode", "--job",
                        "start=Village,destination=Harbour,trailer=1,jeep=1", "--size", "1280x720", "--quality",
                        std::to_string(quality), "--script", (dir / "drive.script").string(), "--max-seconds",
                        std::to_string(seconds)});
  }
  int reached = 0;
  for (const char* mark : {"mark: cockpit shown", "mark: trailer hitched", "mark: job taken"})
    if (run.log.find(mark) != std::string::npos) ++reached;
  fs::remove_all(dir);
  state.counters["peak_rss_mb"] = run.peakMb;
  state.counters["reached"] = reached;
  state.counters["exit"] = run.status;
  if (reached < needed) {
    const std::string tail = run.log.size() > 600 ? run.log.substr(run.log.size() - 600) : run.log;
    state.SkipWithError(("the drive did not get " + std::string(needed == 3 ? "onto the road" : "to the cockpit") +
                         " (exit " + std::to_string(run.status) + ", peak " + std::to_string(run.peakMb) + " MB): " + tail)
                            .c_str());
  }
}
BENCHMARK(BM_PlayModeWindowMemory)
    ->ArgName("quality")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
