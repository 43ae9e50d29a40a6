// The per-frame callbacks' order and what a pass does when components come
// and go during it: by execution order, then creation order, never the order
// of enabling; a component destroyed or disabled during a pass is skipped,
// one enabled during a pass runs from the next.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/engine.h"
#include "engine/core/world.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string>& Calls() {
  static std::vector<std::string> c;
  return c;
}

// Records its callbacks; `onUpdate` runs inside its Update.
class Ticker : public Component {
  TR_COMPONENT(Ticker, Component)
  std::string label;
  std::function<void()> onUpdate;
  void Update() override {
    Calls().push_back(label);
    if (onUpdate) onUpdate();
  }
  void FixedUpdate() override { Calls().push_back(label + ".fixed"); }
  void LateUpdate() override { Calls().push_back(label + ".late"); }
};
TR_REFLECT(Ticker) {}

// Runs before the default order, and after it.
class EarlyTicker : public Ticker {
  TR_COMPONENT(EarlyTicker, Ticker)
};
TR_REFLECT(EarlyTicker) { t.executionOrder(-10); }
class LateTicker : public Ticker {
  TR_COMPONENT(LateTicker, Ticker)
};
TR_REFLECT(LateTicker) { t.executionOrder(20); }
// Takes its base's order.
class LaterStill : public LateTicker {
  TR_COMPONENT(LaterStill, LateTicker)
};
TR_REFLECT(LaterStill) {}

// Overrides only FixedUpdate; one that overrides nothing.
class FixedOnly : public Component {
  TR_COMPONENT(FixedOnly, Component)
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};
TR_REFLECT(FixedOnly) {}
class Quiet : public Component {
  TR_COMPONENT(Quiet, Component)
};
TR_REFLECT(Quiet) {}

// A class without a reflection declaration of its own reports its base's
// type; it is still called for what it overrides.
class Unreflected : public Quiet {
 public:
  int updates = 0;
  void Update() override { ++updates; }
};

class UpdateOrder : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Calls().clear();
  }
  template <class T = Ticker>
  T* Make(const std::string& label) {
    T* t = GameObject::Create(label)->AddComponent<T>();
    t->label = label;
    return t;
  }
  // The labels one Update pass calls.
  std::vector<std::string> OnePass() {
    Calls().clear();
    engine->world().RunUpdates();
    return Calls();
  }
  World& world() { return engine->world(); }
};

TEST_F(UpdateOrder, ByExecutionOrderThenCreation) {
  Make("a");
  Make<LateTicker>("late");
  Make<EarlyTicker>("early");
  Make("b");
  Make<LaterStill>("later");
  Make<EarlyTicker>("early2");
  Frames(1);
  EXPECT_THAT(OnePass(), ElementsAre("early", "early2", "a", "b", "late", "later"));
}

TEST_F(UpdateOrder, AllThreeCallbacksFollowTheSameOrder) {
  Make<LateTicker>("z");
  Make("a");
  Frames(1);  // Start
  Calls().clear();
  Frames(1, 0.02);  // one fixed step
  EXPECT_THAT(Calls(), ElementsAre("a.fixed", "z.fixed", "a", "z", "a.late", "z.late"));
}

TEST_F(UpdateOrder, DisablingAndEnablingAgainKeepsTheComponentsPlace) {
  Ticker* a = Make("a");
  Make("b");
  Make("c");
  Frames(1);
  a->setEnabled(false);
  EXPECT_THAT(OnePass(), ElementsAre("b", "c"));
  a->setEnabled(true);
  EXPECT_THAT(OnePass(), ElementsAre("a", "b", "c"));
  // The same through its object's activity.
  a->gameObject()->SetActive(false);
  a->gameObject()->SetActive(true);
  EXPECT_THAT(OnePass(), ElementsAre("a", "b", "c"));
}

TEST_F(UpdateOrder, AComponentDestroyedOrDisabledDuringThePassIsSkipped) {
  Ticker* a = Make("a");
  Ticker* b = Make("b");
  Ticker* c = Make("c");
  Ticker* d = Make("d");
  Frames(1);
  a->onUpdate = [&] {
    DestroyImmediate(b);               // the component
    DestroyImmediate(d->gameObject()); // a whole object
    c->setEnabled(false);
  };
  EXPECT_THAT(OnePass(), ElementsAre("a"));
  a->onUpdate = nullptr;
  EXPECT_THAT(OnePass(), ElementsAre("a"));
  c->setEnabled(true);
  EXPECT_THAT(OnePass(), ElementsAre("a", "c"));
}

