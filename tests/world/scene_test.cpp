// The TestDrive scene as the window starts it: the jeep's engine comes on by
// itself, the keyboard drives it, the chase camera follows, the sky is set.
#include <gtest/gtest.h>

#include <functional>

#include "platform/input.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Drives the loaded TestDrive scene through simulated input and checks what the jeep, camera, sky
// and canvas do in response. SetUp loads the scene and finds the jeep and its controller, which
// the tests then share; each test advances time with Seconds or Frames before it reads a result,
// because input and camera changes are judged after stepping. Key states are set through static
// Input calls rather than on the fixture, so TearDown lets the driving keys go before the engine
// fixture is torn down.
class TestDriveScene : public EngineTest {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use jeep and
  // controller without null checks.
  void SetUp() override {
    EngineTest::SetUp();
    LoadScene("TestDrive");
    Frames(1);
    ASSERT_EQ(ActiveSceneName(), "TestDrive");
    jeep = FindObject("Vehicle (1)");
    ASSERT_NE(jeep, nullptr);
    controller = jeep->GetComponent<VehicleController>();
    ASSERT_NE(controller, nullptr);
  }
  // Runs even when a test stops at a failed ASSERT. The driving test also relies on it, since it
  // ends with S and Space still held.
  void TearDown() override {
    for (const char* k : {"W", "A", "S", "D", "Space"}) Input::SetKey(k, false);
    EngineTest::TearDown();
  }
  GameObject* jeep = nullptr;
  VehicleController* controller = nullptr;
};

TEST_F(TestDriveScene, IsReadyToDriveWithTheKeyboard) {
  EXPECT_FALSE(controller->engineRunning());
  Seconds(1.5);
  EXPECT_TRUE(controller->engineRunning()) << "started by the scene";
  EXPECT_TRUE(controller->readInput);
  Vec3 start = jeep->transform().position();

  Input::SetKey("W", true);
  Seconds(4);
  Input::SetKey("W", false);
  Vec3 moved = jeep->transform().position() - start;
  // Projects the displacement on the final heading, so reversing would give a negative value
  // however far the jeep went.
  EXPECT_GT(glm::dot(moved, jeep->transform().forward()), 10.0f) << "W drives forward";

  Input::SetKey("D", true);
  Input::SetKey("W", true);
  Seconds(1.5);
  // Read while D is still down; a positive steerAngle means right.
  EXPECT_GT(controller->FrontLeftWheelCollider->steerAngle, 5.0f) << "D steers right";
  Input::SetKey("D", false);
  Input::SetKey("W", false);
  Input::SetKey("Space", true);
  Input::SetKey("S", true);
  Seconds(6);
  EXPECT_LT(controller->speed, 1.0f) << "S and Space stop it";
}

TEST_F(TestDriveScene, ChaseCameraSkyTrailerAndHint) {
  Seconds(2);
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  auto* vc = cam->gameObject()->GetComponent<VehicleCamera>();
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->playerVehicle.get(), jeep);
  EXPECT_EQ(vc->cameraMode, VehicleCameraMode::Chase);
  // Points from the camera to the jeep. On level ground, a camera 6 m back and 2 m up gives a dot
  // of 6 and a length of about 6.3, inside both limits.
  Vec3 behind = jeep->transform().position() - cam->transform().position();
  EXPECT_GT(glm::dot(behind, jeep->transform().forward()), 4.0f) << "the camera is behind the jeep";
  EXPECT_LT(glm::length(behind), 12.0f);

  Sky* sky = Sky::Current();
  ASSERT_NE(sky, nullptr);
  EXPECT_NEAR(sky->TimeOfDay(), 10.5f, 0.05f);
  EXPECT_EQ(sky->WeatherPresetName(), "Clear Sky");

  GameObject* trailer = FindObject("Trailer1");
  ASSERT_NE(trailer, nullptr);
  EXPECT_LT(glm::length(trailer->transform().position() - jeep->transform().position()), 40.0f) << "nearby";
  GameObject* hint = FindObject("Canvas/Hint/Text");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetComponent<Text>()->text, "W/S drive, A/D steer, Space handbrake, I engine");
}

