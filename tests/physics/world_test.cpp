#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics_world.h"
#include "engine/physics/wheel_collider.h"

namespace tr::phys {
namespace {

Pose At(float x, float y, float z) { return {Vec3(x, y, z), {1, 0, 0, 0}}; }

Collider* Ground(World& w, int layer = 0) {
  ColliderDesc d = ColliderDesc::Box(Vec3(50, 0.5f, 50), At(0, -0.5f, 0));
  d.layer = layer;
  return w.CreateCollider(d);
}

ColliderDesc MakeHeightfieldForTest() {
  std::vector<float> h(64 * 64);
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x) h[z * 64 + x] = 0.2f * std::sin(0.3f * x) * std::cos(0.2f * z);
  // Centred on the origin, 2 m cells; about level at (-5, -5).
  return ColliderDesc::Heightfield(64, 64, std::move(h), Vec3(2, 1, 2), At(-63, 0, -63));
}

// A body with one box collider.
Body* Crate(World& w, const Vec3& p, const Vec3& halfExtents, bool kinematic = false) {
  BodyDesc bd;
  bd.kinematic = kinematic;
  bd.pose = At(p.x, p.y, p.z);
  Body* b = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(halfExtents), b);
  return b;
}

Body* Ball(World& w, const Vec3& p, float r = 0.5f, int layer = 0) {
  BodyDesc bd;
  bd.pose = {p, {1, 0, 0, 0}};
  bd.angularDamping = 0;
  Body* b = w.CreateBody(bd);
  ColliderDesc cd = ColliderDesc::Sphere(r);
  cd.layer = layer;
  w.CreateCollider(cd, b);
  return b;
}

TEST(PhysicsWorld, BodiesFallAndRestOnStaticGround) {
  World w;
  Ground(w);
  Body* b = Ball(w, Vec3(0, 3, 0));
  for (int i = 0; i < 200; ++i) w.Step();
  EXPECT_NEAR(b->position().y, 0.5f, 0.05f);
  EXPECT_LT(glm::length(b->velocity()), 0.05f);
}

TEST(PhysicsWorld, IdenticalCallsGiveIdenticalResults) {
  auto run = [] {
    World w;
    Ground(w);
    std::vector<Body*> boxes;
    for (int i = 0; i < 8; ++i) {
      BodyDesc bd;
      bd.pose = {Vec3(0.1f * i, 0.6f + 1.05f * i, 0.05f * i), glm::angleAxis(0.1f * i, Vec3(0, 1, 0))};
      Body* b = w.CreateBody(bd);
      w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)), b);
      boxes.push_back(b);
    }
    for (int i = 0; i < 300; ++i) {
      if (i == 50) boxes[3]->AddForceAtPosition(Vec3(200, 0, 30), boxes[3]->position() + Vec3(0, 0.4f, 0), ForceMode::Impulse);
      w.Step();
    }
    std::vector<float> out;
    for (Body* b : boxes) {
      Pose p = b->pose();
      out.insert(out.end(), {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w});
    }
    return out;
  };
  std::vector<float> a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

TEST(PhysicsWorld, KinematicBodiesIgnoreForces) {
  World w;
  Body* b = Crate(w, Vec3(0, 5, 0), Vec3(0.5f), true);
  for (ForceMode m : {ForceMode::Force, ForceMode::Impulse, ForceMode::Acceleration, ForceMode::VelocityChange}) {
    b->AddForce(Vec3(100, 100, 0), m);
    b->AddForceAtPosition(Vec3(0, 0, 100), Vec3(0.5f, 5.5f, 0), m);
    b->AddTorque(Vec3(50, 0, 0), m);
  }
  b->setVelocity(Vec3(3, 0, 0));
  for (int i = 0; i < 50; ++i) w.Step();
  EXPECT_EQ(b->position(), Vec3(0, 5, 0));
  EXPECT_EQ(b->velocity(), Vec3(0.0f));
  EXPECT_EQ(b->angularVelocity(), Vec3(0.0f));
  // Once dynamic it falls and takes forces.
  b->setKinematic(false);
  b->AddForce(Vec3(10, 0, 0), ForceMode::VelocityChange);
  w.Step();
  EXPECT_GT(b->velocity().x, 9.0f);
  EXPECT_LT(b->velocity().y, 0.0f);
}

TEST(PhysicsWorld, KinematicMovePushesDynamicBodies) {
  World w;
  w.setGravity(Vec3(0.0f));
  BodyDesc bd;
  bd.kinematic = true;
  bd.pose = At(-2, 0, 0);
  Body* pusher = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)), pusher);
  Body* ball = Ball(w, Vec3(0, 0, 0));
  for (int i = 1; i <= 100; ++i) {
    pusher->MovePose(At(-2 + 0.05f * i, 0, 0));
    w.Step();
  }
  EXPECT_NEAR(pusher->position().x, 3.0f, 1e-4f);
  EXPECT_GT(ball->position().x, 3.0f);
}

TEST(PhysicsWorld, LinearDampingActsAsDrag) {
  for (float drag : {0.05f, 1.05f, 2.0f}) {
    World w;
    w.setGravity(Vec3(0.0f));
    Body* b = Ball(w, Vec3(0.0f));
    b->setLinearDamping(drag);
    b->setVelocity(Vec3(10, 0, 0));
    for (int i = 0; i < 50; ++i) w.Step();
    float expected = 10.0f * std::pow(1.0f / (1.0f + drag * 0.02f), 50.0f);
    EXPECT_NEAR(b->velocity().x, expected, 1e-3f) << "drag " << drag;
  }
}

