// Driving in the test-drive world from the templates: the slope, the top
// speed, the trailer over bumps, the heightfield contacts, the trigger
// patches and a replayed drive.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/physics/wheel_collider.h"
#include "game/drive/vehicle_game.h"
#include "game/world/trailer.h"
#include "game/world/vehicle_parts.h"
#include "world/world_fixture.h"

namespace tr::testing {

// Counts the trigger volumes the jeep enters and leaves, by tag.
class TriggerProbe : public Component {
  TR_COMPONENT(TriggerProbe, Component)
  std::vector<std::string> log;
  std::map<std::string, int> stays;
  void OnTriggerEnter(Collider* other) override { log.push_back("enter " + other->gameObject()->tag()); }
  void OnTriggerExit(Collider* other) override { log.push_back("exit " + other->gameObject()->tag()); }
  void OnTriggerStay(Collider* other) override { ++stays[other->gameObject()->tag()]; }
};
TR_REFLECT(TriggerProbe) {}

namespace {

using WorldDrive = WorldTest;

class Climb : public WorldTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Climb, TheTwentyPercentSlope) {
  Run(0.1);
  // The ramp's straight part really is a 20 % grade.
  Transform* foot = Marker("SlopeFoot");
  ASSERT_NE(foot, nullptr);
  const float z = foot->position().z;
  float grade = (terrain->SampleHeight(110, z) - terrain->SampleHeight(50, z)) / 60.0f;
  EXPECT_NEAR(grade, 0.20f, 0.005f);
  const float top = terrain->SampleHeight(140, z);
  EXPECT_GT(top, 17.0f);

  SpawnJeep("SlopeFoot", GetParam());
  StartEngine();
  controller->throttleInput = 1;
  float minOnGrade = 1e9f;
  bool reached = false;
  for (int i = 0; i < 40 * 50 && !reached; ++i) {
    KeepOnLine();
    Frames(1, kFrame);
    float x = jeep->transform().position().x;
    if (x > 60 && x < 110) minOnGrade = std::min(minOnGrade, SpeedKmh());
    reached = x > 135;
  }
  EXPECT_TRUE(reached) << "stopped at x " << jeep->transform().position().x;
  EXPECT_GT(jeep->transform().position().y, top - 1.0f) << "on the plateau";
  EXPECT_GT(minOnGrade, 15.0f) << "keeps going up the grade";
}

INSTANTIATE_TEST_SUITE_P(World, Climb, ::testing::Values("Vehicles/Vehicle (1)", "Vehicles/Vehicle (2)"));

class TopSpeed : public WorldTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TopSpeed, HoldsItOnTheFlatWithoutGoingOver) {
  SpawnJeep("SpawnPoint", GetParam());
  const float limit = controller->maxspeed;
  StartEngine();
  controller->throttleInput = 1;
  float peak = 0, lowAfter = 1e9f;
  int reachedAt = -1;
  // 18 s: the runway ends at about 400 m.
  for (int i = 0; i < 18 * 50; ++i) {
    KeepOnLine(0.6f);
    Frames(1, kFrame);
    float v = SpeedKmh();
    peak = std::max(peak, v);
    if (reachedAt < 0 && v > limit - 3.0f) reachedAt = i;
    if (reachedAt >= 0 && i > reachedAt + 50) lowAfter = std::min(lowAfter, v);
  }
  ASSERT_GE(reachedAt, 0) << "never got near " << limit << " km/h; peak " << peak;
  EXPECT_LE(peak, limit + 1.0f);
  EXPECT_GE(lowAfter, limit - 5.0f) << "holds the speed once there";
  EXPECT_NEAR(controller->speed, SpeedKmh(), 1.0f) << "the controller reports the body's speed";
  EXPECT_LT(std::fabs(jeep->transform().position().x), 6.0f) << "still on the runway";
}

INSTANTIATE_TEST_SUITE_P(World, TopSpeed, ::testing::Values("Vehicles/Vehicle (1)", "Vehicles/Vehicle (2)"));

