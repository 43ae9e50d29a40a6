/*
 * Checks the 2D overlap test and the trigger events of the 2D world. The first test calls
 * Overlap2D directly on outlines. The other two change collider fields between calls to Step and
 * then read triggerEvents, expecting it to reflect the latest step.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics2d.h"

namespace tr::phys {
namespace {

TEST(Physics2D, OverlapOfOutlines) {
  std::vector<Vec2> box{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto shifted = [&](float dx, float dy) {
    std::vector<Vec2> b = box;
    for (Vec2& p : b) p += Vec2(dx, dy);
    return b;
  };
  EXPECT_TRUE(Overlap2D(box, shifted(0.5f, 0.5f)));
  EXPECT_TRUE(Overlap2D(box, shifted(1.0f, 0.0f))) << "touching";
  // A gap of 0.01 must already count as apart, while the shared edge at 1.0 counts as overlap.
  EXPECT_FALSE(Overlap2D(box, shifted(1.01f, 0.0f)));
  std::vector<Vec2> big{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  EXPECT_TRUE(Overlap2D(big, box)) << "containment";
  EXPECT_TRUE(Overlap2D(box, big));
  // A concave "U": the box sits in its notch without touching.
  std::vector<Vec2> u{{-3, -1}, {3, -1}, {3, 3}, {2, 3}, {2, 0}, {-2, 0}, {-2, 3}, {-3, 3}};
  std::vector<Vec2> inNotch{{-0.5f, 1}, {0.5f, 1}, {0.5f, 2}, {-0.5f, 2}};
  EXPECT_FALSE(Overlap2D(u, inNotch));
  EXPECT_FALSE(Overlap2D(box, {{0, 0}, {1, 1}})) << "degenerate outline";
}

TEST(Physics2D, SweepingPolygonEntersABoxOnce) {
  World2D w;
  Collider2D* marker = w.CreateBox(Vec2(20, 20));
  marker->position = Vec2(100, 0);
  // A thin sweep arm that rotates about the origin.
  Collider2D* sweep = w.CreatePolygon({{0, -2}, {200, -2}, {200, 2}, {0, 2}});
  sweep->isTrigger = true;
  sweep->rotation = 90.0f;
  std::vector<ContactPhase> phases;
  for (int i = 0; i < 36; ++i) {
    // The angle runs from 90 to -260. At i = 9 it is 0, so the arm spans x 0 to 200 over the
    // marker at x 100; the later steps leave room for the Exit.
    sweep->rotation = 90.0f - 10.0f * i;
    w.Step();
    for (const TriggerEvent2D& e : w.triggerEvents()) {
      EXPECT_EQ(e.trigger, sweep);
      EXPECT_EQ(e.other, marker);
      phases.push_back(e.phase);
    }
  }
  ASSERT_GE(phases.size(), 2u);
  EXPECT_EQ(phases.front(), ContactPhase::Enter);
  EXPECT_EQ(phases.back(), ContactPhase::Exit);
  EXPECT_EQ(std::count(phases.begin(), phases.end(), ContactPhase::Enter), 1);
}

TEST(Physics2D, DisabledCollidersAndNonTriggersReportNothing) {
  World2D w;
  Collider2D* a = w.CreateBox(Vec2(2, 2));
  Collider2D* b = w.CreateBox(Vec2(2, 2));
  w.Step();
  EXPECT_TRUE(w.triggerEvents().empty()) << "no trigger among them";
  b->isTrigger = true;
  b->enabled = false;
  w.Step();
  EXPECT_TRUE(w.triggerEvents().empty());
  b->enabled = true;
  w.Step();
  ASSERT_EQ(w.triggerEvents().size(), 1u);
  EXPECT_EQ(w.triggerEvents()[0].phase, ContactPhase::Enter);
  // Switching off the non-trigger side must also end the contact with an Exit.
  a->enabled = false;
  w.Step();
  ASSERT_EQ(w.triggerEvents().size(), 1u);
  EXPECT_EQ(w.triggerEvents()[0].phase, ContactPhase::Exit);
  w.Destroy(a);
  w.Step();
  // The Exit was already reported when the collider was disabled, so destroying it must not add
  // another.
  EXPECT_TRUE(w.triggerEvents().empty());
  EXPECT_EQ(w.colliders().size(), 1u);
}

}  // namespace
}  // namespace tr::phys