// The camera's first-person and wheel views sit on the jeep's own mounts.
TEST_F(TestDriveScene, CameraViewsUseTheJeepsMounts) {
  Seconds(1);
  auto* vc = Camera::main()->gameObject()->GetComponent<VehicleCamera>();
  ASSERT_NE(vc, nullptr);
  const Transform& cam = vc->transform();
  struct View {
    VehicleCameraMode mode;
    const char* mount;
  } views[] = {{VehicleCameraMode::FirstPerson, "CameraPoses/FirstPersonCamera"},
               {VehicleCameraMode::Wheel, "CameraPoses/WheelCameraAnchor"}};
  for (const View& v : views) {
    SCOPED_TRACE(v.mount);
    vc->ChangeCamera(v.mode);
    Frames(2);
    const Transform& mount = jeep->FindChild(v.mount)->transform();
    // Two frames after the switch the camera must already be on the mount. A dot above 0.999
    // allows about 2.5 degrees between the two directions.
    EXPECT_LT(glm::length(cam.position() - mount.position()), 0.01f);
    EXPECT_GT(glm::dot(cam.forward(), mount.forward()), 0.999f);
  }
  // The wheel view follows the mount when the game moves it to a fixed pose.
  Transform& anchor = jeep->FindChild("CameraPoses/WheelCameraAnchor")->transform();
  const Transform& top = jeep->FindChild("CameraPoses/TopCameraPosition")->transform();
  // Both mounts are children of CameraPoses, so copying the local pose gives the anchor the same
  // world pose as the top mount, and the camera can be compared with that.
  anchor.setLocalPosition(top.localPosition());
  anchor.setLocalRotation(top.localRotation());
  Frames(2);
  EXPECT_LT(glm::length(cam.position() - top.position()), 0.01f);
  EXPECT_GT(glm::dot(cam.forward(), top.forward()), 0.999f);
  EXPECT_LT(glm::dot(cam.forward(), Vec3(0, 1, 0)), -0.5f) << "the top pose looks down on the jeep";
}

TEST_F(TestDriveScene, EngineButtonTogglesTheEngine) {
  Seconds(1.5);
  ASSERT_TRUE(controller->engineRunning());
  auto* button = FindObject("Canvas/EngineButton")->GetComponent<Button>();
  EXPECT_EQ(ClickButton(button), "");
  // The stop is expected straight after the click, while the start below is given 1.2 s.
  EXPECT_FALSE(controller->engineRunning());
  EXPECT_EQ(ClickButton(button), "");
  Seconds(1.2);
  EXPECT_TRUE(controller->engineRunning());
}

// The engine key and gamepad button press the ENGINE button: one toggle per
// press, however long it is held.
TEST_F(TestDriveScene, EngineKeyAndGamepadButtonToggleTheEngine) {
  Seconds(1.5);
  ASSERT_TRUE(controller->engineRunning());
  struct Press {
    const char* what;
    std::function<void(bool)> set;
  } presses[] = {{"key I", [](bool d) { Input::SetKey("I", d); }},
                 {"gamepad B", [](bool d) { Input::SetGamepadButton(GamepadButton::B, d); }}};
  for (const Press& p : presses) {
    SCOPED_TRACE(p.what);
    p.set(true);
    Seconds(0.5);
    EXPECT_FALSE(controller->engineRunning()) << "held: stopped once, not toggled back";
    p.set(false);
    // A frame with the input up separates the two presses; without it the release and the next
    // press would fall in the same frame. The second press starts the engine again, so the next
    // entry also begins with it running.
    Frames(1);
    p.set(true);
    Frames(1);
    p.set(false);
    Seconds(1.2);
    EXPECT_TRUE(controller->engineRunning());
  }
}

}  // namespace
}  // namespace tr::testing
