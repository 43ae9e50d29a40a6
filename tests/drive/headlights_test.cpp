// The jeep's head lamps as the light button switches them, drawn with GLES
// (offscreen llvmpipe): the lights the jeep puts into the frame in each state
// are moved into the jeep's own frame and shone onto a flat dirt road at
// night, which a camera above reads back metre by metre ahead of the bumper.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "drive/playmode_fixture.h"
#include "engine/render/renderer.h"
#include "engine/window/window.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

constexpr int kW = 64, kH = 480;         // the road seen from above: 1 px = 0.5 m along it
constexpr float kAhead = 120.0f;          // metres of road the picture shows ahead of the jeep
constexpr float kNightAmbient = 0.06f;
constexpr float kRoad = 0.55f;            // a dirt road's grey

// One GL window and renderer for the whole process (closing the last window unloads the driver).
render::Renderer* GlRenderer(std::string* why) {
  static window::Window* win = nullptr;
  static render::Renderer* gl = nullptr;
  static std::string reason;
  if (!win && reason.empty()) {
    window::WindowDesc d;
    d.width = kW;
    d.height = kH;
    d.hidden = true;
    win = window::Window::Create(d, &reason).release();
    if (win) gl = render::CreateGlRenderer(&reason).release();
  }
  *why = reason;
  return gl;
}

class Headlights : public PlayModeTest {
 protected:
  void Drive(int jeep) {
    StartRun("start=Village,destination=Quarry,trailer=1,jeep=" + std::to_string(jeep));
    RunToCockpit();
    ASSERT_NE(Jeep(), nullptr);
    Input::setMode(InputMode::TouchButtons);
  }
  void Press(const char* key) {
    Input::SetKey(key, true);
    Frames(1);
    Input::SetKey(key, false);
    Frames(1);
  }
  // The jeep's lamps shining ahead (spots), in the jeep's frame with the ground under it at y = 0.
  std::vector<render::LocalLight> HeadLamps() const {
    render::SceneFrame frame;
    BuildSceneFrame(&frame);
    const Transform& t = Jeep()->transform();
    const Mat4 toLocal = glm::inverse(t.localToWorld());
    const float ground = GroundAt(t.position());
    std::vector<render::LocalLight> out;
    for (const render::LocalLight& l : frame.lights) {
      if (l.type != render::LocalLightType::Spot || glm::distance(l.position, t.position()) > 4.0f) continue;
      render::LocalLight m = l;
      m.position = Vec3(toLocal * glm::vec4(l.position, 1.0f));
      m.direction = glm::normalize(Vec3(toLocal * glm::vec4(l.direction, 0.0f)));
      if (m.direction.z < 0.5f) continue;  // the reverse light
      m.position.y = l.position.y - ground;
      out.push_back(m);
    }
    return out;
  }
  // Brightness (0-255) of the road at each whole metre 0..kAhead ahead of the jeep's centre,
  // on its centre line and `side` metres to the right.
  std::map<int, int> RoadLight(const std::vector<render::LocalLight>& lamps, float side) {
    std::string why;
    render::Renderer* gl = GlRenderer(&why);
    if (!gl) {
      ADD_FAILURE() << "no OpenGL ES window: " << why;
      return {};
    }
    gl->SetMsaaSamples(0);
    gl->SetShadowMode(render::ShadowMode::Off);
    auto plane = render::CreatePlane(kAhead * 4, kAhead * 4);
    render::Material road;
    road.color = Color(kRoad, kRoad, kRoad, 1);
    render::SceneFrame scene;
    scene.items = {{plane.get(), &road, Mat4(1.0f)}};
    scene.sun.enabled = false;
    scene.sun.ambient = Color(kNightAmbient, kNightAmbient, kNightAmbient, 1);
    scene.lights = lamps;
    render::CameraView cam;
    cam.orthographic = true;
    cam.orthographicSize = kAhead / 2;
    cam.position = Vec3(0, 50, kAhead / 2);
    cam.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));  // looking down, +z up the picture
    cam.nearClip = 1;
    cam.farClip = 100;
    cam.clearColor = Color(0, 0, 0, 1);
    scene.cameras = {cam};
    gl->RenderFrame(scene, nullptr, kW, kH);
    render::Image img;
    EXPECT_TRUE(gl->ReadPixels(&img));
    std::map<int, int> out;
    const float perPx = kAhead / kH;
    const float halfWidth = kAhead / 2 * kW / kH;
    for (int m = 0; m <= static_cast<int>(kAhead) - 1; ++m) {
      const int y = kH - 1 - static_cast<int>(m / perPx);
      const int x = static_cast<int>((side + halfWidth) / perPx);
      if (x < 0 || x >= kW || y < 0 || y >= kH) continue;
      const glm::u8vec4 c = img.at(x, y);
      out[m] = (c.r + c.g + c.b) / 3;
    }
    return out;
  }
};

const int kDark = static_cast<int>(kRoad * kNightAmbient * 255.0f + 0.5f);

TEST_F(Headlights, HighBeamsLightTheRoadFurtherAndNowhereLessThanLowBeams) {
  for (int jeep : {1, 4}) {
    SCOPED_TRACE("jeep " + std::to_string(jeep));
    Drive(jeep);
    ASSERT_EQ(play->LightState, "Off");
    EXPECT_TRUE(HeadLamps().empty());
    Press("L");
    ASSERT_EQ(play->LightState, "LowBeam");
    const auto lowLamps = HeadLamps();
    Press("L");
    ASSERT_EQ(play->LightState, "HighBeam");
    const auto highLamps = HeadLamps();
    ASSERT_FALSE(lowLamps.empty());
    ASSERT_FALSE(highLamps.empty());
    for (float side : {0.0f, 4.0f}) {
      SCOPED_TRACE("side " + std::to_string(side));
      auto low = RoadLight(lowLamps, side), high = RoadLight(highLamps, side);
      ASSERT_FALSE(low.empty());
      for (const auto& [m, l] : low) {
        if (m < 4) continue;  // under the bonnet
        EXPECT_GE(high[m] + 1, l) << "high beams light less " << m << " m ahead";
      }
      if (side == 0.0f) {
        // Low beams: the road readable 40 m ahead, little left at 100 m.
        EXPECT_GT(low[40], kDark + 25) << "low beams at 40 m";
        EXPECT_LT(low[100], kDark + 8) << "low beams at 100 m";
        // High beams: clearly more from 40 m on and the road still lit 100 m ahead.
        EXPECT_GT(high[40], low[40] + 15);
        EXPECT_GT(high[70], low[70] + 20);
        EXPECT_GT(high[100], kDark + 20) << "high beams at 100 m";
      }
    }
    Press("L");
    EXPECT_EQ(play->LightState, "Off");
    EXPECT_TRUE(HeadLamps().empty());
  }
}

}  // namespace
}  // namespace tr::testing
