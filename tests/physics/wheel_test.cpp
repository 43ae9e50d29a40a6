/*
 * Tests wheel colliders by simulating a four-wheeled car on a sloping heightfield. Each car test
 * builds its own Car, whose world holds the terrain, body and wheels, then sets torques or
 * steering on the wheels and steps the world. Results are read back from the body and from each
 * wheel's ground hit. Most checks need a settling run first, since the car starts above the
 * ground.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/physics/wheel_collider.h"

namespace tr::phys {
namespace {

constexpr float kSlope = 0.1f;

struct Car {
  World world;
  Collider* terrain = nullptr;
  Body* body = nullptr;
  std::vector<WheelCollider*> wheels;

  // A car on a heightfield that rises along +x by kSlope, facing +z turned by yaw degrees.
  explicit Car(float startY = 1.5f, float yaw = 0.0f) {
    std::vector<float> h(64 * 64);
    for (int z = 0; z < 64; ++z)
      for (int x = 0; x < 64; ++x) h[z * 64 + x] = kSlope * x * 2.0f;
    // Samples are 2 m apart and start at x = -64, so sample 32 lies at world x = 0 with height 0.1
    // * 32 * 2 = 6.4. The -6.4 offset brings that to 0, which puts the surface at y = 0 under the
    // car.
    terrain = world.CreateCollider(ColliderDesc::Heightfield(64, 64, h, Vec3(2, 1, 2), {Vec3(-64, -6.4f, -64), {1, 0, 0, 0}}));
    BodyDesc bd;
    bd.mass = 1000;
    bd.pose.position = Vec3(0, startY, 0);
    bd.pose.rotation = glm::angleAxis(glm::radians(yaw), Vec3(0, 1, 0));
    body = world.CreateBody(bd);
    world.CreateCollider(ColliderDesc::Box(Vec3(0.8f, 0.3f, 1.8f), {Vec3(0, 0.9f, 0), {1, 0, 0, 0}}), body);
    body->setCenterOfMass(Vec3(0, 0.5f, 0));
    // The order matters to the tests: wheels 0 and 1 are the front pair (+z), 2 and 3 the rear
    // pair.
    for (Vec3 m : {Vec3(-0.8f, 0.6f, 1.2f), Vec3(0.8f, 0.6f, 1.2f), Vec3(-0.8f, 0.6f, -1.2f), Vec3(0.8f, 0.6f, -1.2f)}) {
      WheelDesc wd;
      wd.localPose.position = m;
      wheels.push_back(world.CreateWheel(body, wd));
    }
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) world.Step();
  }
};

TEST(WheelCollider, FrictionCurveRisesPeaksAndFalls) {
  FrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
  EXPECT_FLOAT_EQ(c.Evaluate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(0.2f), 1.0f);
  // The sign of the slip is dropped, and the last value scales the curve: the peak at slip 0.4 is
  // 1.0 * 2 = 2, and past 0.8 it stays at 0.5 * 2 = 1.
  EXPECT_FLOAT_EQ(c.Evaluate(-0.4f), 2.0f);
  EXPECT_GT(c.Evaluate(0.6f), 1.0f);
  EXPECT_LT(c.Evaluate(0.6f), 2.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(3.0f), 1.0f);
}

TEST(WheelCollider, GroundHitOnHeightfieldAndGroundedFlag) {
  Car car;
  for (WheelCollider* w : car.wheels) w->brakeTorque = 5000;
  car.Run(150);
  Vec3 settled = car.body->position();
  car.Run(50);
  EXPECT_LT(glm::length(car.body->position() - settled), 0.02f) << "braked car holds on the slope";
  const Vec3 slopeNormal = glm::normalize(Vec3(-kSlope, 1, 0));
  float totalForce = 0;
  for (WheelCollider* w : car.wheels) {
    ASSERT_TRUE(w->isGrounded());
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(&hit));
    EXPECT_EQ(hit.collider, car.terrain);
    EXPECT_NEAR(hit.point.y, car.terrain->SampleHeight(hit.point.x, hit.point.z), 0.01f);
    EXPECT_GT(glm::dot(hit.normal, slopeNormal), 0.999f);
    EXPECT_NEAR(w->compression(), w->targetPosition(), 0.15f);
    EXPECT_NEAR(std::fabs(w->rpm()), 0.0f, 1.0f);
    // The hit lies one radius below the visible wheel's centre along the mount's down axis.
    Vec3 centre;
    w->GetWorldPose(&centre, nullptr);
    EXPECT_NEAR(glm::dot(centre - hit.point, w->up()), w->radius(), 0.01f);
    totalForce += hit.force;
  }
  // Together the four suspensions carry the car's weight, about 9810 N, within 10 percent.
  EXPECT_NEAR(totalForce, 1000 * 9.81f, 1000 * 9.81f * 0.1f);

  // The terrain tops out near y = 6.2, so at 40 every wheel is far out of reach and one step must
  // clear the old ground contact.
  car.body->setPose({Vec3(0, 40, 0), {1, 0, 0, 0}});
  car.Run(1);
  for (WheelCollider* w : car.wheels) {
    EXPECT_FALSE(w->isGrounded());
    EXPECT_FALSE(w->GetGroundHit(nullptr));
    EXPECT_EQ(w->compression(), 0.0f);
    Vec3 centre;
    w->GetWorldPose(&centre, nullptr);
    // With no ground the suspension hangs fully extended, so the wheel centre sits the whole
    // suspension distance below the mount.
    EXPECT_NEAR(glm::length(centre - (w->worldPosition() - w->up() * w->suspensionDistance())), 0.0f, 1e-4f);
  }
}

TEST(WheelCollider, MotorTorqueDrivesAndSteeringTurns) {
  Car car;
  car.Run(100);
  for (WheelCollider* w : car.wheels) w->motorTorque = 600;
  car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = 20;
  float minSlip = 0;
  for (int i = 0; i < 150; ++i) {
    car.world.Step();
    WheelHit hit;
    // Wheel 2 is a driven but unsteered rear wheel. The hit is read only while it is grounded.
    if (car.wheels[2]->GetGroundHit(&hit)) minSlip = std::min(minSlip, hit.forwardSlip);
  }
  EXPECT_GT(car.wheels[2]->rpm(), 30.0f);
  EXPECT_LT(minSlip, 0.0f) << "driving slip is negative";
  Vec3 fwd = car.body->rotation() * Vec3(0, 0, 1);
  // The car started facing +z, so on level footing x is the sine of its heading; 0.2 is about 11.5
  // degrees.
  EXPECT_GT(fwd.x, 0.2f) << "turned right";
  EXPECT_GT(glm::length(car.body->velocity()), 2.0f);
}

TEST(WheelCollider, SleepingCarWakesWhenDriven) {
  Car car;
  for (WheelCollider* w : car.wheels) w->brakeTorque = 5000;
  car.Run(400);
  EXPECT_TRUE(car.body->isSleeping());
  for (WheelCollider* w : car.wheels) {
    // Only the torques change and nothing calls WakeUp, so stepping the world has to notice them
    // and wake the body.
    w->brakeTorque = 0;
    w->motorTorque = 800;
  }
  car.Run(50);
  EXPECT_FALSE(car.body->isSleeping());
  EXPECT_GT(glm::length(car.body->velocity()), 1.0f);
}

TEST(WheelCollider, ReleasingTheBrakesOnASlopeWakesTheCar) {
  Car car;
  for (WheelCollider* w : car.wheels) w->brakeTorque = 5000;
  car.Run(400);
  ASSERT_TRUE(car.body->isSleeping());
  for (WheelCollider* w : car.wheels) w->brakeTorque = 0;
  // A single step must be enough, though no motor torque is applied.
  car.Run(1);
  EXPECT_FALSE(car.body->isSleeping());
}

// Braked wheels that have stopped hold their contact like static friction: the
// car stays put to the millimetre and falls asleep, facing up, down or across
// the slope, with all four wheels braked or only the rear pair. Let go, it rolls
// down the slope; across it the tyres still hold it sideways.
TEST(WheelCollider, StoppedBrakedWheelsHoldTheirGround) {
  struct Case {
    const char* name;
    float yaw;          // 90: facing up the slope, -90: down, 0: across
    bool rearOnly;      // only the rear wheels braked
  } cases[] = {{"up", 90, false}, {"down", -90, false}, {"across", 0, false},
               {"up, rear brakes", 90, true}, {"across, rear brakes", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Car car(1.5f, c.yaw);
    // With rearOnly set, wheels 0 and 1 get no brake torque and the rear pair must hold the car
    // alone.
    for (size_t i = 0; i < car.wheels.size(); ++i) car.wheels[i]->brakeTorque = (!c.rearOnly || i >= 2) ? 5000.0f : 0.0f;
    car.Run(100);
    Vec3 settled = car.body->position();
    car.Run(250);
    EXPECT_LT(glm::length(car.body->position() - settled), 0.001f);
    EXPECT_TRUE(car.body->isSleeping());

    for (WheelCollider* w : car.wheels) w->brakeTorque = 0;
    Vec3 before = car.body->position();
    car.Run(100);
    if (c.yaw == 0) {
      EXPECT_LT(glm::length(car.body->position() - before), 0.01f) << "held sideways";
    } else {
      // Downhill is -x whichever way the car faces, so the same sign serves yaw 90 and -90.
      EXPECT_GT(before.x - car.body->position().x, 0.5f) << "rolls down the slope";
    }
  }
}

}  // namespace
}  // namespace tr::phys
