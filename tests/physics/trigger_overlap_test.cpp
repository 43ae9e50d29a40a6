#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "engine/physics/physics_world.h"
#include "engine/physics/trigger_overlap.h"

namespace tr::phys {
namespace {

// Bullet's own answer for two shapes, from the contact algorithms a world's
// step runs: the least distance of the contact points found (negative
// inside), or nothing when they are apart.
bool BulletOverlaps(btCollisionShape* a, const btTransform& ta, btCollisionShape* b, const btTransform& tb,
                    btScalar* distance) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  btCollisionObject oa, ob;
  oa.setCollisionShape(a);
  oa.setWorldTransform(ta);
  ob.setCollisionShape(b);
  ob.setWorldTransform(tb);
  world.addCollisionObject(&oa);
  world.addCollisionObject(&ob);
  world.performDiscreteCollisionDetection();
  btScalar least = SIMD_INFINITY;
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    const btPersistentManifold* man = dispatcher.getManifoldByIndexInternal(m);
    for (int k = 0; k < man->getNumContacts(); ++k) least = std::min(least, man->getContactPoint(k).getDistance());
  }
  world.removeCollisionObject(&oa);
  world.removeCollisionObject(&ob);
  *distance = least;
  return least <= 0;
}

btTransform RandomPose(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
  q.normalize();
  return btTransform(q, btVector3(u(rng), u(rng), u(rng)) * spread);
}

struct PairCase {
  const char* name;
  bool boxA, boxB;
};

class ShapeOverlaps : public ::testing::TestWithParam<PairCase> {};