TEST(PhysicsWorld, CentreOfMassDecidesWhetherAForceTurns) {
  World w;
  w.setGravity(Vec3(0.0f));
  BodyDesc bd;
  Body* b = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(1, 0.2f, 0.2f)), b);
  EXPECT_NEAR(glm::length(b->centerOfMass()), 0.0f, 1e-6f);
  b->setCenterOfMass(Vec3(0.8f, 0, 0));
  EXPECT_NEAR(glm::length(b->position()), 0.0f, 1e-6f) << "the frame stays where it is";
  EXPECT_NEAR(b->worldCenterOfMass().x, 0.8f, 1e-5f);
  // Pushing through the centre of mass: no turn.
  b->AddForceAtPosition(Vec3(0, 10, 0), Vec3(0.8f, 0, 0), ForceMode::Impulse);
  w.Step();
  EXPECT_LT(glm::length(b->angularVelocity()), 1e-5f);
  EXPECT_GT(b->velocity().y, 1.0f);
  // Pushing at the frame origin, which is now off the centre: it turns.
  b->AddForceAtPosition(Vec3(0, 10, 0), b->position(), ForceMode::Impulse);
  w.Step();
  EXPECT_GT(glm::length(b->angularVelocity()), 0.1f);
}

TEST(PhysicsWorld, InterpolationBlendsBetweenSteps) {
  World w;
  w.setGravity(Vec3(0.0f));
  Body* b = Ball(w, Vec3(0.0f));
  b->setVelocity(Vec3(1, 0, 0));
  w.Step();
  w.Step();
  float prev = 0.02f, curr = 0.04f;
  EXPECT_NEAR(b->interpolatedPose(0.5f).position.x, curr, 1e-5f) << "no interpolation: the last step";
  b->setInterpolation(Interpolation::Interpolate);
  EXPECT_NEAR(b->interpolatedPose(0.0f).position.x, prev, 1e-5f);
  EXPECT_NEAR(b->interpolatedPose(0.5f).position.x, 0.5f * (prev + curr), 1e-5f);
  EXPECT_NEAR(b->interpolatedPose(1.0f).position.x, curr, 1e-5f);
}

struct TriggerCase {
  const char* name;
  bool triggerMoves;  // a kinematic trigger sweeps over a static box, else a body passes a static trigger
};

class TriggerEvents : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerEvents, EnterOnceStayEveryStepExitOnce) {
  World w;
  w.setGravity(Vec3(0.0f));
  Collider* trigger = nullptr;
  Collider* other = nullptr;
  Body* mover = nullptr;
  if (GetParam().triggerMoves) {
    BodyDesc bd;
    bd.kinematic = true;
    bd.pose = At(-5, 0, 0);
    mover = w.CreateBody(bd);
    ColliderDesc td = ColliderDesc::Box(Vec3(0.5f));
    td.isTrigger = true;
    trigger = w.CreateCollider(td, mover);
    other = w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)));
  } else {
    ColliderDesc td = ColliderDesc::Box(Vec3(1.0f));
    td.isTrigger = true;
    trigger = w.CreateCollider(td);
    mover = Ball(w, Vec3(-5, 0, 0), 0.4f);
    mover->setVelocity(Vec3(5, 0, 0));
    other = mover->colliders()[0];
  }
  std::vector<ContactPhase> phases;
  int insideSteps = 0;
  for (int i = 1; i <= 100; ++i) {
    if (GetParam().triggerMoves) mover->MovePose(At(-5 + 0.1f * i, 0, 0));
    w.Step();
    for (const TriggerEvent& e : w.triggerEvents()) {
      EXPECT_EQ(e.trigger, trigger);
      EXPECT_EQ(e.other, other);
      phases.push_back(e.phase);
    }
    EXPECT_TRUE(w.collisionEvents().empty());
    float x = mover->position().x;
    if (std::fabs(x) < 0.5f) ++insideSteps;
  }
  ASSERT_GE(phases.size(), 3u);
  EXPECT_EQ(phases.front(), ContactPhase::Enter);
  EXPECT_EQ(phases.back(), ContactPhase::Exit);
  for (size_t i = 1; i + 1 < phases.size(); ++i) EXPECT_EQ(phases[i], ContactPhase::Stay) << i;
  EXPECT_GE(static_cast<int>(phases.size()) - 2, insideSteps);
  // The mover passed through without being pushed.
  EXPECT_GT(mover->position().x, 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TriggerEvents,
                         ::testing::Values(TriggerCase{"BodyThroughStaticTrigger", false},
                                           TriggerCase{"KinematicTriggerOverStaticBox", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsWorld, StaticTriggerDoesNotSeeStaticColliders) {
  World w;
  ColliderDesc td = ColliderDesc::Box(Vec3(1.0f));
  td.isTrigger = true;
  w.CreateCollider(td);
  w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)));
  for (int i = 0; i < 5; ++i) w.Step();
  EXPECT_TRUE(w.triggerEvents().empty());
}

TEST(PhysicsWorld, CollisionEnterReportsOtherColliderAndRelativeSpeed) {
  World w;
  Collider* ground = Ground(w);
  Body* b = Ball(w, Vec3(0, 5.5f, 0));
  int enters = 0;
  float speed = 0;
  for (int i = 0; i < 150; ++i) {
    w.Step();
    for (const CollisionEvent& e : w.collisionEvents()) {
      if (e.phase != ContactPhase::Enter) continue;
      ++enters;
      bool ballIsA = e.a == b->colliders()[0];
      EXPECT_EQ(ballIsA ? e.b : e.a, ground);
      speed = e.relativeSpeed;
    }
  }
  EXPECT_EQ(enters, 1);
  EXPECT_NEAR(speed, std::sqrt(2 * 9.81f * 5.0f), 0.6f);
}

