/*
 * Tests the joints of the physics world directly, without engine or components. Rig ties one
 * weightless body to the world with all six motions locked, and a test then changes the motion of
 * one axis, pushes for a number of steps and checks how far the body got. The last test joins two
 * bodies and then lets them go.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_world.h"

namespace tr::phys {
namespace {

constexpr JointMotion kL = JointMotion::Locked;
constexpr JointMotion kLim = JointMotion::Limited;
constexpr JointMotion kF = JointMotion::Free;

struct Rig {
  World world;
  Body* body = nullptr;
  Joint* joint = nullptr;
  // The default is the identity rotation, with w first. The pose must be given here because the
  // joint is created from it.
  explicit Rig(const Quat& rot = {1, 0, 0, 0}) {
    world.setGravity(Vec3(0.0f));
    BodyDesc bd;
    bd.pose.rotation = rot;
    bd.angularDamping = 0;
    body = world.CreateBody(bd);
    world.CreateCollider(ColliderDesc::Box(Vec3(0.5f, 0.2f, 0.2f)), body);
    JointDesc jd;
    jd.body = body;
    // Starts fully locked, so a test shows the effect of the one axis it changes. The limits below
    // matter only for an axis set to Limited.
    jd.motion = {kL, kL, kL, kL, kL, kL};
    jd.linearLimit = 0.5f;
    jd.lowAngularXLimit = -30.0f;
    jd.highAngularXLimit = 30.0f;
    joint = world.CreateJoint(jd);
  }
};

struct MotionCase {
  JointMotion motion;
  // Metres in the linear cases, degrees in the angular ones.
  float lo, hi;  // expected range of the final displacement
};

class LinearMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(LinearMotion, PushAlongX) {
  Rig r;
  r.joint->setMotion(Joint::X, GetParam().motion);
  for (int i = 0; i < 100; ++i) {
    // Pushes on y and z as well, so the locked axes have a load to resist.
    r.body->AddForce(Vec3(20, 5, 5));
    r.world.Step();
  }
  float x = r.body->position().x;
  EXPECT_GE(x, GetParam().lo);
  EXPECT_LE(x, GetParam().hi);
  EXPECT_NEAR(r.body->position().y, 0.0f, 0.02f) << "y stays locked";
  EXPECT_NEAR(r.body->position().z, 0.0f, 0.02f) << "z stays locked";
}

INSTANTIATE_TEST_SUITE_P(Motions, LinearMotion,
                         ::testing::Values(MotionCase{kL, -0.02f, 0.02f}, MotionCase{kLim, 0.45f, 0.55f},
                                           MotionCase{kF, 35.0f, 45.0f}));

class AngularMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(AngularMotion, TwistAboutX) {
  Rig r;
  r.joint->setMotion(Joint::AngularX, GetParam().motion);
  float maxAngle = 0;
  for (int i = 0; i < 60; ++i) {
    r.body->AddTorque(Vec3(0.3f, 0, 0));
    r.world.Step();
    Quat q = r.body->rotation();
    // Half the angle comes from atan2 of |x| and w: at 30 degrees x is 0.259 and w 0.966, giving
    // 15, doubled to 30. The peak is kept because a free body can turn past a full circle and end
    // at a small angle.
    maxAngle = std::max(maxAngle, glm::degrees(2.0f * std::atan2(std::fabs(q.x), q.w)));
  }
  EXPECT_GE(maxAngle, GetParam().lo);
  EXPECT_LE(maxAngle, GetParam().hi);
  EXPECT_LT(glm::length(r.body->position()), 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Motions, AngularMotion,
                         ::testing::Values(MotionCase{kL, 0.0f, 1.0f}, MotionCase{kLim, 27.0f, 33.0f},
                                           MotionCase{kF, 60.0f, 360.0f}));

TEST(ConfigurableJoint, WorldSpaceAxesAreReadInTheWorld) {
  // The body is turned 90 degrees about y; only the joint's x axis is free.
  const Quat turned = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  for (bool worldSpace : {false, true}) {
    Rig r(turned);
    r.joint->setConfiguredInWorldSpace(worldSpace);
    r.joint->setMotion(Joint::X, kF);
    for (int i = 0; i < 50; ++i) {
      // Equal force along x and z, so the way the joint reads its axis decides where the body
      // goes. The turn maps the body's x axis onto the world's z line.
      r.body->AddForce(Vec3(10, 0, 10));
      r.world.Step();
    }
    Vec3 p = r.body->position();
    if (worldSpace) {
      EXPECT_GT(std::fabs(p.x), 1.0f);
      EXPECT_NEAR(p.z, 0.0f, 0.02f);
    } else {
      EXPECT_NEAR(p.x, 0.0f, 0.02f);
      EXPECT_GT(std::fabs(p.z), 1.0f);
    }
  }
}

TEST(ConfigurableJoint, ConnectedBodiesStayTogetherUntilDisconnected) {
  World w;
  w.setGravity(Vec3(0.0f));
  BodyDesc bd;
  Body* a = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)), a);
  bd.pose.position = Vec3(2, 0, 0);
  Body* b = w.CreateBody(bd);
  w.CreateCollider(ColliderDesc::Box(Vec3(0.5f)), b);
  JointDesc jd;
  jd.body = b;
  jd.connectedBody = a;
  // Lands at x = 2 - 1 = 1 in the world, which is (1, 0, 0) seen from a.
  jd.anchor = Vec3(-1, 0, 0);
  jd.motion = {kL, kL, kL, kF, kF, kF};
  Joint* j = w.CreateJoint(jd);
  for (int i = 0; i < 100; ++i) {
    a->AddForce(Vec3(0, 50, 20));
    w.Step();
    Vec3 anchorB = b->pose().TransformPoint(Vec3(-1, 0, 0));
    Vec3 anchorA = a->pose().TransformPoint(Vec3(1, 0, 0));
    ASSERT_LT(glm::length(anchorA - anchorB), 0.05f) << "step " << i;
  }
  EXPECT_GT(b->position().y, 5.0f) << "b was dragged along";
  j->setConnectedBody(nullptr);
  // Without a connected body a joint holds its body to the world, as in Rig, so all six axes must
  // be freed too.
  for (int axis = 0; axis < 6; ++axis) j->setMotion(axis, kF);
  Vec3 before = b->velocity();
  for (int i = 0; i < 20; ++i) {
    a->AddForce(Vec3(0, -500, 0));
    w.Step();
  }
  EXPECT_NEAR(glm::length(b->velocity() - before), 0.0f, 0.01f) << "b keeps its own motion once free";
}

}  // namespace
}  // namespace tr::phys
