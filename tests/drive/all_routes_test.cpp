// Every one of the 30 routes driven whole by the autopilot, headless: each
// with another jeep and trailer in turn, in "Easy"; a sample in "Tough" at the
// autopilot's careful speed; and the longest route (the Mine to the Quarry,
// over its 15 % climbs) both ways in "Tough" with every jeep and every trailer
// under the heaviest load, and with thirty loose straw bales. Each ends in a
// payout by the formula with the load still on the trailer and fuel left in
// the tank it started with (a fifth of it on the longest route). One line per
// route: distance, game time, real time and fuel used.
#include <chrono>
#include <cstdio>

#include "drive/autopilot_fixture.h"
#include "game/world/cargo.h"
#include "game/world/trailer.h"
#include "platform/vehicle.h"
#include "support/trailer_rig.h"

namespace tr::testing {
namespace {

struct Route {
  std::string from, to;
  int jeep, trailer;
  std::string mode;
  int job = 1;  // the entry picked on the cargo panel
  float fuelLeft = 0.1f;  // the share of the tank left at the finish, at least
  std::string cargo = {};  // the load that job is, where it matters
  bool thirtyBales = false;  // the picked load swapped for thirty loose straw bales in two tiers
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.from << " to " << r.to << " " << r.mode; }

std::vector<Route> EveryRoute() {
  std::vector<Route> out;
  int i = 0;
  for (const std::string& a : kLocations)
    for (const std::string& b : kLocations) {
      if (a == b) continue;
      out.push_back({a, b, i % 6 + 1, (i / 6) % 3 + 1, "Easy"});
      ++i;
    }
  return out;
}

std::vector<Route> ToughSample() {
  return {{"Quarry", "Harbour", 2, 1, "Tough"}, {"Mine", "Sawmill", 5, 2, "Tough"}, {"Farmstead", "Village", 3, 3, "Tough"},
          {"Quarry", "Village", 1, 3, "Easy", 2}};
}

// The longest route both ways in "Tough" with the heaviest load (job 1, two
// pallets of bricks): every jeep with every trailer up its 15 % climbs at the
// careful speed on the tank the run starts with, which lasts with a fifth to
// spare (a rig that crawls up the climbs burns most of it).
std::vector<Route> LongestRoute() {
  std::vector<Route> out;
  for (int jeep = 1; jeep <= 6; ++jeep)
    for (int trailer = 1; trailer <= 3; ++trailer)
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"Mine", "Quarry"}, {"Quarry", "Mine"}})
        out.push_back({from, to, jeep, trailer, "Tough", 1, 0.2f, "Bricks"});
  return out;
}

// Thirty loose bales stacked two high on trailer 1 ride the longest route both
// ways at the careful speed behind every jeep, every one of them.
std::vector<Route> ThirtyBales() {
  std::vector<Route> out;
  for (int jeep = 1; jeep <= 6; ++jeep)
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Mine", "Quarry"}, {"Quarry", "Mine"}})
      out.push_back({from, to, jeep, 1, "Tough", 3, 0.2f, "StrawBales", true});
  return out;
}

class Routes : public AutopilotTest, public ::testing::WithParamInterface<Route> {};

TEST_P(Routes, EndsInAPayoutWithTheLoadOn) {
  const Route& r = GetParam();
  const auto began = std::chrono::steady_clock::now();
  StartRun("start=" + r.from + ",destination=" + r.to + ",trailer=" + std::to_string(r.trailer) + ",jeep=" + std::to_string(r.jeep));
  RunToCockpit();
  VehicleController* car = Jeep()->GetComponent<VehicleController>();
  const float fuelBefore = car->fuel;
  ASSERT_EQ(fuelBefore, car->fuelTankCapacity) << "a new jeep starts with a full tank";
  float distance = 0, gameTime = 0;
  std::vector<Rigidbody*> bales;
  for (Autopilot::Leg leg : {Autopilot::Leg::Trailer, Autopilot::Leg::Cargo, Autopilot::Leg::Finish}) {
    ASSERT_EQ(DriveLeg(leg), "") << r.from << " to " << r.to << ", leg " << static_cast<int>(leg);
    distance += Pilot()->distance();
    gameTime += Pilot()->drivingTime();
    if (leg == Autopilot::Leg::Cargo) {
      if (!r.cargo.empty()) {
        ASSERT_EQ(CargoName(play->jobDetails[static_cast<size_t>(r.job)]->cargoItems), r.cargo);
      }
      ASSERT_TRUE(PickJob(r.job, r.mode));
      if (r.thirtyBales) {
        Trailer()->FindChild("CargoItems/" + r.cargo)->SetActive(false);
        bales = rig::LoadToughBales(Trailer());
        ASSERT_EQ(bales.size(), static_cast<size_t>(rig::kToughBales));
      }
      Run(2.0);  // the load settles on the bed
    }
    if (leg == Autopilot::Leg::Finish) continue;
  }
  const int reward = GameController::JobRewardAmount;
  const int expected = reward + play->StoppedAtCheckPointReward + play->OnTimeBonus - play->NotStoppedAtCheckPointReward - play->RecklessDeduction;
  EXPECT_EQ(play->TotalJobGold, expected);
  EXPECT_FALSE(GameController::Instance()->IsGameOver) << "no cargo lost";
  // Every piece of the load is still on the bed.
  EXPECT_EQ(rig::CountOnBed(Trailer(), bales), static_cast<int>(bales.size()));
  GameObject* load = Trailer()->FindChild("CargoItems/" + CargoName(play->jobDetails[static_cast<size_t>(r.job)]->cargoItems));
  ASSERT_NE(load, nullptr);
  for (Transform* piece : load->transform().children()) {
    const Vec3 local = Trailer()->transform().InverseTransformPoint(piece->position());
    EXPECT_LT(std::fabs(local.x), 2.0f) << piece->gameObject()->name();
    EXPECT_GT(local.y, -0.5f) << piece->gameObject()->name();
  }
  Run(9.0);
  EXPECT_TRUE(Active("Canvas/CompletePanel"));
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const float fuelUsed = fuelBefore - Jeep()->GetComponent<VehicleController>()->fuel;
  EXPECT_GT(fuelBefore - fuelUsed, r.fuelLeft * fuelBefore) << "arrives with fuel to spare, no refill on the way";
  char line[256];
  std::snprintf(line, sizeof line, "route %-9s -> %-9s jeep %d trailer %d %-5s: %6.0f m, %6.1f s game time, %5.2f s real, %5.2f fuel, paid %d",
                r.from.c_str(), r.to.c_str(), r.jeep, r.trailer, r.mode.c_str(), distance, gameTime, real, fuelUsed, expected);
  std::printf("%s\n", line);
  RecordProperty("report", line);
}

std::string Name(const ::testing::TestParamInfo<Route>& info) { return info.param.from + "To" + info.param.to; }
std::string RigName(const ::testing::TestParamInfo<Route>& info) {
  return Name(info) + "Jeep" + std::to_string(info.param.jeep) + "Trailer" + std::to_string(info.param.trailer);
}

INSTANTIATE_TEST_SUITE_P(Easy, Routes, ::testing::ValuesIn(EveryRoute()), Name);
INSTANTIATE_TEST_SUITE_P(Tough, Routes, ::testing::ValuesIn(ToughSample()), Name);
INSTANTIATE_TEST_SUITE_P(Longest, Routes, ::testing::ValuesIn(LongestRoute()), RigName);
INSTANTIATE_TEST_SUITE_P(ThirtyBales, Routes, ::testing::ValuesIn(ThirtyBales()), RigName);

}  // namespace
}  // namespace tr::testing
