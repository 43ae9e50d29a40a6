#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   Routine LoadCo() {
//     panel->SetActive(true);
//     co_await WaitForSecondsRealtime(5.0f);
//     LoadScene("GamePlay");
//   }
//   StartCoroutine(LoadCo());          // the first step runs inside this call
//   StartCoroutine("LoadCo");          // by name, through the type's reflection
//
// A routine ends when it returns, when it is stopped, or when its owner's
// object is deactivated or destroyed.
#include <coroutine>
#include <functional>
#include <memory>
#include <string>

namespace tr {

class Component;
struct RoutineState;

enum class WaitKind { None, GameTime, RealTime, NextFrame, EndOfFrame, Until, Routine };

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  ~Routine();
  Handle release() { Handle h = h_; h_ = {}; return h; }
  explicit operator bool() const { return static_cast<bool>(h_); }

 private:
  Handle h_;
};

// Shared by the scheduler and every handle to one running routine.
struct RoutineState {
  Routine::Handle handle;
  Component* owner = nullptr;
  std::string name;  // set when started by name
  WaitKind wait = WaitKind::None;
  double until = 0.0;
  uint64_t suspendedFrame = 0;
  std::function<bool()> condition;
  std::shared_ptr<RoutineState> awaited;
  bool running = false;
  bool done = false;
  bool stopRequested = false;
};

// Handle to a started routine. Awaitable: `co_await StartCoroutine(...)`
// waits until that routine has ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool done() const { return !state_ || state_->done; }
  explicit operator bool() const { return static_cast<bool>(state_); }
  const std::shared_ptr<RoutineState>& state() const { return state_; }

  bool await_ready() const { return done(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const {}

 private:
  std::shared_ptr<RoutineState> state_;
};

// Waits a number of seconds of game time (scaled; frozen at time scale 0).
struct WaitForSeconds {
  float seconds;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

// Waits a number of seconds of real time (runs on while paused).
struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

// Resumes in the next frame's routine phase.
struct WaitForNextFrame {
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

// Resumes at the end of the current frame, after late updates.
struct WaitForEndOfFrame {
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

// Resumes once the condition holds; tested once per frame, from the next frame on.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const {}
};

}  // namespace tr