TEST(PhysicsWorld, LayerMatrixFiltersContactsAndRaycasts) {
  World w;
  Ground(w, 2);
  Body* passes = Ball(w, Vec3(-2, 2, 0), 0.5f, 1);
  Body* lands = Ball(w, Vec3(2, 2, 0), 0.5f, 0);
  w.SetLayerCollision(1, 2, false);
  EXPECT_FALSE(w.LayersCollide(2, 1));
  EXPECT_TRUE(w.LayersCollide(0, 2));
  for (int i = 0; i < 100; ++i) w.Step();
  EXPECT_LT(passes->position().y, -2.0f);
  EXPECT_NEAR(lands->position().y, 0.5f, 0.05f);
  RaycastHit hit;
  EXPECT_TRUE(w.Raycast(Vec3(5, 5, 0), Vec3(0, -1, 0), 10, &hit));
  EXPECT_FALSE(w.Raycast(Vec3(5, 5, 0), Vec3(0, -1, 0), 10, &hit, ~(1u << 2)));
  // A body on a layer the mask leaves out is passed through, down to the ground.
  ASSERT_TRUE(w.Raycast(Vec3(2, 5, 0), Vec3(0, -1, 0), 10, &hit));
  EXPECT_EQ(hit.body(), lands);
  ASSERT_TRUE(w.Raycast(Vec3(2, 5, 0), Vec3(0, -1, 0), 10, &hit, ~(1u << 0)));
  EXPECT_EQ(hit.body(), nullptr);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
}

TEST(PhysicsWorld, RaycastFindsTheClosestColliderOfACompound) {
  World w;
  w.setGravity(Vec3(0.0f));
  BodyDesc bd;
  bd.pose = At(0, 0, 0);
  Body* b = w.CreateBody(bd);
  Collider* low = w.CreateCollider(ColliderDesc::Box(Vec3(0.5f), At(0, 0, 0)), b);
  Collider* high = w.CreateCollider(ColliderDesc::Sphere(0.5f, At(0, 3, 0)), b);
  ColliderDesc td = ColliderDesc::Box(Vec3(0.5f), At(0, 6, 0));
  td.isTrigger = true;
  Collider* trig = w.CreateCollider(td, b);
  w.Step();
  RaycastHit hit;
  ASSERT_TRUE(w.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 20, &hit));
  EXPECT_EQ(hit.collider, high);
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  ASSERT_TRUE(w.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 20, &hit, kAllLayers, true));
  EXPECT_EQ(hit.collider, trig);
  ASSERT_TRUE(w.Raycast(Vec3(0, -10, 0), Vec3(0, 1, 0), 20, &hit));
  EXPECT_EQ(hit.collider, low);
  EXPECT_EQ(hit.body(), b);
  EXPECT_FALSE(w.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 20, &hit, kAllLayers, false, b));
  EXPECT_FALSE(w.Raycast(Vec3(0, 10, 0), Vec3(0, 0, 0), 20, &hit)) << "no direction";
}