// Over random sizes and poses, many of them near touching, the overlap tests
// say what Bullet's narrow phase says, with a depth of the same sign.
TEST_P(ShapeOverlaps, AgreeWithBulletsNarrowPhase) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> size(0.1f, 2.5f);
  int inside = 0, apart = 0;
  for (int i = 0; i < 3000; ++i) {
    // Every third b is large, so that a often lies wholly inside it.
    const float scale = i % 3 == 0 ? 8.0f : 1.0f;
    const btVector3 ha(size(rng), size(rng), size(rng)), hb = btVector3(size(rng), size(rng), size(rng)) * scale;
    const float ra = size(rng), rb = size(rng) * scale;
    btBoxShape boxA(ha), boxB(hb);
    btSphereShape sphereA(ra), sphereB(rb);
    btCollisionShape* sa = GetParam().boxA ? static_cast<btCollisionShape*>(&boxA) : &sphereA;
    btCollisionShape* sb = GetParam().boxB ? static_cast<btCollisionShape*>(&boxB) : &sphereB;
    const btTransform ta = RandomPose(rng, 3.0f), tb = RandomPose(rng, 3.0f);
    btScalar bulletDistance = 0;
    const bool bullet = BulletOverlaps(sa, ta, sb, tb, &bulletDistance);
    ShapeOverlap o;
    bool ours;
    if (GetParam().boxA && GetParam().boxB) {
      ours = BoxesOverlap(ta, boxA.getHalfExtentsWithMargin(), tb, boxB.getHalfExtentsWithMargin(), &o);
    } else if (!GetParam().boxA && GetParam().boxB) {
      ours = SphereBoxOverlap(ta.getOrigin(), ra, tb, boxB.getHalfExtentsWithoutMargin(), boxB.getMargin(), &o);
    } else {
      ours = SpheresOverlap(ta.getOrigin(), ra, tb.getOrigin(), rb, &o);
    }
    // Within a millimetre of touching either answer is fair.
    if (bullet && bulletDistance > -1e-3f) continue;
    if (!bullet && ours && o.depth > -1e-3f) continue;
    ASSERT_EQ(ours, bullet) << "case " << i << ": Bullet's distance " << bulletDistance << ", ours " << o.depth;
    if (!ours) {
      ++apart;
      continue;
    }
    ++inside;
    EXPECT_LE(o.depth, 0.0f);
    EXPECT_NEAR(o.normalOnB.length(), 1.0f, 1e-4f);
    // The normal points from b towards a.
    EXPECT_GE(o.normalOnB.dot(ta.getOrigin() - tb.getOrigin()), -1e-4f) << "case " << i;
  }
  EXPECT_GT(inside, 300);
  EXPECT_GT(apart, 300);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShapeOverlaps,
                         ::testing::Values(PairCase{"BoxBox", true, true}, PairCase{"SphereBox", false, true},
                                           PairCase{"SphereSphere", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A body of two boxes, one behind the other, passes a static trigger: each box
// enters when its front reaches the trigger and leaves when its back clears
// it, reported as that box's collider; a sphere on a kinematic body inside a
// box trigger (a marker dropped into a tile) is reported too.
TEST(TriggerOverlap, EachBoxOfABodyEntersAndLeavesATriggerOnItsOwn) {
  World w;
  w.setGravity(Vec3(0.0f));
  ColliderDesc td = ColliderDesc::Box(Vec3(2.0f, 1.0f, 1.0f));
  td.isTrigger = true;
  Collider* trigger = w.CreateCollider(td);
  BodyDesc bd;
  bd.pose = {Vec3(-6, 0, 0), Quat(1, 0, 0, 0)};
  bd.angularDamping = 0;
  Body* body = w.CreateBody(bd);
  Collider* front = w.CreateCollider(ColliderDesc::Box(Vec3(0.5f), {Vec3(1, 0, 0), Quat(1, 0, 0, 0)}), body);
  Collider* back = w.CreateCollider(ColliderDesc::Box(Vec3(0.5f), {Vec3(-1, 0, 0), Quat(1, 0, 0, 0)}), body);
  const float speed = 5.0f, dt = w.fixedDeltaTime();
  body->setVelocity(Vec3(speed, 0, 0));
  std::map<const Collider*, std::vector<std::pair<ContactPhase, int>>> seen;
  for (int step = 1; step <= 120; ++step) {
    w.Step();
    for (const TriggerEvent& e : w.triggerEvents()) {
      EXPECT_EQ(e.trigger, trigger);
      if (e.phase != ContactPhase::Stay) seen[e.other].push_back({e.phase, step});
    }
  }
  ASSERT_GT(body->position().x, 4.0f) << "passed through";
  // A box of half width 0.5 at offset o touches the trigger (half width 2)
  // while |x + o| <= 2.5, x = -6 + speed * dt * step.
  auto expected = [&](float offset, float edge) { return static_cast<int>(std::ceil((edge - offset + 6.0f) / (speed * dt))); };
  for (auto [c, offset] : {std::pair{front, 1.0f}, std::pair{back, -1.0f}}) {
    const auto& events = seen[c];
    ASSERT_EQ(events.size(), 2u) << (c == front ? "front" : "back");
    EXPECT_EQ(events[0].first, ContactPhase::Enter);
    EXPECT_NEAR(events[0].second, expected(offset, -2.5f), 1);
    EXPECT_EQ(events[1].first, ContactPhase::Exit);
    EXPECT_NEAR(events[1].second, expected(offset, 2.5f) + 1, 1);
  }

  BodyDesc md;
  md.kinematic = true;
  md.useGravity = false;
  md.pose = {Vec3(1.5f, 0.5f, 0.5f), Quat(1, 0, 0, 0)};
  Body* marker = w.CreateBody(md);
  ColliderDesc sd = ColliderDesc::Sphere(0.25f);
  sd.isTrigger = true;
  Collider* sphere = w.CreateCollider(sd, marker);
  w.Step();
  bool found = false;
  for (const TriggerEvent& e : w.triggerEvents())
    found = found || (e.phase == ContactPhase::Enter && ((e.trigger == trigger && e.other == sphere) ||
                                                         (e.trigger == sphere && e.other == trigger)));
  EXPECT_TRUE(found) << "the marker inside the trigger";
}

}  // namespace
}  // namespace tr::phys
