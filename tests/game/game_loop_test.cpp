// The whole game loop through the player's buttons, with the autopilot at the
// wheel: the menu, the job setup, the drive to the trailer, the cargo zone and
// the finish bay, the payout, home to the menu without its intro showing the
// new gold and keeping the jeep's fuel, and a second job. A job lost in
// "Tough" restarts from the game-over page with the same job.
#include <gtest/gtest.h>

#include "game/drive/autopilot.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/pref_keys.h"
#include "game/world/cargo.h"
#include "game/world/trailer.h"
#include "menu_fixture.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

class GameLoop : public MenuScene {
 protected:
  // From the main screen: trailer `trailer` (1..3), start, destination, the search, LET'S PLAY, the drive's cockpit.
  void SetUpJob(int trailer, const std::string& from, const std::string& to) {
    ASSERT_TRUE(Click("Canvas/MainScreenPanel/PlayBtn"));
    for (int i = 1; i < trailer; ++i) ASSERT_TRUE(Click("Canvas/TrailerSlectionPanel/RightArrow"));
    ASSERT_TRUE(Click("Canvas/TrailerSlectionPanel/SelectTrailerBtn"));
    ASSERT_TRUE(Click("Canvas/LocationPanel/Map/Buttons/" + from));
    ASSERT_TRUE(Click("Canvas/LocationPanel/LocationSelectedBtn"));
    ASSERT_TRUE(Click("Canvas/DestinationPanel/Map/Buttons/" + to));
    ASSERT_TRUE(Click("Canvas/DestinationPanel/DestinationSelectedBtn"));
    for (int i = 0; i < 12 * 60 && !Active("Canvas/SearchingJobPanel/JobTaken"); ++i) Frames(1);
    ASSERT_TRUE(Click("Canvas/SearchingJobPanel/JobTaken/LetsPlayBtn"));
    ASSERT_TRUE(RunUntilScene("PlayMode", 4.0));
    for (int i = 0; i < 8 * 60 && !Active("Canvas/PlayPanel"); ++i) Frames(1);
    ASSERT_TRUE(Active("Canvas/PlayPanel"));
    EXPECT_EQ(GameController::StartingLocation, from);
    EXPECT_EQ(GameController::DestinationLocation, to);
    EXPECT_EQ(GameController::CurrentTrailer, trailer);
  }
  // Drives one leg; "" when the jeep arrived, else the reason.
  std::string DriveLeg(Autopilot::Leg leg) {
    Autopilot* p = FindObjectOfType<Autopilot>();
    if (!p) p = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
    p->Trace = std::getenv("TR_AUTOPILOT_TRACE") != nullptr;
    std::string error;
    if (!p->Begin(leg, &error)) return error;
    for (int i = 0; i < 900 * 60 && p->status() == Autopilot::Status::Driving; ++i) Frames(1);
    return p->status() == Autopilot::Status::Arrived ? "" : p->failure();
  }
  VehicleController* Car() {
    auto* h = FindObjectOfType<GamePlayVehiclesHandler>();
    return h && h->Vehicle ? h->Vehicle->GetComponent<VehicleController>() : nullptr;
  }
  // The legs of a whole job in "Easy" with job `job`, to the payout; the gold it paid.
  int DriveJob(int job) {
    EXPECT_EQ(DriveLeg(Autopilot::Leg::Trailer), "");
    EXPECT_EQ(DriveLeg(Autopilot::Leg::Cargo), "");
    EXPECT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job" + std::to_string(job)));
    EXPECT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
    EXPECT_TRUE(Click("Canvas/ModeSelectionPanel/EasyMode"));
    const int before = Gold();
    EXPECT_EQ(DriveLeg(Autopilot::Leg::Finish), "");
    auto* play = FindObjectOfType<PlayController>();
    const int paid = GameController::JobRewardAmount + play->StoppedAtCheckPointReward + play->OnTimeBonus -
                     play->NotStoppedAtCheckPointReward - play->RecklessDeduction;
    EXPECT_EQ(Gold(), before + paid) << "paid by the formula and saved";
    EXPECT_FLOAT_EQ(Prefs().GetFloat(prefkey::VehicleFuel(GameController::Instance()->GetTruckData("CurrentTruck"))), Car()->fuel)
        << "the fuel is stored";
    for (int i = 0; i < 15 * 60 && !Active("Canvas/CompletePanel"); ++i) Frames(1);
    EXPECT_TRUE(Active("Canvas/CompletePanel"));
    return paid;
  }
  // The complete panel's home button, back to the menu's main screen.
  void Home() {
    ASSERT_TRUE(Click("Canvas/CompletePanel/HomeBtn"));
    ASSERT_TRUE(RunUntilScene("GamePlay", 4.0));
    Frames(2);
    menu = FindObjectOfType<GamePlayUIController>(true);
    for (int i = 0; i < 4 * 60 && !Active(kMain); ++i) Frames(1);
    ASSERT_TRUE(Active(kMain));
  }
  int Gold() { return GameController::Instance()->GetTotalCash(); }
  // A launch after the first and after the tutorial: the menu with its intro, skipped.
  void StartMenu() {
    LaterColdStart();
    Prefs().SetString(prefkey::IsTutorial, prefkey::No);
    ASSERT_TRUE(Load());
    for (int i = 0; i < 8 * 60 && !Active("Canvas/SkipIntroBtn"); ++i) Frames(1);
    ASSERT_TRUE(Click("Canvas/SkipIntroBtn"));
    Seconds(1.0);
    ASSERT_TRUE(Active(kMain));
  }
};