TEST(PhysicsWorld, ShapesOfEveryKindCollide) {
  World w;
  std::vector<float> flat(16 * 16, 0.0f);
  w.CreateCollider(ColliderDesc::Heightfield(16, 16, flat, Vec3(1.0f), At(-4, 0, -4)));
  std::vector<Vec3> v{{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
  w.CreateCollider(ColliderDesc::TriangleMesh(v, {0, 2, 1, 0, 3, 2}, At(30, 0, 0)));
  struct Drop {
    ColliderDesc desc;
    Vec3 at;
    float restY;
  };
  std::vector<Vec3> tetra{{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}, {0, 1, 0}};
  std::vector<Drop> drops{{ColliderDesc::Box(Vec3(0.5f)), Vec3(0, 3, 0), 0.5f},
                          {ColliderDesc::Sphere(0.5f), Vec3(2, 3, 2), 0.5f},
                          {ColliderDesc::Capsule(0.3f, 1.6f, 0), Vec3(-2, 3, 2), 0.3f},
                          {ColliderDesc::ConvexMesh(tetra), Vec3(30, 3, 0), 0.0f}};
  std::vector<Body*> bodies;
  for (const Drop& d : drops) {
    BodyDesc bd;
    bd.pose = At(d.at.x, d.at.y, d.at.z);
    Body* b = w.CreateBody(bd);
    w.CreateCollider(d.desc, b);
    bodies.push_back(b);
  }
  for (int i = 0; i < 250; ++i) w.Step();
  for (size_t i = 0; i < drops.size(); ++i) EXPECT_NEAR(bodies[i]->position().y, drops[i].restY, 0.06f) << i;
}

TEST(PhysicsWorld, HeightfieldSampleMatchesRaycast) {
  World w;
  std::vector<float> h(32 * 32);
  for (int z = 0; z < 32; ++z)
    for (int x = 0; x < 32; ++x) h[z * 32 + x] = std::sin(x * 0.4f) * 2.0f + z * 0.1f;
  Collider* terrain = w.CreateCollider(ColliderDesc::Heightfield(32, 32, h, Vec3(2, 1, 2), At(10, -3, 5)));
  for (float x : {11.0f, 20.3f, 40.7f}) {
    for (float z : {6.0f, 33.3f, 55.1f}) {
      RaycastHit hit;
      ASSERT_TRUE(w.Raycast(Vec3(x, 50, z), Vec3(0, -1, 0), 100, &hit));
      EXPECT_EQ(hit.collider, terrain);
      EXPECT_NEAR(hit.point.y, terrain->SampleHeight(x, z), 1e-3f) << x << "," << z;
    }
  }
  EXPECT_TRUE(std::isnan(terrain->SampleHeight(0, 0)));
}

// A body high over a heightfield skips its triangles; one coming down onto
// the surface meets it wherever it lands (it never sinks into it): by a
// single raised sample on the corner of the field's blocks, on a turned
// field, next to the field's edge.
TEST(PhysicsWorld, BodiesLandOnAHeightfieldWhereverTheyComeDown) {
  constexpr int n = 33;
  std::vector<float> h(n * n, 0.0f);
  h[8 * n + 8] = 3.0f;    // on the corner of four blocks of cells
  h[16 * n + 32] = 3.0f;  // on the field's edge
  struct Case {
    const char* name;
    Quat turn;
    Vec3 local;  // the drop point in the field's frame, on the slope up to a raised sample
  } cases[] = {
      {"before the corner sample", {1, 0, 0, 0}, {7.6f, 0, 7.6f}},
      {"after the corner sample", {1, 0, 0, 0}, {8.4f, 0, 8.4f}},
      {"turned field", glm::angleAxis(0.5f, Vec3(0, 1, 0)), {7.6f, 0, 7.6f}},
      {"by the field's edge", {1, 0, 0, 0}, {31.6f, 0, 16.0f}},
  };
  for (const Case& c : cases) {
    World w;
    const Pose field{Vec3(-10, 1, 4), c.turn};
    Collider* terrain = w.CreateCollider(ColliderDesc::Heightfield(n, n, h, Vec3(1, 1, 1), field));
    Vec3 p = field.TransformPoint(c.local);
    ASSERT_GT(terrain->SampleHeight(p.x, p.z), field.position.y + 0.1f) << c.name;
    Body* b = Crate(w, Vec3(p.x, field.position.y + 3, p.z), Vec3(0.15f));
    float clearance = 1e9f;  // of its centre over the surface under it
    for (int i = 0; i < 60; ++i) {
      w.Step();
      Vec3 at = b->position();
      clearance = std::min(clearance, at.y - terrain->SampleHeight(at.x, at.z));
    }
    EXPECT_GT(clearance, 0.0f) << c.name << ": went into the slope";
  }
}

TEST(PhysicsWorld, DisabledAndDestroyedCollidersStopColliding) {
  World w;
  Collider* ground = Ground(w);
  Body* b = Ball(w, Vec3(0, 0.5f, 0));
  for (int i = 0; i < 20; ++i) w.Step();
  EXPECT_NEAR(b->position().y, 0.5f, 0.05f);
  ground->setEnabled(false);
  for (int i = 0; i < 30; ++i) w.Step();
  EXPECT_LT(b->position().y, 0.0f);
  w.DestroyCollider(b->colliders()[0]);
  EXPECT_TRUE(b->colliders().empty());
  w.DestroyBody(b);
  w.Step();
  EXPECT_TRUE(w.bodies().empty());
}

// Statics and resting bodies cost nothing: static colliders never pair with each
// other, are left out of Bullet's per-step loops over its objects, and a body
// asleep on them is left out of the narrow phase.
TEST(PhysicsWorld, RestingBodiesAndStaticsMakeNoWork) {
  World w;
  std::vector<Collider*> statics = {
      w.CreateCollider(MakeHeightfieldForTest()),
      w.CreateCollider(ColliderDesc::Box(Vec3(2, 1, 2), At(5, 0.5f, 5))),  // overlaps the terrain
      w.CreateCollider(ColliderDesc::Sphere(1.0f, At(5, 1.5f, 5)))};       // overlaps the box
  ColliderDesc trigger = ColliderDesc::Box(Vec3(3), At(-5, 0, -5));
  trigger.isTrigger = true;
  statics.push_back(w.CreateCollider(trigger));
  for (int i = 0; i < 5; ++i) w.Step();
  EXPECT_EQ(w.bullet()->getPairCache()->getNumOverlappingPairs(), 0) << "no static-static pairs";
  EXPECT_EQ(w.bullet()->getNumCollisionObjects(), 0) << "statics are in the broadphase only";
  for (Collider* c : statics) ASSERT_NE(c->bullet(), nullptr);

  BodyDesc bd;
  bd.pose = At(-5, 0.6f, -5);
  Body* b = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)), b);
  int steps = 0;
  while (!b->isSleeping() && steps < 500) {
    w.Step();
    ++steps;
  }
  ASSERT_TRUE(b->isSleeping()) << "after " << steps << " steps";
  EXPECT_EQ(w.bullet()->getNumCollisionObjects(), 1) << "the body alone";
  btDispatcher* d = w.bullet()->getDispatcher();
  for (Collider* c : statics) EXPECT_FALSE(d->needsCollision(c->bullet(), b->bullet()));
  // Still asleep and in place a while later.
  Vec3 at = b->position();
  for (int i = 0; i < 100; ++i) w.Step();
  EXPECT_TRUE(b->isSleeping());
  EXPECT_EQ(b->position(), at);
}

// A kinematic body that is not moved falls asleep after a while and no longer keeps
// what rests on it awake; moving it wakes it.
TEST(PhysicsWorld, AStillKinematicBodySleepsAndWakesWhenMoved) {
  World w;
  Body* platform = Crate(w, Vec3(0, 0.25f, 0), Vec3(3, 0.25f, 3), true);
  Body* box = Crate(w, Vec3(0, 1.0f, 0), Vec3(0.5f));
  for (int i = 0; i < 300; ++i) w.Step();
  EXPECT_TRUE(platform->isSleeping());
  EXPECT_TRUE(box->isSleeping()) << "the still platform lets its load sleep";
  EXPECT_NEAR(box->position().y, 1.0f, 0.02f);

  // Moved, it wakes and carries the box along.
  for (int i = 1; i <= 50; ++i) {
    platform->MovePose(At(0.01f * i, 0.25f, 0));
    w.Step();
  }
  EXPECT_FALSE(platform->isSleeping());
  EXPECT_FALSE(box->isSleeping());
  EXPECT_GT(box->position().x, 0.2f);
  // Left alone again, both rest again.
  for (int i = 0; i < 300; ++i) w.Step();
  EXPECT_TRUE(platform->isSleeping());
  EXPECT_TRUE(box->isSleeping());
}