TEST_F(WorldDrive, TrailerStaysHitchedAndStableAtSixtyOverBumps) {
  SpawnJeep("BumpyStart");
  Run(1);
  HitchTrailer();
  EXPECT_LT(HitchGap(), 0.05f);
  controller->maxspeed = 60;
  StartEngine();
  controller->throttleInput = 1;
  float maxGap = 0, peak = 0, minUp = 1, maxSpin = 0;
  float bumpsSeen = 0;
  for (int i = 0; i < 24 * 50; ++i) {
    KeepOnLine(0.6f);
    Frames(1, kFrame);
    maxGap = std::max(maxGap, HitchGap());
    peak = std::max(peak, SpeedKmh());
    minUp = std::min(minUp, trailer->transform().up().y);
    maxSpin = std::max(maxSpin, glm::length(trailerBody->angularVelocity()));
    bumpsSeen = std::max(bumpsSeen, std::fabs(trailerBody->velocity().y));
  }
  EXPECT_GT(peak, 57.0f);
  EXPECT_LE(peak, 61.5f);
  EXPECT_GT(bumpsSeen, 0.1f) << "the lane shook the trailer";
  EXPECT_LT(maxGap, 0.06f) << "the hitch held";
  EXPECT_GT(minUp, 0.9f);
  EXPECT_LT(maxSpin, 1.5f) << "no explosion";
  EXPECT_EQ(trailer->transform().parent(), &jeep->transform());
  EXPECT_TRUE(joint->connectedBody == body);

  // Braked to a stop on the bumps: it settles with no shaking, and although the
  // trailer's wheels have no brakes the braked jeep holds the pair where it
  // stopped on a bump's slope (up to 7 %).
  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Run(8);
  Vec3 jeepAt = jeep->transform().position(), trailerAt = trailer->transform().position();
  float restSpin = 0, restSpeed = 0, gapLow = 1, gapHigh = 0;
  for (int i = 0; i < 3 * 50; ++i) {
    Frames(1, kFrame);
    restSpin = std::max({restSpin, glm::length(trailerBody->angularVelocity()), glm::length(body->angularVelocity())});
    restSpeed = std::max({restSpeed, glm::length(trailerBody->velocity()), glm::length(body->velocity())});
    gapLow = std::min(gapLow, HitchGap());
    gapHigh = std::max(gapHigh, HitchGap());
  }
  EXPECT_LT(glm::length(jeep->transform().position() - jeepAt), 0.001f) << "no creep";
  EXPECT_LT(glm::length(trailer->transform().position() - trailerAt), 0.001f);
  EXPECT_LT(restSpin, 0.01f);
  EXPECT_LT(restSpeed, 0.02f);
  EXPECT_LT(gapHigh - gapLow, 0.002f) << "the hitch does not shake";
  EXPECT_LT(gapHigh, 0.05f);
}

// Every trailer model hitched through its own components (anti-roll, centre of
// mass, wheel torque on) to the jeep: over the bumpy lane at 60 km/h the hitch
// holds, the trailer stays upright without spinning up, and braked to a stop
// it rests without shaking.
class TrailerModels : public WorldTest, public ::testing::WithParamInterface<int> {};

TEST_P(TrailerModels, StayHitchedUprightAndStillAtSixtyOverBumps) {
  SpawnJeep("BumpyStart");
  Run(1);
  HitchTrailer(GetParam());
  EXPECT_LT(HitchGap(), 0.05f);
  controller->maxspeed = 60;
  StartEngine();
  controller->throttleInput = 1;
  float maxGap = 0, peak = 0, minUp = 1, maxSpin = 0;
  for (int i = 0; i < 24 * 50; ++i) {
    KeepOnLine(0.6f);
    Frames(1, kFrame);
    maxGap = std::max(maxGap, HitchGap());
    peak = std::max(peak, SpeedKmh());
    minUp = std::min(minUp, trailer->transform().up().y);
    maxSpin = std::max(maxSpin, glm::length(trailerBody->angularVelocity()));
  }
  EXPECT_GT(peak, 50.0f);
  EXPECT_LT(maxGap, 0.08f) << "the hitch held";
  EXPECT_GT(minUp, 0.9f) << "no tipping";
  EXPECT_LT(maxSpin, 1.5f) << "no blow-up";
  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Run(8);
  float restSpin = 0, gapLow = 1, gapHigh = 0;
  for (int i = 0; i < 3 * 50; ++i) {
    Frames(1, kFrame);
    restSpin = std::max(restSpin, glm::length(trailerBody->angularVelocity()));
    gapLow = std::min(gapLow, HitchGap());
    gapHigh = std::max(gapHigh, HitchGap());
  }
  EXPECT_LT(restSpin, 0.02f) << "no jitter at rest";
  EXPECT_LT(gapHigh - gapLow, 0.002f) << "the hitch does not shake";
}

INSTANTIATE_TEST_SUITE_P(World, TrailerModels, ::testing::Values(1, 2, 3), [](const auto& info) {
  return "Trailer" + std::to_string(info.param);
});

// A steady weave at 60 km/h on the runway: the pair follows the steering; the
// trailer neither sways up nor pushes the jeep round.
TEST_F(WorldDrive, TrailerFollowsAWeaveWithoutJackknifing) {
  SpawnJeep("SpawnPoint");
  Run(1);
  HitchTrailer();
  controller->maxspeed = 60;
  StartEngine();
  controller->throttleInput = 1;
  float maxSlip = 0, maxBend = 0, peak = 0;
  for (int i = 0; i < 18 * 50; ++i) {
    controller->steerInput = i > 300 ? 0.3f * std::sin((i - 300) * 0.036f) : 0.0f;
    Frames(1, kFrame);
    Vec3 v = body->velocity();
    if (glm::length(Vec2(v.x, v.z)) > 5.0f)  // the angle between where the jeep points and where it goes
      maxSlip = std::max(maxSlip, glm::degrees(std::acos(std::clamp(
                                      glm::dot(glm::normalize(Vec2(v.x, v.z)), glm::normalize(Vec2(jeep->transform().forward().x,
                                                                                                   jeep->transform().forward().z))),
                                      -1.0f, 1.0f))));
    Vec3 a = jeep->transform().forward(), b = trailer->transform().forward();
    maxBend = std::max(maxBend, glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(Vec2(a.x, a.z)),
                                                                         glm::normalize(Vec2(b.x, b.z))), -1.0f, 1.0f))));
    peak = std::max(peak, SpeedKmh());
  }
  EXPECT_GT(peak, 55.0f);
  EXPECT_LT(maxSlip, 8.0f) << "the jeep slid sideways or spun";
  EXPECT_LT(maxBend, 20.0f) << "the trailer swung out";
  EXPECT_LT(HitchGap(), 0.06f);
}

