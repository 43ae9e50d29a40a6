// The ad manager from the game's own template, inside a headless engine on
// the virtual clock, with the simulated ad network and forced reachability.
#pragma once

#include <string>
#include <vector>

#include "game/ads/ads_manager.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "support/app_fixture.h"

namespace tr::testing {

// Every banner made, hidden and loaded, and every full-screen slot ready:
// the ad manager once the SDK has started and all its loads came back.
inline void ExpectAllLoaded(const AdsManager& ads) {
  for (const BannerAd& b : ads.bannerAd) {
    ASSERT_NE(b.BannerAdView(), nullptr);
    EXPECT_FALSE(b.BannerAdView()->IsVisible());
    EXPECT_TRUE(b.isBannerAdLoaded());
  }
  EXPECT_TRUE(ads.IsInterstitialAdReadyToShow());
  EXPECT_TRUE(ads.IsInterstitialSpecialAdReadyToShow());
  EXPECT_TRUE(ads.IsRewardedAdReadyToShow());
  EXPECT_TRUE(ads.IsRewardedSpecialAdReadyToShow());
}

class AdsManagerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    device::ForceReachability(device::ReachabilityForce::On);
    GameObject* g = Instantiate("Managers/AdsManager");
    ASSERT_NE(g, nullptr);
    ads = g->GetComponent<AdsManager>();
    ASSERT_NE(ads, nullptr);
    ASSERT_EQ(AdsManager::Existing(), ads);
    // Quick, predictable network: results in the frame after the request,
    // ads on screen until a test closes them.
    AdNetworkSettings& s = AdNetworkSimulator::Settings();
    s.loadLatency = 0.0;
    s.initLatency = 0.0;
    s.viewerClosesAds = false;
  }
  void TearDown() override {
    AppTest::TearDown();
    device::ForceReachability(device::ReachabilityForce::None);
  }

  // The SDK started with consent and every slot and banner loaded.
  void StartAds() {
    ads->InitializeAdSdk(true);
    Seconds(0.5 * static_cast<double>(ads->bannerAd.size()) + 0.5);
  }

  // Times (SDK clock) of the load requests for one ad unit.
  static std::vector<double> RequestTimes(const std::string& unit) {
    std::vector<double> out;
    for (const AdLoadRecord& r : AdNetworkSimulator::LoadRequests())
      if (r.adUnitId == unit) out.push_back(r.time);
    return out;
  }
  static size_t Requests(const std::string& unit) { return RequestTimes(unit).size(); }

  // The ad unit on screen, or "" with none.
  static std::string OnScreen() {
    auto p = AdNetworkSimulator::Presentation();
    return p.fullScreen ? p.fullScreen->adUnitId : std::string();
  }

  bool NoticeUp() { return Active("AdsManager/Canvas/AdMayAppearPanel"); }
  bool PopupUp() { return Active("AdsManager/Canvas/NoInternetPopup"); }

  AdsManager* ads = nullptr;
};

}  // namespace tr::testing
