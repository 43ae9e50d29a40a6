// The autopilot drives a whole job by the jeep's own inputs: to the trailer
// and hitched, into the cargo zone, and over the roads into the finish bay.
#include "drive/autopilot_fixture.h"

#include "game/world/trailer.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

TEST_F(AutopilotTest, DrivesAWholeJobToThePayout) {
  StartRun("start=Village,destination=Harbour,trailer=1,jeep=1");
  RunToCockpit();
  const Vec3 spawn = Jeep()->transform().position();
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Trailer), "");
  EXPECT_TRUE(Trailer()->GetComponent<TrailerScriptUpdated>()->IsTrailerAttached);
  EXPECT_GT(Horizontal(Jeep()->transform().position(), spawn), 5.0f) << "driven, not placed";
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Cargo), "");
  EXPECT_EQ(Time::timeScale(), 0.0f);
  ASSERT_TRUE(PickJob(0, "Easy"));
  const int before = Gold();
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Finish), "");
  const int expected = GameController::JobRewardAmount + play->StoppedAtCheckPointReward + play->OnTimeBonus -
                       play->NotStoppedAtCheckPointReward - play->RecklessDeduction;
  EXPECT_EQ(Gold(), before + expected);
  Log("finish leg: " + std::to_string(Pilot()->distance()) + " m in " + std::to_string(Pilot()->drivingTime()) + " s");
}

}  // namespace
}  // namespace tr::testing
