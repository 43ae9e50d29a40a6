/*
 * Owns the lifetime of an engine and backs the platform's static entry points. Constructing an
 * Engine makes it current for its thread, fills in default folders, seeds the random generator and
 * builds the registered systems in their run order; the Time, App, Random and logging functions
 * then forward to the current engine. Named factories, commands, tasks and conditions live in
 * process-wide maps outside any engine, so factories must be registered before the engine that
 * should use them is constructed.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>

#include "engine/core/asset_cache.h"
#include "engine/core/loader.h"
#include "platform/core/app.h"
#include "platform/core/component.h"
#include "platform/core/reflect.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"

#ifndef TR_CONTENT_DIR
// This fallback is a relative path, so it depends on the working directory.
#define TR_CONTENT_DIR "content"
#endif

namespace tr {

namespace {
// The constructor saves the old value in previous_ and the destructor restores it, so engines on
// one thread nest and must end in reverse order.
thread_local Engine* g_current = nullptr;

std::map<std::string, SystemFactory>& Factories() {
  static std::map<std::string, SystemFactory> f;
  return f;
}
// std::less<> lets find take a string_view without building a std::string.
std::map<std::string, ScriptCommand, std::less<>>& Commands() {
  static std::map<std::string, ScriptCommand, std::less<>> c;
  return c;
}

// A variable that is set but empty counts as unset, and the last resort is a folder under the
// working directory.
std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tumbleridge";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/tumbleridge";
  return "./tumbleridge-data";
}
}  // namespace

void RegisterSystemFactory(std::string name, SystemFactory factory) { Factories()[std::move(name)] = std::move(factory); }
void RegisterScriptCommand(std::string name, ScriptCommand handler) { Commands()[std::move(name)] = std::move(handler); }
// The pointer refers to the map's own entry. Adding other names leaves it valid, and registering
// the same name again replaces the handler behind it.
const ScriptCommand* FindScriptCommand(std::string_view name) {
  auto it = Commands().find(name);
  return it == Commands().end() ? nullptr : &it->second;
}
static std::map<std::string, ScriptTask, std::less<>>& Tasks() {
  static std::map<std::string, ScriptTask, std::less<>> t;
  return t;
}
void RegisterScriptTask(std::string name, ScriptTask handler) { Tasks()[std::move(name)] = std::move(handler); }
const ScriptTask* FindScriptTask(std::string_view name) {
  auto it = Tasks().find(name);
  return it == Tasks().end() ? nullptr : &it->second;
}
static std::map<std::string, ScriptCondition, std::less<>>& Conditions() {
  static std::map<std::string, ScriptCondition, std::less<>> c;
  return c;
}
void RegisterScriptCondition(std::string name, ScriptCondition handler) {
  Conditions()[std::move(name)] = std::move(handler);
}
const ScriptCondition* FindScriptCondition(std::string_view name) {
  auto it = Conditions().find(name);
  return it == Conditions().end() ? nullptr : &it->second;
}

// Resolves either an object path or "@Type". The second form succeeds only when exactly one
// active, enabled component of that type exists; otherwise error says why, and ambiguous is set
// when there were several.
ScriptObject FindScriptObject(std::string_view ref) {
  ScriptObject out;
  if (!ref.starts_with('@')) {
    out.object = FindObjectAtPath(ref);
    if (!out.object) out.error = "no object at " + std::string(ref);
    return out;
  }
  const std::string name(ref.substr(1));
  const TypeInfo* type = FindType(name);
  if (!type || !type->IsA(Component::StaticType())) {
    out.error = "no component type " + name;
    return out;
  }
  std::vector<Component*> found;
  for (const std::vector<Component*>* list : ComponentListsOfType(*type))
    for (Component* c : *list)
      if (!c->destroyPending() && c->isActiveAndEnabled()) found.push_back(c);
  if (found.size() == 1) {
    out.component = found[0];
    out.object = found[0]->gameObject();
    return out;
  }
  if (found.empty()) {
    out.error = "no active " + name + " in the scene";
    return out;
  }
  out.ambiguous = true;
  out.error = std::to_string(found.size()) + " active " + name + " components (";
  // At most three paths are listed: with five matches the text names three and ends in ", ...".
  for (size_t i = 0; i < found.size() && i < 3; ++i) out.error += (i ? ", " : "") + found[i]->gameObject()->path();
  out.error += found.size() > 3 ? ", ...): name one by its path" : "): name one by its path";
  return out;
}

namespace {
// Starts at 1 so that a FindSystem cache that has never looked (version 0) misses.
std::atomic<uint64_t> g_systemsVersion{1};
void SystemsChanged() { g_systemsVersion.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t SystemsVersion() { return g_systemsVersion.load(std::memory_order_relaxed); }

const std::vector<std::unique_ptr<EngineSystem>>& Systems() { return Engine::Current().systems(); }
// Matches any part of the implementation's type name, as the compiler spells it, and returns the
// first hit in run order, so a short name may fit several systems.
EngineSystem* FindSystemByName(std::string_view name) {
  for (auto& s : Systems()) {
    std::string n = typeid(*s).name();
    if (n.find(name) != std::string::npos) return s.get();
  }
  return nullptr;
}

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  previous_ = g_current;
  // Made current before anything is built, so that code run by the factories below can already
  // call Current().
  g_current = this;
  SystemsChanged();
  if (options_.dataDir.empty()) options_.dataDir = DefaultDataDir();
  if (options_.contentDir.empty()) options_.contentDir = TR_CONTENT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  // Failure is only logged; the engine still starts.
  if (ec) Log("cannot create the data folder " + options_.dataDir + ": " + ec.message());
  uint64_t seed = options_.seed.value_or(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  rng_.seed(seed);
  world_ = std::make_unique<World>();
  assets_ = std::make_unique<AssetCache>();
  templates_ = std::make_unique<TemplateCache>();
  // The map yields factories in name order, so construction order does not depend on the order of
  // registration.
  for (auto& [name, make] : Factories()) {
    if (!SystemPlace(name)) Log("engine system " + name + " is not in the system order table (frame_loop.cpp)");
    PlaceSystem(make(), name);
  }
}

void Engine::PlaceSystem(std::unique_ptr<EngineSystem> s, std::string_view name) {
  const auto row = SystemPlace(name);
  // A system without a table row gets the largest row number, so it sorts after tabled systems of
  // equal order: (10, 3) comes before (10, INT_MAX). The place must be stored before the sort,
  // whose at() throws for an unknown system.
  systemPlaces_[s.get()] = row ? *row : std::pair<int, int>{s->order(), std::numeric_limits<int>::max()};
  systems_.push_back(std::move(s));
  // Stability keeps systems with identical places in the order they were added.
  std::stable_sort(systems_.begin(), systems_.end(),
                   [this](auto& a, auto& b) { return systemPlaces_.at(a.get()) < systemPlaces_.at(b.get()); });
  SystemsChanged();
}

void Engine::AddSystem(std::unique_ptr<EngineSystem> s, std::string_view name) { PlaceSystem(std::move(s), name); }

void AddSystem(std::unique_ptr<EngineSystem> s, std::string_view name) {
  Engine::Current().AddSystem(std::move(s), name);
}

// Objects are destroyed first, while the systems and caches still exist, then the systems, then
// the world. The explicit resets matter: by declaration order alone, the members would be
// destroyed with the templates and assets going before the world.
Engine::~Engine() {
  g_current = this;
  world_->DestroyEverything();
  scheduler_.Clear();
  SystemsChanged();
  systems_.clear();
  // Bumped again after the clear, so that a lookup cached while the systems were being destroyed
  // is dropped as well.
  SystemsChanged();
  world_.reset();
  templates_.reset();
  assets_.reset();
  g_current = previous_;
  SystemsChanged();
}

Engine& Engine::Current() {
  if (!g_current) {
    std::fprintf(stderr, "tumbleridge: no engine is running\n");
    std::abort();
  }
  return *g_current;
}

bool Engine::Exists() { return g_current != nullptr; }

void Engine::Log(std::string_view line) {
  if (options_.echoLog) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  logLines_.emplace_back(line);
  if (logLines_.size() > 4000) logLines_.erase(logLines_.begin(), logLines_.begin() + 1000);
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void Engine::RunPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    // Swapping the batch out lets the functions run without the lock. One that calls Post does not
    // deadlock, and its new function waits for the next RunPosted.
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

// The new objects are built before the old scene is touched, so a failed load leaves the current
// scene in place.
bool Engine::LoadSceneNow(const std::string& name, std::string* error) {
  std::string err;
  auto bp = LoadBlueprintFile(options_.contentDir + "/scenes/" + name + ".json", &err);
  std::vector<GameObject*> roots;
  if (bp) roots = BuildBlueprint(*bp, nullptr, &err);
  // No roots and no error text is a valid empty scene, not a failure.
  if (!bp || (roots.empty() && !err.empty())) {
    Log("cannot load scene \"" + name + "\": " + err);
    if (error) *error = err;
    return false;
  }
  // Systems are told before the destruction, while the old objects still exist, and SceneLoaded
  // follows only once the new roots are placed.
  for (auto& s : systems_) s->SceneUnloading();
  world_->DestroyAllExceptKept();
  activeScene_ = name;
  world_->Place(roots);
  for (auto& s : systems_) s->SceneLoaded();
  return true;
}

// ---- Platform entry points -------------------------------------------------

float Time::deltaTime() {
  auto& c = Engine::Current().clock();
  return c.inFixedStep ? c.fixedDeltaTime : c.deltaTime;
}
float Time::unscaledDeltaTime() { return Engine::Current().clock().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::Current().clock().fixedDeltaTime; }
void Time::setFixedDeltaTime(float s) {
  // Zero, negative and NaN values fail this test and leave the step unchanged.
  if (s > 0) Engine::Current().clock().fixedDeltaTime = s;
}
float Time::timeScale() { return Engine::Current().clock().timeScale; }
// Negative scales become 0. So does NaN, because std::max returns its first argument when the
// comparison is false.
void Time::setTimeScale(float s) { Engine::Current().clock().timeScale = std::max(0.0f, s); }
double Time::time() { return Engine::Current().clock().time; }
double Time::unscaledTime() { return Engine::Current().clock().unscaledTime; }
double Time::realtimeSinceStartup() { return Engine::Current().clock().realTime; }
uint64_t Time::frameCount() { return Engine::Current().clock().frame; }
bool Time::inFixedStep() { return Engine::Current().clock().inFixedStep; }

const std::string& App::persistentDataPath() { return Engine::Current().options().dataDir; }
const std::string& App::contentPath() { return Engine::Current().options().contentDir; }
bool App::headless() { return Engine::Current().options().headless; }
void App::setSleepTimeout(int v) { Engine::Current().sleepTimeout = v; }
int App::sleepTimeout() { return Engine::Current().sleepTimeout; }
// Only records the request and returns, so the caller's code goes on running; a later call
// replaces the exit code.
void App::Quit(int code) {
  Engine::Current().quitRequested = true;
  Engine::Current().exitCode = code;
}
bool App::quitRequested() { return Engine::Current().quitRequested; }

// Usable before an engine starts or after it ends; such lines go to stderr but are not kept in
// LogLines.
void Log(std::string_view line) {
  if (Engine::Exists()) {
    Engine::Current().Log(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}
const std::vector<std::string>& LogLines() { return Engine::Current().logLines(); }
void ClearLogLines() { Engine::Current().logLines().clear(); }
void PostToMainThread(std::function<void()> fn) { Engine::Current().Post(std::move(fn)); }

void Random::Seed(uint64_t seed) { Engine::Current().random().seed(seed); }
// The upper bound is excluded: Range(0, 3) gives 0, 1 or 2. An empty or reversed range returns lo
// without drawing a number, so the seeded sequence does not advance.
int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  std::uniform_int_distribution<int> d(lo, hi - 1);
  return d(Engine::Current().random());
}
float Random::Range(float lo, float hi) {
  if (hi <= lo) return lo;
  std::uniform_real_distribution<float> d(lo, hi);
  return d(Engine::Current().random());
}
float Random::value() { return Range(0.0f, 1.0f); }

// Stores the name and returns with the current scene still in place; a second request made before
// the first is taken up replaces it.
void LoadScene(std::string_view name) { Engine::Current().RequestSceneLoad(std::string(name)); }
const std::string& ActiveSceneName() { return Engine::Current().activeScene(); }

}  // namespace tr
