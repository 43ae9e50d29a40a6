/*
 * Drives the physics components through whole engine frames and checks what game code would see:
 * poses, velocities, contact callbacks, ray hits and log lines. A test usually builds objects with
 * AddComponent, runs a step so that they reach the simulated world, then changes something and
 * steps again before checking. ContactLog and PoseProbe are attached to those objects to record
 * what the engine reports, and the tests compare the records with exact lists or computed
 * positions. Frame length matters throughout: Steps runs frames of 0.02 s, while the interpolation
 * tests pick other lengths so that frames and physics steps do not line up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/engine.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace tr {

// Records the physics notifications its object receives.
class ContactLog : public Component {
  // The tests read and write the members below directly, so they rely on this macro leaving the
  // class in public access.
  TR_COMPONENT(ContactLog, Component)
  std::vector<std::string> events;
  // Filled by collisions alone, so its indices do not match those of events: speeds[0] belongs to
  // the first "hit:" entry, wherever that stands in the list.
  std::vector<float> speeds;
  bool deactivateOnEnter = false;
  void OnTriggerEnter(Collider* other) override {
    events.push_back("enter:" + other->gameObject()->name());
    // Runs after the entry is stored, so the enter that triggers the switch-off is itself still on
    // record.
    if (deactivateOnEnter) gameObject()->SetActive(false);
  }
  // A run of stays with the same object collapses to one entry, which lets a test compare the
  // whole list without knowing how many steps the overlap lasted. Stays that alternate between two
  // objects would still add an entry each time.
  void OnTriggerStay(Collider* other) override {
    if (events.empty() || events.back() != "stay:" + other->gameObject()->name())
      events.push_back("stay:" + other->gameObject()->name());
  }
  void OnTriggerExit(Collider* other) override { events.push_back("exit:" + other->gameObject()->name()); }
  void OnCollisionEnter(const Collision& c) override {
    events.push_back("hit:" + c.gameObject->name());
    speeds.push_back(c.relativeSpeed);
  }
  void OnTriggerEnter2D(Collider2D* other) override { events.push_back("enter2d:" + other->gameObject()->name()); }
};
TR_REFLECT(ContactLog) {}

// Reads its object's transform as game code does: in FixedUpdate beside the
// rigid body's simulated pose, and in LateUpdate.
class PoseProbe : public Component {
  TR_COMPONENT(PoseProbe, Component)
  struct Seen {
    // The transform's pose and the body's own pose, read in the same FixedUpdate call so that they
    // can be compared pair by pair.
    Vec3 shown, simulated;
    Quat shownRotation, simulatedRotation;
  };
  std::vector<Seen> fixed;
  std::vector<Vec3> late;
  // Uses the body without a null check, so the probe belongs on an object that has a Rigidbody by
  // the time the first step runs.
  void FixedUpdate() override {
    const Rigidbody* rb = gameObject()->GetComponent<Rigidbody>();
    fixed.push_back({transform().position(), rb->position(), transform().rotation(), rb->rotation()});
  }
  void LateUpdate() override { late.push_back(transform().position()); }
};
TR_REFLECT(PoseProbe) {}

namespace testing {
namespace {

class PhysicsComponents : public EngineTest {
 protected:
  // The top face lies at y = -0.5 + 1/2 = 0, so resting heights can be read as heights above zero.
  // The underside is at y = -1, the level from which the kill plane is measured, and the slab ends
  // at x and z = 50 either way.
  GameObject* Ground() {
    GameObject* g = GameObject::Create("Ground");
    g->transform().setPosition(Vec3(0, -0.5f, 0));
    g->AddComponent<BoxCollider>()->size = Vec3(100, 1, 100);
    return g;
  }
  // The frame length equals the 0.02 s physics step the tests reckon with, so n frames stand for n
  // steps and Steps(50) is one second.
  void Steps(int n) { Frames(n, 0.02); }
};

TEST_F(PhysicsComponents, BodyFallsMovesItsTransformAndHearsTheHit) {
  Ground();
  GameObject* ball = GameObject::Create("Ball");
  // The centre has 5 m to fall before it rests at 0.5. That takes about 1.01 s, or 50 steps, so
  // the 120 steps below leave over a second for the ball to settle.
  ball->transform().setPosition(Vec3(0, 5.5f, 0));
  auto* rb = ball->AddComponent<Rigidbody>();
  ball->AddComponent<SphereCollider>();
  auto* log = ball->AddComponent<ContactLog>();
  Steps(120);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
  EXPECT_LT(glm::length(rb->velocity()), 0.1f);
  // Stops the test here on a mismatch, because speeds[0] below exists only if a hit was recorded.
  // The exact list also rules out a second hit while the ball settles.
  ASSERT_EQ(log->events, std::vector<std::string>{"hit:Ground"});
  // sqrt(2 * 9.81 * 5) is about 9.9 m/s. Gravity adds about 0.2 m/s per step, so the tolerance
  // covers roughly three steps of difference in when the impact is measured.
  EXPECT_NEAR(log->speeds[0], std::sqrt(2 * 9.81f * 5.0f), 0.6f);
  EXPECT_EQ(ball->GetComponent<SphereCollider>()->attachedRigidbody(), rb);
}

// Off the ground's edge a body falls to the kill plane (50 m below the ground's
// underside), is caught there once, reported and logged, stays put out of the
// simulation, and is released by moving it.
TEST_F(PhysicsComponents, BodyFallingOffTheWorldIsCaughtAtTheKillPlane) {
  // The plane's height follows from this slab, so it has to exist before the height is read.
  Ground();
  EXPECT_FLOAT_EQ(Physics::killPlaneHeight(), -1.0f - 50.0f);
  GameObject* ball = GameObject::Create("Ball");
  // 20 m beyond the slab's edge at x = 50, so nothing stops the fall.
  ball->transform().setPosition(Vec3(70, 2, 0));
  auto* rb = ball->AddComponent<Rigidbody>();
  ball->AddComponent<SphereCollider>();
  std::vector<std::string> heard;
  int id = Physics::AddCaughtListener([&](Rigidbody* r) { heard.push_back(r->gameObject()->name()); });
  Steps(250);  // 5 s: 122 m of free fall without the guard
  EXPECT_TRUE(rb->IsCaught());
  EXPECT_TRUE(rb->IsSleeping());
  EXPECT_EQ(heard, std::vector<std::string>{"Ball"});
  EXPECT_TRUE(HasLog("Ball fell below the kill plane"));
  float y = ball->transform().position().y;
  EXPECT_LT(y, -51.0f);
  // After 53 m of fall the speed is about 32 m/s, or 0.64 m per step. A ball caught in the step
  // that crosses -51 is therefore still well above -53.
  EXPECT_GT(y, -53.0f) << "caught in the step it crossed";
  EXPECT_EQ(rb->velocity(), Vec3(0.0f));
  Steps(50);
  // Exact equality on purpose: a body that was still simulated would drift by at least a rounding
  // error over 50 steps.
  EXPECT_EQ(ball->transform().position().y, y) << "at rest there";
  EXPECT_EQ(heard.size(), 1u) << "reported once";

  // Moved back up, it falls again; with the listener gone only the log hears it.
  Physics::RemoveCaughtListener(id);
  // MovePosition is what ends the caught state. From y = 3 the ball needs about 0.7 s to reach the
  // ground, well inside the 100 steps.
  rb->MovePosition(Vec3(0, 3, 0));
  Steps(100);
  EXPECT_FALSE(rb->IsCaught());
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << "on the ground";
  rb->MovePosition(Vec3(-70, 3, 0));
  Steps(250);
  EXPECT_TRUE(rb->IsCaught());
  // The second catch leaves the count at 1 because the listener was removed before it.
  EXPECT_EQ(heard.size(), 1u);

  // A plane set by hand; -infinity would switch the guard off.
  Physics::setKillPlaneHeight(-10.0f);
  rb->MovePosition(Vec3(-70, 3, 0));
  Steps(100);
  EXPECT_TRUE(rb->IsCaught());
  EXPECT_GT(ball->transform().position().y, -11.0f);
}

TEST_F(PhysicsComponents, TriggerNotifiesBothObjectsOnceEachInOrder) {
  GameObject* zone = GameObject::Create("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = Vec3(2.0f);
  auto* zoneLog = zone->AddComponent<ContactLog>();
  // The jeep-like body: the collider sits on a child, the listener on the body's object.
  GameObject* car = GameObject::Create("Car");
  // With a half width of 1 and a radius of 0.4 the overlap spans x = -1.4 to 1.4. At 5 m/s the car
  // enters after 0.72 s, leaves after 1.28 s and is near x = 5 after the 2 s run.
  car->transform().setPosition(Vec3(-5, 0, 0));
  auto* rb = car->AddComponent<Rigidbody>();
  rb->useGravity = false;
  auto* carLog = car->AddComponent<ContactLog>();
  GameObject* shell = GameObject::Create("Shell", &car->transform());
  shell->AddComponent<SphereCollider>()->radius = 0.4f;
  auto* shellLog = shell->AddComponent<ContactLog>();
  Steps(1);
  rb->setVelocity(Vec3(5, 0, 0));
  Steps(100);
  // The zone is told of the object that carries the collider, Shell, and not of Car, which carries
  // the body.
  std::vector<std::string> expectZone{"enter:Shell", "stay:Shell", "exit:Shell"};
  // The same list is expected from two logs: the one on the collider's own object and the one on
  // the object of the body above it.
  std::vector<std::string> expectCar{"enter:Zone", "stay:Zone", "exit:Zone"};
  EXPECT_EQ(zoneLog->events, expectZone);
  EXPECT_EQ(carLog->events, expectCar);
  EXPECT_EQ(shellLog->events, expectCar);
  EXPECT_GT(car->transform().position().x, 4.0f);
}

TEST_F(PhysicsComponents, DeactivatingInsideAnEnterStopsFurtherNotifications) {
  GameObject* zone = GameObject::Create("Finish");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactLog>();
  zoneLog->deactivateOnEnter = true;
  GameObject* car = GameObject::Create("Car");
  car->transform().setPosition(Vec3(-3, 0, 0));
  auto* rb = car->AddComponent<Rigidbody>();
  rb->useGravity = false;
  car->AddComponent<BoxCollider>();
  Steps(1);
  // 4 m/s for 2 s takes the car from x = -3 to 5, right through the zone. Had the zone stayed
  // active, a stay and an exit would follow the enter.
  rb->setVelocity(Vec3(4, 0, 0));
  Steps(100);
  EXPECT_EQ(zoneLog->events, std::vector<std::string>{"enter:Car"});
  EXPECT_FALSE(zone->activeSelf());
}

// A body drawn interpolated, moving and turning at a steady speed, through
// frames that run no step, one or two: its own FixedUpdate reads the pose of
// the step just taken; LateUpdate and drawing read a pose one step behind the
// frame's time, so it moves by the frame's length however the steps fall. A
// move of the transform by game code is still taken over by the next step.
TEST_F(PhysicsComponents, InterpolatedBodyIsSimulatedInFixedUpdateAndSmoothAfter) {
  GameObject* g = GameObject::Create("Sled");
  auto* rb = g->AddComponent<Rigidbody>();
  rb->useGravity = false;
  // Drag would slow the turning, and the test wants a steady rate.
  rb->angularDrag = 0.0f;
  rb->interpolation = RigidbodyInterpolation::Interpolate;
  g->AddComponent<BoxCollider>();
  auto* probe = g->AddComponent<PoseProbe>();
  Steps(1);
  const float speed = 5.0f;
  rb->setVelocity(Vec3(speed, 0, 0));
  rb->setAngularVelocity(Vec3(0, 1.0f, 0));
  // Taken after the velocity is set but before another step runs, so it is the starting point of
  // the steady motion.
  const float x0 = rb->position().x;
  // Drops the readings of the first step, when the sled was still at rest.
  probe->fixed.clear();
  probe->late.clear();
  const double step = Time::fixedDeltaTime();
  // One round lasts 0.216 s, so three rounds hold 32 steps of 0.02 s. The lengths are uneven on
  // purpose: the 0.031 s frame runs from 0.090 to 0.121 and contains the steps at 0.10 and 0.12,
  // while the 0.004 s frame after it contains none.
  const double frames[] = {0.013, 0.02, 0.007, 0.05, 0.031, 0.004, 0.016, 0.045, 0.011, 0.019};
  double elapsed = 0;
  for (int round = 0; round < 3; ++round)
    for (double frame : frames) {
      Frames(1, frame);
      elapsed += frame;
      ASSERT_FALSE(probe->late.empty());
      // Within the first step's length the formula below would ask for a pose from before the
      // motion began. The small margin keeps a rounded sum that lands almost on the step from
      // being checked.
      if (elapsed < step + 1e-6) continue;
      // The drawn pose lags one step: after the frames 0.013 and 0.02, elapsed is 0.033 and the
      // sled is expected at x0 + 5 * 0.013 = x0 + 0.065.
      const float drawn = static_cast<float>(x0 + speed * (elapsed - step));
      EXPECT_NEAR(probe->late.back().x, drawn, 1e-4f) << "LateUpdate after " << elapsed << " s";
      EXPECT_NEAR(g->transform().position().x, drawn, 1e-4f) << "drawn after " << elapsed << " s";
    }
  // Makes sure the loop below has something to compare and that the uneven frames together ran the
  // steps they should.
  ASSERT_GE(probe->fixed.size(), 30u);
  EXPECT_GT(probe->fixed.back().simulated.x - x0, 2.0f) << "it moved";
  for (size_t i = 0; i < probe->fixed.size(); ++i) {
    const PoseProbe::Seen& s = probe->fixed[i];
    EXPECT_LT(glm::length(s.shown - s.simulated), 1e-5f) << "FixedUpdate " << i;
    // The absolute value is needed because a quaternion and its negative describe the same
    // rotation, so a dot product near -1 is a match too.
    EXPECT_GT(std::abs(glm::dot(s.shownRotation, s.simulatedRotation)), 1.0f - 1e-6f) << "FixedUpdate " << i;
  }

  // Moved by game code between frames: the next step starts from there.
  g->transform().setPosition(Vec3(0, 10, 0));
  Frames(1, 0.02);
  EXPECT_NEAR(rb->position().y, 10.0f, 1e-4f);
  // One step at 5 m/s adds 0.1 m to the new x of 0. The sled had come about 3.2 m by then, so a
  // step that started from the old pose would fail clearly.
  EXPECT_LT(std::abs(rb->position().x), 0.2f) << "not back where it was";
}

TEST_F(PhysicsComponents, KinematicBodyFollowsItsTransformAndIgnoresForces) {
  GameObject* g = GameObject::Create("Lift");
  auto* rb = g->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  g->AddComponent<BoxCollider>();
  Steps(1);
  rb->AddForce(Vec3(0, 1000, 0), ForceMode::Impulse);
  // Set after the impulse, so ending exactly at this point shows both that the body follows its
  // transform and that the push left no trace.
  g->transform().setPosition(Vec3(3, 2, 1));
  Steps(10);
  EXPECT_EQ(g->transform().position(), Vec3(3, 2, 1));
  // Reads the body rather than the transform: the simulated side must have moved as well.
  EXPECT_NEAR(glm::length(rb->worldCenterOfMass() - Vec3(3, 2, 1)), 0.0f, 1e-5f);
  rb->isKinematic = false;
  Steps(10);
  // Ten steps of free fall cover about 0.2 m, from 2 to about 1.8. An upward impulse kept from the
  // kinematic phase would have carried the body up instead.
  EXPECT_LT(g->transform().position().y, 1.9f) << "falls once dynamic";
}

struct MoveCase {
  const char* name;
  bool interpolate, kinematic;
};

// googletest finds this by argument lookup and uses it in its output. Without it a failing case
// would be shown as raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// The fixture base already brings in the test class, so the parameter comes from
// WithParamInterface and not from TestWithParam. The leading :: is needed because a plain testing
// here means tr::testing.
class MovedBetweenSteps : public PhysicsComponents, public ::testing::WithParamInterface<MoveCase> {};

// The game sets a body's transform; whether the next frame has a physics step
// or only draws between two (frames twice as often as steps), the body goes
// there and stays, also while an interpolated body's in-between pose is written.
TEST_P(MovedBetweenSteps, KeepsTheMoveInAFrameWithoutAStep) {
  Ground();
  GameObject* other = GameObject::Create("Other");
  other->transform().setPosition(Vec3(-10, 0.5f, 0));
  // Interpolated in all three cases, so in-between poses are being written even while the moved
  // body is plain or kinematic. At x = -10 it stays clear of the targets at 3 and 6.
  other->AddComponent<Rigidbody>()->interpolation = RigidbodyInterpolation::Interpolate;
  other->AddComponent<BoxCollider>();
  GameObject* g = GameObject::Create("Moved");
  g->transform().setPosition(Vec3(0, 0.5f, 0));
  auto* rb = g->AddComponent<Rigidbody>();
  rb->isKinematic = GetParam().kinematic;
  if (GetParam().interpolate) rb->interpolation = RigidbodyInterpolation::Interpolate;
  g->AddComponent<BoxCollider>();
  Steps(50);
  for (int phase = 0; phase < 2; ++phase) {
    const float x = 3.0f * static_cast<float>(phase + 1);
    // Phase 0 runs no frame here and phase 1 runs one of half a step, which shifts the move by
    // half a step against the physics clock.
    Frames(phase, 0.01);  // the move comes before a frame without a step, then before one with
    g->transform().setPosition(Vec3(x, 0.5f, 0));
    // Four frames of 0.01 s contain two steps and two frames without one, so the move has to
    // outlast both kinds, whichever comes first.
    Frames(4, 0.01);
    EXPECT_NEAR(g->transform().position().x, x, 0.01f) << "phase " << phase;
    // The simulated body must agree with the transform. A move that reached only the drawn pose
    // would pass the check above and fail this one.
    EXPECT_NEAR(rb->worldCenterOfMass().x, x, 0.01f) << "phase " << phase;
  }
}

// The last argument turns the name field into the test's suffix, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Bodies, MovedBetweenSteps,
                         ::testing::Values(MoveCase{"Interpolated", true, false}, MoveCase{"Plain", false, false},
                                           MoveCase{"Kinematic", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsComponents, RemovingACargoBodyFixesItsColliderToTheParentBody) {
  GameObject* trailer = GameObject::Create("Trailer");
  auto* trailerRb = trailer->AddComponent<Rigidbody>();
  trailer->AddComponent<BoxCollider>();
  GameObject* cargo = GameObject::Create("Cargo", &trailer->transform());
  cargo->transform().setLocalPosition(Vec3(0, 1, 0));
  auto* cargoRb = cargo->AddComponent<Rigidbody>();
  auto* cargoBox = cargo->AddComponent<BoxCollider>();
  Ground();
  Steps(1);
  // While the cargo has its own body, that one wins over the trailer's further up.
  EXPECT_EQ(cargoBox->attachedRigidbody(), cargoRb);
  // Only the body goes. The collider stays on the cargo and has to find its next body in the step
  // that follows.
  DestroyImmediate(cargoRb);
  Steps(1);
  EXPECT_EQ(cargoBox->attachedRigidbody(), trailerRb);
  // Measured once the collider belongs to the trailer and before the trailer is lifted. It is a
  // world-space difference, so the check at the end also requires that the trailer has not tipped
  // over.
  Vec3 offset = cargo->transform().position() - trailer->transform().position();
  trailer->transform().setPosition(Vec3(0, 3, 0));
  Steps(100);
  EXPECT_LT(trailer->transform().position().y, 1.5f) << "the trailer fell back to the ground";
  EXPECT_NEAR(glm::length(cargo->transform().position() - trailer->transform().position() - offset), 0.0f, 1e-3f)
      << "the cargo rides along";
}

// A row of static colliders switched off, on, off and on again and destroyed
// in every mix within single frames: after each frame exactly the live, active
// ones are in the world (a ray down each place finds it or not).
TEST_F(PhysicsComponents, CollidersComingAndGoingInOneFrameLeaveTheLiveOnesInTheWorld) {
  constexpr int kCount = 40;
  std::vector<GameObject*> posts;
  for (int i = 0; i < kCount; ++i) {
    GameObject* g = GameObject::Create("Post" + std::to_string(i));
    // Places are 2 m apart, so the ray at x = 2 * i answers for post i and not for a neighbour.
    g->transform().setPosition(Vec3(2.0f * static_cast<float>(i), 0, 0));
    g->AddComponent<BoxCollider>();
    posts.push_back(g);
  }
  std::vector<int> expect(kCount, 1);  // 1 shown, 0 hidden, -1 destroyed
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < kCount; ++i) {
      RaycastHit hit;
      const bool found = Physics::Raycast(Vec3(2.0f * static_cast<float>(i), 5, 0), Vec3(0, -1, 0), &hit, 10.0f);
      EXPECT_EQ(found, expect[i] == 1) << "post " << i;
      if (found) {
        // Finding something is not enough: the hit must lead back to this post's own object, which
        // a mixed-up entry in the world would not.
        EXPECT_EQ(hit.collider->gameObject(), posts[i]);
      }
    }
  };
  Steps(1);
  check("all built");
  // Each frame: a pattern of switches per post, applied in order within the frame.
  const std::vector<std::pair<const char*, std::string>> frames = {
      {"every other hidden", "0-0-0-0-"},
      {"hidden and shown again at once", "01010101"},
      {"shown, hidden, shown", "101-1-1-"},
      {"destroyed after being hidden", "0d-0d---"},
  };
  for (const auto& [what, pattern] : frames) {
    for (int i = 0; i < kCount; ++i) {
      // posts keeps the pointer of a destroyed object, so a negative expect[i] has to be checked
      // before posts[i] is used, here and in the loops below.
      if (expect[i] < 0) continue;
      const char op = pattern[static_cast<size_t>(i) % pattern.size()];
      if (op == '-') continue;
      if (op == 'd') {
        posts[i]->SetActive(false);
        DestroyImmediate(posts[i]);
        expect[i] = -1;
        continue;
      }
      // Back and forth a few times inside the frame, ending on op.
      posts[i]->SetActive(op != '1');
      posts[i]->SetActive(op == '1');
      expect[i] = op == '1' ? 1 : 0;
    }
    Steps(1);
    check(what);
  }
  for (int i = 0; i < kCount; ++i)
    if (expect[i] >= 0) {
      posts[i]->SetActive(true);
      expect[i] = 1;
    }
  Steps(1);
  check("the rest shown again");
  // Every live collider still answers to changes above it: each post gets a body.
  for (int i = 0; i < kCount; ++i)
    if (expect[i] >= 0) posts[i]->AddComponent<Rigidbody>()->isKinematic = true;
  Steps(1);
  for (int i = 0; i < kCount; ++i) {
    if (expect[i] < 0) continue;
    EXPECT_EQ(posts[i]->GetComponent<Collider>()->attachedRigidbody(), posts[i]->GetComponent<Rigidbody>()) << "post " << i;
  }
}

// Colliders already built change body exactly when their place in the
// hierarchy or the bodies above them change, also while scenery elsewhere
// comes and goes in the same steps.
TEST_F(PhysicsComponents, BuiltCollidersFollowTheBodiesAboveThem) {
  Ground();
  GameObject* carrier = GameObject::Create("Carrier");
  carrier->transform().setPosition(Vec3(10, 1, 0));
  auto* carrierRb = carrier->AddComponent<Rigidbody>();
  carrierRb->isKinematic = true;
  carrier->AddComponent<BoxCollider>();
  GameObject* holder = GameObject::Create("Holder");
  holder->transform().setPosition(Vec3(-10, 5, 0));
  GameObject* box = GameObject::Create("Box", &holder->transform());
  auto* boxCollider = box->AddComponent<BoxCollider>();
  GameObject* loose = GameObject::Create("Loose");
  loose->transform().setPosition(Vec3(-20, 5, 0));
  auto* looseCollider = loose->AddComponent<BoxCollider>();
  int sceneryCount = 0;
  auto step = [&] {
    // Unrelated objects come and go (a reparenting each), as scenery does.
    GameObject* elsewhere = GameObject::Create("Elsewhere");
    GameObject* scenery = GameObject::Create("Scenery" + std::to_string(sceneryCount++));
    scenery->transform().setPosition(Vec3(50, 0, 50));
    scenery->AddComponent<BoxCollider>();
    scenery->transform().SetParent(&elsewhere->transform());
    Steps(1);
    // Destroyed after the step, so the next step has to deal with this removal along with whatever
    // the test changes itself.
    DestroyImmediate(elsewhere);
  };
  step();
  ASSERT_EQ(boxCollider->attachedRigidbody(), nullptr);

  // Expected bodies are held as pointers to the variables, because holderRb is still null when the
  // table is built and is filled by the second change. They are read only after the change has
  // run.
  struct Change {
    const char* what;
    std::function<void()> make;
    Rigidbody* const* expectBox;
    Rigidbody* const* expectLoose;
  };
  // Gives the table an address to point at where no body is expected.
  Rigidbody* none = nullptr;
  Rigidbody* holderRb = nullptr;
  // The changes build on each other and must run in this order. A collider takes the nearest body
  // upwards: once loose hangs under box and box under holder, both use the holder's body. When
  // that is destroyed they fall through to the carrier's, and with the carrier gone they have
  // none. No expectation reads holderRb after its body is destroyed.
  const std::vector<Change> changes = {
      {"the holder goes under the carrier", [&] { holder->transform().SetParent(&carrier->transform()); }, &carrierRb, &none},
      {"the holder gets a body of its own",
       [&] {
         holderRb = holder->AddComponent<Rigidbody>();
         holderRb->isKinematic = true;
       },
       &holderRb, &none},
      {"the loose box goes under the holder", [&] { loose->transform().SetParent(&box->transform()); }, &holderRb, &holderRb},
      {"the holder's body goes", [&] { DestroyImmediate(holderRb); }, &carrierRb, &carrierRb},
      {"the holder leaves the carrier", [&] { holder->transform().SetParent(nullptr); }, &none, &none},
  };
  for (const Change& c : changes) {
    c.make();
    step();
    EXPECT_EQ(boxCollider->attachedRigidbody(), *c.expectBox) << c.what;
    EXPECT_EQ(looseCollider->attachedRigidbody(), *c.expectLoose) << c.what;
    // Another step with nothing but unrelated scenery changing must not undo or repeat the switch.
    step();
    EXPECT_EQ(boxCollider->attachedRigidbody(), *c.expectBox) << c.what << ", a step later";
  }
}

TEST_F(PhysicsComponents, JointConnectsAtRunTime) {
  GameObject* a = GameObject::Create("Jeep");
  auto* ra = a->AddComponent<Rigidbody>();
  ra->useGravity = false;
  a->AddComponent<BoxCollider>();
  GameObject* b = GameObject::Create("Trailer");
  b->transform().setPosition(Vec3(0, 0, -2));
  auto* rbB = b->AddComponent<Rigidbody>();
  rbB->useGravity = false;
  b->AddComponent<BoxCollider>();
  auto* j = b->AddComponent<ConfigurableJoint>();
  // Puts the anchor at z = -2 + 1 = -1, halfway between the two centres.
  j->localAnchor = Vec3(0, 0, 1);
  Steps(2);
  // Set after two steps have already run, so the joint has to take up new values while the
  // simulation is going.
  j->connectedBody = ra;
  j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
  Steps(1);
  ra->setVelocity(Vec3(3, 0, 2));
  Steps(50);
  EXPECT_NEAR(glm::length(b->transform().position() - a->transform().position()), 2.0f, 0.1f) << "the hitch holds";
  EXPECT_GT(glm::length(rbB->velocity()), 0.5f) << "dragged along";
  // Detaching: no connected body and every motion free.
  j->connectedBody = nullptr;
  // Clearing connectedBody is not enough by itself: the motions are freed too, so that no lock is
  // left to act on the trailer.
  j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Free;
  Steps(1);
  Vec3 v = rbB->velocity();
  // Sends the jeep straight away from the trailer at 10 m/s. The two cannot collide, so a change
  // in the trailer's velocity could only come through the joint.
  ra->setVelocity(glm::normalize(a->transform().position() - b->transform().position()) * 10.0f);
  Steps(20);
  EXPECT_NEAR(glm::length(rbB->velocity() - v), 0.0f, 0.05f) << "free after disconnecting";
}

TEST_F(PhysicsComponents, SceneDataSetsTheFields) {
  Boot(content.path());
  // Three samples across 20 m stand 10 m apart, so the single height of 2 is the hill top at x = z
  // = 10, right below the crate.
  WriteContent("scenes/P.json", R"({ "objects": [
    { "name": "Terrain", "layer": "Terrain", "components": [
      { "type": "TerrainCollider", "resolution": 3, "size": [20, 1, 20], "heights": [0,0,0, 0,2,0, 0,0,0] } ] },
    { "name": "Crate", "position": [10, 8, 10], "components": [
      { "type": "Rigidbody", "mass": 40, "drag": 0.5, "interpolation": "Interpolate" },
      { "type": "BoxCollider", "size": [1, 1, 1] } ] },
    { "name": "Wheel", "components": [
      { "type": "WheelCollider", "radius": 0.45, "suspensionSpring": { "spring": 20000, "targetPosition": 0.3 },
        "forwardFriction": { "stiffness": 1.5 } } ] } ] })");
  ASSERT_TRUE(engine->LoadSceneNow("P"));
  auto* rb = FindObject("Crate")->GetComponent<Rigidbody>();
  EXPECT_EQ(rb->mass, 40.0f);
  EXPECT_EQ(rb->interpolation, RigidbodyInterpolation::Interpolate);
  auto* w = FindObject("Wheel")->GetComponent<WheelCollider>();
  EXPECT_EQ(w->suspensionSpring.spring, 20000.0f);
  EXPECT_EQ(w->suspensionSpring.damper, 4500.0f) << "missing keys keep defaults";
  EXPECT_EQ(w->forwardFriction.stiffness, 1.5f);
  Steps(150);
  auto* terrain = FindObject("Terrain")->GetComponent<TerrainCollider>();
  EXPECT_NEAR(terrain->SampleHeight(10, 10), 2.0f, 1e-4f);
  // The hill top at 2 plus half the crate's height of 1 gives 2.5. The wide tolerance allows for
  // the crate tilting on the peak.
  EXPECT_NEAR(FindObject("Crate")->transform().position().y, 2.5f, 0.3f) << "rests on the hill top";
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(5, 10, 5), Vec3(0, -1, 0), &hit));
  EXPECT_EQ(hit.collider, terrain);
  // The same ray with the Terrain bit cleared from the mask. The crate stands at x = z = 10, away
  // from it, so there is nothing left to hit.
  EXPECT_FALSE(Physics::Raycast(Vec3(5, 10, 5), Vec3(0, -1, 0), &hit, 100, ~(1 << LayerFromName("Terrain"))));
}

struct BadTerrain {
  const char* name;
  int resolution;
  std::vector<float> heights;
  std::vector<TerrainFeature> features;
  // The start of the text expected right after "TerrainCollider on Broken: ", not the whole log
  // line.
  const char* message;
};

class BadTerrainData : public PhysicsComponents, public ::testing::WithParamInterface<BadTerrain> {};

TEST_P(BadTerrainData, IsReportedAndSkipped) {
  GameObject* g = GameObject::Create("Broken");
  auto* t = g->AddComponent<TerrainCollider>();
  t->resolution = GetParam().resolution;
  t->heights = GetParam().heights;
  t->features = GetParam().features;
  Steps(2);
  EXPECT_TRUE(HasLog(std::string("TerrainCollider on Broken: ") + GetParam().message));
  // A null handle is how the test sees that nothing was built from the bad data.
  EXPECT_EQ(t->handle(), nullptr);
}

// A resolution of 4 asks for 4 * 4 = 16 heights. An empty list is no error by itself, so the two
// feature cases get as far as their features. For the huge value the message must be about the
// resolution, not about a count of heights.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTerrainData,
    ::testing::Values(BadTerrain{"WrongCount", 4, {1, 2, 3}, {}, "needs 16 heights"},
                      BadTerrain{"NoResolution", 0, {}, {}, "resolution must be"},
                      BadTerrain{"Huge", 100000, {}, {}, "resolution must be"},
                      BadTerrain{"UnknownFeature", 8, {}, {TerrainFeature{"crater"}}, "unknown feature kind"},
                      BadTerrain{"FlatRamp", 8, {}, {TerrainFeature{"ramp"}}, "a ramp needs"}),
    [](const auto& info) { return std::string(info.param.name); });

// Heights read from a content file of little-endian floats: the same ground as
// listed heights; a bad path or a file of the wrong size or with a value that
// is not a number is reported and builds nothing.
std::string FloatBytes(const std::vector<float>& v) {
  std::string out;
  for (float f : v) {
    uint32_t bits = 0;
    // Copying the bytes is the well-defined way to read a float's bit pattern; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    // Shifts write the lowest byte first whatever the host's byte order. 2.0f has the bits
    // 0x40000000 and becomes 00 00 00 40.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((bits >> (8 * b)) & 0xff));
  }
  return out;
}

TEST_F(PhysicsComponents, TerrainHeightsComeFromAFile) {
  Boot(content.path());
  // Resolution 3 needs 9 floats, or 36 bytes. The next two files hold 32 and 40 bytes, and the
  // last has the right size but a bad value at index 4.
  WriteContent("terrain/hill.heights", FloatBytes({0, 0, 0, 0, 2, 0, 0, 0, 0}));
  WriteContent("terrain/short.heights", FloatBytes({0, 0, 0, 0, 2, 0, 0, 0}));
  WriteContent("terrain/long.heights", FloatBytes({0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
  WriteContent("terrain/nan.heights", FloatBytes({0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0}));
  struct Case {
    std::string file;
    std::vector<float> heights;
    const char* message;  // nullptr: builds
  } cases[] = {
      {"terrain/hill.heights", {}, nullptr},
      {"terrain/short.heights", {}, "needs 36 bytes (9 heights), is shorter"},
      {"terrain/long.heights", {}, "needs 36 bytes (9 heights), is longer"},
      {"terrain/nan.heights", {}, "height 4 is not a finite number"},
      {"terrain/none.heights", {}, "cannot open the file"},
      {"../hill.heights", {}, "must be a path inside the content folder"},
      {"/etc/passwd", {}, "must be a path inside the content folder"},
      {"terrain/hill.heights", {0, 0, 0, 0, 2, 0, 0, 0, 0}, "has both heights and a heights file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GameObject* g = GameObject::Create("Ground");
    auto* t = g->AddComponent<TerrainCollider>();
    t->resolution = 3;
    t->size = Vec3(20, 1, 20);
    t->heightsFile = c.file;
    t->heights = c.heights;
    Steps(1);
    if (!c.message) {
      ASSERT_NE(t->handle(), nullptr);
      EXPECT_NEAR(t->SampleHeight(10, 10), 2.0f, 1e-4f) << "the middle sample";
      // This point is 1 m from a corner of height 0, in the cell that also touches the middle
      // peak. Blending all four corners would give 0.02 here, so a result of 0 means that the
      // height comes from the flat outer triangle of the cell.
      EXPECT_NEAR(t->SampleHeight(19, 19), 0.0f, 1e-4f) << "a corner";
    } else {
      // The case with both sources concerns the collider as a whole, so its message carries no
      // file prefix. All cases share the object name Ground, and the file name or message keeps
      // their log lines apart.
      const std::string why = c.heights.empty() ? "heights file \"" + c.file + "\": " + c.message : c.message;
      EXPECT_TRUE(HasLog("TerrainCollider on Ground: " + why)) << why;
      EXPECT_EQ(t->handle(), nullptr);
    }
    // Destroy is followed by a step so that the object is gone before the next case creates
    // another of the same name.
    Destroy(g);
    Steps(1);
  }
}

TEST_F(PhysicsComponents, TerrainFeaturesShapeTheGround) {
  GameObject* g = GameObject::Create("Terrain");
  auto* t = g->AddComponent<TerrainCollider>();
  // 101 samples over 200 m stand 2 m apart. The points checked below have even coordinates and so
  // fall on samples, which keeps blending between samples out of the results.
  t->resolution = 101;
  t->size = Vec3(200, 1, 200);
  TerrainFeature ramp;
  ramp.kind = "ramp";
  // The ramp runs 80 m along z, from 20 to 100, and climbs 16 m. At z = 60 it is 40/80 of the way,
  // hence 8 m, and past its end at z = 120 the ground keeps the full 16.
  ramp.from = Vec2(100, 20);
  ramp.to = Vec2(100, 100);
  ramp.width = 20;
  ramp.height = 16;
  TerrainFeature hill;
  hill.kind = "hill";
  hill.center = Vec2(40, 150);
  hill.radius = 30;
  hill.height = 8;
  t->features = {ramp, hill};
  Steps(1);
  EXPECT_NEAR(t->SampleHeight(100, 10), 0.0f, 1e-4f);
  EXPECT_NEAR(t->SampleHeight(100, 60), 8.0f, 1e-3f) << "half way up a 20 % ramp";
  EXPECT_NEAR(t->SampleHeight(100, 120), 16.0f, 1e-3f) << "the plateau";
  EXPECT_NEAR(t->SampleHeight(40, 150), 8.0f, 1e-3f);
  EXPECT_NEAR(t->SampleHeight(180, 180), 0.0f, 1e-4f);
}

TEST_F(PhysicsComponents, SweepingPolygonFindsTheMarker) {
  GameObject* marker = GameObject::Create("Marker");
  marker->transform().setPosition(Vec3(100, 0, 0));
  marker->AddComponent<BoxCollider2D>()->size = Vec2(20, 20);
  auto* markerLog = marker->AddComponent<ContactLog>();
  GameObject* sweep = GameObject::Create("Sweep");
  auto* poly = sweep->AddComponent<PolygonCollider2D>();
  // A strip 200 long and 4 wide that starts at its object's origin, so turning the object sweeps
  // it round like a clock hand.
  poly->points = {{0, -2}, {200, -2}, {200, 2}, {0, 2}};
  poly->isTrigger = true;
  auto* sweepLog = sweep->AddComponent<ContactLog>();
  for (int i = 0; i < 36; ++i) {
    // Turns from 90 degrees down in steps of 10. The marker's near corners and the strip's half
    // width reach about 7.6 degrees either side of 0, so the strip touches it at i = 9 and not at
    // the neighbouring positions. That is why a full round gives exactly one enter.
    sweep->transform().setEulerAngles(Vec3(0, 0, 90.0f - 10.0f * i));
    Steps(1);
  }
  EXPECT_EQ(sweepLog->events, std::vector<std::string>{"enter2d:Marker"});
  EXPECT_EQ(markerLog->events, std::vector<std::string>{"enter2d:Sweep"});
  // The same round is swept again, so the marker is certainly crossed a second time.
  poly->setEnabled(false);
  for (int i = 0; i < 36; ++i) {
    sweep->transform().setEulerAngles(Vec3(0, 0, 90.0f - 10.0f * i));
    Steps(1);
  }
  EXPECT_EQ(sweepLog->events.size(), 1u) << "a disabled collider reports nothing";
}
// A static collider follows every change made to it after it was built: its
// own or a parent's move (read in between or not), isTrigger and its layer.
TEST_F(PhysicsComponents, ChangesToABuiltStaticColliderReachTheWorld) {
  GameObject* gate = GameObject::Create("Gate");
  GameObject* bar = GameObject::Create("Bar", &gate->transform());
  auto* box = bar->AddComponent<BoxCollider>();
  box->size = Vec3(1.0f);
  GameObject* post = GameObject::Create("Post");  // never moves
  post->transform().setPosition(Vec3(-20, 0, 0));
  post->AddComponent<BoxCollider>();
  const int obstacles = LayerFromName("Obstacles");
  // Looks straight down at one x from y = 10 to y = -10. By default it accepts every layer and
  // passes through triggers.
  auto hitsAt = [](float x, int mask = Physics::AllLayers, bool triggers = false) {
    return Physics::Raycast(Vec3(x, 10, 0), Vec3(0, -1, 0), nullptr, 20.0f, mask, triggers);
  };
  Steps(1);
  ASSERT_TRUE(hitsAt(0));
  struct Case {
    const char* what;
    std::function<void()> change;
    float at;
  };
  // Each case starts where the one before it ended. The parent stops at x = 5 in the second, a
  // local offset of 2 gives 5 + 2 = 7 in the third, and the half turn about y flips that offset,
  // giving 5 - 2 = 3.
  const Case moves[] = {
      {"the parent moved", [&] { gate->transform().setPosition(Vec3(10, 0, 0)); }, 10},
      {"moved twice in one frame", [&] { gate->transform().setPosition(Vec3(3, 0, 0)); gate->transform().setPosition(Vec3(5, 0, 0)); }, 5},
      {"moved, read by someone, moved", [&] { bar->transform().setLocalPosition(Vec3(1, 0, 0)); (void)bar->transform().position(); bar->transform().setLocalPosition(Vec3(2, 0, 0)); }, 7},
      {"the parent turned half round", [&] { gate->transform().setEulerAngles(Vec3(0, 180, 0)); }, 3},
  };
  for (const Case& c : moves) {
    c.change();
    Steps(1);
    EXPECT_TRUE(hitsAt(c.at)) << c.what;
    // The box reaches 0.5 m to each side, so a ray 2.5 m further on must miss it.
    EXPECT_FALSE(hitsAt(c.at + 2.5f)) << c.what;
    // The post that never moves has to survive the updates made for the bar.
    EXPECT_TRUE(hitsAt(-20)) << c.what;
  }
  box->isTrigger = true;
  Steps(1);
  EXPECT_FALSE(hitsAt(3)) << "a trigger is not hit by rays that skip triggers";
  EXPECT_TRUE(hitsAt(3, Physics::AllLayers, true));
  box->isTrigger = false;
  bar->setLayer(obstacles);
  Steps(1);
  EXPECT_TRUE(hitsAt(3, 1 << obstacles));
  EXPECT_FALSE(hitsAt(3, Physics::AllLayers & ~(1 << obstacles)));
  // The post was not put on the Obstacles layer, so the change must have reached the bar alone.
  EXPECT_FALSE(hitsAt(-20, 1 << obstacles));
}

// Contacts are told to the components that listen for them: a class with its
// own reflection declaration records which callbacks it overrides; one
// without is told everything, as its base's record may not be its own.
class EnterOnly : public Component {
  TR_COMPONENT(EnterOnly, Component)
  int enters = 0;
  void OnTriggerEnter(Collider*) override { ++enters; }
};
TR_REFLECT(EnterOnly) {}

// Has no TR_REFLECT of its own. Its OnTriggerStay replaces the one in ContactLog, so stays go to
// the separate list and never into events.
class UnreflectedLog : public ContactLog {
 public:
  void OnTriggerStay(Collider* other) override { stays.push_back(other->gameObject()->name()); }
  std::vector<std::string> stays;
};

TEST_F(PhysicsComponents, ContactsReachTheComponentsThatOverrideThem) {
  EXPECT_EQ(EnterOnly::StaticType().callbacks, unsigned(kCallsTriggerEnter));
  // Compares the whole mask, so an extra bit would fail too. The OnTriggerEnter2D override of
  // ContactLog adds no bit of its own to the expected value.
  EXPECT_EQ(ContactLog::StaticType().callbacks,
            unsigned(kCallsTriggerEnter | kCallsTriggerStay | kCallsTriggerExit | kCallsCollisionEnter));
  GameObject* zone = GameObject::Create("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = Vec3(2.0f);
  auto* enter = zone->AddComponent<EnterOnly>();
  auto* unreflected = zone->AddComponent<UnreflectedLog>();
  EXPECT_EQ(unreflected->overriddenCallbacks(), unsigned(kCallsEvery));
  GameObject* car = GameObject::Create("Car");
  car->transform().setPosition(Vec3(-5, 0, 0));
  auto* rb = car->AddComponent<Rigidbody>();
  rb->useGravity = false;
  car->AddComponent<SphereCollider>()->radius = 0.4f;
  Steps(1);
  rb->setVelocity(Vec3(5, 0, 0));
  Steps(100);
  EXPECT_EQ(enter->enters, 1);
  // No stay entry appears between the two because the derived override took those calls. The next
  // check shows that they did arrive.
  EXPECT_EQ(unreflected->events, (std::vector<std::string>{"enter:Car", "exit:Car"}));
  EXPECT_FALSE(unreflected->stays.empty());
}


}  // namespace
}  // namespace testing
}  // namespace tr

namespace tr::testing {
namespace {

// The unnamed namespace reopened here is the same one as above, which is why the fixture is still
// in reach.
TEST_F(PhysicsComponents, CollisionMatrixComesFromData) {
  // Written before Boot, so the settings are in place when the engine starts on this folder. One
  // pair is valid, one names a layer that does not exist and one has a single name: the faulty
  // ones must be logged without spoiling the valid pair or the gravity.
  WriteContent("physics.json", R"({ "gravity": [0, -5, 0],
    "ignoreLayerCollisions": [["Player", "Trailer"], ["Player", "NoSuchLayer"], ["Cargo"]] })");
  Boot(content.path());
  Steps(1);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(LayerFromName("Player"), LayerFromName("Trailer")));
  EXPECT_TRUE(HasLog("physics.json: unknown layer"));
  EXPECT_TRUE(HasLog("physics.json: each entry")) << "the broken entry is reported";
  EXPECT_EQ(Physics::gravity(), Vec3(0, -5, 0));
  // Cargo appears only in the faulty entry, which must not have switched off any pair.
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(LayerFromName("Player"), LayerFromName("Cargo")));
}

TEST_F(PhysicsComponents, DamagedSettingsFileKeepsDefaults) {
  // The text breaks off inside the array, so not even the gravity it starts to give may be taken
  // over.
  WriteContent("physics.json", "{ \"gravity\": [0, ");
  Boot(content.path());
  Steps(1);
  EXPECT_TRUE(HasLog("physics.json:"));
  EXPECT_EQ(Physics::gravity(), Vec3(0, -9.81f, 0));
}

}  // namespace
}  // namespace tr::testing
