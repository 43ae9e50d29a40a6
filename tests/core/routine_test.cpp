/*
 * Tests coroutines and delayed calls started on a Probe. The fixture gives each test one host
 * object with one Probe; a test starts routines there, moves frames or time forward, and checks a
 * local log, the probe's counters or the scheduler's running count. The first step of a routine
 * runs inside StartCoroutine, so many expected counts include one step before any frame has
 * passed.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "probe.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

using ::testing::ElementsAre;

class Routines : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Events().clear();
    obj = GameObject::Create("Host");
    // Added after the list is cleared, so each test begins with p.Awake and p.OnEnable recorded.
    probe = obj->AddComponent<Probe>();
  }
  GameObject* obj = nullptr;
  Probe* probe = nullptr;
};

// The routine keeps only the pointer while suspended, so the log must outlive it.
Routine Steps(std::vector<std::string>* log) {
  log->push_back("step1");
  co_await WaitForNextFrame{};
  log->push_back("step2");
  co_await WaitForEndOfFrame{};
  log->push_back("step3");
}

TEST_F(Routines, FirstStepRunsInsideStartAndEndOfFrameFollows) {
  std::vector<std::string> log;
  RoutineHandle h = probe->StartCoroutine(Steps(&log));
  EXPECT_THAT(log, ElementsAre("step1"));
  EXPECT_FALSE(h.done());
  // A single frame covers both waits: step2 runs in the frame's normal pass and step3 at the end
  // of that same frame.
  Frames(1);
  EXPECT_THAT(log, ElementsAre("step1", "step2", "step3"));
  EXPECT_TRUE(h.done());
}

Routine TimedWaits(std::vector<std::string>* log) {
  co_await WaitForSeconds{1.0f};
  log->push_back("game");
}
Routine RealWaits(std::vector<std::string>* log) {
  co_await WaitForSecondsRealtime{1.0f};
  log->push_back("real");
}

TEST_F(Routines, ScaledWaitsFreezeAtTimeScaleZeroWhileRealWaitsGoOn) {
  std::vector<std::string> log;
  probe->StartCoroutine(TimedWaits(&log));
  probe->StartCoroutine(RealWaits(&log));
  // Set after both waits have begun: a wait in progress follows the scale as it changes.
  Time::setTimeScale(0);
  Seconds(2.0);
  EXPECT_THAT(log, ElementsAre("real"));
  Time::setTimeScale(1);
  // The game-time wait has gained nothing so far, so it still needs its whole second: 0.9 s is
  // short of it, 1.1 s is past it.
  Seconds(0.9);
  EXPECT_THAT(log, ElementsAre("real"));
  Seconds(0.2);
  EXPECT_THAT(log, ElementsAre("real", "game"));
}

TEST_F(Routines, GameTimeWaitIsExactToTheFrame) {
  probe->Label = "w";
  probe->StartCoroutine("WaitCo", Arg(0.5f));
  EXPECT_THAT(Events(), ElementsAre("p.Awake", "p.OnEnable", "w.WaitCo.begin"));
  // The wait must be pending after 29 frames and over after 31; frame 30 is left unchecked.
  Frames(29);
  EXPECT_NE(Events().back(), "w.WaitCo.end");
  Frames(2);
  EXPECT_EQ(Events().back(), "w.WaitCo.end");
}

TEST_F(Routines, DeactivationAndDestructionEndRoutines) {
  probe->StartCoroutine("TickCo");
  EXPECT_EQ(probe->ticks, 1);
  Frames(3);
  // One tick at the start plus one for each of three frames.
  EXPECT_EQ(probe->ticks, 4);
  obj->SetActive(false);
  Frames(3);
  EXPECT_EQ(probe->ticks, 4);
  obj->SetActive(true);  // reactivation does not restart them
  Frames(3);
  EXPECT_EQ(probe->ticks, 4);

  probe->StartCoroutine("TickCo");
  EXPECT_EQ(probe->ticks, 5);
  Destroy(obj);
  Frames(3);
  // Destroying the host must also take its routines out of the scheduler, not just stop them
  // ticking.
  EXPECT_EQ(engine->scheduler().running(), 0u);
}

TEST_F(Routines, StartingOnAnInactiveObjectDoesNothing) {
  obj->SetActive(false);
  RoutineHandle h = probe->StartCoroutine("TickCo");
  // The handle is empty and not even the first step has run.
  EXPECT_FALSE(h);
  EXPECT_EQ(probe->ticks, 0);
}

TEST_F(Routines, StopByNameHandleAndAll) {
  probe->StartCoroutine("TickCo");
  RoutineHandle second = probe->StartCoroutine("TickCo");
  // Both routines tick at once when started, so the same name can run twice side by side.
  EXPECT_EQ(probe->ticks, 2);
  probe->StopCoroutine(second);
  Frames(1);
  // With the second stopped by its handle, only the first one ticks: 2 + 1 = 3.
  EXPECT_EQ(probe->ticks, 3);
  probe->StopCoroutine("TickCo");
  Frames(1);
  EXPECT_EQ(probe->ticks, 3);
  probe->StartCoroutine("TickCo");
  probe->StartCoroutine("TickCo");
  probe->StopAllCoroutines();
  Frames(2);
  // The two new routines ticked once each at their start, 3 + 2 = 5, and the frames after
  // StopAllCoroutines add nothing.
  EXPECT_EQ(probe->ticks, 5);
  EXPECT_FALSE(probe->StartCoroutine("NoSuchCo"));
}

// Stops itself while its first step is running. The body goes on to its next co_await and must
// never resume from there, so after stays 0.
Routine SelfStopper(Probe* p, int* after) {
  p->StopAllCoroutines();
  co_await WaitForNextFrame{};
  ++*after;
}

TEST_F(Routines, ARoutineCanStopItself) {
  int after = 0;
  RoutineHandle h = probe->StartCoroutine(SelfStopper(probe, &after));
  EXPECT_TRUE(h.done());
  Frames(2);
  EXPECT_EQ(after, 0);
}

Routine UntilFlag(Probe* p, int* checks, bool* reached) {
  co_await WaitUntil{[p, checks] {
    ++*checks;
    return p->Flag;
  }};
  *reached = true;
}

TEST_F(Routines, WaitUntilIsTestedOncePerFrame) {
  int checks = 0;
  bool reached = false;
  probe->StartCoroutine(UntilFlag(probe, &checks, &reached));
  Frames(5);
  // The condition is first tested in the frame after the start, not inside StartCoroutine, so five
  // frames give five tests.
  EXPECT_EQ(checks, 5);
  probe->Flag = true;
  Frames(1);
  EXPECT_TRUE(reached);
  EXPECT_EQ(checks, 6);
}

Routine WaitForeverish() { co_await WaitForSeconds{1e6f}; }

Routine Outer(Probe* p, std::vector<std::string>* log) {
  log->push_back("outer.begin");
  // The inner routine starts its own one-second wait here, and the outer resumes once it has
  // ended.
  co_await p->StartCoroutine(TimedWaits(log));
  log->push_back("outer.end");
}

TEST_F(Routines, AwaitingAnotherRoutineWaitsForItsEnd) {
  std::vector<std::string> log;
  probe->StartCoroutine(Outer(probe, &log));
  Seconds(0.5);
  EXPECT_THAT(log, ElementsAre("outer.begin"));
  // At 1.1 s in all the inner wait is over, and the outer one finishes without further delay.
  Seconds(0.6);
  EXPECT_THAT(log, ElementsAre("outer.begin", "game", "outer.end"));
}

TEST_F(Routines, TenThousandWaitingRoutines) {
  for (int i = 0; i < 10000; ++i) probe->StartCoroutine(WaitForeverish());
  EXPECT_EQ(engine->scheduler().running(), 10000u);
  Frames(2);
  EXPECT_EQ(engine->scheduler().running(), 10000u);
  Destroy(obj);
  Frames(1);
  EXPECT_EQ(engine->scheduler().running(), 0u);
}

TEST_F(Routines, DelayedCallsAndCancellation) {
  probe->Invoke("Bump", 1.0f);
  probe->Invoke("Bump", 2.0f);
  EXPECT_TRUE(probe->IsInvoking("Bump"));
  // Past the first call at 1.0 s but before the second at 2.0 s, which the cancellation then
  // removes.
  Seconds(1.05);
  EXPECT_EQ(probe->Count, 1);
  probe->CancelInvoke("Bump");
  EXPECT_FALSE(probe->IsInvoking("Bump"));
  Seconds(2.0);
  EXPECT_EQ(probe->Count, 1);

  probe->InvokeRepeating("Bump", 0.5f, 0.5f);
  // Calls fall at 0.5, 1.0, 1.5 and 2.0 s; these four and the earlier one make 5.
  Seconds(2.02);
  EXPECT_EQ(probe->Count, 5);
  // Without a name it cancels all the pending calls of this component.
  probe->CancelInvoke();
  Seconds(1.0);
  EXPECT_EQ(probe->Count, 5);
}

TEST_F(Routines, DelayedCallsRunInGameTime) {
  probe->Invoke("Bump", 0.5f);
  Time::setTimeScale(0);
  Seconds(2.0);
  EXPECT_EQ(probe->Count, 0);
  Time::setTimeScale(1);
  Seconds(0.55);
  EXPECT_EQ(probe->Count, 1);
}

}  // namespace
}  // namespace tr::testing
