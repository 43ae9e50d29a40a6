// Fuel in a driving run, through the cockpit's buttons on the virtual clock:
// the burn, the gauge, the low-fuel warning, the empty-tank pop-up, refuelling
// with gold, the fuel stations' pop-up and gold for a rewarded video.
#include <gtest/gtest.h>

#include "drive/playmode_fixture.h"
#include "game/ads/ads_manager.h"
#include "game/drive/vehicle_fuel.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

constexpr const char* kPopUp = "Canvas/PlayPanel/FuelPopUp";
constexpr const char* kRefill = "Canvas/PlayPanel/FuelPopUp/RefillFuelTank";
constexpr const char* kVideo = "Canvas/PlayPanel/FuelPopUp/WatchVideoAd";
constexpr const char* kClose = "Canvas/PlayPanel/FuelPopUp/CloseBtn";
constexpr const char* kStatus = "Canvas/PlayPanel/FuelRefilledOrNot";
constexpr const char* kStatusText = "Canvas/PlayPanel/FuelRefilledOrNot/Text";
constexpr const char* kNotEnoughGold = "NOT ENOUGH GOLD.\nWatch a video ad to earn gold.";

class Fuel : public PlayModeTest {
 protected:
  // Jeep 1 has a 60-unit tank and starts full on a fresh save.
  void Drive() {
    StartRun("start=Village,destination=Quarry,trailer=1,jeep=1");
    RunToCockpit();
    ASSERT_NE(Jeep(), nullptr);
    car = Jeep()->GetComponent<VehicleController>();
    fuel = Jeep()->GetComponent<VehicleFuel>();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(fuel, nullptr);
    ASSERT_NE(play->FuelImage, nullptr);
    gc = GameController::Instance();
  }
  bool IconRed() const { return play->FuelImage->color == Color(1, 0, 0, 1); }
  bool AlarmPlaying() const { return play->FuelImage->gameObject()->GetComponent<AudioSource>()->isPlaying(); }
  // Counts the frames over `seconds` in which the icon is red.
  int RedFrames(double seconds) {
    int red = 0;
    for (int i = 0; i < static_cast<int>(seconds * kFps); ++i) {
      Frames(1);
      red += IconRed() ? 1 : 0;
    }
    return red;
  }
  float StoredFuel() { return Prefs().GetFloat(prefkey::VehicleFuel(0)); }

  VehicleController* car = nullptr;
  VehicleFuel* fuel = nullptr;
  GameController* gc = nullptr;
};

TEST_F(Fuel, AFullTankOf60ShowsTheGaugeAtHalfScale) {
  Drive();
  EXPECT_EQ(car->fuelTankCapacity, 60.0f);
  EXPECT_EQ(car->fuel, 60.0f);
  EXPECT_EQ(play->FuelSlider->MaxValue, 60.0f);
  EXPECT_EQ(play->FuelSlider->value(), 30.0f);
  car->fuel = 20.0f;
  Frames(1);
  EXPECT_EQ(play->FuelSlider->value(), 10.0f) << "the gauge follows the tank every frame";
}

TEST_F(Fuel, TheEngineBurnsFuelOnlyWhileItTurns) {
  Drive();
  Run(2.0);
  EXPECT_EQ(car->fuel, 60.0f) << "a stopped engine burns nothing";
  EXPECT_TRUE(Click("Canvas/PlayPanel/EngineButton"));
  Run(2.0);
  ASSERT_TRUE(car->engineRunning());
  const float started = car->fuel;
  Run(10.0);
  // Idling for 10 s at the idle revolutions burns about rpm / 10000 x rate x 10 s.
  const float burnt = started - car->fuel;
  EXPECT_GT(burnt, 0.5f * car->minEngineRPM / 10000.0f * car->fuelConsumptionRate * 10.0f);
  EXPECT_LT(burnt, 2.0f * car->maxEngineRPM / 10000.0f * car->fuelConsumptionRate * 10.0f);
  EXPECT_LT(play->FuelSlider->value(), 30.0f);
}

