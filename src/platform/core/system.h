#pragma once
// Engine systems: modules (physics, audio, rendering, UI, tweens...) hook into
// the frame loop through these. The frame order is documented in
// src/engine/core/frame_loop.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/types.h"

namespace tr {

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // The engine's own systems run in the order of the table in
  // src/engine/core/frame_loop.cpp. A system added without a name there (a
  // test's own) is placed by this value among the table's orders: lower runs
  // first within each hook, after the table's systems of the same order.
  virtual int order() const { return 0; }
  virtual void BeginFrame() {}               // input and platform events
  virtual void BeforeFixedSteps() {}         // a frame that steps: before its first step's FixedUpdate
  virtual void FixedStep(float dt) {}        // after the components' FixedUpdate
  virtual void AfterFixedSteps() {}          // every frame: after the fixed steps, before Update
  virtual void AfterUpdate() {}              // after Update, before routines
  virtual void AfterLateUpdate() {}          // tweens, animation, audio, UI layout
  virtual void Render() {}                   // drawing (skipped headless)
  virtual void SceneUnloading() {}           // before the old scene is destroyed
  virtual void SceneLoaded() {}              // after a new scene is built
};

// The place of a named engine system in the order table: its order value and
// its row; nullopt for a name the table does not list.
std::optional<std::pair<int, int>> SystemPlace(std::string_view name);

// Creates one instance of a system for each engine that boots.
using SystemFactory = std::function<std::unique_ptr<EngineSystem>()>;
void RegisterSystemFactory(std::string name, SystemFactory factory);

// Adds a system instance to the running engine (e.g. a script driver);
// `name` is its row in the system order table, if it has one.
void AddSystem(std::unique_ptr<EngineSystem> system, std::string_view name = {});

// The live instance of a system type, or nullptr.
EngineSystem* FindSystemByName(std::string_view name);
template <class T>
T* FindSystem();

// Registers a system type from a static initialiser:
//   TR_SYSTEM(PhysicsSystem);
#define TR_SYSTEM(Class)                                                                          \
  [[maybe_unused]] static const bool TR_CONCAT(tr_system_, __LINE__) = [] {                       \
    ::tr::RegisterSystemFactory(#Class, [] { return std::unique_ptr<::tr::EngineSystem>(new Class()); }); \
    return true;                                                                                  \
  }()

const std::vector<std::unique_ptr<EngineSystem>>& Systems();

// Changes whenever any engine's list of systems may have changed (a system
// added, an engine made or destroyed), on any thread.
uint64_t SystemsVersion();

// The lookup is remembered per thread until the systems change: the engine's
// own accessors (the UI, the input, physics) ask for their system many times
// a frame, and each miss of a dynamic_cast compares type names.
template <class T>
T* FindSystem() {
  thread_local uint64_t version = 0;
  thread_local T* found = nullptr;
  const uint64_t now = SystemsVersion();
  if (version == now) return found;
  found = nullptr;
  for (auto& s : Systems())
    if (auto* t = dynamic_cast<T*>(s.get())) {
      found = t;
      break;
    }
  version = now;
  return found;
}

// Commands for the script driver from modules: `ads fill none` calls the
// handler registered for "ads" with {"fill", "none"}. A handler returns an
// empty text on success, else the error.
using ScriptCommand = std::function<std::string(const std::vector<std::string>& args)>;
void RegisterScriptCommand(std::string name, ScriptCommand handler);
const ScriptCommand* FindScriptCommand(std::string_view name);

// Steps that take time, from modules: `autopilot finish` calls the handler
// registered for "autopilot" once per frame, with `first` set on the first
// call, until it returns Done (the next step runs) or Failed (the run ends
// with *error). Running keeps the script on this step.
enum class ScriptProgress { Running, Done, Failed };
using ScriptTask = std::function<ScriptProgress(const std::vector<std::string>& args, bool first, std::string* error)>;
void RegisterScriptTask(std::string name, ScriptTask handler);
const ScriptTask* FindScriptTask(std::string_view name);

// Conditions for the script driver's `expect` and `wait-until` from modules:
// `expect save TotalCash 500` calls the handler registered for "save" with
// {"TotalCash", "500"} (the rest of the step). Holds, does not hold (yet:
// wait-until keeps waiting), or is written wrongly; *what says why unless it holds.
struct ScriptWord {
  std::string text;
  bool quoted = false;  // written in double quotes
};
enum class ScriptCheck { Holds, Fails, Bad };
using ScriptCondition = std::function<ScriptCheck(const std::vector<ScriptWord>& args, std::string* what)>;
void RegisterScriptCondition(std::string name, ScriptCondition handler);
const ScriptCondition* FindScriptCondition(std::string_view name);

class GameObject;
class Component;
// An object as scripts name it: "a/b" is a path from any root, scene or kept,
// active or not; "@Type" is the object of the one active and enabled
// component of that type (or a type derived from it).
struct ScriptObject {
  GameObject* object = nullptr;
  Component* component = nullptr;  // for "@Type": the component found
  std::string error;               // when object is nullptr
  bool ambiguous = false;          // "@Type" matched several components
};
ScriptObject FindScriptObject(std::string_view ref);

}  // namespace tr
