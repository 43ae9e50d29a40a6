#pragma once
// Engine systems: modules (physics, audio, rendering, UI, tweens...) hook into
// the frame loop through these. The frame order is documented in
// src/engine/core/frame_loop.cpp.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace tr {

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // Lower runs first within each hook.
  virtual int order() const { return 0; }
  virtual void BeginFrame() {}               // input and platform events
  virtual void FixedStep(float dt) {}        // after the components' FixedUpdate
  virtual void AfterUpdate() {}              // after Update, before routines
  virtual void AfterLateUpdate() {}          // tweens, animation, audio, UI layout
  virtual void Render() {}                   // drawing (skipped headless)
  virtual void SceneUnloading() {}           // before the old scene is destroyed
  virtual void SceneLoaded() {}              // after a new scene is built
};

// Creates one instance of a system for each engine that boots.
using SystemFactory = std::function<std::unique_ptr<EngineSystem>()>;
void RegisterSystemFactory(std::string name, SystemFactory factory);

// Adds a system instance to the running engine (e.g. a script driver).
void AddSystem(std::unique_ptr<EngineSystem> system);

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

template <class T>
T* FindSystem() {
  for (auto& s : Systems())
    if (auto* t = dynamic_cast<T*>(s.get())) return t;
  return nullptr;
}

// Commands for the script driver from modules: `ads fill none` calls the
// handler registered for "ads" with {"fill", "none"}. A handler returns an
// empty text on success, else the error.
using ScriptCommand = std::function<std::string(const std::vector<std::string>& args)>;
void RegisterScriptCommand(std::string name, ScriptCommand handler);
const ScriptCommand* FindScriptCommand(std::string_view name);

}  // namespace tr