TEST_F(UpdateOrder, AComponentThatDestroysItselfEndsItsOwnCallOnly) {
  Ticker* a = Make("a");
  Make("b");
  Frames(1);
  a->onUpdate = [a] { DestroyImmediate(a->gameObject()); };
  EXPECT_THAT(OnePass(), ElementsAre("a", "b"));
  EXPECT_THAT(OnePass(), ElementsAre("b"));
}

TEST_F(UpdateOrder, DisabledAndEnabledAgainDuringThePassRunsFromTheNextInItsPlace) {
  Ticker* a = Make("a");
  Ticker* b = Make("b");
  Make("c");
  Frames(1);
  a->onUpdate = [b] {
    b->setEnabled(false);
    b->setEnabled(true);
  };
  EXPECT_THAT(OnePass(), ElementsAre("a", "c"));
  a->onUpdate = nullptr;
  EXPECT_THAT(OnePass(), ElementsAre("a", "b", "c"));
}

TEST_F(UpdateOrder, ACreatedOrEnabledDuringThePassStartsAndRunsFromTheNextFrame) {
  Ticker* a = Make("a");
  Ticker* b = Make("b");
  Frames(1);
  b->setEnabled(false);
  a->onUpdate = [&] {
    b->setEnabled(true);
    Make<EarlyTicker>("new");
  };
  EXPECT_THAT(OnePass(), ElementsAre("a"));
  a->onUpdate = nullptr;
  Calls().clear();
  Frames(1);
  // The new one started in this frame's Starts, then everyone ran in order.
  EXPECT_THAT(Calls(), ElementsAre("new.fixed", "a.fixed", "b.fixed", "new", "a", "b", "new.late", "a.late", "b.late"));
}

TEST_F(UpdateOrder, OnlyComponentsThatOverrideACallbackAreInItsList) {
  GameObject* g = GameObject::Create("Mixed");
  for (int i = 0; i < 5; ++i) g->AddComponent<Quiet>();
  FixedOnly* f = g->AddComponent<FixedOnly>();
  Unreflected* u = g->AddComponent<Unreflected>();
  Make("t");
  Frames(1, 0.02);
  EXPECT_EQ(world().DispatchCount(World::kFixedUpdate), 3u);  // FixedOnly, Unreflected, Ticker
  EXPECT_EQ(world().DispatchCount(World::kUpdate), 2u);       // Unreflected, Ticker
  EXPECT_EQ(world().DispatchCount(World::kLateUpdate), 2u);
  EXPECT_EQ(f->steps, 1);
  EXPECT_EQ(u->updates, 1);
  g->SetActive(false);
  EXPECT_EQ(world().DispatchCount(World::kFixedUpdate), 1u);
  DestroyImmediate(g);
  EXPECT_EQ(world().DispatchCount(World::kUpdate), 1u);
}

TEST_F(UpdateOrder, AThrowingUpdateIsLoggedWhetherOrNotItDestroyedItself) {
  Ticker* a = Make("a");
  Ticker* b = Make("b");
  Make("c");
  Frames(1);
  a->onUpdate = [] { throw std::runtime_error("flat tyre"); };
  b->onUpdate = [b] {
    DestroyImmediate(b->gameObject());
    throw std::runtime_error("gone");
  };
  EXPECT_THAT(OnePass(), ElementsAre("a", "b", "c"));
  EXPECT_TRUE(HasLog("a Ticker.Update failed: flat tyre"));
  EXPECT_TRUE(HasLog("a destroyed component.Update failed: gone"));
  EXPECT_THAT(OnePass(), ElementsAre("a", "c"));
}

TEST_F(UpdateOrder, SceneObjectsRunInTheOrderTheSceneCreatesThem) {
  WriteContent("scenes/Row.json", R"({"objects": [
    {"name": "First", "components": [{"type": "Ticker"}], "children": [{"name": "Child", "components": [{"type": "Ticker"}]}]},
    {"name": "Second", "components": [{"type": "EarlyTicker"}, {"type": "Ticker"}]}
  ]})");
  Boot(content.path());
  ASSERT_TRUE(engine->LoadSceneNow("Row"));
  for (const char* path : {"First", "First/Child", "Second"})
    for (Ticker* t : FindObjectAtPath(path)->GetComponents<Ticker>()) t->label = path + std::string(t->type().name == "EarlyTicker" ? "!" : "");
  Frames(1);
  EXPECT_THAT(OnePass(), ElementsAre("Second!", "First", "First/Child", "Second"));
}

}  // namespace
}  // namespace tr::testing