// A static trigger moved over a resting body reports it: a static collider that
// moves is active for a step.
TEST(PhysicsWorld, MovedStaticTriggerSeesASleepingBody) {
  World w;
  Ground(w);
  BodyDesc bd;
  bd.pose = At(0, 0.5f, 0);
  Body* b = w.CreateBody(bd);
  Collider* box = w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)), b);
  ColliderDesc td = ColliderDesc::Box(Vec3(1), At(10, 1, 0));
  td.isTrigger = true;
  Collider* trigger = w.CreateCollider(td);
  int steps = 0;
  while (!b->isSleeping() && steps < 500) {
    w.Step();
    ++steps;
  }
  ASSERT_TRUE(b->isSleeping());
  trigger->setWorldPose(At(0, 1, 0));
  w.Step();
  ASSERT_EQ(w.triggerEvents().size(), 1u);
  EXPECT_EQ(w.triggerEvents()[0].phase, ContactPhase::Enter);
  EXPECT_EQ(w.triggerEvents()[0].other, box);
  w.Step();
  ASSERT_EQ(w.triggerEvents().size(), 1u);
  EXPECT_EQ(w.triggerEvents()[0].phase, ContactPhase::Stay);
  trigger->setWorldPose(At(10, 1, 0));
  w.Step();
  ASSERT_EQ(w.triggerEvents().size(), 1u);
  EXPECT_EQ(w.triggerEvents()[0].phase, ContactPhase::Exit);
  EXPECT_TRUE(b->isSleeping());
}

// Rays hit boxes exactly, however large: a ground slab 2 km wide, turned boxes, and
// boxes on bodies.
// A wide slab gliding on frictionless ground with a crate on it.
struct Glide {
  World w;
  Body* slab = nullptr;
  Body* crate = nullptr;
  explicit Glide(float speed = 5.0f) {
    ColliderDesc g = ColliderDesc::Box(Vec3(500, 0.5f, 50), At(0, -0.5f, 0));
    g.friction = 0;
    w.CreateCollider(g);
    BodyDesc sd;
    sd.mass = 500;
    sd.pose = At(-400, 0.25f, 0);
    sd.angularDamping = 0;
    slab = w.CreateBody(sd);
    w.CreateCollider(ColliderDesc::Box(Vec3(3, 0.25f, 2)), slab);
    crate = Crate(w, Vec3(-400, 1.0f, 0), Vec3(0.5f));
    crate->setMass(100);
    for (int i = 0; i < 50; ++i) w.Step();  // settles
    slab->setVelocity(Vec3(speed, 0, 0));
    crate->setVelocity(Vec3(speed, 0, 0));
  }
  float SlidOff() const { return std::fabs(slab->pose().InverseTransformPoint(crate->position()).x); }
};

// A crate at rest on a moving body is carried: out of the simulation, the
// slab moving with its mass, its pose following the slab's exactly; a hard
// stop of the slab lets it go with the motion it had, and it slides on.
TEST(PhysicsWorld, CargoAtRestOnAMovingBodyRidesOnItUntilAHardStop) {
  Glide g;
  for (int i = 0; i < World::kCarrySteps + 10; ++i) g.w.Step();
  ASSERT_TRUE(g.crate->isCarried());
  EXPECT_EQ(g.crate->carrier(), g.slab);
  EXPECT_TRUE(g.crate->isSleeping());
  // While carried it rides exactly; a box sliding on a box now and then loses
  // part of its support for a step, which lets the crate go for a while.
  Vec3 on = g.slab->pose().InverseTransformPoint(g.crate->position());
  int carried = 0;
  float drift = 0;
  for (int i = 0; i < 100; ++i) {
    g.w.Step();
    if (!g.crate->isCarried()) {
      on = g.slab->pose().InverseTransformPoint(g.crate->position());
      continue;
    }
    ++carried;
    drift = std::max(drift, glm::length(g.slab->pose().InverseTransformPoint(g.crate->position()) - on));
  }
  EXPECT_GT(carried, 70);
  EXPECT_LT(drift, 0.005f);
  for (int i = 0; i < 50 && !g.crate->isCarried(); ++i) g.w.Step();
  ASSERT_TRUE(g.crate->isCarried());
  EXPECT_NEAR(g.crate->velocity().x, 5.0f, 0.05f) << "with the slab's motion";
  EXPECT_NEAR(g.slab->velocity().x, 5.0f, 0.05f) << "no friction slows it";
  // The slab and its load speed up as one, 600 kg, under a push of 0.2 g
  // that friction holds the crate through.
  Vec3 before = g.slab->velocity();
  g.slab->AddForce(Vec3(1200, 0, 0));
  EXPECT_TRUE(g.crate->isCarried()) << "a force on the carrier does not disturb the load";
  g.w.Step();
  if (g.crate->isCarried()) {
    EXPECT_NEAR(g.slab->velocity().x - before.x, 0.04f, 0.002f) << "600 kg, not 500";
  }
  // A hard stop: the crate goes on and slides off the slab.
  g.slab->setVelocity(Vec3(0.0f));
  g.w.Step();
  EXPECT_FALSE(g.crate->isCarried());
  EXPECT_FALSE(g.crate->isSleeping());
  EXPECT_GT(g.crate->velocity().x, 4.0f);
  for (int i = 0; i < 100; ++i) g.w.Step();
  EXPECT_GT(g.SlidOff(), 3.0f) << "slid off the slab's end";
}

