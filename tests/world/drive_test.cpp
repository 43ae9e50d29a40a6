// Driving in the test-drive world from the templates: the slope, the top
// speed, the trailer over bumps, the heightfield contacts, the trigger
// patches and a replayed drive.
#include <gtest/gtest.h>

#include <map>
#include <vector>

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

  // Braked to a stop on the bumps: it settles with no shaking. A braked wheel holds
  // only by slipping slowly and the trailer's wheels have no brakes, so on a bump's
  // slope (up to 7 %) the pair still creeps by about a centimetre a second.
  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Run(8);
  float restSpin = 0, restSpeed = 0, gapLow = 1, gapHigh = 0;
  for (int i = 0; i < 3 * 50; ++i) {
    Frames(1, kFrame);
    restSpin = std::max({restSpin, glm::length(trailerBody->angularVelocity()), glm::length(body->angularVelocity())});
    restSpeed = std::max({restSpeed, glm::length(trailerBody->velocity()), glm::length(body->velocity())});
    gapLow = std::min(gapLow, HitchGap());
    gapHigh = std::max(gapHigh, HitchGap());
  }
  EXPECT_LT(restSpin, 0.01f);
  EXPECT_LT(restSpeed, 0.02f);
  EXPECT_LT(gapHigh - gapLow, 0.002f) << "the hitch does not shake";
  EXPECT_LT(gapHigh, 0.03f);
}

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
  // At rest: no shaking, and no more than the slow creep of braked wheels under the
  // drawbar's load (about 1.5 mm/s).
  Vec3 jeepAt = jeep->transform().position(), trailerAt = trailer->transform().position();
  Quat trailerTurn = trailer->transform().rotation();
  float spin = 0;
  for (int i = 0; i < 3 * 50; ++i) {
    Frames(1, kFrame);
    spin = std::max({spin, glm::length(body->angularVelocity()), glm::length(trailerBody->angularVelocity())});
  }
  EXPECT_LT(glm::length(jeep->transform().position() - jeepAt), 0.01f) << "no creep or jitter at rest";
  EXPECT_LT(glm::length(trailer->transform().position() - trailerAt), 0.01f);
  EXPECT_LT(spin, 0.001f);
  EXPECT_GT(std::fabs(glm::dot(trailer->transform().rotation(), trailerTurn)), 0.99999f);
  EXPECT_LT(HitchGap(), 0.03f);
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
    StartEngine();
    controller->throttleInput = 1;
    for (int i = 0; i < 12 * 50 && jeep->transform().position().x < m->position().x + 25; ++i) {
      KeepOnLine();
      Frames(1, kFrame);
    }
    EXPECT_GT(jeep->transform().position().x, m->position().x + 20) << "drove through";
    // One enter and one exit per collider of the jeep, all enters before the first exit
    // (the patch is much longer than the jeep).
    size_t colliders = jeep->GetComponentsInChildren<Collider>().size();
    std::vector<std::string> expected(colliders, std::string("enter ") + c.tag);
    expected.resize(2 * colliders, std::string("exit ") + c.tag);
    EXPECT_EQ(probe->log, expected);
    EXPECT_GT(probe->stays[c.tag], 20) << "a stay notification every step inside";
    DestroyImmediate(jeep);
  }
}

// Backing the jeep up to a waiting trailer brings its hitch marker into the
// trailer's hitch volume: the contact the game hitches on.
TEST_F(WorldDrive, ReversingIntoTheTrailerReachesItsHitchVolume) {
  Transform* pad = Marker("TrailerPoint");
  ASSERT_NE(pad, nullptr);
  trailer = Instantiate("Trailers/Trailer1", pad->position() + Vec3(0, 0.02f, 0), Quat(1, 0, 0, 0));
  ASSERT_NE(trailer, nullptr);
  auto* probe = trailer->FindChild("HitchVolume")->AddComponent<TriggerProbe>();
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
  for (int i = 0; i < 8 * 50 && probe->log.empty(); ++i) Frames(1, kFrame);
  ASSERT_FALSE(probe->log.empty()) << "the jeep stopped " << glm::length(jeep->transform().position() - at) << " m back";
  EXPECT_EQ(probe->log.front(), "enter Anchor");
  EXPECT_EQ(trailer->transform().position(), trailerAt) << "reached before touching the trailer";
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