// From 1.5 to 0.9 the warning starts once, and never again in the run, also
// after a refill and a new fall below 1.0.
TEST_F(Fuel, FallingBelowOneWarnsOncePerRun) {
  Drive();
  car->fuel = 1.5f;
  EXPECT_EQ(RedFrames(1.5), 0);
  EXPECT_FALSE(fuel->fuelWarningStarted);
  car->fuel = 0.9f;
  Frames(2);
  EXPECT_TRUE(fuel->fuelWarningStarted);
  EXPECT_TRUE(AlarmPlaying());
  // It blinks red and white every half second, and keeps on.
  const int red = RedFrames(4.0);
  EXPECT_GT(red, 0.4 * 4.0 * kFps);
  EXPECT_LT(red, 0.6 * 4.0 * kFps);
  // A refill stops it.
  gc->SetTotalCash(100);
  play->OpenFuelStation();
  Frames(1);
  EXPECT_TRUE(Click(kRefill));
  EXPECT_EQ(car->fuel, 60.0f);
  EXPECT_EQ(RedFrames(1.5), 0);
  EXPECT_FALSE(AlarmPlaying());
  // Below 1.0 again: no second warning.
  car->fuel = 0.8f;
  EXPECT_EQ(RedFrames(2.0), 0);
  EXPECT_FALSE(AlarmPlaying());
}

// Exactly 0 stops the engine and opens the pop-up once; an engine started on
// the empty tank dies again.
TEST_F(Fuel, AnEmptyTankStopsTheEngineAndOpensThePopUpOnce) {
  Drive();
  EXPECT_TRUE(Click("Canvas/PlayPanel/EngineButton"));
  Run(2.0);
  ASSERT_TRUE(car->engineRunning());
  EXPECT_FALSE(Active(kPopUp));
  car->fuel = 0.0f;
  Frames(2);
  EXPECT_FALSE(car->engineRunning());
  EXPECT_TRUE(play->IsFuelPopUpCoCalled);
  EXPECT_TRUE(Active(kPopUp));
  EXPECT_FALSE(Active(kClose)) << "only a refill or a video answers an empty tank";
  EXPECT_FALSE(fuel->fuelWarningStarted) << "the low-fuel warning is for a tank above 0";
  // Two blinks, then the icon stays red and the alarm stops.
  EXPECT_TRUE(AlarmPlaying());
  Run(2.2);
  EXPECT_TRUE(IconRed());
  EXPECT_FALSE(AlarmPlaying());
  // Hidden (the gas pedal does so while the engine runs), it does not come back by itself.
  ObjectAt(kPopUp)->SetActive(false);
  Run(2.0);
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_TRUE(play->IsFuelPopUpCoCalled);
  // Starting on the empty tank: the engine dies at once.
  EXPECT_TRUE(Click("Canvas/PlayPanel/EngineButton"));
  Run(2.0);
  EXPECT_FALSE(car->engineRunning());
  EXPECT_EQ(car->fuel, 0.0f);
}

// A run that starts on an empty or nearly empty tank opens the pop-up or
// warns when the cockpit shows, with the alarm sounding, not behind the loading panel.
TEST_F(Fuel, ARunStartedLowOrEmptyTellsOnceTheCockpitShows) {
  for (float stored : {0.0f, 0.5f}) {
    SCOPED_TRACE(stored);
    SetPrefsStore(MakeMemoryPrefsStore());
    Prefs().SetFloat(prefkey::VehicleFuel(0), stored);
    StartRun("start=Village,destination=Quarry,trailer=1,jeep=1");
    Run(1.0);
    ASSERT_TRUE(Active("Canvas/LoadingPanel"));
    EXPECT_FALSE(play->IsFuelPopUpCoCalled);
    EXPECT_FALSE(Active(kPopUp));
    RunToCockpit();
    car = Jeep()->GetComponent<VehicleController>();
    EXPECT_EQ(car->fuel, stored);
    EXPECT_EQ(play->IsFuelPopUpCoCalled, stored == 0.0f);
    EXPECT_EQ(Active(kPopUp), stored == 0.0f);
    EXPECT_EQ(Jeep()->GetComponent<VehicleFuel>()->fuelWarningStarted, stored > 0.0f);
    EXPECT_TRUE(AlarmPlaying());
  }
}