// A carried crate holds while the carrier's pull stays within what friction
// gives it: a jolt of one step in the margin just below that leaves it
// carried, the same pull kept up lets it go after a while (it would have
// started to slide), a pull beyond the friction lets it go at once.
TEST(PhysicsWorld, CarriedCargoLetsGoOfAPullThatFrictionCannotHold) {
  struct Case {
    const char* name;
    float accel;  // of the slab, m/s²; friction 0.6 x 0.6 holds the crate up to 0.36 g
    int steps;    // how long it pulls
    int letGoBefore, letGoAfter;  // the step range it is let go in (-1: stays carried)
  } cases[] = {
      {"a jolt just within the hold", 3.4f, 1, -1, -1},
      {"the same pull kept up", 3.4f, 60, 50, 5},
      {"a pull beyond the hold", 4.0f, 3, 1, -1},
  };
  for (const Case& c : cases) {
    Glide g(2.0f);
    for (int i = 0; i < World::kCarrySteps + 10; ++i) g.w.Step();
    ASSERT_TRUE(g.crate->isCarried()) << c.name;
    const float mass = g.slab->mass() + g.crate->mass();
    int letGo = -1;
    for (int i = 0; i < c.steps + 20 && letGo < 0; ++i) {
      if (i < c.steps) g.slab->AddForce(Vec3(-c.accel * mass, 0, 0));
      g.w.Step();
      if (!g.crate->isCarried()) letGo = i;
    }
    if (c.letGoBefore < 0) {
      EXPECT_EQ(letGo, -1) << c.name;
    } else {
      EXPECT_GE(letGo, 0) << c.name;
      EXPECT_LT(letGo, c.letGoBefore) << c.name;
      EXPECT_GT(letGo, c.letGoAfter) << c.name;
    }
  }
}

// The ways a carried load is let go: woken, pushed or moved by hand, another
// body coming into it; rays see it while carried.
TEST(PhysicsWorld, CarriedCargoIsLetGoWhenDisturbed) {
  struct Case {
    const char* name;
    std::function<void(Glide&)> disturb;
  };
  const Case cases[] = {
      {"woken", [](Glide& g) { g.crate->WakeUp(); }},
      {"pushed", [](Glide& g) { g.crate->AddForce(Vec3(0, 0, 1), ForceMode::Impulse); }},
      {"moved", [](Glide& g) { g.crate->setPose({g.crate->position() + Vec3(0, 0.01f, 0), g.crate->rotation()}); }},
      {"hit", [](Glide& g) {
         Body* ball = Ball(g.w, g.crate->position() + Vec3(0, 1.2f, 0), 0.3f);
         ball->setVelocity(g.crate->velocity() + Vec3(0, -3, 0));
       }},
  };
  for (const Case& c : cases) {
    Glide g;
    for (int i = 0; i < World::kCarrySteps + 10; ++i) g.w.Step();
    ASSERT_TRUE(g.crate->isCarried()) << c.name;
    RaycastHit hit;
    ASSERT_TRUE(g.w.Raycast(g.crate->position() + Vec3(0, 5, 0), Vec3(0, -1, 0), 10, &hit)) << c.name;
    EXPECT_EQ(hit.body(), g.crate) << c.name << ": rays hit the carried crate";
    c.disturb(g);
    for (int i = 0; i < 10; ++i) g.w.Step();
    EXPECT_FALSE(g.crate->isCarried()) << c.name;
  }
}

// Rays see a carried load from any side and stop at whatever is nearer; a
// ray that passes the load's bounds but misses the piece goes on.
TEST(PhysicsWorld, RaysSeeCarriedCargoAndWhatIsNearer) {
  Glide g;
  for (int i = 0; i < World::kCarrySteps + 10; ++i) g.w.Step();
  ASSERT_TRUE(g.crate->isCarried());
  const Vec3 c = g.crate->position();
  Collider* post = g.w.CreateCollider(ColliderDesc::Box(Vec3(0.2f), At(c.x, c.y, c.z + 3)));  // beyond the slab's end
  struct Case {
    const char* name;
    Vec3 origin, dir;
    const Body* hits;  // nullptr: the post
  } cases[] = {
      {"from above", c + Vec3(0, 5, 0), {0, -1, 0}, g.crate},
      {"from the side", c + Vec3(5, 0, 0), {-1, 0, 0}, g.crate},
      {"slanted", c + Vec3(3, 3, 0), {-1, -1, 0}, g.crate},
      {"past it", c + Vec3(0.7f, 5, 0), {0, -1, 0}, g.slab},
      {"behind something nearer", c + Vec3(0, 0, 5), {0, 0, -1}, nullptr},
  };
  for (const Case& k : cases) {
    RaycastHit hit;
    ASSERT_TRUE(g.w.Raycast(k.origin, k.dir, 10, &hit)) << k.name;
    EXPECT_EQ(hit.body(), k.hits) << k.name;
    if (!k.hits) {
      EXPECT_EQ(hit.collider, post) << k.name;
    }
  }
  RaycastHit hit;
  EXPECT_FALSE(g.w.Raycast(c + Vec3(0, 5, 0), Vec3(0, 1, 0), 10, &hit)) << "away from it";
  EXPECT_FALSE(g.w.Raycast(c + Vec3(0, 5, 0), Vec3(0, -1, 0), 4.4f, &hit)) << "too short to reach it";
  EXPECT_TRUE(g.crate->isCarried()) << "rays disturb nothing";
}

