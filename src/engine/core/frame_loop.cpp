// The frame loop. One frame, in this order:
//  1. clock: frame count, scaled and unscaled time (a long frame counts as
//     at most maximumDeltaTime of game time);
//  2. posted main-thread work, then systems' BeginFrame (input, script driver);
//  3. fixed steps driven by scaled time, at most maxFixedStepsPerFrame:
//     systems' BeforeFixedSteps once if any step runs (interpolated rigid
//     bodies go back to their simulated pose), then for each step pending
//     Starts, FixedUpdate, then systems' FixedStep (physics); after them,
//     every frame, systems' AfterFixedSteps (interpolated bodies show their
//     pose blended between the last two steps). So FixedUpdate reads the pose
//     of the simulation, and Update, LateUpdate and drawing the smooth one;
//  4. pending Starts, Update, then systems' AfterUpdate;
//  5. routines whose wait is over, then due delayed calls;
//  6. LateUpdate, then systems' AfterLateUpdate (tweens, animation, audio, UI);
//  7. routines waiting for the end of the frame;
//  8. deferred destroys;
//  9. a pending scene load;
// 10. rendering (systems' Render; skipped headless).
// The window build and the headless build run this same function.
//
// Update order of components. FixedUpdate, Update and LateUpdate each call
// the enabled, started components whose class overrides that callback:
//   - by their type's execution order, lowest first (0 unless the type's
//     reflection sets t.executionOrder(N); a derived type takes its base's),
//   - then in the order the components were created (a scene or template in
//     file order, an object's components in their order, parents first).
// Enabling never moves a component: one disabled and enabled again (itself or
// through its object) runs in its old place. A component destroyed or
// disabled during a pass is skipped by it; one created or enabled during a
// pass runs from the next pass, after its Start. Start runs at the pending
// Starts of steps 3 and 4, by execution order, then in the order of enabling.
// So within a step: a reader of another component's values gives its type a
// higher execution order than the writer's (e.g. gauges after the vehicle).
//
// Engine systems run each hook in the order of this table (one row each; the
// number places systems that tests add by their order() among these rows).
#include <algorithm>
#include <string_view>

#include "engine/core/engine.h"

namespace tr {

namespace {
struct SystemRow {
  std::string_view name;
  int order;
};
constexpr SystemRow kSystemOrder[] = {
    // AfterLateUpdate: clears this frame's key and pointer edges once everyone has read them.
    {"InputSystem", -100},
    // AfterLateUpdate: steps the tweens before the UI lays out what they moved.
    {"TweenSystem", -100},
    // BeginFrame: delivers finished web requests on the main thread.
    {"WebSystem", -100},
    // BeginFrame: services' queued work (remote values, analytics), after the web replies.
    {"ServicesSystem", -90},
    // BeginFrame: the script driver's steps, after input, before the UI handles pointers.
    {"ScriptSystem", -90},
    // BeginFrame: window events into input. AfterLateUpdate: particles. Render: drawing.
    {"RenderSystem", -50},
    // No hooks: draws the ad overlay from the renderer's UI overlay.
    {"AdsOverlaySystem", 0},
    // AfterUpdate: animators, after the components' Update.
    {"AnimationSystem", 0},
    // BeginFrame: advances the device by the real frame time. AfterLateUpdate: sources take this frame's changes.
    {"AudioSystem", 0},
    // No hooks: reachability and device state on request.
    {"DeviceSystem", 0},
    // BeforeFixedSteps: simulated poses back. FixedStep: the physics step after the components' FixedUpdate.
    // AfterFixedSteps: interpolated poses.
    {"PhysicsSystem", 0},
    // AfterLateUpdate: the sky's lighting into the render settings, after the Sky's LateUpdate.
    {"SkyRenderSystem", 0},
    // BeginFrame: a shown ad takes the taps, before the UI. AfterUpdate: ad timers. AfterLateUpdate: screen size.
    {"AdsSystem", 9},
    // BeginFrame: pointer handling on last frame's layout. AfterLateUpdate: layout.
    {"UiSystem", 10},
};
static_assert(std::is_sorted(std::begin(kSystemOrder), std::end(kSystemOrder),
                             [](const SystemRow& a, const SystemRow& b) { return a.order < b.order; }),
              "rows go by their order value");
}  // namespace

std::optional<std::pair<int, int>> SystemPlace(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kSystemOrder)); ++i)
    if (kSystemOrder[i].name == name) return std::pair<int, int>{kSystemOrder[i].order, i};
  return std::nullopt;
}

void Engine::Frame(double realSeconds) {
  Clock& c = clock_;
  c.frame++;
  c.realTime += realSeconds;
  float unscaled = static_cast<float>(std::min<double>(realSeconds, c.maximumDeltaTime));
  c.unscaledDeltaTime = unscaled;
  c.deltaTime = unscaled * c.timeScale;
  c.unscaledTime += unscaled;
  c.time += c.deltaTime;

  RunPosted();
  for (auto& s : systems_) s->BeginFrame();

  c.fixedAccumulator += c.deltaTime;
  int steps = 0;
  const double eps = 1e-6;
  if (c.fixedAccumulator + eps >= c.fixedDeltaTime && c.maxFixedStepsPerFrame > 0)
    for (auto& s : systems_) s->BeforeFixedSteps();
  while (c.fixedAccumulator + eps >= c.fixedDeltaTime && steps < c.maxFixedStepsPerFrame) {
    c.inFixedStep = true;
    world_->RunStarts();
    world_->RunFixedUpdates();
    for (auto& s : systems_) s->FixedStep(c.fixedDeltaTime);
    c.inFixedStep = false;
    c.fixedAccumulator -= c.fixedDeltaTime;
    ++steps;
  }
  if (steps == c.maxFixedStepsPerFrame) c.fixedAccumulator = std::min<double>(c.fixedAccumulator, c.fixedDeltaTime);
  for (auto& s : systems_) s->AfterFixedSteps();

  world_->RunStarts();
  world_->RunUpdates();
  for (auto& s : systems_) s->AfterUpdate();

  scheduler_.ResumeDue();
  scheduler_.RunDueInvokes();

  world_->RunLateUpdates();
  for (auto& s : systems_) s->AfterLateUpdate();

  scheduler_.ResumeEndOfFrame();

  world_->ProcessDestroys();

  if (!pendingScene_.empty()) {
    std::string name;
    name.swap(pendingScene_);
    LoadSceneNow(name);
  }

  if (!options_.headless)
    for (auto& s : systems_) s->Render();
}

}  // namespace tr
