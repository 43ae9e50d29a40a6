/*
 * Checks how transforms turn local values into world poses and how they report changes. A pose
 * depends on the whole parent chain, so moving or reparenting an ancestor makes the poses below it
 * stale until they are read again. Readers learn of that in two ways: by comparing version
 * numbers, or by watching a transform and collecting it with TakeStale. The stale list and the
 * hierarchy version are shared by all transforms, so they are drained or sampled before the change
 * under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// The tolerance absorbs float rounding, since rotated vectors seldom come out as exact zeros and
// ones.
void ExpectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class Transforms : public EngineTest {};

TEST_F(Transforms, EulerConventionYawTurnsForwardTowardsRight) {
  ExpectNear(QuatFromEuler(Vec3(0, 90, 0)) * Vec3(0, 0, 1), Vec3(1, 0, 0));
  ExpectNear(QuatFromEuler(Vec3(90, 0, 0)) * Vec3(0, 0, 1), Vec3(0, -1, 0));
  for (Vec3 e : {Vec3(10, 20, 30), Vec3(80, 170, 5), Vec3(300, 45, 200)}) {
    Quat q = QuatFromEuler(e);
    Quat back = QuatFromEuler(EulerFromQuat(q));
    // Different Euler angles can describe one rotation, so quaternions are compared. q and -q are
    // also the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f);
  }
}

TEST_F(Transforms, WorldPoseFollowsParentsAndReparentingKeepsIt) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B", &a->transform());
  a->transform().setPosition(Vec3(1, 0, 0));
  a->transform().setLocalEulerAngles(Vec3(0, 90, 0));
  a->transform().setLocalScale(Vec3(2));
  b->transform().setLocalPosition(Vec3(0, 0, 1));
  // Scale, then rotation, then translation: (0,0,1) doubles to (0,0,2), the yaw turns it to
  // (2,0,0), and a's position makes it (3,0,0).
  ExpectNear(b->transform().position(), Vec3(3, 0, 0));
  ExpectNear(b->transform().InverseTransformPoint(b->transform().position()), Vec3(0));

  // With true the world pose is kept, so the scale inherited from a must end up in b's own scale.
  b->transform().SetParent(nullptr, true);
  ExpectNear(b->transform().position(), Vec3(3, 0, 0));
  ExpectNear(b->transform().lossyScale(), Vec3(2));
  // With false the local values are kept: the (3,0,0) b had as a root now counts in a's space.
  b->transform().SetParent(&a->transform(), false);
  ExpectNear(b->transform().localPosition(), Vec3(3, 0, 0));
  EXPECT_EQ(a->transform().childCount(), 1);
  EXPECT_EQ(b->transform().GetSiblingIndex(), 0);
}

// Moves of an ancestor reach every descendant, whether or not anything was
// read in between (marking stops at subtrees already marked), and each move
// changes the version of the moved transform and of everything below it only.
TEST_F(Transforms, MovesReachDescendantsAndChangeTheirVersions) {
  GameObject* root = GameObject::Create("Root");
  GameObject* mid = GameObject::Create("Mid", &root->transform());
  GameObject* leaf = GameObject::Create("Leaf", &mid->transform());
  GameObject* other = GameObject::Create("Other");
  mid->transform().setLocalPosition(Vec3(0, 1, 0));
  leaf->transform().setLocalPosition(Vec3(0, 0, 1));
  ExpectNear(leaf->transform().position(), Vec3(0, 1, 1));
  struct Case {
    Transform* moved;
    Vec3 to;
    bool readBetween;
    Vec3 leafAt;
  };
  // The moves add up from case to case. In the third, root is still at x 6 and leaf at local z 1,
  // so mid's y of 2 gives (6,2,1); in the last, leaf's new local position gives (7,2,0).
  const Case cases[] = {
      {&root->transform(), Vec3(5, 0, 0), true, Vec3(5, 1, 1)},
      {&root->transform(), Vec3(6, 0, 0), false, Vec3(6, 1, 1)},  // leaf still stale from the last move
      {&mid->transform(), Vec3(0, 2, 0), false, Vec3(6, 2, 1)},
      {&leaf->transform(), Vec3(1, 0, 0), true, Vec3(7, 2, 0)},
  };
  for (const Case& c : cases) {
    if (c.readBetween) (void)leaf->transform().position();
    uint64_t leafV = leaf->transform().version(), rootV = root->transform().version();
    uint64_t otherV = other->transform().version();
    c.moved->setLocalPosition(c.to);
    c.moved->setLocalPosition(c.to);  // twice: the second finds the subtree marked
    ExpectNear(leaf->transform().position(), c.leafAt);
    EXPECT_NE(leaf->transform().version(), leafV);
    EXPECT_EQ(root->transform().version() != rootV, c.moved == &root->transform());
    EXPECT_EQ(other->transform().version(), otherV);
  }
  // Reparenting changes the version of the moved subtree and the hierarchy's.
  uint64_t leafV = leaf->transform().version(), h = Transform::hierarchyVersion();
  mid->transform().SetParent(&other->transform(), false);
  EXPECT_NE(leaf->transform().version(), leafV);
  EXPECT_NE(Transform::hierarchyVersion(), h);
  ExpectNear(leaf->transform().position(), Vec3(1, 2, 0));
}

TEST_F(Transforms, AWatchedTransformIsListedOnceEachTimeItsPoseGoesStale) {
  GameObject* root = GameObject::Create("Root");
  GameObject* leaf = GameObject::Create("Leaf", &root->transform());
  GameObject* other = GameObject::Create("Other");
  std::vector<Transform*> stale;
  Transform::TakeStale(stale);  // whatever earlier objects left
  Transform& t = leaf->transform();
  t.Watch();
  Transform::TakeStale(stale);
  EXPECT_EQ(stale, std::vector<Transform*>{&t}) << "listed at once, so the watcher reads where it starts";
  (void)t.localToWorld();
  struct Case {
    const char* what;
    std::function<void()> change;
    bool listed;
  };
  const Case cases[] = {
      {"nothing moved", [] {}, false},
      {"another object moved", [&] { other->transform().setPosition(Vec3(3, 0, 0)); }, false},
      {"the parent moved twice", [&] { root->transform().setPosition(Vec3(1, 0, 0)); root->transform().setPosition(Vec3(2, 0, 0)); }, true},
      {"itself moved, then read, then moved", [&] { t.setLocalPosition(Vec3(0, 1, 0)); (void)t.position(); t.setLocalPosition(Vec3(0, 2, 0)); }, true},
      {"the parent was reparented", [&] { root->transform().SetParent(&other->transform(), true); }, true},
  };
  // Each round ends with a read, which lets the next change list the transform again. TakeStale
  // replaces the vector's contents, so an entry from the round before cannot be counted twice.
  for (const Case& c : cases) {
    c.change();
    Transform::TakeStale(stale);
    // One entry is expected even when the pose went stale twice before the take, as in the move,
    // read, move case.
    EXPECT_EQ(stale.size(), c.listed ? 1u : 0u) << c.what;
    (void)t.localToWorld();
  }
  // Moved again without being read since it was taken: still stale, so not listed again.
  root->transform().setPosition(Vec3(5, 0, 0));
  Transform::TakeStale(stale);
  ASSERT_EQ(stale.size(), 1u);
  root->transform().setPosition(Vec3(6, 0, 0));
  Transform::TakeStale(stale);
  EXPECT_TRUE(stale.empty()) << "the watcher reads a taken transform before it is listed again";
  (void)t.localToWorld();
  // Unwatched: no longer listed. A listed transform that is destroyed leaves the list.
  t.Unwatch();
  // The pose was read just before, so this move would list it if it were still watched.
  root->transform().setPosition(Vec3(7, 0, 0));
  Transform::TakeStale(stale);
  EXPECT_TRUE(stale.empty());
  // Watch lists it at once and nothing takes it, so its destruction must remove the entry, or
  // TakeStale would hand out a dangling pointer.
  other->transform().Watch();
  Destroy(other);
  Frames(1);
  Transform::TakeStale(stale);
  EXPECT_TRUE(stale.empty());
}

TEST_F(Transforms, ReparentingUnderAnInactiveParentDeactivates) {
  GameObject* off = GameObject::Create("Off");
  off->SetActive(false);
  GameObject* g = GameObject::Create("G");
  g->transform().SetParent(&off->transform());
  EXPECT_FALSE(g->activeInHierarchy());
  // No cycles.
  off->transform().SetParent(&g->transform());
  EXPECT_EQ(off->transform().parent(), nullptr);
}

}  // namespace
}  // namespace tr::testing
