/*
 * Runs coroutines and delayed method calls for components. An awaiter stores its wait in the
 * routine's shared state and suspends; ResumeDue and ResumeEndOfFrame later walk the list, test
 * those waits and call Resume, which destroys the frame once the routine has ended. Stopping a
 * suspended routine frees it at once, while a running one is only flagged. Finished entries stay
 * in the list, marked done, until Compact sweeps them at the end of a pass; delayed calls are
 * cancelled and swept in the same manner.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/core/app.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

namespace tr {

namespace {
RoutineState* StateOf(Routine::Handle h) { return h.promise().state; }
void SetWait(Routine::Handle h, WaitKind kind, double until) {
  RoutineState* s = StateOf(h);
  s->wait = kind;
  s->until = until;
  // ResumeDue skips a routine until the frame count has passed this one, so even a zero-second
  // wait lasts into a later frame.
  s->suspendedFrame = Time::frameCount();
}
}  // namespace

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log(std::string("routine ") + (state ? state->name : "") + " failed: " + e.what());
  } catch (...) {
    Log("routine failed with an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

void WaitForSeconds::await_suspend(Routine::Handle h) const { SetWait(h, WaitKind::GameTime, Time::time() + seconds); }
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  SetWait(h, WaitKind::RealTime, Time::realtimeSinceStartup() + seconds);
}
void WaitForNextFrame::await_suspend(Routine::Handle h) const { SetWait(h, WaitKind::NextFrame, 0); }
void WaitForEndOfFrame::await_suspend(Routine::Handle h) const { SetWait(h, WaitKind::EndOfFrame, 0); }
void WaitUntil::await_suspend(Routine::Handle h) {
  SetWait(h, WaitKind::Until, 0);
  StateOf(h)->condition = std::move(condition);
}
void RoutineHandle::await_suspend(Routine::Handle h) {
  SetWait(h, WaitKind::Routine, 0);
  StateOf(h)->awaited = state_;
}

Scheduler::~Scheduler() { Clear(); }

size_t Scheduler::running() const {
  return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->done; }));
}

void Scheduler::Clear() {
  for (auto& s : routines_)
    if (s) {
      // Setting done first makes Resume, if it is on the stack for this routine, take its exit
      // path without touching the emptied handle.
      s->done = true;
      if (s->handle && !s->running) s->handle.destroy();
      s->handle = {};
    }
  routines_.clear();
  invokes_.clear();
}

RoutineHandle Scheduler::Start(Component* owner, Routine routine, std::string name) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  auto s = std::make_shared<RoutineState>();
  s->handle = h;
  s->owner = owner;
  s->name = std::move(name);
  // Must be set before the first step, because the awaiters reach the state through the promise.
  h.promise().state = s.get();
  routines_.push_back(s);
  Resume(s);  // the first step runs inside the starting call
  return RoutineHandle(s);
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& s) {
  // The old wait is cleared before resuming, since the routine's next await writes its new wait
  // during resume().
  s->wait = WaitKind::None;
  s->condition = nullptr;
  s->awaited.reset();
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->done || s->stopRequested || s->handle.done()) {
    s->done = true;
    if (s->handle) {
      s->handle.destroy();
      s->handle = {};
    }
    holes_ = true;
  }
}

void Scheduler::Finish(const std::shared_ptr<RoutineState>& s) {
  if (s->done) return;
  s->done = true;
  if (s->handle && !s->running) {
    s->handle.destroy();
    s->handle = {};
  }
  holes_ = true;
}

void Scheduler::Stop(const std::shared_ptr<RoutineState>& s) {
  if (!s || s->done) return;
  // A frame cannot be destroyed while its own code runs. The flag is read by Resume after the
  // routine next suspends, so a routine that stops itself still runs on to its next suspending
  // await.
  s->stopRequested = true;
  if (!s->running) Finish(s);
}

void Scheduler::StopByName(Component* owner, std::string_view name) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    auto s = routines_[i];
    if (s && s->owner == owner && !s->done && s->name == name) Stop(s);
  }
}

void Scheduler::StopAll(Component* owner) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    auto s = routines_[i];
    if (s && s->owner == owner && !s->done) Stop(s);
  }
}

void Scheduler::ResumeDue() {
  const uint64_t frame = Time::frameCount();
  const double now = Time::time();
  const double real = Time::realtimeSinceStartup();
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* raw = routines_[i].get();
    if (raw->done || raw->running || raw->suspendedFrame >= frame) continue;
    bool due = false;
    switch (raw->wait) {
      case WaitKind::GameTime: due = now >= raw->until; break;
      case WaitKind::RealTime: due = real >= raw->until; break;
      case WaitKind::NextFrame: due = true; break;
      case WaitKind::Until: due = !raw->condition || raw->condition(); break;
      // A waiter later in the list than the routine it awaits can go on in the same pass that
      // finishes it; one earlier in the list goes on in the next pass.
      case WaitKind::Routine: due = !raw->awaited || raw->awaited->done; break;
      case WaitKind::EndOfFrame:
      case WaitKind::None: break;
    }
    // Done is tested again because the condition may have stopped this very routine.
    if (due && !raw->done) {
      // A copy is needed, as a Start inside the routine can reallocate routines_ while Resume
      // still uses its reference.
      std::shared_ptr<RoutineState> keep = routines_[i];
      Resume(keep);
    }
  }
  Compact();
}

void Scheduler::ResumeEndOfFrame() {
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* raw = routines_[i].get();
    if (raw->done || raw->running || raw->wait != WaitKind::EndOfFrame) continue;
    std::shared_ptr<RoutineState> keep = routines_[i];
    keep->suspendedFrame = Time::frameCount();  // a further end-of-frame wait means the next frame
    Resume(keep);
  }
  Compact();
}

void Scheduler::Compact() {
  if (!holes_) return;
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& s) { return s->done; }), routines_.end());
  holes_ = false;
}

void Scheduler::Invoke(Component* owner, std::string method, double delay, double repeat) {
  invokes_.push_back(Delayed{Ref<Component>(owner), owner, std::move(method), Time::time() + delay, repeat});
}

void Scheduler::CancelInvoke(Component* owner, std::string_view method) {
  for (auto& d : invokes_)
    if (d.ownerKey == owner && d.method == method) d.cancelled = true;
}

void Scheduler::CancelInvokes(Component* owner) {
  for (auto& d : invokes_)
    if (d.ownerKey == owner) d.cancelled = true;
}

bool Scheduler::IsInvoking(const Component* owner, std::string_view method) const {
  for (auto& d : invokes_)
    if (!d.cancelled && d.ownerKey == owner && d.method == method && d.owner) return true;
  return false;
}

void Scheduler::RunDueInvokes() {
  const double now = Time::time();
  size_t n = invokes_.size();
  // Indexed afresh on each use, because an operation may call Invoke and reallocate the list;
  // calls added that way wait for the next run.
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].cancelled || invokes_[i].due > now) continue;
    Component* c = invokes_[i].owner.get();
    std::string method = invokes_[i].method;
    if (invokes_[i].repeat > 0) {
      // Stepping from the due time, not from now, keeps the rhythm without drift. One call is made
      // per run: due 1.0, repeat 0.5 and now 2.2 give one call and a new due time of 1.5.
      invokes_[i].due += invokes_[i].repeat;
    } else {
      invokes_[i].cancelled = true;
    }
    if (!c) {
      invokes_[i].cancelled = true;
      continue;
    }
    try {
      if (!c->CallOperation(method)) Log("Invoke: " + c->type().name + " has no operation " + method);
    } catch (const std::exception& e) {
      Log("Invoke: " + c->type().name + "." + method + " failed: " + e.what());
    }
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& d) { return d.cancelled || !d.owner; }), invokes_.end());
}

}  // namespace tr
