#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads.h"

namespace tr::testing {

// Resets the SDK before and after every test; no load latency unless a test
// sets one, so most tests only need a pump to see results.
class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AdNetworkSimulator::Reset();
    AdNetworkSimulator::Settings().loadLatency = 0.0;
    AdNetworkSimulator::Settings().initLatency = 0.0;
  }
  void TearDown() override { AdNetworkSimulator::Reset(); }

  // Pumps `seconds` in `steps` equal frames.
  static void Pump(double seconds = 0.0, int steps = 1) {
    for (int i = 0; i < steps; ++i) MobileAds::Update(seconds / steps);
  }

  struct InterstitialResult {
    bool called = false;
    std::shared_ptr<InterstitialAd> ad;
    std::optional<LoadAdError> error;
  };
  struct RewardedResult {
    bool called = false;
    std::shared_ptr<RewardedAd> ad;
    std::optional<LoadAdError> error;
  };

  static std::shared_ptr<InterstitialResult> LoadInterstitial(const std::string& unit) {
    auto r = std::make_shared<InterstitialResult>();
    InterstitialAd::Load(unit, AdRequest{}, [r](std::shared_ptr<InterstitialAd> ad, std::optional<LoadAdError> e) {
      r->called = true;
      r->ad = std::move(ad);
      r->error = std::move(e);
    });
    return r;
  }
  static std::shared_ptr<RewardedResult> LoadRewarded(const std::string& unit) {
    auto r = std::make_shared<RewardedResult>();
    RewardedAd::Load(unit, AdRequest{}, [r](std::shared_ptr<RewardedAd> ad, std::optional<LoadAdError> e) {
      r->called = true;
      r->ad = std::move(ad);
      r->error = std::move(e);
    });
    return r;
  }

  // A loaded ad, or a test failure.
  static std::shared_ptr<InterstitialAd> LoadedInterstitial(const std::string& unit = "inter-1") {
    auto r = LoadInterstitial(unit);
    Pump();
    EXPECT_TRUE(r->ad) << "interstitial did not load";
    return r->ad;
  }
  static std::shared_ptr<RewardedAd> LoadedRewarded(const std::string& unit = "rewarded-1") {
    auto r = LoadRewarded(unit);
    Pump();
    EXPECT_TRUE(r->ad) << "rewarded ad did not load";
    return r->ad;
  }

  // Records the full-screen events of an ad as text, in order.
  static std::shared_ptr<std::vector<std::string>> Record(FullScreenAd& ad) {
    auto log = std::make_shared<std::vector<std::string>>();
    ad.OnAdFullScreenContentOpened += [log] { log->push_back("opened"); };
    ad.OnAdFullScreenContentClosed += [log] { log->push_back("closed"); };
    ad.OnAdFullScreenContentFailed += [log](const AdError& e) { log->push_back("failed " + e.ToString()); };
    ad.OnAdClicked += [log] { log->push_back("clicked"); };
    ad.OnAdImpressionRecorded += [log] { log->push_back("impression"); };
    return log;
  }
};

}  // namespace tr::testing