// Gold 99 and 100 at the price of 100: an error and nothing else, or a full
// tank for all the gold.
TEST_F(Fuel, RefillingCostsThePriceAndNeedsEnoughGold) {
  Drive();
  ASSERT_EQ(play->ReFillFuelTankAmount, 100);
  car->fuel = 0.0f;
  Frames(2);
  ASSERT_TRUE(Active(kPopUp));
  gc->SetTotalCash(99);
  EXPECT_TRUE(Click(kRefill));
  EXPECT_EQ(gc->GetTotalCash(), 99);
  EXPECT_EQ(car->fuel, 0.0f);
  EXPECT_EQ(TextAt(kStatusText), kNotEnoughGold);
  EXPECT_TRUE(Active(kStatus));
  EXPECT_TRUE(Active(kPopUp)) << "the pop-up stays for another try";
  Run(2.2);
  EXPECT_FALSE(Active(kStatus));
  EXPECT_TRUE(IconRed());

  gc->SetTotalCash(100);
  EXPECT_TRUE(Click(kRefill));
  EXPECT_EQ(gc->GetTotalCash(), 0);
  EXPECT_EQ(TextAt("Canvas/PlayPanel/Gold/Text"), "0");
  EXPECT_EQ(car->fuel, 60.0f);
  EXPECT_EQ(StoredFuel(), 60.0f);
  EXPECT_EQ(TextAt(kStatusText), "FUEL TANK REFILLED");
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_FALSE(IconRed());
  EXPECT_FALSE(AlarmPlaying());
  EXPECT_FALSE(play->IsFuelPopUpCoCalled);
  Run(2.2);
  EXPECT_FALSE(Active(kStatus));
  // Re-armed: the next empty tank opens the pop-up again.
  car->fuel = 0.0f;
  Frames(2);
  EXPECT_TRUE(Active(kPopUp));
}

// A fuel station offers the pop-up with a close button; a full tank still pays.
TEST_F(Fuel, AFuelStationOpensThePopUpWithItsCloseButton) {
  Drive();
  play->OpenFuelStation();
  Frames(1);
  EXPECT_TRUE(Active(kPopUp));
  EXPECT_TRUE(Active(kClose));
  EXPECT_TRUE(Click(kClose));
  EXPECT_FALSE(Active(kPopUp));
  play->OpenFuelStation();
  Frames(1);
  gc->SetTotalCash(150);
  EXPECT_TRUE(Click(kRefill));
  EXPECT_EQ(gc->GetTotalCash(), 50);
  EXPECT_EQ(car->fuel, 60.0f);
}

// The video button asks the ad manager for "PlayFreeCash"; a watched video
// pays exactly 25 gold and no fuel, one that fails to show nothing.
TEST_F(Fuel, TheRewardedVideoPays25GoldAndNoFuel) {
  device::ForceReachability(device::ReachabilityForce::On);
  AdsManager* ads = Instantiate("Managers/AdsManager")->GetComponent<AdsManager>();
  ASSERT_NE(ads, nullptr);
  AdNetworkSimulator::Settings().loadLatency = 0.0;
  AdNetworkSimulator::Settings().initLatency = 0.0;
  Drive();
  ads->InitializeAdSdk(true);
  Run(4.0);
  car->fuel = 0.0f;
  Frames(2);
  ASSERT_TRUE(Active(kPopUp));
  struct Case {
    bool showFails;
    int gold;
    const char* message;
  } cases[] = {{false, 25, "25 GOLD BRICKS ADDED"}, {true, 0, "AD SKIPPED OR NOT AVAILABLE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    AdNetworkSimulator::Settings().showFails = c.showFails;
    gc->SetTotalCash(40);
    EXPECT_TRUE(Click(kVideo));
    for (int i = 0; i < 15 * static_cast<int>(kFps) && TextAt(kStatusText) != c.message; ++i) Frames(1);
    EXPECT_EQ(TextAt(kStatusText), c.message);
    EXPECT_EQ(gc->GetTotalCash(), 40 + c.gold);
    EXPECT_EQ(car->fuel, 0.0f);
    EXPECT_EQ(ads->RewardedAdFor, "");
    Run(3.0);
  }
  device::ForceReachability(device::ReachabilityForce::None);
}

}  // namespace
}  // namespace tr::testing
