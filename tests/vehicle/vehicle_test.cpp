/*
 * Drives the vehicle model by hand through engine start and stop, reverse, fuel and trailer
 * detaching, then checks the camera that follows a vehicle. Update takes game time and carries the
 * start delay, while FixedStep applies the per-step rules such as the empty tank and forbidden
 * reverse, so each case calls the one it needs. The fuel case uses DriveWorld, which runs both in
 * order on flat ground. The camera cases need no physics world: they set a target pose and read
 * the view that Update returns.
 */
#include <gtest/gtest.h>

#include "drive_world.h"

namespace tr::veh {
namespace {

struct StartCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<float> frames;  // game-time deltas fed to Update
  bool running;
};

class EngineStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(EngineStart, WaitsOneSecondOfGameTime) {
  phys::World w;
  JeepRig jeep = BuildJeep(w, {});
  VehicleModel car(jeep.body, jeep.wheels);
  ASSERT_FALSE(car.engineRunning());
  car.StartEngine();
  EXPECT_TRUE(car.engineStarting());
  // Only the sum of the deltas counts, not the number of calls: 500 zero deltas leave the engine
  // starting, while 0.5 + 0.3 + 0.21 = 1.01 passes the second despite the frozen frames between.
  for (float dt : GetParam().frames) car.Update(dt);
  EXPECT_EQ(car.engineRunning(), GetParam().running);
  EXPECT_EQ(car.engineStarting(), !GetParam().running);
}

// 0.5 + 0.5 is exactly 1 in floating point, so OneSecond also pins that reaching the delay is
// enough.
INSTANTIATE_TEST_SUITE_P(
    Delays, EngineStart,
    ::testing::Values(StartCase{"NoTimeYet", {}, false}, StartCase{"HalfSecond", {0.25f, 0.25f}, false},
                      StartCase{"FrozenAtTimeScaleZero", std::vector<float>(500, 0.0f), false},
                      StartCase{"FrozenThenResumed", {0.5f, 0, 0, 0, 0, 0.3f, 0.21f}, true},
                      StartCase{"OneSecond", {0.5f, 0.5f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VehicleModel, ToggleStopsAndStarts) {
  phys::World w;
  JeepRig jeep = BuildJeep(w, {});
  VehicleModel car(jeep.body, jeep.wheels);
  car.KillOrStartEngine();
  car.KillOrStartEngine();
  EXPECT_FALSE(car.engineStarting()) << "a second toggle cancels the start";
  // Twice the start delay, so a start that was still pending would show up here.
  car.Update(2.0f);
  EXPECT_FALSE(car.engineRunning());
  car.KillOrStartEngine();
  car.Update(1.0f);
  EXPECT_TRUE(car.engineRunning());
  car.FixedStep(0.02f);
  EXPECT_GE(car.rpm(), car.tuning().minEngineRPM);
  // The small margin lets a pitch exactly at the minimum pass the strict comparison.
  EXPECT_GT(car.enginePitch(), car.tuning().minEngineSoundPitch - 1e-6f);
  car.KillOrStartEngine();
  EXPECT_FALSE(car.engineRunning());
}

TEST(VehicleModel, ReverseNeedsItsFlag) {
  phys::World w;
  JeepRig jeep = BuildJeep(w, {});
  VehicleModel car(jeep.body, jeep.wheels);
  car.setDirection(-1);
  EXPECT_EQ(car.direction(), 1);
  car.canGoReverse = true;
  car.setDirection(-1);
  EXPECT_EQ(car.direction(), -1);
  car.canGoReverse = false;
  // Withdrawing the flag is checked after a fixed step, with no further call to setDirection.
  car.FixedStep(0.02f);
  EXPECT_EQ(car.direction(), 1) << "forbidding reverse puts the drive forward";
}

TEST(VehicleModel, FuelBurnsWithRevolutionsAndEmptyTankStopsEngine) {
  DriveWorld d(Flat);
  VehicleModel& car = *d.car;
  // The capacity comes first because setFuel clamps to it.
  car.tuning().fuelTankCapacity = 60;
  car.setFuel(1.0f);
  car.tuning().fuelConsumptionRate = 50;
  d.Run(0.2f);
  EXPECT_EQ(car.fuel(), 1.0f) << "consumption off";
  car.tuning().useFuelConsumption = true;
  // Read before the step, since the burn is worked out from the revolutions the step begins with.
  float rpm = car.rpm();
  float before = car.fuel();
  d.Step();
  // At 1000 rpm one step burns 1000 / 10000 * 50 * 0.02 = 0.1. The tolerance is worth one rpm, and
  // 0.02 has to match the world's fixed step.
  EXPECT_NEAR(before - car.fuel(), rpm / 10000.0f * 50 * 0.02f, 1e-4f);
  d.Run(5.0f);
  EXPECT_EQ(car.fuel(), 0.0f);
  EXPECT_FALSE(car.engineRunning());
  car.StartEngine();
  car.Update(1.0f);
  // Starting does not look at the tank; the fixed step does.
  EXPECT_TRUE(car.engineRunning());
  car.FixedStep(0.02f);
  EXPECT_FALSE(car.engineRunning()) << "an empty tank stops the engine at the next step";
  car.setFuel(100);
  EXPECT_EQ(car.fuel(), 60.0f) << "clamped to the tank";
}

TEST(VehicleModel, DetachForwardsToTheTrailer) {
  struct Trailer : TrailerLink {
    int detached = 0;
    void DetachTrailer() override { ++detached; }
  } t;
  phys::World w;
  JeepRig jeep = BuildJeep(w, {});
  VehicleModel car(jeep.body, jeep.wheels);
  // With no trailer attached the call has to do nothing.
  car.DetachTrailer();
  car.attachedTrailer = &t;
  car.DetachTrailer();
  car.DetachTrailer();
  // Of the two calls after attaching, the first clears the link, so the second has nothing to
  // forward to.
  EXPECT_EQ(t.detached, 1);
  EXPECT_EQ(car.attachedTrailer, nullptr);
  EXPECT_TRUE(car.IsHardHit(car.tuning().minimumCollisionForce + 0.1f));
  // The threshold itself does not count as a hard hit.
  EXPECT_FALSE(car.IsHardHit(car.tuning().minimumCollisionForce));
}

TEST(VehicleCamera, ViewsFollowTheirMounts) {
  VehicleCameraModel cam;
  // A turn of 90 degrees about +y takes the forward axis from +z to +x.
  phys::Pose target{phys::Vec3(10, 0, 5), glm::angleAxis(glm::radians(90.0f), phys::Vec3(0, 1, 0))};
  cam.SetTarget(target);
  // The first view after SetTarget is already in place; easing shows only when the distance or
  // height changes later.
  phys::Pose p = cam.Update(0.016f);
  // Behind a jeep facing +x is -x.
  EXPECT_NEAR(p.position.x, 10 - cam.distance, 1e-4f);
  EXPECT_NEAR(p.position.y, cam.height, 1e-4f);
  EXPECT_GT((p.rotation * phys::Vec3(0, 0, 1)).x, 0.9f) << "looks at the jeep";
  cam.distance = 16;
  cam.height = 3;
  // 300 frames of 16 ms give the easing 4.8 s to settle.
  for (int i = 0; i < 300; ++i) p = cam.Update(0.016f);
  EXPECT_NEAR(p.position.x, 10 - 16, 0.01f) << "eases to the new distance";
  EXPECT_NEAR(p.position.y, 3, 0.01f);

  cam.mode = CameraMode::FirstPerson;
  p = cam.Update(0.016f);
  EXPECT_NEAR(glm::length(p.position - target.TransformPoint(cam.firstPersonMount.position)), 0.0f, 1e-4f);
  cam.mode = CameraMode::Wheel;
  cam.wheelMount = {phys::Vec3(1, 2, 3), {1, 0, 0, 0}};
  cam.pitchAngle = -10;
  p = cam.Update(0.016f);
  // The wheel mount is taken as a world pose, so the target at (10, 0, 5) does not shift it.
  EXPECT_EQ(p.position, phys::Vec3(1, 2, 3));
  // Ten degrees up gives a forward y of sin 10° = 0.17.
  EXPECT_GT((p.rotation * phys::Vec3(0, 0, 1)).y, 0.15f) << "negative pitch looks up";
}

TEST(VehicleCamera, ChaseViewTurnsRoundTheJeepAtOnceKeepingItsDistance) {
  VehicleCameraModel cam;
  // A jeep facing +x: behind it is -x, its left side +z.
  phys::Pose target{phys::Vec3(10, 0, 5), glm::angleAxis(glm::radians(90.0f), phys::Vec3(0, 1, 0))};
  cam.SetTarget(target);
  // The chase view aims at a point half the camera height above the target.
  const phys::Vec3 look = target.position + phys::Vec3(0, cam.height * 0.5f, 0);
  const phys::Pose behind = cam.Update(0.016f);
  const float r = glm::length(behind.position - look);
  struct Case {
    float yaw, pitch;
    phys::Vec3 side;  // where the view is from, seen from the point looked at (horizontal)
  };
  const Case cases[] = {{90, 0, {0, 0, 1}}, {-90, 0, {0, 0, -1}}, {180, 0, {1, 0, 0}}, {0, 0, {-1, 0, 0}},
                        {0, 40, {-1, 0, 0}}};
  // One camera serves all cases with a single Update each, so even the jump from 90 to -90 must
  // finish in one frame.
  for (const Case& c : cases) {
    cam.orbitYaw = c.yaw;
    cam.orbitPitch = c.pitch;
    const phys::Pose p = cam.Update(0.016f);
    const phys::Vec3 o = p.position - look;
    EXPECT_NEAR(glm::length(o), r, 1e-3f) << c.yaw << " " << c.pitch;
    // Height is left out so that pitch cannot affect the side; 0.999 allows about 2.6 degrees.
    EXPECT_GT(glm::dot(glm::normalize(phys::Vec3(o.x, 0, o.z)), c.side), 0.999f) << c.yaw << " " << c.pitch;
    const float elevation = glm::degrees(std::atan2(o.y, glm::length(glm::vec2(o.x, o.z))));
    // Without orbit the camera already looks down by atan(height / 2 / distance), and orbitPitch
    // adds to that.
    const float usual = glm::degrees(std::atan2(behind.position.y - look.y, cam.distance));
    EXPECT_NEAR(elevation, usual + c.pitch, 0.05f) << c.yaw << " " << c.pitch;
    EXPECT_GT(glm::dot(p.rotation * phys::Vec3(0, 0, 1), glm::normalize(-o)), 0.999f) << "still looks at the jeep";
  }
}

}  // namespace
}  // namespace tr::veh
