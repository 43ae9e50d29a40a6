#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "drive_world.h"

namespace tr::veh {
namespace {

// Replays a scripted drive and returns the jeep's final state.
std::vector<float> ReplayDrive() {
  DriveWorld d([](float x, float z) { return 1.5f * std::sin(x * 0.05f) * std::cos(z * 0.04f); });
  std::vector<float> out;
  for (int i = 0; i < 1000; ++i) {
    d.car->throttleInput = i < 600 ? 1.0f : 0.0f;
    d.car->steerInput = std::sin(i * 0.01f);
    d.car->brakeInput = i > 800 ? 0.5f : 0.0f;
    d.Step();
  }
  phys::Pose p = d.jeep.body->pose();
  phys::Vec3 v = d.jeep.body->velocity();
  out = {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w, v.x, v.y, v.z,
         d.car->rpm(), d.jeep.wheels[0]->rpm()};
  return out;
}

TEST(Drive, ReplayedDriveIsBitIdentical) {
  std::vector<float> a = ReplayDrive(), b = ReplayDrive();
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
  EXPECT_GT(std::hypot(a[0], a[2]), 20.0f) << "the drive went somewhere";
}

TEST(Drive, TopSpeedHoldsOnTheFlat) {
  VehicleTuning s;
  s.maxspeed = 45;
  DriveWorld d(Flat, s, 4.0f);
  d.car->throttleInput = 1;
  float peak = 0;
  for (int i = 0; i < 1000; ++i) {
    d.Step();
    peak = std::max(peak, d.car->speedKmh);
  }
  EXPECT_LE(peak, 46.0f);
  EXPECT_GE(d.car->speedKmh, 42.0f) << "reaches the limit";
  d.car->tuning().maxspeed = 54;
  d.Run(15);
  EXPECT_GT(d.car->speedKmh, 50.0f) << "a raised limit lets it go faster";
  EXPECT_LE(d.car->speedKmh, 55.0f);
}

TEST(Drive, JeepClimbsTwentyPercentSlope) {
  // Flat until z = 40, then a 20 % ramp up to a plateau 16 m higher.
  auto h = [](float, float z) { return std::clamp((z - 40.0f) * 0.2f, 0.0f, 16.0f); };
  DriveWorld d(h);
  d.car->throttleInput = 1;
  for (int i = 0; i < 2000 && d.jeep.body->position().z < 140; ++i) d.Step();
  phys::Vec3 p = d.jeep.body->position();
  EXPECT_GT(p.z, 130.0f) << "reached the plateau";
  EXPECT_NEAR(p.y, 16.0f, 0.5f);
  // Stopped halfway up the ramp with the brake, it holds.
  DriveWorld hold(h);
  hold.car->throttleInput = 1;
  while (hold.jeep.body->position().z < 70) hold.Step();
  hold.car->throttleInput = 0;
  hold.car->brakeInput = 1;
  hold.Run(4);
  float z = hold.jeep.body->position().z;
  hold.Run(2);
  EXPECT_NEAR(hold.jeep.body->position().z, z, 0.05f);
}

TEST(Drive, TrailerStaysHitchedAndStableOverBumps) {
  // Bumps of up to 15 cm, 4 m apart, uneven across the road.
  auto h = [](float x, float z) { return 0.15f * std::sin(z * 0.785f) * std::sin(x * 0.5f + 0.3f); };
  VehicleTuning s;
  s.maxspeed = 60;
  DriveWorld d(h, s, 4.0f);
  TrailerRig trailer = BuildTrailer(d.world, {});
  HitchTrailer(trailer, d.jeep);
  auto hitchGap = [&] {
    phys::Vec3 a = d.jeep.body->pose().TransformPoint(d.jeep.hitchLocal);
    phys::Vec3 b = trailer.body->pose().TransformPoint(trailer.hitchLocal);
    return glm::length(a - b);
  };
  d.Run(1);
  d.car->throttleInput = 1;
  float maxGap = 0, peak = 0, maxSpin = 0, minUp = 1;
  for (int i = 0; i < 1500; ++i) {
    d.Step();
    maxGap = std::max(maxGap, hitchGap());
    peak = std::max(peak, d.car->speedKmh);
    maxSpin = std::max(maxSpin, glm::length(trailer.body->angularVelocity()));
    minUp = std::min(minUp, (trailer.body->rotation() * phys::Vec3(0, 1, 0)).y);
  }
  EXPECT_GT(peak, 57.0f) << "reached 60 km/h";
  EXPECT_LT(maxGap, 0.05f) << "hitch held";
  EXPECT_LT(maxSpin, 2.0f) << "no explosion";
  EXPECT_GT(minUp, 0.85f) << "trailer upright";

  // Brake to a stop; at rest nothing moves.
  d.car->throttleInput = 0;
  d.car->brakeInput = 1;
  d.Run(8);
  phys::Vec3 jeepAt = d.jeep.body->position(), trailerAt = trailer.body->position();
  float maxRestSpeed = 0;
  for (int i = 0; i < 150; ++i) {
    d.Step();
    maxRestSpeed = std::max({maxRestSpeed, glm::length(trailer.body->velocity()), glm::length(d.jeep.body->velocity())});
  }
  EXPECT_LT(maxRestSpeed, 0.02f);
  EXPECT_LT(glm::length(d.jeep.body->position() - jeepAt), 0.01f);
  EXPECT_LT(glm::length(trailer.body->position() - trailerAt), 0.01f);
  EXPECT_LT(hitchGap(), 0.02f);
}

// An engine of a road wagon's size (240 N m at its peak) on tall gearing.
VehicleTuning TallWagon(float converterRatio) {
  VehicleTuning s;
  s.maxEngineRPM = 6300;
  s.engineTorqueCurve = {{900, 170}, {2600, 230}, {4200, 240}, {5800, 205}, {6300, 180}};
  s.gearRatios = {3.5f, 2.1f, 1.45f, 1.08f, 0.82f};
  s.finalDriveRatio = 3.9f;
  s.converterStallRPM = 2500;
  s.converterTorqueRatio = converterRatio;
  return s;
}

TEST(Drive, AgainstTheBrakesTheConverterMultipliesTheEnginesTorqueAtItsStallSpeed) {
  DriveWorld d(Flat, TallWagon(2.0f));
  d.car->brakeInput = 1;
  d.car->throttleInput = 1;
  d.Run(2);
  EXPECT_LT(d.car->speedKmh, 0.5f) << "held";
  EXPECT_NEAR(d.car->rpm(), 2500.0f, 25.0f);
  EXPECT_LT(d.car->clutch(), 0.05f) << "the output stands";
  float wheels = 0;
  for (const WheelCommand& c : d.car->commands()) wheels += c.motorTorque;
  EXPECT_NEAR(wheels, 2.0f * d.car->EngineTorqueAt(d.car->rpm()) * 3.5f * 3.9f * 0.85f, 20.0f);
  // Half throttle stalls it lower.
  d.car->throttleInput = 0.5f;
  d.Run(2);
  EXPECT_NEAR(d.car->rpm(), 900.0f + 0.5f * (2500.0f - 900.0f), 25.0f);
}

struct HillStart {
  const char* name;
  float converterRatio;
  float minKmh, maxKmh;  // the speed it holds up the grade
};

class HeavyRig : public ::testing::TestWithParam<HillStart> {};

// The wagon pulls 2.1 t of trailer and load away from a standstill at the foot
// of a 16 % grade. Through the converter it holds a steady pace up it in
// first; on a plain clutch the engine lugs once the clutch closes and the rig
// crawls.
TEST_P(HeavyRig, PullsAwayUpASixteenPercentGrade) {
  auto h = [](float, float z) { return std::clamp((z - 6.0f) * 0.16f, 0.0f, 45.0f); };
  DriveWorld d(h, TallWagon(GetParam().converterRatio));
  TrailerRig trailer = BuildTrailer(d.world, {}, 2100.0f);
  HitchTrailer(trailer, d.jeep);
  d.car->brakeInput = 1;
  d.Run(1);
  d.car->brakeInput = 0;
  d.car->throttleInput = 1;
  d.Run(10);  // away and onto the grade
  const float z0 = d.jeep.body->position().z;
  d.Run(20);
  const float kmh = (d.jeep.body->position().z - z0) / 20.0f * 3.6f;
  std::printf("%s: %.1f km/h up the grade, gear %d, %.0f rpm\n", GetParam().name, kmh, d.car->gear(), d.car->rpm());
  EXPECT_GT(d.jeep.body->position().y, 5.0f) << "on the grade";
  EXPECT_GE(kmh, GetParam().minKmh);
  EXPECT_LE(kmh, GetParam().maxKmh);
  EXPECT_EQ(d.car->gear(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drive, HeavyRig,
                         ::testing::Values(HillStart{"Converter", 1.5f, 12.0f, 40.0f}, HillStart{"PlainClutch", 1.0f, 0.0f, 10.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tr::veh
