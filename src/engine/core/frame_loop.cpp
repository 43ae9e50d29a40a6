// The frame loop. One frame, in this order:
//  1. clock: frame count, scaled and unscaled time (a long frame counts as
//     at most maximumDeltaTime of game time);
//  2. posted main-thread work, then systems' BeginFrame (input, script driver);
//  3. fixed steps driven by scaled time, at most maxFixedStepsPerFrame
//     (pending Starts, FixedUpdate, then systems' FixedStep: physics);
//  4. pending Starts, Update, then systems' AfterUpdate;
//  5. routines whose wait is over, then due delayed calls;
//  6. LateUpdate, then systems' AfterLateUpdate (tweens, animation, audio, UI);
//  7. routines waiting for the end of the frame;
//  8. deferred destroys;
//  9. a pending scene load;
// 10. rendering (systems' Render; skipped headless).
// The window build and the headless build run this same function.
#include <algorithm>

#include "engine/core/engine.h"

namespace tr {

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
