// Every one of the 30 routes driven whole by the autopilot, headless: each
// with another jeep and trailer in turn, in "Easy"; a sample in "Tough" at the
// autopilot's careful speed, the longest route among them. Each ends in a
// payout by the formula with the load still on the trailer and fuel left in
// the tank it started with. One line per route: distance, game time, real
// time and fuel used.
#include <chrono>
#include <cstdio>

#include "drive/autopilot_fixture.h"
#include "game/world/cargo.h"
#include "game/world/trailer.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

struct Route {
  std::string from, to;
  int jeep, trailer;
  std::string mode;
  int job = 1;  // the entry picked on the cargo panel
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
          {"Quarry", "Village", 1, 3, "Easy", 2},
          // The longest route at the careful speed, on the tank the run starts with.
          {"Quarry", "Mine", 1, 1, "Tough"}};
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
  for (Autopilot::Leg leg : {Autopilot::Leg::Trailer, Autopilot::Leg::Cargo, Autopilot::Leg::Finish}) {
    ASSERT_EQ(DriveLeg(leg), "") << r.from << " to " << r.to << ", leg " << static_cast<int>(leg);
    distance += Pilot()->distance();
    gameTime += Pilot()->drivingTime();
    if (leg == Autopilot::Leg::Cargo) {
      ASSERT_TRUE(PickJob(r.job, r.mode));
      Run(2.0);  // the load settles on the bed
    }
    if (leg == Autopilot::Leg::Finish) continue;
  }
  const int reward = GameController::JobRewardAmount;
  const int expected = reward + play->StoppedAtCheckPointReward + play->OnTimeBonus - play->NotStoppedAtCheckPointReward - play->RecklessDeduction;
  EXPECT_EQ(play->TotalJobGold, expected);
  EXPECT_FALSE(GameController::Instance()->IsGameOver) << "no cargo lost";
  // Every piece of the load is still on the bed.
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
  EXPECT_GT(fuelBefore - fuelUsed, 0.1f * fuelBefore) << "arrives with fuel to spare, no refill on the way";
  char line[256];
  std::snprintf(line, sizeof line, "route %-9s -> %-9s jeep %d trailer %d %-5s: %6.0f m, %6.1f s game time, %5.2f s real, %5.2f fuel, paid %d",
                r.from.c_str(), r.to.c_str(), r.jeep, r.trailer, r.mode.c_str(), distance, gameTime, real, fuelUsed, expected);
  std::printf("%s\n", line);
  RecordProperty("report", line);
}

std::string Name(const ::testing::TestParamInfo<Route>& info) { return info.param.from + "To" + info.param.to; }

INSTANTIATE_TEST_SUITE_P(Easy, Routes, ::testing::ValuesIn(EveryRoute()), Name);
INSTANTIATE_TEST_SUITE_P(Tough, Routes, ::testing::ValuesIn(ToughSample()), Name);

}  // namespace
}  // namespace tr::testing
