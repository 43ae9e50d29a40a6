#pragma once
// "PlayMode" headless on a fresh save: the job selections set as the "job"
// step sets them (the menu's hand-over), then the scene loaded and run
// through its start-up.
#include <string>
#include <vector>

#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "support/app_fixture.h"

namespace tr::testing {

inline const std::vector<std::string> kLocations = {"Farmstead", "Quarry", "Sawmill", "Harbour", "Village", "Mine"};

class PlayModeTest : public AppTest {
 protected:
  static constexpr double kFps = 50.0;
  // `job` as the "job" step takes it: "start=Quarry,destination=Mine,trailer=2,jeep=3".
  void StartRun(const std::string& job) {
    const ScriptCommand* cmd = FindScriptCommand("job");
    ASSERT_NE(cmd, nullptr);
    ASSERT_EQ((*cmd)({job}), "");
    LoadScene("PlayMode");
    Frames(1);
    ASSERT_EQ(ActiveSceneName(), "PlayMode");
    play = FindObjectOfType<PlayController>();
    vehicles = FindObjectOfType<GamePlayVehiclesHandler>();
    ASSERT_NE(play, nullptr);
    ASSERT_NE(vehicles, nullptr);
  }
  // Through the start-up (about 2.6 s) until the cockpit shows.
  void RunToCockpit() { Run(3.0); }
  void Run(double seconds) { Seconds(seconds, kFps); }

  GameObject* Jeep() const { return vehicles ? vehicles->Vehicle.get() : nullptr; }
  GameObject* Trailer() const { return play ? play->Trailer.get() : nullptr; }
  // Ground height under a point (the terrain chunk there).
  static float GroundAt(const Vec3& p) {
    for (TerrainCollider* t : FindObjectsOfType<TerrainCollider>()) {
      float h = t->SampleHeight(p.x, p.z);
      if (!std::isnan(h)) return h;
    }
    return NAN;
  }
  static float Horizontal(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

  PlayController* play = nullptr;
  GamePlayVehiclesHandler* vehicles = nullptr;
};

}  // namespace tr::testing
