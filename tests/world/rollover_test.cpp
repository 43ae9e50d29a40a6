// Rolling over: on a pad of road tilted into a side slope, the tall safari jeep
// (Vehicle (4)) driven along the slope and turned sharply uphill at speed rolls
// over its downhill wheels; gentler driving, and the low short jeep in the same
// turn, stay on their wheels.
#include <gtest/gtest.h>

#include "world/world_fixture.h"

namespace tr::testing {
namespace {

class Rollover : public WorldTest {
 protected:
  struct Outcome {
    bool tipped = false;
    float lean = 0;  // the most the body leaned from upright, degrees
  };
  // A 600 m pad of road falling towards +x by `slope` degrees; the jeep along
  // it (+z, downhill on its right) at `kmh`, then steered by `steer` (negative:
  // left, uphill) for six seconds.
  Outcome Drive(const std::string& path, float slope, float kmh, float steer) {
    GameObject* pad = GameObject::Create("SlopePad");
    pad->transform().setPosition(Vec3(1000, -0.5f, 0));
    pad->transform().setRotation(QuatFromEuler(Vec3(0, 0, -slope)));
    pad->AddComponent<BoxCollider>()->size = Vec3(600, 1, 600);
    pad->AddComponent<GroundSurface>()->Kind = GroundKind::Road;
    Run(0.1);
    SpawnJeepAt(Vec3(1000, 0.6f, -250), Quat(1, 0, 0, 0), path);
    Run(1);
    controller->maxspeed = kmh;
    StartEngine();
    controller->throttleInput = 1;
    lineStart = jeep->transform().position();
    lineDir = Vec3(0, 0, 1);
    for (int i = 0; i < 30 * 50 && SpeedKmh() < kmh - 2; ++i) {
      KeepOnLine(0.6f);
      Frames(1, kFrame);
    }
    EXPECT_GT(SpeedKmh(), kmh - 3) << "up to speed";
    Outcome o;
    for (int i = 0; i < 6 * 50 && !o.tipped; ++i) {
      controller->steerInput = steer * std::min(1.0f, i / 15.0f);
      Frames(1, kFrame);
      const float up = jeep->transform().up().y;
      o.lean = std::max(o.lean, glm::degrees(std::acos(std::clamp(up, -1.0f, 1.0f))));
      o.tipped = up < 0.3f;
    }
    DestroyImmediate(jeep);
    DestroyImmediate(pad);
    jeep = nullptr;
    Run(0.1);
    return o;
  }
};

TEST_F(Rollover, ASharpTurnAtSpeedOnASideSlopeTipsTheTallJeep) {
  Outcome o = Drive("Vehicles/Vehicle (4)", 15, 60, -0.4f);
  EXPECT_TRUE(o.tipped) << "leaned at most " << o.lean << " degrees";
}

TEST_F(Rollover, OrdinaryDrivingStaysOnItsWheels) {
  struct Case {
    const char* what;
    const char* jeep;
    float slope, kmh, steer;
  } cases[] = {
      {"tall jeep, straight along the slope", "Vehicles/Vehicle (4)", 15, 60, 0.0f},
      {"tall jeep, a bend on the flat", "Vehicles/Vehicle (4)", 0, 60, -0.15f},
      {"tall jeep, the sharp turn slowly", "Vehicles/Vehicle (4)", 15, 20, -0.4f},
      {"short jeep, the sharp turn at speed: it slides", "Vehicles/Vehicle (1)", 15, 60, -0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Drive(c.jeep, c.slope, c.kmh, c.steer);
    EXPECT_FALSE(o.tipped);
    EXPECT_LT(o.lean, c.slope + 10.0f) << "all wheels stay down";
  }
}

}  // namespace
}  // namespace tr::testing
