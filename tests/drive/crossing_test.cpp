// Every jeep, hitched to each trailer with the heaviest job's load (two
// pallets of bricks, "Tough", so the load keeps its mass), gets through each
// ford and mud patch of the world in both directions with TruckPlayer's drag
// on: from a standstill 30 m before the volume's middle, at full throttle,
// steered along the road, to 25 m past it. The drag (2 inside, 0.05 outside)
// holds the rig to a crawl in the volume; the load stays on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "drive/job_fixture.h"
#include "game/state/game_controller.h"
#include "game/world/cargo.h"
#include "game/world/vehicle_parts.h"

namespace tr::testing {
namespace {

// The world's fords and mud patches: where and along which way the road crosses them.
struct Patch {
  std::string name;
  Vec3 at;
  Vec3 dir;
};
std::vector<Patch> Patches() {
  const nlohmann::json roads = WorldRoads();
  std::vector<Patch> out;
  for (const char* kind : {"fords", "mud"}) {
    if (!roads.contains(kind)) continue;
    int n = 0;
    for (const nlohmann::json& p : roads[kind]) {
      const Vec2 at(p["at"][0].get<float>(), p["at"][1].get<float>());
      const Vec2 dir(p["dir"][0].get<float>(), p["dir"][1].get<float>());
      out.push_back({std::string(kind) + std::to_string(++n), Vec3(at.x, 0, at.y), glm::normalize(Vec3(dir.x, 0, dir.y))});
    }
  }
  return out;
}

class Crossing : public JobFlow, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(Crossing, ALoadedJeepGetsThroughEveryFordAndMudPatch) {
  const auto [jeep, trailer] = GetParam();
  const std::vector<Patch> patches = Patches();
  ASSERT_EQ(patches.size(), 8u) << "two fords and six mud patches";
  StartRun("start=Farmstead,destination=Sawmill,trailer=" + std::to_string(trailer) + ",jeep=" + std::to_string(jeep));
  RunToCockpit();
  Hitch();
  EnterCargoZone();
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job1"));
  ASSERT_EQ(CargoName(play->jobDetails[1]->cargoItems), "Bricks");
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/ToughMode"));
  Run(3.0);
  ASSERT_NE(Jeep()->GetComponent<TruckPlayer>(), nullptr);
  Rigidbody* body = Car()->rigid();
  GameObject* load = Trailer()->FindChild("CargoItems/Bricks");
  ASSERT_NE(load, nullptr);
  const size_t pallets = load->GetComponentsInChildren<Rigidbody>().size();
  ASSERT_EQ(pallets, 2u);
  for (const Patch& p : patches)
    for (int way : {1, -1}) {
      SCOPED_TRACE(p.name + (way > 0 ? " along the road" : " against it"));
      const Vec3 dir = p.dir * static_cast<float>(way);
      Vec3 from = p.at - dir * 30.0f, to = p.at + dir * 40.0f;
      from.y = GroundAt(from) + 0.4f;
      to.y = GroundAt(to);
      Car()->RefillFuel();
      Tow(from, QuatFromEuler(Vec3(0, glm::degrees(std::atan2(dir.x, dir.z)), 0)));
      Run(1.5);
      float inside = 0;
      const bool through = DriveUntil(1, 1.0f, 45.0, [&] {
        const float along = glm::dot(Jeep()->transform().position() - p.at, dir);
        if (std::fabs(along) < 6.0f) inside = std::max(inside, body->drag);
        return along > 25.0f;
      }, &to);
      EXPECT_TRUE(through) << "stuck at " << glm::dot(Jeep()->transform().position() - p.at, dir) << " m";
      EXPECT_EQ(inside, 2.0f) << "dragged in the volume";
      EXPECT_EQ(body->drag, 0.05f) << "and let go after it";
      EXPECT_FALSE(GameController::Instance()->IsGameOver) << "the load stayed on";
    }
  EXPECT_EQ(load->GetComponentsInChildren<Rigidbody>().size(), pallets);
}

// Trailer 3 (1300 kg with 800 kg of bricks, the heaviest rig) is the one that
// tests the light jeeps 1 and 5 on the 15 % muddy climbs out of the fords.
INSTANTIATE_TEST_SUITE_P(World, Crossing,
                         ::testing::Combine(::testing::Range(1, 7), ::testing::Values(1, 2, 3)),
                         [](const auto& info) {
                           return "Jeep" + std::to_string(std::get<0>(info.param)) + "Trailer" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tr::testing