// Destroying a carried body or its carrier leaves the other consistent.
TEST(PhysicsWorld, DestroyingCarriedCargoOrItsCarrier) {
  for (bool destroyCrate : {true, false}) {
    Glide g;
    for (int i = 0; i < World::kCarrySteps + 10; ++i) g.w.Step();
    ASSERT_TRUE(g.crate->isCarried());
    if (destroyCrate) {
      g.w.DestroyBody(g.crate);
      g.slab->AddForce(Vec3(500, 0, 0), ForceMode::Impulse);
      g.w.Step();
      EXPECT_NEAR(g.slab->velocity().x, 6.0f, 0.02f) << "the slab alone again: 500 kg";
    } else {
      g.w.DestroyBody(g.slab);
      for (int i = 0; i < 40; ++i) g.w.Step();
      EXPECT_FALSE(g.crate->isCarried());
      EXPECT_LT(g.crate->position().y, 0.9f) << "falls onto the ground";
    }
  }
}

// A soft body driven into a fixed wall crumples into it over several steps and
// comes back by its rebound share: elastic bounces most, a crumple zone a
// little, a rebound of 0 not at all. A rigid body sunk into the wall is only
// pushed out, never thrown.
TEST(PhysicsWorld, ASoftBodyCrumplesIntoAWallAndBouncesByItsRebound) {
  struct Hit {
    float deepest = 0, peakStep = 0, back = 0;
  };
  auto crash = [](float rebound) {
    World w;
    w.setGravity(Vec3(0.0f));
    w.CreateCollider(ColliderDesc::Box(Vec3(2, 2, 1), At(0, 0, 10)));
    BodyDesc bd;
    bd.mass = 1500;
    bd.pose = At(0, 0, 0);
    Body* b = w.CreateBody(bd);
    w.CreateCollider(ColliderDesc::Box(Vec3(0.9f, 0.6f, 2)), b);
    b->setContactSoftness(100.0f * bd.mass, 1.0f * bd.mass, rebound);
    b->setVelocity(Vec3(0, 0, 20));
    Hit h;
    float before = 20;
    for (int i = 0; i < 150; ++i) {
      w.Step();
      const float v = b->velocity().z;
      h.peakStep = std::max(h.peakStep, before - v);
      h.deepest = std::max(h.deepest, b->position().z + 2 - 9);
      h.back = std::max(h.back, -v);
      before = v;
    }
    return h;
  };
  const Hit elastic = crash(1.0f), crumple = crash(0.2f), dead = crash(0.0f);
  for (const Hit& h : {elastic, crumple, dead}) {
    EXPECT_GT(h.deepest, 0.2f) << "it crumples into the wall";
    EXPECT_LT(h.deepest, 1.5f) << "and stops inside its depth";
    EXPECT_LT(h.peakStep, 15.0f) << "over more than one step";
  }
  EXPECT_GT(elastic.back, 6.0f);
  EXPECT_GT(crumple.back, 1.0f);
  EXPECT_LT(crumple.back, 0.6f * elastic.back);
  EXPECT_LT(dead.back, 0.5f * crumple.back);

  // A rigid body sunk 0.3 m into the wall is pushed out without being thrown.
  World w;
  w.setGravity(Vec3(0.0f));
  w.CreateCollider(ColliderDesc::Box(Vec3(2, 2, 1), At(0, 0, 10)));
  BodyDesc bd;
  bd.mass = 1500;
  bd.pose = At(0, 0, 7.3f);
  Body* rigid = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(0.9f, 0.6f, 2)), rigid);
  float fastest = 0;
  for (int i = 0; i < 50; ++i) {
    w.Step();
    fastest = std::max(fastest, glm::length(rigid->velocity()));
  }
  EXPECT_LT(rigid->position().z, 7.0f + 0.05f) << "out of the wall";
  EXPECT_LT(fastest, 0.5f) << "not thrown";
}

TEST(PhysicsWorld, RaysHitBoxesExactly) {
  World w;
  w.CreateCollider(ColliderDesc::Box(Vec3(1000, 0.5f, 1000), At(0, -0.5f, 0)));
  w.CreateCollider(ColliderDesc::Box(Vec3(1, 1, 1), {Vec3(20, 1, 0), glm::angleAxis(0.7f, Vec3(0, 0, 1))}));
  BodyDesc bd;
  bd.kinematic = true;
  bd.pose = At(-20, 3, 0);
  Body* b = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(2, 0.25f, 2), At(0, 0, 0)), b);
  w.Step();
  struct Case {
    Vec3 origin, dir;
    float distance;
    Vec3 normal;
  } cases[] = {
      {{0.3f, 0.7f, 0.1f}, {0, -1, 0}, 0.7f, {0, 1, 0}},
      {{412.37f, 0.6963f, -87.1f}, {0, -1, 0}, 0.6963f, {0, 1, 0}},
      {{10, 2, 0}, {1, 0, 0}, 0.0f, Vec3(0)},
      {{-20, 5, 0.5f}, {0, -1, 0}, 1.75f, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.x);
    RaycastHit hit;
    ASSERT_TRUE(w.Raycast(c.origin, c.dir, 10.0f, &hit));
    if (c.normal != Vec3(0)) {
      EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
      EXPECT_GT(glm::dot(hit.normal, c.normal), 0.9999f);
    } else {
      // The turned box: the hit lies on one of its faces, with that face's normal.
      Quat turn = glm::angleAxis(0.7f, Vec3(0, 0, 1));
      Vec3 local = glm::inverse(turn) * (hit.point - Vec3(20, 1, 0));
      int k = std::fabs(local.x) > std::fabs(local.y) ? 0 : 1;
      EXPECT_NEAR(std::fabs(local[k]), 1.0f, 1e-4f);
      EXPECT_LE(std::fabs(local[1 - k]), 1.0f + 1e-4f);
      Vec3 face(0.0f);
      face[k] = local[k] > 0 ? 1.0f : -1.0f;
      EXPECT_GT(glm::dot(hit.normal, turn * face), 0.9999f);
    }
  }
}

