// The picker with the game's own ad manager on the simulated ad network: the
// start-up asks for no ad even when one is loaded; a later change waits
// behind its panel until the shown interstitial is closed.
#include "environment_fixture.h"
#include "game/ads/ads_manager.h"
#include "platform/ads.h"
#include "platform/device.h"

namespace tr::testing {
namespace {

class PickerWithAds : public EnvironmentScene {
 protected:
  void SetUp() override {
    EnvironmentScene::SetUp();
    SetInterstitialGate(nullptr);  // the real ad manager
    device::ForceReachability(device::ReachabilityForce::On);
    AdNetworkSimulator::Reset();
    ASSERT_TRUE(Load());
    // Ads load at once and stay on screen until closed.
    AdNetworkSimulator::Settings().loadLatency = 0.0;
    AdNetworkSimulator::Settings().viewerClosesAds = false;
    ASSERT_TRUE(Click("Canvas/AdsButton"));  // starts the ads SDK
    manager = AdsManager::Existing();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    EnvironmentScene::TearDown();
    device::ForceReachability(device::ReachabilityForce::None);
    AdNetworkSimulator::Reset();
  }
  static bool AdOnScreen() { return AdNetworkSimulator::Presentation().fullScreen.has_value(); }
  AdsManager* manager = nullptr;
};

TEST_F(PickerWithAds, TheStartUpShowsNoAdEvenWithOneLoaded) {
  Seconds(1.5);
  ASSERT_TRUE(manager->IsInterstitialAdReadyToShow());
  Seconds(0.6);  // the picker sets up
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Noon");
  EXPECT_EQ(sky()->WeatherPresetName(), "Cloudy 2");
  Seconds(3.0);
  EXPECT_FALSE(AdOnScreen());
  EXPECT_FALSE(Active("AdsManager/Canvas/AdMayAppearPanel"));
  EXPECT_TRUE(manager->IsInterstitialAdReadyToShow());  // still unused
}

TEST_F(PickerWithAds, AChangeIsAppliedOnlyOnceTheInterstitialIsClosed) {
  Seconds(2.1);
  ASSERT_TRUE(manager->IsInterstitialAdReadyToShow());
  ASSERT_TRUE(Click(WeatherButton("HeavyRain")));
  EXPECT_TRUE(Active(kWeatherPanel));
  Seconds(1.1);  // the panel's second, then the ad manager's notice
  EXPECT_TRUE(Active("AdsManager/Canvas/AdMayAppearPanel"));
  EXPECT_FALSE(manager->MoveOnAfterAd());
  Seconds(1.0);
  ASSERT_TRUE(AdOnScreen());
  EXPECT_EQ(AdNetworkSimulator::Presentation().fullScreen->adUnitId, "tumbleridge-interstitial");  // the normal slot

  Seconds(20.0);  // the viewer takes their time
  EXPECT_EQ(Prefs().GetString("Weather"), "LightClouds");
  EXPECT_EQ(sky()->WeatherPresetName(), "Cloudy 2");
  EXPECT_TRUE(Active(kWeatherPanel));

  ASSERT_TRUE(AdNetworkSimulator::Close());
  Frames(3);
  EXPECT_EQ(Prefs().GetString("Weather"), "HeavyRain");
  EXPECT_EQ(sky()->WeatherPresetName(), "Heavy Rain");
  Seconds(0.6);
  EXPECT_FALSE(Active(kWeatherPanel));
}

TEST_F(PickerWithAds, WithoutInternetTheChangeGoesOnAfterThePanelsSecond) {
  Seconds(2.1);
  device::ForceReachability(device::ReachabilityForce::Off);
  ASSERT_TRUE(Click(TimeButton("Sunset")));
  Seconds(1.1);
  EXPECT_FALSE(AdOnScreen());
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Sunset");
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 17.75f);
}

}  // namespace
}  // namespace tr::testing
