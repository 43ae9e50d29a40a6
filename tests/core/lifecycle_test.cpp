/*
 * Drives object and component lifecycles through a running engine. Most tests build objects,
 * advance frames or game time, then compare the calls that Probe components appended to the shared
 * Events() list with an exact order. Others check returned pointers, Refs and counters, for
 * single-instance components, finders, fixed steps and system lookup. Events() is one static list
 * for the whole process, so the fixture empties it after the base set-up and before each test
 * body.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "probe.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

using ::testing::ElementsAre;

class Lifecycle : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Events().clear();
  }
  Probe* MakeProbe(const std::string& label, GameObject* g) {
    auto* p = g->AddComponent<Probe>();
    p->Label = label;
    return p;
  }
};

TEST_F(Lifecycle, ActiveObjectRunsAwakeEnableThenStartBeforeFirstUpdate) {
  GameObject* g = GameObject::Create("A");
  // Label is set after AddComponent, so Awake/OnEnable record the default label.
  Probe* p = MakeProbe("a", g);
  // Updates are not recorded by default; without this the list would hold only a.Start.
  p->logUpdates = true;
  EXPECT_THAT(Events(), ElementsAre("p.Awake", "p.OnEnable"));
  Events().clear();
  Frames(2);
  // Start comes once, ahead of the first Update; the second frame adds just Update and LateUpdate.
  EXPECT_THAT(Events(), ElementsAre("a.Start", "a.Update", "a.LateUpdate", "a.Update", "a.LateUpdate"));
}

TEST_F(Lifecycle, InactiveObjectComesToLifeAtFirstActivation) {
  GameObject* parent = GameObject::Create("Parent");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("Child", &parent->transform());
  // The child's own flag is on but its parent is off, so AddComponent calls no Awake here. The
  // label set next is therefore in place when Awake does run, and the events read "c." rather than
  // "p.".
  Probe* p = child->AddComponent<Probe>();
  p->Label = "c";
  Frames(3);
  EXPECT_TRUE(Events().empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());

  parent->SetActive(true);
  EXPECT_THAT(Events(), ElementsAre("c.Awake", "c.OnEnable"));
  Frames(1);
  // Awake and OnEnable ran inside SetActive, but Start waited for the next frame.
  EXPECT_THAT(Events(), ElementsAre("c.Awake", "c.OnEnable", "c.Start"));

  Events().clear();
  parent->SetActive(false);
  parent->SetActive(true);
  Frames(1);
  // No second Awake or Start.
  EXPECT_THAT(Events(), ElementsAre("c.OnDisable", "c.OnEnable"));
}

TEST_F(Lifecycle, DisabledComponentAwakesButIsNotEnabledOrStarted) {
  GameObject* g = GameObject::Create("G");
  g->SetActive(false);
  Probe* p = g->AddComponent<Probe>();
  // Switched off before Awake has run, so activation gives Awake alone. OnEnable and Start follow
  // once the component is enabled.
  p->setEnabled(false);
  g->SetActive(true);
  Frames(2);
  EXPECT_THAT(Events(), ElementsAre("p.Awake"));
  p->setEnabled(true);
  Frames(1);
  EXPECT_THAT(Events(), ElementsAre("p.Awake", "p.OnEnable", "p.Start"));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrameAndHandlesReadEmpty) {
  GameObject* g = GameObject::Create("G");
  GameObject* child = GameObject::Create("Child", &g->transform());
  Ref<GameObject> ref(g);
  Ref<GameObject> childRef(child);
  // Destroying the parent must also empty handles to its child and to the child's component.
  Ref<Probe> probe(child->AddComponent<Probe>());
  Destroy(g);
  EXPECT_TRUE(ref);  // still there until the frame ends
  // The doomed object still lives through this frame, which is why p.Start is recorded before
  // OnDisable and OnDestroy.
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(probe);
  EXPECT_EQ(probe.get(), nullptr);
  EXPECT_THAT(Events(), ElementsAre("p.Awake", "p.OnEnable", "p.Start", "p.OnDisable", "p.OnDestroy"));
  EXPECT_EQ(FindObject("G"), nullptr);
}

TEST_F(Lifecycle, DestroyImmediateIsAtOnceAndSkipsOnDestroyWhenNeverAwake) {
  GameObject* g = GameObject::Create("G");
  g->SetActive(false);
  // Added to an inactive object, so Awake never runs; without it neither OnDisable nor OnDestroy
  // is owed.
  Ref<Probe> p(g->AddComponent<Probe>());
  DestroyImmediate(g);
  EXPECT_FALSE(p);
  EXPECT_TRUE(Events().empty());
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
  GameObject* g = GameObject::Create("G");
  Ref<Probe> p(g->AddComponent<Probe>());
  // Given a component instead of an object, Destroy removes just that component.
  Destroy(p.get());
  Frames(1);
  EXPECT_FALSE(p);
  EXPECT_EQ(g->GetComponent<Probe>(), nullptr);
  EXPECT_EQ(FindObject("G"), g);
}

TEST_F(Lifecycle, DelayedDestroyWaitsGameTime) {
  GameObject* g = GameObject::Create("G");
  Ref<GameObject> ref(g);
  Destroy(g, 1.0f);
  // 0.9 s falls short of the 1.0 s delay and 0.9 + 0.2 = 1.1 s passes it, so the test does not
  // hang on the exact frame.
  Seconds(0.9);
  EXPECT_TRUE(ref);
  Seconds(0.2);
  EXPECT_FALSE(ref);
}

// A component of which one may exist. When ClaimInstance returns false the object has been given
// up, so Awake leaves without writing to its members.
class Manager : public Component, public SingleInstance<Manager> {
  TR_COMPONENT(Manager, Component)
  void Awake() override {
    ++awakes;
    if (!ClaimInstance()) return;
    claimed = true;
  }
  // Static, so it counts the duplicate that destroys itself too. It also outlives the engine,
  // hence the reset at the start of the test.
  static inline int awakes = 0;
  bool claimed = false;
};
TR_REFLECT(Manager) {}

TEST_F(Lifecycle, SecondSingleInstanceDestroysItsOwnObjectAtOnce) {
  Manager::awakes = 0;
  // No Manager exists yet, so Instance() makes one, on an object named after the type and kept
  // across scene loads.
  Manager* first = Manager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject()->name(), "Manager");
  EXPECT_TRUE(first->gameObject()->keptAcrossLoads());
  EXPECT_EQ(Manager::Instance(), first);

  GameObject* dup = GameObject::Create("Copy");
  Ref<GameObject> dupRef(dup);
  // Awake runs inside this call and its claim fails, so the returned pointer is not kept.
  dup->AddComponent<Manager>();
  EXPECT_FALSE(dupRef);  // gone at once, not at the end of the frame
  EXPECT_EQ(Manager::Instance(), first);
  // One Awake for the first instance and one for the duplicate; the repeated Instance() calls add
  // none.
  EXPECT_EQ(Manager::awakes, 2);
  EXPECT_EQ(FindObjectsOfType<Manager>().size(), 1u);
}

// Counts before it throws, so the count shows whether Update is still called in the frames after a
// failure.
class Thrower : public Component {
  TR_COMPONENT(Thrower, Component)
  void Update() override {
    ++updates;
    throw std::runtime_error("disk full");
  }
  int updates = 0;
};
TR_REFLECT(Thrower) {}

TEST_F(Lifecycle, AThrowingCallIsLoggedAndTheGameGoesOn) {
  GameObject* g = GameObject::Create("Broken");
  Thrower* t = g->AddComponent<Thrower>();
  // A second object in the same frames shows that one component's exception does not cost the
  // others their updates.
  Probe* p = GameObject::Create("Fine")->AddComponent<Probe>();
  p->logUpdates = true;
  Frames(3);
  EXPECT_EQ(t->updates, 3);
  EXPECT_TRUE(HasLog("Broken Thrower.Update failed: disk full"));
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "p.Update"), 3);
}

TEST_F(Lifecycle, SetActiveThroughAReferenceIgnoresAnEmptyOrDestroyedOne) {
  Ref<GameObject> panel(GameObject::Create("Panel"));
  SetActive(panel, false);
  EXPECT_FALSE(panel->activeSelf());
  SetActive(panel, true);
  EXPECT_TRUE(panel->activeInHierarchy());
  SetActive(Ref<GameObject>(), true);  // a field left unset
  DestroyImmediate(panel.get());
  SetActive(panel, true);  // its object is gone
  EXPECT_FALSE(panel);
}

TEST_F(Lifecycle, InstantiatingASecondSingleInstanceReturnsNull) {
  WriteContent("resources/Mgr.json", R"({"objects": [{"name": "Mgr", "components": [{"type": "Manager"}]}]})");
  // Starts the engine on the content folder, so that Instantiate finds the template written above.
  Boot(content.path());
  GameObject* first = Instantiate("Mgr");
  ASSERT_NE(first, nullptr);
  // The second Manager fails its claim during Awake, so the caller must get null and not a pointer
  // to the destroyed object.
  EXPECT_EQ(Instantiate("Mgr"), nullptr);  // destroyed itself while placed
  EXPECT_EQ(FindObjectsOfType<Manager>().size(), 1u);
}

// Adds nothing to Probe; it exists so that a query for the base type has a derived type to find.
class SubProbe : public Probe {
  TR_COMPONENT(SubProbe, Probe)
};
TR_REFLECT(SubProbe) {}

TEST_F(Lifecycle, TypedFindersIncludeDerivedTypesAndForgetDestroyedOnes) {
  GameObject* a = GameObject::Create("A");
  a->AddComponent<Probe>();
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 1u);
  // A type first seen after a query shows up in the next one.
  GameObject* b = GameObject::Create("B");
  SubProbe* sub = b->AddComponent<SubProbe>();
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 2u);
  EXPECT_EQ(FindObjectsOfType<SubProbe>().size(), 1u);
  EXPECT_EQ(FindObjectOfType<SubProbe>(), sub);
  DestroyImmediate(b);
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 1u);
  EXPECT_EQ(FindObjectOfType<SubProbe>(), nullptr);
}

TEST_F(Lifecycle, FindersSkipInactiveObjects) {
  GameObject* a = GameObject::Create("A");
  a->setTag("Player");
  GameObject* b = GameObject::Create("B", &a->transform());
  b->AddComponent<Probe>();
  // An object is found by its bare name or by its path from the root.
  EXPECT_EQ(FindObject("B"), b);
  EXPECT_EQ(FindObject("A/B"), b);
  EXPECT_EQ(FindWithTag("Player"), a);
  EXPECT_NE(FindObjectOfType<Probe>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Probe>(), b->GetComponent<Probe>());
  // The search upwards starts at the object itself, so b finds its own Probe.
  EXPECT_EQ(b->GetComponentInParent<Probe>(), b->GetComponent<Probe>());
  a->SetActive(false);
  EXPECT_EQ(FindObject("B"), nullptr);
  EXPECT_EQ(FindWithTag("Player"), nullptr);
  EXPECT_EQ(FindObjectOfType<Probe>(), nullptr);
  // Passing true includes inactive objects.
  EXPECT_NE(FindObjectOfType<Probe>(true), nullptr);
  EXPECT_EQ(a->FindChild("B"), b);  // child lookup ignores activity
}

TEST_F(Lifecycle, FixedStepFollowsScaledTimeWithCatchUpCap) {
  GameObject* g = GameObject::Create("G");
  Probe* p = g->AddComponent<Probe>();
  Seconds(1.0);
  // 50 steps in one second of game time makes a fixed step 0.02 s.
  EXPECT_EQ(p->fixedSteps, 50);
  // At scale zero frames still run but game time stands still, so no fixed step falls due.
  Time::setTimeScale(0);
  Seconds(1.0);
  EXPECT_EQ(p->fixedSteps, 50);
  Time::setTimeScale(1);
  p->fixedSteps = 0;
  // Uncapped, 5 s would be 250 steps of 0.02 s. A third of a second still allows 16, so the limit
  // of 8 decides.
  Frames(1, 5.0);  // a 5 s hitch counts as at most a third of a second, in at most 8 steps
  EXPECT_EQ(p->fixedSteps, 8);
}

// FindSystem remembers what it found; it must still answer for the engine
// that runs now: a system added later, a nested engine, one made anew.
struct CountingSystem : EngineSystem {};
// A second type, to show that what is remembered for one system does not answer for another.
struct OtherSystem : EngineSystem {};

TEST_F(Lifecycle, FindSystemFollowsTheSystemsOfTheRunningEngine) {
  // Asked before the system exists: a remembered null must not hide the one added below.
  EXPECT_EQ(FindSystem<CountingSystem>(), nullptr);
  auto owned = std::make_unique<CountingSystem>();
  // The raw pointer is taken first, because AddSystem takes ownership and leaves the unique_ptr
  // empty.
  CountingSystem* first = owned.get();
  AddSystem(std::move(owned));
  EXPECT_EQ(FindSystem<CountingSystem>(), first);
  EXPECT_EQ(FindSystem<OtherSystem>(), nullptr);
  {
    EngineOptions o;
    o.headless = true;
    o.dataDir = data.path() + "/nested";
    o.seed = 1;
    // Becomes the running engine until the block ends; then lookups must answer for the outer
    // engine again.
    Engine nested(o);
    EXPECT_EQ(FindSystem<CountingSystem>(), nullptr);
    auto again = std::make_unique<CountingSystem>();
    CountingSystem* inner = again.get();
    AddSystem(std::move(again));
    EXPECT_EQ(FindSystem<CountingSystem>(), inner);
  }
  EXPECT_EQ(FindSystem<CountingSystem>(), first);
  // Replaces the fixture's engine, so the systems added to the former one, and the pointer in
  // first, no longer count.
  Boot();
  EXPECT_EQ(FindSystem<CountingSystem>(), nullptr);
  auto third = std::make_unique<OtherSystem>();
  OtherSystem* other = third.get();
  AddSystem(std::move(third));
  EXPECT_EQ(FindSystem<OtherSystem>(), other);
  EXPECT_EQ(FindSystem<CountingSystem>(), nullptr);
}

}  // namespace
}  // namespace tr::testing