// The loads lying about the test-drive yard (crates, barrels, a stack of
// bales on the uneven ground) come to rest and fall asleep, as anything left
// lying does, instead of rocking on for ever and costing every step.
TEST_F(WorldDrive, PropsLyingInTheYardFallAsleep) {
  GameObject* props = environment->FindChild("Props");
  ASSERT_NE(props, nullptr);
  std::vector<Rigidbody*> bodies = props->GetComponentsInChildren<Rigidbody>();
  ASSERT_GE(bodies.size(), 8u);
  Run(5);
  for (Rigidbody* rb : bodies) EXPECT_TRUE(rb->IsSleeping()) << rb->gameObject()->name() << " of " << rb->transform().parent()->gameObject()->name();
}

TEST_F(WorldDrive, HitchedTrailerParkedOnTheFlatStaysPut) {
  SpawnJeep("SpawnPoint");
  Run(1);
  HitchTrailer();
  StartEngine();
  controller->throttleInput = 1;
  Run(4);
  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Run(6);
  // At rest: no shaking, and the braked wheels hold against the drawbar's load.
  Vec3 jeepAt = jeep->transform().position(), trailerAt = trailer->transform().position();
  Quat trailerTurn = trailer->transform().rotation();
  float spin = 0;
  for (int i = 0; i < 3 * 50; ++i) {
    Frames(1, kFrame);
    spin = std::max({spin, glm::length(body->angularVelocity()), glm::length(trailerBody->angularVelocity())});
  }
  EXPECT_LT(glm::length(jeep->transform().position() - jeepAt), 0.001f) << "no creep or jitter at rest";
  EXPECT_LT(glm::length(trailer->transform().position() - trailerAt), 0.001f);
  EXPECT_LT(spin, 0.001f);
  EXPECT_GT(std::fabs(glm::dot(trailer->transform().rotation(), trailerTurn)), 0.99999f);
  EXPECT_LT(HitchGap(), 0.04f);
}