TEST_F(GameLoop, TwoJobsFromTheMenuAndBack) {
  StartMenu();
  const int start = Gold();

  SetUpJob(1, "Village", "Harbour");
  const int first = DriveJob(0);
  const float fuelLeft = Car()->fuel;
  EXPECT_LT(fuelLeft, Car()->fuelTankCapacity) << "the drive burnt fuel";
  Home();
  EXPECT_FALSE(Active("Canvas/SkipIntroBtn")) << "no intro on the way back";
  EXPECT_FALSE(menu->IntroTruck && menu->IntroTruck->activeInHierarchy()) << "nor its drive-in";
  EXPECT_EQ(Gold(), start + first);
  EXPECT_EQ(TextAt("Canvas/MainScreenPanel/Gold/Amount"), std::to_string(start + first)) << "the new gold is shown";
  EXPECT_FLOAT_EQ(Prefs().GetFloat(prefkey::VehicleFuel(0)), fuelLeft) << "the jeep's fuel is kept";

  SetUpJob(2, "Harbour", "Village");
  EXPECT_FLOAT_EQ(Car()->fuel, fuelLeft) << "the second job starts on the fuel the first left";
  const int second = DriveJob(3);
  Home();
  EXPECT_EQ(Gold(), start + first + second);
  EXPECT_EQ(TextAt("Canvas/MainScreenPanel/Gold/Amount"), std::to_string(start + first + second));
}

TEST_F(GameLoop, ARestartFromGameOverKeepsTheJob) {
  StartMenu();
  SetUpJob(3, "Quarry", "Village");
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Trailer), "");
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Cargo), "");
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job2"));
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/ToughMode"));
  const std::string title = GameController::JobTitle;
  const int reward = GameController::JobRewardAmount;
  Seconds(2.0);
  // The load comes off: its pieces dropped beside the trailer.
  auto* play = FindObjectOfType<PlayController>();
  GameObject* load = play->Trailer->FindChild("CargoItems/" + CargoName(play->jobDetails[2]->cargoItems));
  ASSERT_NE(load, nullptr);
  std::vector<Rigidbody*> pieces = load->GetComponentsInChildren<Rigidbody>();
  ASSERT_FALSE(pieces.empty());
  pieces[0]->transform().SetParent(nullptr, true);
  pieces[0]->transform().setPosition(play->Trailer->transform().TransformPoint(Vec3(3.0f, 1.0f, 0)));
  pieces[0]->WakeUp();
  for (int i = 0; i < 10 * 60 && !Active("Canvas/GameOverPanel"); ++i) Frames(1);
  ASSERT_TRUE(Active("Canvas/GameOverPanel"));
  ASSERT_TRUE(Click("Canvas/GameOverPanel/GameOverHolder/RestartBtn"));
  ASSERT_TRUE(Click("Canvas/GameOverPanel/GameOverModeSelection/Easy"));
  Frames(3);
  for (int i = 0; i < 8 * 60 && !Active("Canvas/PlayPanel"); ++i) Frames(1);
  ASSERT_EQ(ActiveSceneName(), "PlayMode");
  EXPECT_EQ(GameController::JobTitle, title);
  EXPECT_EQ(GameController::JobRewardAmount, reward);
  EXPECT_EQ(GameController::StartingLocation, "Quarry");
  EXPECT_EQ(GameController::DestinationLocation, "Village");
  EXPECT_EQ(TextAt("Canvas/PausePanel/PauseJobDescriptionSection/JobTitleText"), title);
  // The same job again, without the cargo panel: hitch and deliver.
  const int before = Gold();
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Trailer), "");
  EXPECT_FALSE(Active("Canvas/JobCargoSelectionPanel"));
  ASSERT_EQ(DriveLeg(Autopilot::Leg::Finish), "");
  play = FindObjectOfType<PlayController>();
  // The load rode on the bed all the way.
  GameObject* again = play->Trailer->FindChild("CargoItems/" + CargoName(play->jobDetails[2]->cargoItems));
  ASSERT_NE(again, nullptr);
  for (Transform* piece : again->transform().children()) {
    const Vec3 local = play->Trailer->transform().InverseTransformPoint(piece->position());
    EXPECT_LT(std::fabs(local.x), 2.0f) << piece->gameObject()->name();
    EXPECT_GT(local.y, -0.5f) << piece->gameObject()->name();
    EXPECT_LT(std::fabs(local.z), 5.0f) << piece->gameObject()->name();
  }
  EXPECT_EQ(Gold(), before + reward + play->StoppedAtCheckPointReward + play->OnTimeBonus - play->NotStoppedAtCheckPointReward -
                        play->RecklessDeduction);
}

}  // namespace
}  // namespace tr::testing
