/*
 * Tests the vehicle components in a running engine with physics: a jeep built in code, the same
 * jeep with a trailer, and a drive through a scene file. The fixtures assemble bodies, wheels and
 * joints; the tests then set pedals or keys, step time and compare speed, lamps, camera and
 * positions. Starting the engine takes a second of game time, so tests that drive wait for it
 * first. The limits are ranges wherever physics decides the outcome, except in the replay test,
 * which demands identical results.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "support/engine_fixture.h"

namespace tr::testing {

// Stands in for the renderer's camera: the vehicle camera sets these by name.
class Camera : public Component {
  TR_COMPONENT(Camera, Component)
  float NearClipPlane = 0.3f;
  float FarClipPlane = 1000.0f;
};
TR_REFLECT(Camera) {
  t.field("NearClipPlane", &Camera::NearClipPlane);
  t.field("FarClipPlane", &Camera::FarClipPlane);
}

// Counts detach calls. The controller reaches it through the VehicleTrailer interface, so no real
// trailer is needed.
class FakeTrailer : public Component, public VehicleTrailer {
  TR_COMPONENT(FakeTrailer, Component)
  int detached = 0;
  void DetachTrailer() override { ++detached; }
};
TR_REFLECT(FakeTrailer) {}

namespace {

class VehicleComponents : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameObject* ground = GameObject::Create("Ground");
    // The box is 1 m thick and centred half a metre down, which puts its top at y = 0.
    ground->transform().setPosition(Vec3(0, -0.5f, 0));
    ground->AddComponent<BoxCollider>()->size = Vec3(2000, 1, 2000);

    jeep = GameObject::Create("Jeep");
    jeep->transform().setPosition(Vec3(0, 0.1f, 0));
    rb = jeep->AddComponent<Rigidbody>();
    rb->mass = 1500;
    rb->SetCenterOfMass(Vec3(0, 0.55f, 0.1f));
    auto* body = jeep->AddComponent<BoxCollider>();
    body->size = Vec3(1.8f, 0.8f, 4.2f);
    body->center = Vec3(0, 0.95f, 0);
    controller = jeep->AddComponent<VehicleController>();
    // With input reading on, the controller would take its pedals from Input; the tests write
    // throttle, brake and steering directly instead.
    controller->readInput = false;
    // The lamps the game hands over (it finds them by name on a jeep model).
    GameObject* lights = GameObject::Create("Lights", &jeep->transform());
    // Pairs an object name with the controller slot it fills. The lamps start switched off, so a
    // lamp found active was switched on by the controller.
    const std::pair<const char*, Ref<GameObject>*> lamps[] = {
        {"LeftIndicatorHolder", &controller->LeftIndicatorLights}, {"RightIndicatorHolder", &controller->RightIndicatorLights},
        {"BrakeLightHolder", &controller->BrakeLights}, {"ReverseLightHolder", &controller->ReverseLights}};
    for (auto [name, slot] : lamps) {
      *slot = GameObject::Create(name, &lights->transform());
      (*slot)->SetActive(false);
    }
    // Front left, front right, rear left, rear right, with +x to the right and +z forward. The
    // slots below follow the same order, as one index links a position to its collider reference.
    const Vec3 mounts[4] = {{-0.8f, 0.6f, 1.35f}, {0.8f, 0.6f, 1.35f}, {-0.8f, 0.6f, -1.35f}, {0.8f, 0.6f, -1.35f}};
    Ref<WheelCollider>* slots[4] = {&controller->FrontLeftWheelCollider, &controller->FrontRightWheelCollider,
                                    &controller->RearLeftWheelCollider, &controller->RearRightWheelCollider};
    for (int i = 0; i < 4; ++i) {
      GameObject* w = GameObject::Create("Wheel" + std::to_string(i), &jeep->transform());
      w->transform().setLocalPosition(mounts[i]);
      auto* wc = w->AddComponent<WheelCollider>();
      wc->radius = 0.4f;
      wc->suspensionDistance = 0.3f;
      wc->suspensionSpring = {45000, 5000, 0.5f};
      wc->mass = 25;
      wc->forceAppPointDistance = 0.2f;
      *slots[i] = wc;
    }
  }
  // Fifty frames per second, the same 0.02 s step that the tests use when they call Frames
  // themselves.
  void Steps(double seconds) { Seconds(seconds, 50.0); }

  GameObject* jeep = nullptr;
  Rigidbody* rb = nullptr;
  VehicleController* controller = nullptr;
};

TEST_F(VehicleComponents, EngineStartWaitsOneSecondOfGameTimeFrozenAtTimeScaleZero) {
  Steps(0.2);
  controller->KillOrStartEngine();
  // Half of the one-second start has passed, so the engine must not run yet.
  Steps(0.5);
  EXPECT_FALSE(controller->engineRunning());
  Time::setTimeScale(0);
  // Three seconds of frames at time scale 0 add nothing to the wait; the start stays pending
  // instead of being dropped.
  Steps(3);
  EXPECT_FALSE(controller->engineRunning());
  EXPECT_TRUE(controller->engineStarting());
  Time::setTimeScale(1);
  // 0.5 + 0.6 = 1.1 s of game time, just past the second.
  Steps(0.6);
  EXPECT_TRUE(controller->engineRunning());
  // The same call stops a running engine, and at once: no frame runs before the check.
  controller->KillOrStartEngine();
  EXPECT_FALSE(controller->engineRunning());
}

TEST_F(VehicleComponents, DrivesToItsTopSpeedOnTheFlat) {
  controller->maxspeed = 30;
  controller->StartEngine();
  Steps(1.1);
  ASSERT_TRUE(controller->engineRunning());
  controller->throttleInput = 1;
  float peak = 0;
  // 750 frames of 0.02 s are 15 s. The peak is taken over the whole run, so a brief overshoot
  // would be caught even if the speed settled later.
  for (int i = 0; i < 750; ++i) {
    Frames(1, 0.02);
    peak = std::max(peak, controller->speed);
  }
  EXPECT_LE(peak, 31.0f);
  EXPECT_GE(controller->speed, 27.0f);
  EXPECT_GT(jeep->transform().position().z, 50.0f) << "the transform follows the body";
  EXPECT_GT(controller->engineRPM(), controller->minEngineRPM);
  EXPECT_GT(controller->RearLeftWheelCollider->rpm(), 10.0f);
  EXPECT_TRUE(controller->RearLeftWheelCollider->isGrounded());
}

TEST_F(VehicleComponents, ReplayedDriveThroughTheEngineIsIdentical) {
  // The lambda uses the fixture's members and not copies of them, so the second run drives the
  // newly built jeep.
  auto drive = [&] {
    controller->engineRunningAtStart = true;
    controller->StartEngine();
    for (int i = 0; i < 600; ++i) {
      // Full throttle for 400 frames, 50 frames of coasting, then the brake until frame 600, with
      // the steering swaying throughout. This takes the replay through acceleration, rolling and
      // braking.
      controller->throttleInput = i < 400 ? 1.0f : 0.0f;
      controller->brakeInput = i >= 450 ? 1.0f : 0.0f;
      controller->steerInput = std::sin(i * 0.02f) * 0.6f;
      Frames(1, 1.0 / 60.0);
    }
    return std::make_pair(jeep->transform().position(), jeep->transform().rotation());
  };
  auto first = drive();
  // Tears down and rebuilds the whole world, so the second drive starts with no contacts or speeds
  // left from the first.
  TearDown();
  SetUp();
  auto second = drive();
  // Compared without a tolerance: the smallest difference in the order or size of the steps would
  // show up here.
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  // Guards against a hollow pass, since two jeeps that stayed at the start would match as well.
  EXPECT_GT(glm::length(first.first), 10.0f);
}

TEST_F(VehicleComponents, IndicatorBlinksOnlyItsSide) {
  controller->indicatorsOn = IndicatorState::Left;
  int leftOn = 0, leftOff = 0;
  // Two seconds of blinking. Asking for more than 30 frames lit and 30 dark proves that it blinks
  // without fixing the exact rhythm.
  for (int i = 0; i < 100; ++i) {
    Frames(1, 0.02);
    (controller->LeftIndicatorLights->activeSelf() ? leftOn : leftOff)++;
    ASSERT_FALSE(controller->RightIndicatorLights->activeSelf());
  }
  EXPECT_GT(leftOn, 30);
  EXPECT_GT(leftOff, 30);
  EXPECT_NEAR(controller->indicatorTimer, 2.0f, 0.05f);
  // Another state restarts the timer, lit first.
  controller->indicatorsOn = IndicatorState::All;
  Frames(1, 0.02);
  // A single frame after the change the timer reads 0.02, so it was restarted and did not carry on
  // from 2 s.
  EXPECT_NEAR(controller->indicatorTimer, 0.02f, 1e-4f);
  EXPECT_TRUE(controller->LeftIndicatorLights->activeSelf());
  EXPECT_TRUE(controller->RightIndicatorLights->activeSelf());
  controller->indicatorsOn = IndicatorState::Off;
  Frames(1, 0.02);
  EXPECT_FALSE(controller->LeftIndicatorLights->activeSelf());
}

TEST_F(VehicleComponents, DetachForwardsToTheTrailer) {
  GameObject* t = GameObject::Create("Trailer");
  auto* trailer = t->AddComponent<FakeTrailer>();
  controller->attachedTrailer = trailer;
  // The first detach goes by operation name and clears the reference; the direct call after it
  // finds no trailer, so the count stays at 1.
  controller->CallOperation("DetachTrailer");
  controller->DetachTrailer();
  EXPECT_EQ(trailer->detached, 1);
  EXPECT_FALSE(controller->attachedTrailer);
}

TEST_F(VehicleComponents, StartBeforeTheBodyExistsWaitsForIt) {
  // Switching the rigidbody component off takes away the body the controller needs for starting.
  rb->setEnabled(false);
  controller->StartEngine();
  EXPECT_TRUE(controller->engineStarting());
  // Twice the normal start time goes by, yet the engine stays in its starting state until there is
  // a body.
  Steps(2);
  EXPECT_FALSE(controller->engineRunning());
  rb->setEnabled(true);
  Steps(1.1);
  EXPECT_TRUE(controller->engineRunning());
}

// The foot brake lights the brake lights and reverse the reverse lights, switched
// when they change only: a lamp the game switches in between stays as it set it.
TEST_F(VehicleComponents, BrakeAndReverseLightsFollowThePedalAndTheGear) {
  GameObject* brake = controller->BrakeLights.get();
  GameObject* reverse = controller->ReverseLights.get();
  ASSERT_TRUE(brake && reverse);
  controller->StartEngine();
  Steps(1.2);
  EXPECT_FALSE(brake->activeSelf());
  controller->brakeInput = 1;
  Steps(0.1);
  EXPECT_TRUE(brake->activeSelf());
  brake->SetActive(false);  // the game's own switching
  Steps(0.1);
  EXPECT_FALSE(brake->activeSelf()) << "held down, the pedal does not switch it back";
  // The controller acts on a change of the pedal, so it has to be released and pressed again to
  // light the lamp. Half pedal is enough.
  controller->brakeInput = 0;
  Steps(0.1);
  controller->brakeInput = 0.5f;
  Steps(0.1);
  EXPECT_TRUE(brake->activeSelf());
  controller->brakeInput = 0;
  Steps(0.1);
  EXPECT_FALSE(brake->activeSelf());

  // Without this permission SetDirection(-1) is ignored and the reverse lamp would stay dark.
  controller->canGoReverseNow = true;
  controller->SetDirection(-1);
  Steps(0.1);
  EXPECT_TRUE(reverse->activeSelf());
  controller->SetDirection(1);
  Steps(0.1);
  EXPECT_FALSE(reverse->activeSelf());

  // With the switch off, neither the pedal nor the gear may touch the lamps, which were both dark
  // at this point.
  controller->pedalLights = false;  // the game owns them
  controller->brakeInput = 1;
  controller->SetDirection(-1);
  Steps(0.1);
  EXPECT_FALSE(brake->activeSelf());
  EXPECT_FALSE(reverse->activeSelf());
}

// Scripts and tests read the driving state by name as fields.
TEST_F(VehicleComponents, SpeedRpmGearAndFuelReadAsFields) {
  controller->maxspeed = 70;
  controller->StartEngine();
  Steps(1.2);
  controller->throttleInput = 1;
  Steps(8);
  // Pairs a field name with the value the C++ side reports, so the text read by name is checked
  // against the live state.
  struct Case {
    const char* field;
    double value;
  } cases[] = {{"speed", controller->speed},
               {"rpm", controller->engineRPM()},
               {"gear", static_cast<double>(controller->currentGear())},
               {"fuel", controller->fuel},
               {"direction", 1}};
  // Makes sure the jeep is moving and has shifted up; otherwise the comparisons could pass on
  // resting values.
  EXPECT_GT(controller->speed, 20.0f);
  EXPECT_GT(controller->currentGear(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    bool found = false;
    std::string text = FieldText(*controller, c.field, &found);
    ASSERT_TRUE(found);
    // The tolerance is a thousandth of the value but at least 0.001, which absorbs rounding in the
    // text for large numbers such as engine speed as well as for small ones.
    EXPECT_NEAR(std::stod(text), c.value, 1e-3 * std::max(1.0, std::fabs(c.value)));
  }
  EXPECT_EQ(FieldText(*controller, "engineRunning"), "true");
}

// A hard hit of the followed jeep shakes the chase view briefly, then it settles
// back where it follows from.
TEST_F(VehicleComponents, AHardHitShakesTheCameraBriefly) {
  GameObject* camObject = GameObject::Create("VehicleCamera");
  camObject->AddComponent<Camera>();
  auto* vc = camObject->AddComponent<VehicleCamera>();
  vc->SetTarget(jeep);
  Steps(1);
  // Taken after a second of settling. The collisions below are reported by direct calls, so the
  // jeep is not pushed and any movement of the camera comes from the shake.
  Vec3 still = camObject->transform().position();
  Collision soft;
  // Half of the threshold: it must neither count as a hard hit nor start a shake.
  soft.relativeSpeed = controller->minimumCollisionForce * 0.5f;
  controller->OnCollisionEnter(soft);
  Steps(0.1);
  EXPECT_EQ(controller->hardHits, 0) << "a soft touch is no hard hit";
  EXPECT_EQ(vc->shakeLeft(), 0.0f);
  Collision hard;
  hard.relativeSpeed = 20.0f;
  controller->OnCollisionEnter(hard);
  EXPECT_EQ(controller->hardHits, 1);
  float most = 0;
  // Looks for the largest offset over 0.2 s, because a single frame may catch the shake near its
  // centre.
  for (int i = 0; i < 10; ++i) {
    Frames(1, 0.02);
    most = std::max(most, glm::length(camObject->transform().position() - still));
  }
  EXPECT_GT(most, 0.03f) << "shakes";
  EXPECT_LT(most, vc->shakeMetres * 2.0f);
  Steps(1);
  EXPECT_EQ(vc->shakeLeft(), 0.0f);
  EXPECT_LT(glm::length(camObject->transform().position() - still), 1e-3f) << "and settles";
}

TEST_F(VehicleComponents, ReverseOnlyWhenAllowed) {
  Steps(0.1);
  controller->SetDirection(-1);
  // A refused change raises no error; the direction simply stays forward.
  EXPECT_EQ(controller->direction(), 1);
  controller->canGoReverseNow = true;
  controller->SetDirection(-1);
  EXPECT_EQ(controller->direction(), -1);
}

TEST_F(VehicleComponents, CameraFollowsAndSetsItsClipPlanes) {
  GameObject* camObject = GameObject::Create("VehicleCamera");
  auto* cam = camObject->AddComponent<Camera>();
  auto* vc = camObject->AddComponent<VehicleCamera>();
  vc->farClip = 600;
  vc->SetTarget(jeep);
  Steps(0.5);
  EXPECT_EQ(cam->FarClipPlane, 600.0f);
  Vec3 p = camObject->transform().position();
  // The jeep stands still facing +z, so a camera behind it differs by TPSDistance along z.
  EXPECT_NEAR(p.z, jeep->transform().position().z - vc->TPSDistance, 0.1f);
  GameObject* mount = GameObject::Create("WheelCam", &jeep->transform());
  // A child of the jeep, so its world position, which the camera has to match, is offset from the
  // jeep's.
  mount->transform().setLocalPosition(Vec3(1.2f, 0.5f, 1.0f));
  vc->wheelCameraAnchor = mount;
  vc->ChangeCamera(VehicleCameraMode::Wheel);
  Steps(0.1);
  EXPECT_NEAR(glm::length(camObject->transform().position() - mount->transform().position()), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace tr::testing

namespace tr::testing {
namespace {

// The hitching sequence a trailer component runs, on components only: a
// waiting kinematic trailer with all joint motions free is parented to the
// jeep, connected with its authored motions and made dynamic while the jeep
// holds still for half a second.
class TrailerHitch : public VehicleComponents {
 protected:
  void SetUp() override {
    VehicleComponents::SetUp();
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    // Replace the flat ground with bumps of up to 15 cm.
    DestroyImmediate(FindObject("Ground"));
    GameObject* terrain = GameObject::Create("Terrain");
    // The terrain is 1020 m on a side with its corner at (-510, -100), which leaves the jeep's
    // start at the origin well inside. 255 gaps between 256 samples make 4 m each, the spacing
    // used in the loop.
    terrain->transform().setPosition(Vec3(-510, 0, -100));
    auto* tc = terrain->AddComponent<TerrainCollider>();
    tc->resolution = 256;
    tc->size = Vec3(1020, 1, 1020);
    tc->heights.resize(256 * 256);
    for (int z = 0; z < 256; ++z)
      for (int x = 0; x < 256; ++x) {
        float wx = -510 + x * 4.0f, wz = -100 + z * 4.0f;
        tc->heights[z * 256 + x] = 0.15f * std::sin(wz * 0.785f) * std::sin(wx * 0.5f + 0.3f);
      }

    trailer = GameObject::Create("Trailer");
    trailerRb = trailer->AddComponent<Rigidbody>();
    trailerRb->mass = 800;
    trailerRb->isKinematic = true;
    trailerRb->interpolation = RigidbodyInterpolation::Interpolate;
    trailerRb->SetCenterOfMass(Vec3(0, 0.7f, 0));
    auto* bed = trailer->AddComponent<BoxCollider>();
    bed->size = Vec3(1.9f, 0.3f, 4.0f);
    bed->center = Vec3(0, 0.85f, 0);
    joint = trailer->AddComponent<ConfigurableJoint>();
    joint->localAnchor = hitchOnTrailer;
    // With the main axis pointing up, the free angular X motion is the trailer swinging left and
    // right behind the jeep, while pitch and roll are limited to 25 and 15 degrees.
    joint->axis = Vec3(0, 1, 0);
    joint->secondaryAxis = Vec3(1, 0, 0);
    joint->xMotion = joint->yMotion = joint->zMotion = ConfigurableJointMotion::Locked;
    joint->angularXMotion = ConfigurableJointMotion::Free;
    joint->angularYMotion = ConfigurableJointMotion::Limited;
    joint->angularZMotion = ConfigurableJointMotion::Limited;
    joint->angularYLimit = 25;
    joint->angularZLimit = 15;
    for (Vec3 m : {Vec3(-0.85f, 0.6f, 1.1f), Vec3(0.85f, 0.6f, 1.1f), Vec3(-0.85f, 0.6f, -1.1f), Vec3(0.85f, 0.6f, -1.1f)}) {
      GameObject* w = GameObject::Create("TrailerWheel", &trailer->transform());
      w->transform().setLocalPosition(m);
      auto* wc = w->AddComponent<WheelCollider>();
      wc->radius = 0.4f;
      wc->suspensionDistance = 0.25f;
      wc->suspensionSpring = {30000, 3500, 0.5f};
    }
    // Waiting: motions captured, all free, no connected body, world-space axes.
    authored = {joint->xMotion, joint->yMotion, joint->zMotion, joint->angularXMotion, joint->angularYMotion,
                joint->angularZMotion};
    // Has to come after the authored motions are saved; the other way round Hitch would restore
    // six free motions and hold nothing.
    SetAll(ConfigurableJointMotion::Free);
    joint->configuredInWorldSpace = true;
    // 2.45 + 2.9 = 5.35 m separate the two origins when hitched, so the extra 3 m is the gap
    // between the hitch points while the trailer waits.
    trailer->transform().setPosition(Vec3(0, 0.1f, -3.0f - 5.35f));
  }
  void SetAll(ConfigurableJointMotion m) {
    joint->xMotion = joint->yMotion = joint->zMotion = m;
    joint->angularXMotion = joint->angularYMotion = joint->angularZMotion = m;
  }
  // The order matters: the trailer is moved into place before the joint gets its body and its
  // locked motions, and it becomes dynamic last. Locking the joint with the hitch points still
  // apart would hold or fight that gap. The jeep is left kinematic, and the caller has to release
  // it.
  void Hitch() {
    trailer->transform().SetParent(&jeep->transform(), true);
    // Gives (0, 0, -5.35) in the jeep's space, which brings both hitch points together as long as
    // the trailer has the jeep's rotation.
    trailer->transform().setLocalPosition(hitchOnJeep - hitchOnTrailer);
    joint->connectedBody = rb;
    joint->xMotion = authored[0];
    joint->yMotion = authored[1];
    joint->zMotion = authored[2];
    joint->angularXMotion = authored[3];
    joint->angularYMotion = authored[4];
    joint->angularZMotion = authored[5];
    trailerRb->isKinematic = false;
    controller->speed = 0;
    rb->isKinematic = true;
  }
  // Distance between the two hitch points in world space, so it is zero for a perfect hitch
  // whichever way jeep and trailer are turned.
  float HitchGap() const {
    return glm::length(jeep->transform().TransformPoint(hitchOnJeep) - trailer->transform().TransformPoint(hitchOnTrailer));
  }

  // Local positions on the jeep and on the trailer. The joint anchor, the placement in Hitch and
  // the gap measurement share them.
  const Vec3 hitchOnJeep{0, 0.6f, -2.45f};
  const Vec3 hitchOnTrailer{0, 0.6f, 2.9f};
  GameObject* trailer = nullptr;
  Rigidbody* trailerRb = nullptr;
  ConfigurableJoint* joint = nullptr;
  std::array<ConfigurableJointMotion, 6> authored{};
};

TEST_F(TrailerHitch, StaysHitchedAndStableAtSixtyOverBumps) {
  Steps(1);
  Vec3 waiting = trailer->transform().position();
  Steps(1);
  EXPECT_EQ(trailer->transform().position(), waiting) << "a waiting trailer is kinematic";
  Hitch();
  Steps(0.5);
  // The hold is over; from here the joint has to carry the trailer's weight against a free jeep.
  rb->isKinematic = false;
  EXPECT_LT(HitchGap(), 0.05f);
  controller->maxspeed = 60;
  controller->StartEngine();
  Steps(1);
  controller->throttleInput = 1;
  float maxGap = 0, peak = 0, minUp = 1, maxSpin = 0;
  // 25 s of driving, with the worst value of every frame kept, so a short jump of the hitch or a
  // moment of tipping cannot hide behind a good final state.
  for (int i = 0; i < 1250; ++i) {
    Frames(1, 0.02);
    maxGap = std::max(maxGap, HitchGap());
    peak = std::max(peak, controller->speed);
    minUp = std::min(minUp, trailer->transform().up().y);
    maxSpin = std::max(maxSpin, glm::length(trailerRb->angularVelocity()));
  }
  EXPECT_GT(peak, 57.0f);
  EXPECT_LE(peak, 61.5f);
  EXPECT_LT(maxGap, 0.06f) << "the hitch held";
  // An upward component of 0.85 corresponds to a tilt of about 32 degrees.
  EXPECT_GT(minUp, 0.85f);
  EXPECT_LT(maxSpin, 2.0f);
  EXPECT_EQ(trailer->transform().parent(), &jeep->transform());

  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Steps(8);
  // Positions are noted after eight seconds of braking and compared three seconds later, so the
  // check covers standstill and not the stopping itself.
  Vec3 jeepAt = jeep->transform().position(), trailerAt = trailer->transform().position();
  Steps(3);
  EXPECT_LT(glm::length(jeep->transform().position() - jeepAt), 0.001f) << "no creep or jitter at rest";
  EXPECT_LT(glm::length(trailer->transform().position() - trailerAt), 0.001f);
  EXPECT_LT(HitchGap(), 0.03f);
}

TEST_F(TrailerHitch, DetachedTrailerRollsFree) {
  Steps(1);
  Hitch();
  Steps(0.5);
  rb->isKinematic = false;
  // Dropping the connected body is half of the release; the motions are freed too, so the joint no
  // longer restrains the trailer.
  joint->connectedBody = nullptr;
  SetAll(ConfigurableJointMotion::Free);
  controller->StartEngine();
  Steps(1);
  controller->throttleInput = 1;
  Steps(5);
  // The trailer is still a child of the jeep in the hierarchy, so the growing gap also shows that
  // its own body moves it and not the parent.
  EXPECT_GT(HitchGap(), 3.0f) << "the jeep drove off without it";
}

}  // namespace
}  // namespace tr::testing

namespace tr::testing {

// Records the tag of what was entered, in order and with repeats, so double or missing trigger
// events can be told apart.
class TriggerLog : public Component {
  TR_COMPONENT(TriggerLog, Component)
  std::vector<std::string> entered;
  void OnTriggerEnter(Collider* other) override { entered.push_back(other->gameObject()->tag()); }
};
TR_REFLECT(TriggerLog) {}

namespace {

class TestDriveScene : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The scene is read from the source tree and copied into the test's content folder. If it
    // cannot be opened the text is empty, and the load check below stops the test.
    std::ifstream in(std::string(TR_SOURCE_DIR) + "/tests/vehicle/data/TestDrive.json");
    std::stringstream text;
    text << in.rdbuf();
    WriteContent("scenes/TestDrive.json", text.str());
    Boot(content.path());
    ASSERT_TRUE(engine->LoadSceneNow("TestDrive"));
  }
};

TEST_F(TestDriveScene, DrivesOnTheKeyboardThroughMudAndUpTheRamp) {
  GameObject* jeep = FindObject("Jeep");
  ASSERT_NE(jeep, nullptr);
  auto* car = jeep->GetComponent<VehicleController>();
  // The scene names its wheels, and this shows that the reference was resolved; it is an assertion
  // because the next line dereferences it.
  ASSERT_TRUE(car->RearRightWheelCollider);
  EXPECT_EQ(car->RearRightWheelCollider->gameObject()->name(), "WheelRR");
  // Added before the drive begins, so the first contact with the mud is already logged.
  auto* log = jeep->AddComponent<TriggerLog>();
  Seconds(0.5);
  car->KillOrStartEngine();
  Seconds(1.1);
  ASSERT_TRUE(car->engineRunning());
  // Here the controller takes its throttle from the keyboard, unlike the fixture built in code.
  Input::SetKey("W", true);
  float top = 0;
  // Stops at z = 150 or after 2400 frames, so a jeep stuck in the mud or on the ramp fails the
  // next check instead of looping forever.
  for (int i = 0; i < 60 * 40 && jeep->transform().position().z < 150; ++i) {
    Frames(1);
    top = std::max(top, car->speed);
  }
  Input::SetKey("W", false);
  EXPECT_GT(jeep->transform().position().z, 150.0f) << "climbed the ramp";
  EXPECT_NEAR(jeep->transform().position().y, 16.0f, 0.7f) << "on the plateau";
  EXPECT_LE(top, 46.5f);
  // One enter per collider of the jeep's body: the chassis and the hitch marker.
  EXPECT_EQ(log->entered, (std::vector<std::string>{"MudPatch", "MudPatch"}));
  auto* vc = FindObject("VehicleCamera")->GetComponent<VehicleCamera>();
  EXPECT_EQ(vc->farClip, 800.0f);
  EXPECT_LT(FindObject("VehicleCamera")->transform().position().z, jeep->transform().position().z) << "behind the jeep";
}

}  // namespace
}  // namespace tr::testing
