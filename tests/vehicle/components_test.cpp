#include <gtest/gtest.h>

#include "platform/engine.h"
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
    GameObject* lights = GameObject::Create("Lights", &jeep->transform());
    for (const char* n : {"LeftIndicatorHolder", "RightIndicatorHolder", "BrakeLightHolder", "LowHeadLightHodler"})
      GameObject::Create(n, &lights->transform());
    controller = jeep->AddComponent<VehicleController>();
    controller->readInput = false;
    controller->LightHolder = lights;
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
  void Steps(double seconds) { Seconds(seconds, 50.0); }

  GameObject* jeep = nullptr;
  Rigidbody* rb = nullptr;
  VehicleController* controller = nullptr;
};

TEST_F(VehicleComponents, FindsAndHidesItsLights) {
  ASSERT_TRUE(controller->LeftIndicatorLights);
  EXPECT_EQ(controller->LeftIndicatorLights->name(), "LeftIndicatorHolder");
  EXPECT_FALSE(controller->LeftIndicatorLights->activeSelf());
  EXPECT_FALSE(controller->LowHeadLights->activeSelf());
  EXPECT_FALSE(controller->ReverseLights) << "no such child";
}

TEST_F(VehicleComponents, EngineStartWaitsOneSecondOfGameTimeFrozenAtTimeScaleZero) {
  Steps(0.2);
  controller->KillOrStartEngine();
  Steps(0.5);
  EXPECT_FALSE(controller->engineRunning());
  Time::setTimeScale(0);
  Steps(3);
  EXPECT_FALSE(controller->engineRunning());
  EXPECT_TRUE(controller->engineStarting());
  Time::setTimeScale(1);
  Steps(0.6);
  EXPECT_TRUE(controller->engineRunning());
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

TEST_F(VehicleComponents, IndicatorBlinksOnlyItsSide) {
  controller->indicatorsOn = IndicatorState::Left;
  int leftOn = 0, leftOff = 0;
  for (int i = 0; i < 100; ++i) {
    Frames(1, 0.02);
    (controller->LeftIndicatorLights->activeSelf() ? leftOn : leftOff)++;
    ASSERT_FALSE(controller->RightIndicatorLights->activeSelf());
  }
  EXPECT_GT(leftOn, 30);
  EXPECT_GT(leftOff, 30);
  EXPECT_NEAR(controller->indicatorTimer, 2.0f, 0.05f);
}

TEST_F(VehicleComponents, DetachForwardsToTheTrailer) {
  GameObject* t = GameObject::Create("Trailer");
  auto* trailer = t->AddComponent<FakeTrailer>();
  controller->attachedTrailer = trailer;
  controller->CallOperation("DetachTrailer");
  controller->DetachTrailer();
  EXPECT_EQ(trailer->detached, 1);
  EXPECT_FALSE(controller->attachedTrailer);
}

TEST_F(VehicleComponents, ReverseOnlyWhenAllowed) {
  Steps(0.1);
  controller->SetDirection(-1);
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
  EXPECT_NEAR(p.z, jeep->transform().position().z - vc->TPSDistance, 0.1f);
  GameObject* mount = GameObject::Create("WheelCam", &jeep->transform());
  mount->transform().setLocalPosition(Vec3(1.2f, 0.5f, 1.0f));
  vc->wheelCameraAnchor = mount;
  vc->ChangeCamera(VehicleCameraMode::Wheel);
  Steps(0.1);
  EXPECT_NEAR(glm::length(camObject->transform().position() - mount->transform().position()), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace tr::testing