// Parked with the brakes on, the jeep (and a trailer hitched to it) keeps its
// place: on the flat, on the ramp's 10 % and 20 % grades facing up, down and
// across, and on a bump's flank in the bumpy lane, also after it has gone to
// sleep and been woken. Letting the brakes go on a grade (from its sleep) lets
// it roll away downhill; across the grade the tyres still hold it.
TEST_F(WorldDrive, BrakedJeepHoldsItsPlaceAndRollsWhenReleased) {
  enum Brake { kFoot, kHand, kBoth };
  struct Case {
    const char* name;
    float x, z;   // where the jeep stands
    float yaw;    // degrees: 90 faces east (up the ramp), -90 west, 0 north
    float grade;  // of the ground along x (the ramp) or z (the bump), under the jeep
    bool trailer;
    Brake brake;
  } cases[] = {
      {"flat", 0, -150, 0, 0.0f, false, kFoot},
      {"10 % facing up", 125, 75, 90, 0.1f, false, kFoot},
      {"10 % facing down", 125, 75, -90, 0.1f, false, kFoot},
      {"10 % across", 125, 75, 0, 0.1f, false, kFoot},
      {"20 % facing up", 80, 75, 90, 0.2f, false, kFoot},
      {"20 % facing down", 80, 75, -90, 0.2f, false, kFoot},
      {"20 % across", 80, 75, 0, 0.2f, false, kFoot},
      {"20 % facing up, handbrake", 80, 75, 90, 0.2f, false, kHand},
      {"20 % across, handbrake", 80, 75, 0, 0.2f, false, kHand},
      {"20 % facing up, trailer", 90, 75, 90, 0.2f, true, kFoot},
      {"20 % facing down, trailer", 70, 75, -90, 0.2f, true, kFoot},
      {"bump facing north", -34, -151, 0, 0.06f, false, kBoth},
      {"bump facing north, trailer", -34, -151, 0, 0.06f, true, kBoth},
      {"bump facing south, trailer", -34, -151, 180, 0.06f, true, kFoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(0.05);
    const bool ramp = c.x > 20;
    if (c.grade > 0) {
      float along = ramp ? (terrain->SampleHeight(c.x + 2, c.z) - terrain->SampleHeight(c.x - 2, c.z)) / 4.0f
                         : (terrain->SampleHeight(c.x, c.z + 1.25f) - terrain->SampleHeight(c.x, c.z - 1.25f)) / 2.5f;
      EXPECT_NEAR(std::fabs(along), c.grade, 0.01f) << "the ground has the case's grade";
    }
    SpawnJeepAt(Vec3(c.x, terrain->SampleHeight(c.x, c.z) + 0.1f, c.z), QuatFromEuler(Vec3(0, c.yaw, 0)));
    controller->brakeInput = c.brake != kHand ? 1.0f : 0.0f;
    controller->handbrakeInput = c.brake != kFoot ? 1.0f : 0.0f;
    if (c.trailer) HitchTrailer();
    Run(3);
    Vec3 jeepAt = jeep->transform().position();
    Vec3 trailerAt = c.trailer ? trailer->transform().position() : Vec3(0);
    Run(5);
    // On the bump's flank the unbraked trailer rocks the pair by a few millimetres.
    EXPECT_LT(glm::length(jeep->transform().position() - jeepAt), c.trailer && !ramp ? 0.01f : 0.001f) << "the jeep holds";
    // Alone it has gone to sleep (nothing keeps a parked jeep awake); a steering
    // wheel turned wakes it, and its braked wheels hold on as they did.
    if (!c.trailer) {
      EXPECT_TRUE(body->IsSleeping()) << "a parked jeep sleeps";
      controller->steerInput = 0.5f;
      Run(0.5);
      controller->steerInput = 0.0f;
      Run(3);
      EXPECT_LT(glm::length(jeep->transform().position() - jeepAt), 0.001f) << "woken, it still holds";
    }
    if (c.trailer) {
      // The trailer's wheels have no brakes: on a bump's slope it may still settle by a few centimetres.
      EXPECT_LT(glm::length(trailer->transform().position() - trailerAt), ramp ? 0.001f : 0.1f) << "the trailer holds";
    }

    if (ramp) {
      controller->brakeInput = 0;
      controller->handbrakeInput = 0;
      Vec3 before = jeep->transform().position();
      if (!c.trailer) {
        EXPECT_TRUE(body->IsSleeping()) << "released from its sleep";
      }
      Run(3);
      float downhill = before.x - jeep->transform().position().x;
      if (c.yaw == 0) {
        EXPECT_LT(glm::length(jeep->transform().position() - before), 0.01f) << "across the grade the tyres hold sideways";
      } else {
        EXPECT_GT(downhill, 1.0f) << "released, it rolls down the grade";
      }
    }
    if (c.trailer) DestroyImmediate(trailer);
    DestroyImmediate(jeep);
  }
}

// Rolling down the ramp at a walking pace with the engine running, the foot
// brake stops the jeep within a metre and then holds it (the brake's torque
// works against the road's push on the tyres, not only the wheels' own spin).
TEST_F(WorldDrive, TheBrakeStopsAJeepRollingDownTheGrade) {
  struct Case {
    const char* name;
    float x, yaw, grade;
  } cases[] = {{"10 % backwards", 125, 90, 0.1f}, {"10 % forwards", 125, -90, 0.1f},
               {"20 % backwards", 80, 90, 0.2f},  {"20 % forwards", 80, -90, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(0.05);
    SpawnJeepAt(Vec3(c.x, terrain->SampleHeight(c.x, 75) + 0.1f, 75), QuatFromEuler(Vec3(0, c.yaw, 0)));
    StartEngine();
    for (int i = 0; i < 10 * 50 && SpeedKmh() < 4.0f; ++i) Frames(1, kFrame);
    ASSERT_GE(SpeedKmh(), 4.0f) << "it rolls";
    controller->brakeInput = 1;
    const Vec3 from = jeep->transform().position();
    Run(2);
    EXPECT_LT(SpeedKmh(), 0.1f) << "stopped";
    EXPECT_LT(glm::length(jeep->transform().position() - from), 1.0f) << "within a metre";
    const Vec3 at = jeep->transform().position();
    Run(3);
    EXPECT_LT(glm::length(jeep->transform().position() - at), 0.001f) << "and held";
    DestroyImmediate(jeep);
  }
}

TEST_F(WorldDrive, WheelsStandOnTheHeightfield) {
  struct Case {
    const char* marker;
    Vec3 offset;  // from the marker
    float slope;  // grade under the jeep along x
  } cases[] = {{"SpawnPoint", Vec3(0), 0.0f}, {"SlopeFoot", Vec3(75, 0, 0), 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    Transform* m = Marker(c.marker);
    ASSERT_NE(m, nullptr);
    Vec3 at = m->position() + c.offset;
    Run(0.05);
    at.y = terrain->SampleHeight(at.x, at.z) + 0.1f;
    // Facing along z on the ramp, so the grade tilts the jeep sideways and the
    // hit normals lean against x.
    jeep = Instantiate("Vehicles/Vehicle (1)", at, Quat(1, 0, 0, 0));
    ASSERT_NE(jeep, nullptr);
    controller = jeep->GetComponent<VehicleController>();
    body = jeep->GetComponent<Rigidbody>();
    controller->readInput = false;
    controller->handbrakeInput = 1;
    controller->brakeInput = 1;
    Run(3);
    float total = 0;
    for (WheelCollider* w : jeep->GetComponentsInChildren<WheelCollider>()) {
      SCOPED_TRACE(w->gameObject()->name());
      ASSERT_TRUE(w->isGrounded());
      WheelHit hit;
      ASSERT_TRUE(w->GetGroundHit(hit));
      EXPECT_EQ(hit.collider, terrain);
      EXPECT_NEAR(hit.point.y, terrain->SampleHeight(hit.point.x, hit.point.z), 0.03f);
      Vec3 expected = glm::normalize(Vec3(-c.slope, 1, 0));
      EXPECT_GT(glm::dot(hit.normal, expected), 0.995f);
      total += hit.force;
    }
    EXPECT_NEAR(total, body->mass * 9.81f * std::sqrt(1.0f / (1.0f + c.slope * c.slope)), body->mass * 9.81f * 0.1f)
        << "the wheels carry the jeep's weight";
    EXPECT_LT(glm::length(body->velocity()), 0.05f) << "parked";
    DestroyImmediate(jeep);
  }
}

TEST_F(WorldDrive, MudAndWaterPatchesReportToTheJeepOnceEach) {
  struct Case {
    const char* marker;
    const char* tag;
  } cases[] = {{"MudPoint", "MudPatch"}, {"WaterPoint", "water"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    Transform* m = Marker(c.marker);
    ASSERT_NE(m, nullptr);
    // 25 m west of the patch, driving east straight through it.
    Vec3 at = m->position() + Vec3(-25, 0, 0);
    Run(0.05);
    at.y = terrain->SampleHeight(at.x, at.z) + 0.1f;
    jeep = Instantiate("Vehicles/Vehicle (1)", at, QuatFromEuler(Vec3(0, 90, 0)));
    ASSERT_NE(jeep, nullptr);
    controller = jeep->GetComponent<VehicleController>();
    body = jeep->GetComponent<Rigidbody>();
    controller->readInput = false;
    controller->maxspeed = 25;
    lineStart = at;
    lineDir = Vec3(1, 0, 0);
    auto* probe = jeep->AddComponent<TriggerProbe>();
    // TruckPlayer's drag (2 inside) slows the jeep to a crawl in the patch; it still gets through.
    auto* player = jeep->GetComponent<TruckPlayer>();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->WheelSpray.size(), 2u);
    ASSERT_TRUE(player->WheelSpray[0]);
    StartEngine();
    controller->throttleInput = 1;
    bool sprayedBefore = false, sprayedInside = false;
    for (int i = 0; i < 60 * 50 && jeep->transform().position().x < m->position().x + 25; ++i) {
      KeepOnLine();
      Frames(1, kFrame);
      const float along = jeep->transform().position().x - m->position().x;
      if (along < -16) sprayedBefore = sprayedBefore || player->WheelSpray[0]->isPlaying();
      if (std::fabs(along) < 4) sprayedInside = sprayedInside || player->WheelSpray[0]->isPlaying();
    }
    EXPECT_GT(jeep->transform().position().x, m->position().x + 20) << "drove through";
    EXPECT_FALSE(sprayedBefore) << "no spray on the dry ground before it";
    EXPECT_TRUE(sprayedInside) << "the wheels throw it up inside";
    EXPECT_FALSE(player->WheelSpray[0]->isPlaying()) << "and stop after it";
    // One enter and one exit per collider of the jeep, all enters before the first exit
    // (the patch is much longer than the jeep).
    size_t colliders = jeep->GetComponentsInChildren<Collider>().size();
    std::vector<std::string> expected(colliders, std::string("enter ") + c.tag);
    expected.resize(2 * colliders, std::string("exit ") + c.tag);
    EXPECT_EQ(probe->log, expected);
    EXPECT_GT(probe->stays[c.tag], 20) << "a stay notification every step inside";
    DestroyImmediate(jeep);
    // With TruckPlayer on, a jeep in the patch drags (damping 2).
    Vec3 in = m->position();
    in.y = terrain->SampleHeight(in.x, in.z) + 0.3f;
    jeep = Instantiate("Vehicles/Vehicle (1)", in, QuatFromEuler(Vec3(0, 90, 0)));
    ASSERT_NE(jeep, nullptr);
    body = jeep->GetComponent<Rigidbody>();
    Run(0.3);
    EXPECT_EQ(body->drag, 2.0f) << "inside";
    DestroyImmediate(jeep);
  }
}

// Into the wall at the runway's end at full speed: the jeep stops over a
// distance, never faster than kPeak in one physics step, and bounces back.
TEST_F(WorldDrive, AWallHitStopsTheJeepOverADistanceAndBouncesIt) {
  constexpr float kPeak = 50.0f;  // g, the most one step may take off its speed
  SpawnJeep("SpawnPoint");
  StartEngine();
  controller->throttleInput = 1;
  float before = 0, peak = 0, impact = 0, backward = 0;
  Vec3 hitAt(0.0f);
  float reach = 0;
  bool hit = false, heard = false;
  for (int i = 0; i < 40 * 50; ++i) {
    KeepOnLine(0.6f);
    Frames(1, kFrame);
    float along = glm::dot(body->velocity(), Vec3(0, 0, 1));
    float decel = (before - along) / static_cast<float>(kFrame) / 9.81f;
    if (!hit && decel > 3.0f) {
      hit = true;
      impact = before;
      hitAt = jeep->transform().position();
      controller->throttleInput = 0;
    }
    if (hit) {
      peak = std::max(peak, decel);
      reach = std::max(reach, jeep->transform().position().z - hitAt.z);
      backward = std::min(backward, along);
    }
    before = along;
    heard = heard || (controller->HitSound && controller->HitSound->isPlaying());
    if (hit && jeep->transform().position().z < hitAt.z - 1.0f) break;
  }
  std::printf("wall hit at %.0f km/h: peak %.1f g in one step, %.2f m on, back at %.1f m/s\n", impact * 3.6f, peak, reach, -backward);
  ASSERT_TRUE(hit) << "never reached the barrier";
  EXPECT_GT(impact * 3.6f, 70.0f) << "hit at speed";
  EXPECT_LT(peak, kPeak) << "no stop in one step";
  EXPECT_GT(reach, 0.3f) << "stops over a distance";
  EXPECT_LT(reach, 1.2f) << "and stops short of the blocks' far side";
  EXPECT_LT(backward, -1.5f) << "bounces back, as one can see";
  EXPECT_GE(controller->hardHits, 1) << "a hard hit";
  EXPECT_GT(controller->lastHitSpeed, 15.0f);
  EXPECT_TRUE(heard) << "with its crunch";
}

// The terrain's ground, read from the splat map the generator wrote beside the
// colour map: the runway and the trailer pad are road, the mud point mud, the
// pond's bed silt (mud), a hill's flank grass; the tyres' grip follows.
TEST_F(WorldDrive, TheTerrainsGroundIsWhatItShows) {
  GroundSurface* ground = terrain->gameObject()->GetComponent<GroundSurface>();
  ASSERT_NE(ground, nullptr);
  struct Case {
    const char* what;
    float x, z;
    int kind;  // the heaviest weight: 0 road, 1 grass, 2 rock, 3 mud
  } cases[] = {{"runway", 0, -100, 0}, {"trailer pad", 24, -180, 0}, {"mud point", 45, -70, 3},
               {"pond", -90, -60, 3},   {"field", -60, -20, 1},      {"field across from the mud", 45, 30, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec4 w;
    ASSERT_TRUE(ground->WeightsAt(Vec3(c.x, 0, c.z), &w));
    int heaviest = 0;
    for (int i = 1; i < 4; ++i)
      if (w[i] > w[heaviest]) heaviest = i;
    EXPECT_EQ(heaviest, c.kind);
    EXPECT_GT(w[c.kind], 0.8f);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 0.02f);
  }
  EXPECT_FALSE(ground->WeightsAt(Vec3(400, 0, 0), nullptr)) << "off the map";
  EXPECT_GT(ground->FeelAt(Vec3(0, 0, -100)).grip, 0.98f);
  EXPECT_LT(ground->FeelAt(Vec3(45, 0, -70)).grip, 0.65f);
  EXPECT_GT(ground->FeelAt(Vec3(45, 0, -70)).drag, 2.5f);
  EXPECT_GT(ground->FeelAt(Vec3(45, 0, -70)).dig, 0.5f) << "a spinning tyre digs in and still pulls";
}

// Backing the jeep up to a waiting trailer brings its hitch marker into the
// trailer's hitch volume: the contact the game hitches on.
TEST_F(WorldDrive, ReversingIntoTheTrailerHitchesIt) {
  Transform* pad = Marker("TrailerPoint");
  ASSERT_NE(pad, nullptr);
  trailer = Instantiate("Trailers/Trailer1", pad->position() + Vec3(0, 0.02f, 0), Quat(1, 0, 0, 0));
  ASSERT_NE(trailer, nullptr);
  auto* parts = trailer->GetComponent<TrailerScriptUpdated>();
  ASSERT_NE(parts, nullptr);
  // Facing away from the trailer, its hitch marker 3 m from the volume.
  Vec3 at = trailer->transform().TransformPoint(Vec3(0, 0, 2.9f + 2.45f + 3.0f));
  Run(0.05);
  at.y = terrain->SampleHeight(at.x, at.z) + 0.1f;
  jeep = Instantiate("Vehicles/Vehicle (1)", at, Quat(1, 0, 0, 0));
  ASSERT_NE(jeep, nullptr);
  controller = jeep->GetComponent<VehicleController>();
  body = jeep->GetComponent<Rigidbody>();
  controller->readInput = false;
  controller->maxspeed = 8;
  controller->canGoReverseNow = true;
  StartEngine();
  controller->SetDirection(-1);
  ASSERT_EQ(controller->direction(), -1);
  controller->throttleInput = 0.5f;
  Vec3 trailerAt = trailer->transform().position();
  bool pushed = false;
  for (int i = 0; i < 8 * 50 && !parts->carController; ++i) {
    pushed = pushed || trailer->transform().position() != trailerAt;
    Frames(1, kFrame);
  }
  ASSERT_TRUE(parts->carController) << "the jeep stopped " << glm::length(jeep->transform().position() - at) << " m back";
  EXPECT_FALSE(pushed) << "the anchor reached the hitch volume before the jeep touched the trailer";
  controller->throttleInput = 0;
  Frames(1, kFrame);
  EXPECT_EQ(jeep->FindChild("Anchor"), nullptr) << "used up";
  EXPECT_EQ(trailer->FindChild("HitchVolume"), nullptr) << "used up";
  EXPECT_EQ(trailer->transform().parent(), &jeep->transform());
  EXPECT_TRUE(body->isKinematic) << "the jeep stands still while the hitch settles";
  Run(0.6);
  EXPECT_TRUE(parts->IsTrailerAttached);
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(trailer->GetComponent<ConfigurableJoint>()->connectedBody == body);
}

// Driving forward turns every wheel model (jeep and trailer) about its axle by the
// distance its wheel rolled over the radius; the models stay on their wheels at the
// suspension's travel, also between physics steps at 60 frames a second, and the
// front ones steer with their wheels.
TEST_F(WorldDrive, WheelModelsRollSteerAndRideOnTheirWheels) {
  SpawnJeep("SpawnPoint");
  Run(1);
  HitchTrailer();
  StartEngine();
  struct Wheel {
    WheelCollider* wc;
    Transform* model;
    bool steers;
    float lastSpin = 0, turned = 0, rolled = 0;
    Vec3 lastAt{0.0f};
  };
  std::vector<Wheel> wheels;
  const std::pair<const char*, WheelCollider*> jeepWheels[] = {
      {"FrontLeft", controller->FrontLeftWheelCollider.get()}, {"FrontRight", controller->FrontRightWheelCollider.get()},
      {"RearLeft", controller->RearLeftWheelCollider.get()}, {"RearRight", controller->RearRightWheelCollider.get()}};
  for (auto [name, wc] : jeepWheels) {
    GameObject* m = jeep->FindChild(std::string("WheelModels/") + name + "WheelModel");
    ASSERT_NE(m, nullptr) << name;
    wheels.push_back({wc, &m->transform(), name[0] == 'F'});
  }
  for (WheelCollider* wc : trailer->GetComponentsInChildren<WheelCollider>()) {
    GameObject* m = trailer->FindChild("WheelModels/" + wc->gameObject()->name() + "Model");
    ASSERT_NE(m, nullptr) << wc->gameObject()->name();
    wheels.push_back({wc, &m->transform(), false});
  }
  ASSERT_EQ(wheels.size(), 8u);
  // The model's rotation in its wheel collider's frame is steer (about y) then spin
  // (about the axle, x): the spin angle reads from the y parts of its forward and up.
  auto relative = [](const Wheel& w) { return glm::inverse(w.wc->transform().rotation()) * w.model->rotation(); };
  auto spinOf = [&](const Wheel& w) {
    Quat r = relative(w);
    return std::atan2(-(r * Vec3(0, 0, 1)).y, (r * Vec3(0, 1, 0)).y);
  };
  for (Wheel& w : wheels) {
    w.lastSpin = spinOf(w);
    w.lastAt = w.wc->transform().position();
  }
  float worstOff = 0, worstTravel = 0, worstSteer = 0;
  controller->throttleInput = 0.8f;  // a brisk start: above 20 km/h within the five seconds
  for (int i = 0; i < 5 * 60; ++i) {
    KeepOnLine();
    Frames(1, 1.0 / 60.0);
    for (Wheel& w : wheels) {
      float spin = spinOf(w);
      w.turned += std::remainder(spin - w.lastSpin, 6.2831853f);
      w.lastSpin = spin;
      Vec3 at = w.wc->transform().position();
      w.rolled += glm::length(at - w.lastAt);
      w.lastAt = at;
      // Where the model sits in its wheel collider's frame, against the suspension's travel.
      Vec3 local = w.wc->transform().InverseTransformPoint(w.model->position());
      Vec3 centre;
      w.wc->handle()->GetWorldPose(&centre, nullptr);
      float travel = -w.wc->handle()->worldPose().InverseTransformPoint(centre).y;
      worstOff = std::max({worstOff, std::fabs(local.x), std::fabs(local.z)});
      worstTravel = std::max(worstTravel, std::fabs(local.y + travel));
      Vec3 axle = relative(w) * Vec3(1, 0, 0);
      float steer = glm::degrees(std::atan2(-axle.z, axle.x));
      worstSteer = std::max(worstSteer, std::fabs(steer - (w.steers ? w.wc->steerAngle : 0.0f)));
    }
  }
  EXPECT_GT(SpeedKmh(), 20.0f);
  for (const Wheel& w : wheels) {
    SCOPED_TRACE(w.wc->gameObject()->name());
    EXPECT_GT(w.rolled, 15.0f);
    EXPECT_NEAR(w.turned, w.rolled / w.wc->radius, 0.08f * w.rolled / w.wc->radius) << "rolls with the wheel";
  }
  EXPECT_LT(worstOff, 0.005f) << "the models stay on their wheels";
  EXPECT_LT(worstTravel, 0.005f) << "and follow the suspension";
  EXPECT_LT(worstSteer, 0.5f) << "front models steer with their wheels, the others not at all";

  // Full lock at walking pace turns the front models with the wheels.
  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Run(3);
  controller->brakeInput = 0;
  controller->steerInput = 1;
  Run(1);
  for (int i = 0; i < 2; ++i) {
    Vec3 axle = relative(wheels[i]) * Vec3(1, 0, 0);
    EXPECT_NEAR(glm::degrees(std::atan2(-axle.z, axle.x)), wheels[i].wc->steerAngle, 0.5f);
    EXPECT_GT(wheels[i].wc->steerAngle, 25.0f);
  }
}

// The engine sound through the game's engine button: silent while the engine is
// off; the start sound plays at the press, the engine runs 1 s later and the
// loop follows once the sound flag clears 1.5 s after the press, pitched by the
// revolutions and a little louder with the throttle; the flag and stopping the
// engine silence it.
TEST_F(WorldDrive, EngineSoundStartsWithTheEngineAndFollowsTheRevolutions) {
  SpawnJeep("SpawnPoint");
  AudioSource* loop = controller->EngineSound.get();
  AudioSource* start = controller->EngineStartSound.get();
  auto* button = jeep->GetComponent<VehicleGame>();
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(start, nullptr);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(loop->Clip, nullptr);
  ASSERT_NE(start->Clip, nullptr);
  EXPECT_TRUE(loop->Loop);
  EXPECT_GT(start->Clip->length(), 0.5f);
  Run(0.5);
  EXPECT_TRUE(controller->engineSoundStopped) << "set when the jeep is created";
  EXPECT_FALSE(loop->isPlaying());
  EXPECT_FALSE(start->isPlaying());

  // Stopped while starting: both stay silent, and the engine does not start later.
  button->KillOrStartEngine();
  Run(0.3);
  EXPECT_TRUE(start->isPlaying());
  button->KillOrStartEngine();
  Run(1.7);
  EXPECT_FALSE(start->isPlaying());
  EXPECT_FALSE(loop->isPlaying());
  EXPECT_FALSE(controller->engineRunning());
  EXPECT_TRUE(controller->engineSoundStopped);

  button->KillOrStartEngine();
  Run(0.1);
  EXPECT_TRUE(start->isPlaying()) << "the start sound";
  EXPECT_FALSE(controller->engineRunning()) << "the engine runs a second after the press";
  Run(1.0);
  ASSERT_TRUE(controller->engineRunning());
  EXPECT_TRUE(controller->engineSoundStopped) << "the flag clears 1.5 s after the press";
  EXPECT_FALSE(loop->isPlaying());
  Run(0.5);
  EXPECT_FALSE(controller->engineSoundStopped);
  EXPECT_TRUE(loop->isPlaying());
  const float idlePitch = loop->Pitch, idleVolume = loop->Volume;
  EXPECT_NEAR(idlePitch, controller->minEngineSoundPitch, 0.05f);

  controller->throttleInput = 1;
  float peak = 0, worst = 0;
  for (int i = 0; i < 4 * 50; ++i) {
    KeepOnLine();
    Frames(1, kFrame);
    peak = std::max(peak, loop->Pitch);
    worst = std::max(worst, std::fabs(loop->Pitch - controller->enginePitch()));
  }
  EXPECT_GT(peak, idlePitch + 0.4f) << "pitch rises with the revolutions";
  EXPECT_LE(peak, controller->maxEngineSoundPitch + 1e-4f);
  EXPECT_LT(worst, 1e-5f);
  EXPECT_GT(loop->Volume, idleVolume + 0.2f) << "louder on the throttle";

  controller->engineSoundStopped = true;
  Run(0.1);
  EXPECT_FALSE(loop->isPlaying()) << "the stop flag silences it";
  controller->engineSoundStopped = false;
  Run(0.1);
  EXPECT_TRUE(loop->isPlaying());
  button->KillOrStartEngine();
  Run(0.1);
  EXPECT_FALSE(controller->engineRunning()) << "stops at once";
  EXPECT_FALSE(loop->isPlaying());
  Run(1.5);
  EXPECT_TRUE(controller->engineSoundStopped) << "set 1.5 s after the press";
}

// A drive replayed from the same start with the same inputs ends in the
// same place, in the world with its terrain, obstacles and loose cargo.
TEST_F(WorldDrive, ReplayedDriveIsIdentical) {
  // The jeep with the trailer hitched, weaving down the bumpy lane and braking.
  struct End {
    Vec3 jeepAt, trailerAt;
    Quat jeepTurn, trailerTurn;
  };
  auto drive = [&] {
    SpawnJeep("BumpyStart");
    Run(1);
    HitchTrailer();
    StartEngine();
    for (int i = 0; i < 900; ++i) {
      controller->throttleInput = i < 600 ? 1.0f : 0.0f;
      controller->brakeInput = i >= 700 ? 1.0f : 0.0f;
      controller->steerInput = 0.3f * std::sin(i * 0.03f);
      Frames(1, 1.0 / 60.0);
    }
    return End{jeep->transform().position(), trailer->transform().position(), jeep->transform().rotation(),
               trailer->transform().rotation()};
  };
  End first = drive();
  TearDown();
  SetUp();
  End second = drive();
  EXPECT_EQ(first.jeepAt, second.jeepAt);
  EXPECT_EQ(first.jeepTurn, second.jeepTurn);
  EXPECT_EQ(first.trailerAt, second.trailerAt);
  EXPECT_EQ(first.trailerTurn, second.trailerTurn);
  EXPECT_GT(glm::length(first.jeepAt - Marker("BumpyStart")->position()), 50.0f) << "it went somewhere";
}

}  // namespace
}  // namespace tr::testing