// Rays that pass triggers by walk the world's own tree of static solids and
// its bodies; rays that may stop at triggers walk Bullet's broadphase. With
// the triggers on a layer the mask leaves out, both must find the same hit,
// after statics were moved, switched off and on, changed layer or kind, and
// destroyed, and with bodies awake, asleep and kinematic.
TEST(PhysicsWorld, RaysPastTriggersHitWhatTheBroadphaseRayHits) {
  constexpr int kTriggers = 3;
  World w;
  w.CreateCollider(MakeHeightfieldForTest());
  std::vector<Collider*> statics;
  uint32_t seed = 12345;
  auto rnd = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 120; ++i) {
    const Pose at{Vec3(rnd(-60, 60), rnd(-1, 4), rnd(-60, 60)), glm::angleAxis(rnd(0, 3), glm::normalize(Vec3(rnd(-1, 1), 1, rnd(-1, 1))))};
    ColliderDesc d = i % 3 == 0 ? ColliderDesc::Sphere(rnd(0.2f, 2), at) : ColliderDesc::Box(Vec3(rnd(0.1f, 3), rnd(0.1f, 1), rnd(0.1f, 3)), at);
    d.layer = i % 2;
    statics.push_back(w.CreateCollider(d));
  }
  for (int i = 0; i < 12; ++i) {  // scenery cells and yards: trigger volumes over everything
    ColliderDesc d = ColliderDesc::Box(Vec3(rnd(5, 200), rnd(2, 50), rnd(5, 200)), At(rnd(-60, 60), rnd(-5, 5), rnd(-60, 60)));
    d.isTrigger = true;
    d.layer = kTriggers;
    w.CreateCollider(d);
  }
  std::vector<Body*> bodies;
  for (int i = 0; i < 10; ++i) {
    Body* b = i % 2 ? Ball(w, Vec3(rnd(-40, 40), rnd(2, 6), rnd(-40, 40)), rnd(0.3f, 1))
                    : Crate(w, Vec3(rnd(-40, 40), rnd(2, 6), rnd(-40, 40)), Vec3(rnd(0.3f, 1.5f)), i == 4);
    ColliderDesc sensor = ColliderDesc::Sphere(3.0f);
    sensor.isTrigger = true;
    sensor.layer = kTriggers;
    w.CreateCollider(sensor, b);
    bodies.push_back(b);
  }
  auto compare = [&](const char* when) {
    int hits = 0;
    for (uint32_t mask : {~(1u << kTriggers), 1u << 0, 1u << 1}) {
      for (int i = 0; i < 1500; ++i) {
        const Vec3 from(rnd(-70, 70), rnd(-2, 12), rnd(-70, 70));
        const Vec3 dir = i % 4 ? Vec3(rnd(-1, 1), rnd(-1, 0.3f), rnd(-1, 1)) : Vec3(0, -1, 0);
        const float len = i % 3 ? rnd(0.5f, 8) : rnd(10, 150);
        RaycastHit past, broad;
        const bool a = w.Raycast(from, dir, len, &past, mask, false);
        const bool b = w.Raycast(from, dir, len, &broad, mask, true);
        ASSERT_EQ(a, b) << when << ": ray " << i << " mask " << mask;
        if (!a) continue;
        ++hits;
        EXPECT_EQ(past.collider, broad.collider) << when << ": ray " << i << " mask " << mask;
        EXPECT_NEAR(past.distance, broad.distance, 1e-4f) << when << ": ray " << i << " mask " << mask;
      }
    }
    EXPECT_GT(hits, 600) << when << ": the rays should hit often";
  };
  w.Step();
  compare("at the start");
  for (int i = 0; i < 200; ++i) w.Step();
  ASSERT_TRUE(std::any_of(bodies.begin(), bodies.end(), [](Body* b) { return b->isSleeping(); }));
  compare("with bodies asleep");
  for (size_t i = 0; i < statics.size(); i += 5) statics[i]->setWorldPose(At(rnd(-60, 60), rnd(0, 4), rnd(-60, 60)));
  for (size_t i = 1; i < statics.size(); i += 7) statics[i]->setEnabled(false);
  for (size_t i = 2; i < statics.size(); i += 9) statics[i]->setLayer(1 - statics[i]->layer());
  for (size_t i = 3; i < statics.size(); i += 11) {
    statics[i]->setTrigger(true);
    statics[i]->setLayer(kTriggers);
  }
  for (size_t i = 3; i < statics.size(); i += 22) {
    statics[i]->setTrigger(false);
    statics[i]->setLayer(0);
  }
  bodies[0]->setPose(At(0, 1, 0));
  w.Step();
  compare("after the statics changed");
  for (size_t i = 1; i < statics.size(); i += 7) statics[i]->setEnabled(true);
  for (size_t i = 4; i < statics.size(); i += 6) w.DestroyCollider(statics[i]);
  w.DestroyBody(bodies[1]);
  w.Step();
  compare("after some were destroyed");
}

}  // namespace
}  // namespace tr::phys
