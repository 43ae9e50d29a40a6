#pragma once
// One running engine: the world, the scheduler, the clock, the systems and
// the app services. The frame loop is in frame_loop.cpp.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/world.h"
#include "platform/core/system.h"

namespace tr {

class AssetCache;
class TemplateCache;

struct EngineOptions {
  bool headless = true;
  std::string dataDir;     // empty: XDG data home + "/tumbleridge"
  std::string contentDir;  // empty: the build's content folder
  std::optional<uint64_t> seed;  // none: seeded from the clock
  bool echoLog = true;     // debug lines also go to stderr
};

struct Clock {
  uint64_t frame = 0;
  double time = 0;          // scaled, this frame
  double unscaledTime = 0;  // this frame
  double realTime = 0;      // real seconds since start (virtual headless)
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  int maxFixedStepsPerFrame = 8;
  double fixedAccumulator = 0;
  bool inFixedStep = false;
};

class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this thread's run; aborts when none is booted.
  static Engine& Current();
  static bool Exists();

  // Runs one frame that lasted realSeconds (see frame_loop.cpp).
  void Frame(double realSeconds);

  // Builds the scene now, replacing the current one; false (with the error
  // logged and in *error) when the file is missing or broken.
  bool LoadSceneNow(const std::string& name, std::string* error = nullptr);
  void RequestSceneLoad(std::string name) { pendingScene_ = std::move(name); }
  const std::string& activeScene() const { return activeScene_; }

  World& world() { return *world_; }
  Scheduler& scheduler() { return scheduler_; }
  Clock& clock() { return clock_; }
  const EngineOptions& options() const { return options_; }
  AssetCache& assets() { return *assets_; }
  TemplateCache& templates() { return *templates_; }
  std::mt19937_64& random() { return rng_; }

  void Log(std::string_view line);
  std::vector<std::string>& logLines() { return logLines_; }
  void Post(std::function<void()> fn);

  int sleepTimeout = 0;
  bool quitRequested = false;
  int exitCode = 0;

  const std::vector<std::unique_ptr<EngineSystem>>& systems() const { return systems_; }
  // `name` places it by the system order table (frame_loop.cpp); a system
  // without a name there is placed by its order().
  void AddSystem(std::unique_ptr<EngineSystem> s, std::string_view name = {});

 private:
  void RunPosted();
  EngineOptions options_;
  Clock clock_;
  Scheduler scheduler_;
  std::unique_ptr<World> world_;
  std::unique_ptr<AssetCache> assets_;
  std::unique_ptr<TemplateCache> templates_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  // Each system's place: its order value, then its row in the table.
  std::unordered_map<const EngineSystem*, std::pair<int, int>> systemPlaces_;
  void PlaceSystem(std::unique_ptr<EngineSystem> s, std::string_view name);
  std::string activeScene_;
  std::string pendingScene_;
  std::vector<std::string> logLines_;
  std::mt19937_64 rng_;
  std::mutex postMutex_;
  std::vector<std::function<void()>> posted_;
  Engine* previous_ = nullptr;
};

}  // namespace tr
