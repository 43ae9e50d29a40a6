/*
 * Owns the coroutine frames given to Start and the list of pending delayed calls; callers hold
 * only shared handles to a routine's state. Waits end only through ResumeDue and ResumeEndOfFrame,
 * and delayed calls run only through RunDueInvokes, so these have to be called regularly.
 */
#pragma once
// Runs timed routines and delayed calls.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace tr {

class Scheduler {
 public:
  ~Scheduler();
  RoutineHandle Start(Component* owner, Routine routine, std::string name);
  void Stop(const std::shared_ptr<RoutineState>& s);
  void StopByName(Component* owner, std::string_view name);
  void StopAll(Component* owner);
  // Resumes every routine whose wait is over (all but end-of-frame waits).
  void ResumeDue();
  void ResumeEndOfFrame();
  size_t running() const;

  void Invoke(Component* owner, std::string method, double delay, double repeat);
  void CancelInvoke(Component* owner, std::string_view method);
  void CancelInvokes(Component* owner);
  bool IsInvoking(const Component* owner, std::string_view method) const;
  void RunDueInvokes();

  void Clear();

 private:
  void Resume(const std::shared_ptr<RoutineState>& s);
  void Finish(const std::shared_ptr<RoutineState>& s);
  void Compact();

  std::vector<std::shared_ptr<RoutineState>> routines_;
  // Set when a routine ends, so Compact can skip its sweep otherwise.
  bool holes_ = false;
  struct Delayed {
    Ref<Component> owner;
    // Compared but never dereferenced, so cancelling matches by address; owner tells whether the
    // component is still alive.
    const Component* ownerKey;
    std::string method;
    // In game time; a repeating call moves it on by repeat.
    double due;
    double repeat;  // <= 0: once
    bool cancelled = false;
  };
  std::vector<Delayed> invokes_;
};

}  // namespace tr
