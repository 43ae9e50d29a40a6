// The ads SDK inside a running engine: per-frame pump, script steps, scene settings.
#include <gtest/gtest.h>

#include "engine/ads/ads_system.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Checks the ads SDK as a booted engine drives it: running frames moves the SDK's clock and
// delivers queued callbacks, with no hand-made pump. SetUp boots an engine, which also resets the
// SDK, so the tests start from default settings. They then change the simulated network through
// Settings(), the ads script command or a SimulatedAdNetwork component, and read the outcome back
// from Settings() or from load callbacks.
class AdsEngine : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Boot(content.path());
  }
};

TEST_F(AdsEngine, SystemPumpsTheSdkInRealTimeEvenWhilePaused) {
  ASSERT_NE(FindSystem<AdsSystem>(), nullptr);
  AdNetworkSimulator::Settings().loadLatency = 0.5;
  bool loaded = false;
  InterstitialAd::Load("inter", AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, std::optional<LoadAdError>) {
    loaded = ad != nullptr;
  });
  // A time scale of zero stops game time, so the load can complete only if the pump runs on real
  // time.
  Time::setTimeScale(0.0f);
  Frames(20);  // 1/3 s
  EXPECT_FALSE(loaded);
  // At 60 frames a second, 20 frames are about 0.33 s, short of the 0.5 s latency, and 40 are
  // about 0.67 s, past it.
  Frames(20);
  EXPECT_TRUE(loaded);
  EXPECT_NEAR(MobileAds::Now(), 40.0 / 60.0, 1e-4);
}

TEST_F(AdsEngine, EventsArriveInsideTheFrameFromComponentsNeverFromTheCall) {
  AdNetworkSimulator::Settings().loadLatency = 0.0;
  int calls = 0;
  RewardedAd::Load("rew", AdRequest{}, [&](std::shared_ptr<RewardedAd>, std::optional<LoadAdError>) { ++calls; });
  EXPECT_EQ(calls, 0);
  Frames(1);
  EXPECT_EQ(calls, 1);
}

TEST_F(AdsEngine, BootingAnEngineStartsTheSdkAfresh) {
  AppLovin::SetHasUserConsent(true);
  AdNetworkSimulator::Settings().fill = AdFill::None;
  bool called = false;
  InterstitialAd::Load("inter", AdRequest{}, [&](auto, auto) { called = true; });
  // The second boot happens with consent recorded, fill changed and a load pending, and all three
  // must be gone afterwards.
  Boot(content.path());
  EXPECT_TRUE(AdConsent::Recorded().calls.empty());
  EXPECT_EQ(AdNetworkSimulator::Settings().fill, AdFill::All);
  Frames(60);
  EXPECT_FALSE(called);
}

TEST_F(AdsEngine, ScriptStepsReachTheSimulatedNetwork) {
  const ScriptCommand* ads = FindScriptCommand("ads");
  ASSERT_NE(ads, nullptr);
  // The command gets only the words after "ads" and returns an empty string on success. A rejected
  // value, as in the last call, leaves the earlier setting in place.
  EXPECT_EQ((*ads)({"fill", "interstitial"}), "");
  EXPECT_EQ((*ads)({"reward", "close"}), "");
  EXPECT_EQ((*ads)({"show-fails", "on"}), "");
  EXPECT_EQ(AdNetworkSimulator::Settings().fill, AdFill::Interstitial);
  EXPECT_EQ(AdNetworkSimulator::Settings().reward, RewardOutcome::Close);
  EXPECT_TRUE(AdNetworkSimulator::Settings().showFails);
  EXPECT_NE((*ads)({"fill", "everything"}), "");
  EXPECT_EQ(AdNetworkSimulator::Settings().fill, AdFill::Interstitial);
}

TEST_F(AdsEngine, SceneDataSetsTheSimulatedNetwork) {
  WriteContent("scenes/Ads.json", R"({
    "objects": [ { "name": "AdNetwork", "components": [ {
      "type": "SimulatedAdNetwork", "Fill": "rewarded", "LoadLatency": 2, "ShowFails": true,
      "Reward": "close", "AdDuration": 7.5, "ViewerClosesAds": false, "NoFillAdUnits": ["special-rewarded"] } ] } ]
  })");
  ASSERT_TRUE(engine->LoadSceneNow("Ads"));
  // No frame has run since the scene loaded, so the component must apply its fields during the
  // load itself.
  const AdNetworkSettings& s = AdNetworkSimulator::Settings();
  EXPECT_EQ(s.fill, AdFill::Rewarded);
  EXPECT_DOUBLE_EQ(s.loadLatency, 2.0);
  EXPECT_TRUE(s.showFails);
  EXPECT_EQ(s.reward, RewardOutcome::Close);
  EXPECT_DOUBLE_EQ(s.adDuration, 7.5);
  EXPECT_FALSE(s.viewerClosesAds);
  // Each name in NoFillAdUnits becomes a per-unit override of false.
  EXPECT_EQ(s.unitFill, (std::map<std::string, bool>{{"special-rewarded", false}}));
}

TEST_F(AdsEngine, BadSceneSettingIsAnErrorAndChangesNothing) {
  WriteContent("scenes/BadAds.json", R"({
    "objects": [ { "name": "AdNetwork", "components": [ { "type": "SimulatedAdNetwork", "Fill": "most" } ] } ]
  })");
  std::string error;
  EXPECT_FALSE(engine->LoadSceneNow("BadAds", &error));
  EXPECT_NE(error.find("Fill"), std::string::npos) << error;
  EXPECT_EQ(AdNetworkSimulator::Settings().fill, AdFill::All);
}

TEST_F(AdsEngine, NegativeTimesFromDataFallBackToDefaults) {
  GameObject* g = GameObject::Create("AdNetwork");
  auto* net = g->AddComponent<SimulatedAdNetwork>();
  net->LoadLatency = -3;
  net->AdDuration = -1;
  // The fields were set after AddComponent, so Apply() is called by hand to push them. Comparing
  // with a default AdNetworkSettings keeps the test valid if the defaults change.
  net->Apply();
  EXPECT_DOUBLE_EQ(AdNetworkSimulator::Settings().loadLatency, AdNetworkSettings{}.loadLatency);
  EXPECT_DOUBLE_EQ(AdNetworkSimulator::Settings().adDuration, AdNetworkSettings{}.adDuration);
}

}  // namespace
}  // namespace tr::testing
