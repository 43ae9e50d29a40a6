// The consent scene on the game's content with the real managers: the
// connection wait decided by the remote "isOffline", and the ads service
// started with consent when the scene ends, which then makes the banners
// and loads the four slots.
#include <chrono>
#include <thread>

#include "engine/services/services_system.h"
#include "game/ads/ads_manager.h"
#include "game/services/firebase_manager.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "platform/services.h"
#include "platform/web.h"
#include "ads_fixture.h"
#include "services/config_server.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

// Runs the consent scene with a forced connection state and a local config server. A test loads
// the scene, moves game time with Seconds or Frames, and reads back the recorded consent and ad
// loads. The two remote-value tests go through LoadWithRemoteValues, which has to finish before
// game time moves.
class ConsentSceneTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Tests start online whatever the machine's real network is. The offline tests override this
    // with Off before they load the scene.
    device::ForceReachability(device::ReachabilityForce::On);
  }
  void TearDown() override {
    AppTest::TearDown();
    // The forced state is not part of the fixture object, so without this reset the next test
    // would inherit it.
    device::ForceReachability(device::ReachabilityForce::None);
    web::Shutdown();
    server.Stop();
  }
  ::testing::AssertionResult Load(const std::string& name) {
    std::string error;
    if (engine->LoadSceneNow(name, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
  }
  // Loads the consent scene with its services pointed at the local server
  // and lets the remote values arrive before any time passes (frames of
  // zero length), as a quick network would.
  void LoadWithRemoteValues(const nlohmann::json& document) {
    // Set before the settings are applied, so the first fetch from this server already gets the
    // test's values.
    server.SetDocument(document);
    ASSERT_TRUE(Load("Consent"));
    auto* settings = ObjectAt("FirebaseManager")->GetComponent<ServicesSettings>();
    ASSERT_NE(settings, nullptr);
    // The server's address is known only at run time, so it replaces the one from the scene file
    // and Apply then puts it to use.
    settings->RemoteConfigUrl = server.configUrl();
    settings->Apply();
    FirebaseManager* fm = FirebaseManager::Existing();
    ASSERT_NE(fm, nullptr);
    // The limit runs on the real clock because game time stands still in the loop; a limit in game
    // time would not be reached.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fm->appliedCount() == 0 && std::chrono::steady_clock::now() < end) {
      Frames(1, 0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(fm->appliedCount(), 1);
    // Confirms that the wait used up no game time, so a following Seconds(1.1) still counts from
    // the scene's start.
    ASSERT_LT(Time::realtimeSinceStartup(), 0.01);
  }
  const std::string popup = "AdsManager/Canvas/NoInternetPopup";
  test::ConfigServer server;
};

TEST_F(ConsentSceneTest, ARemoteIsOfflineLetsTheLaunchGoOnWithoutAConnection) {
  // Comes before the load, so the scene starts without a connection and has to rely on the remote
  // value.
  device::ForceReachability(device::ReachabilityForce::Off);
  LoadWithRemoteValues({{"isOffline", true}});
  EXPECT_TRUE(FirebaseManager::Existing()->IsOffline);
  Seconds(1.1);
  EXPECT_FALSE(Active(popup));
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));
}

TEST_F(ConsentSceneTest, ARemoteIsOfflineOfFalseHoldsTheLaunchUntilTheConnectionIsBack) {
  device::ForceReachability(device::ReachabilityForce::Off);
  LoadWithRemoteValues({{"isOffline", false}, {"autoAdBrakeInterval", 60}});
  // A second value from the same document shows that it was applied; a false flag alone might look
  // the same as one that was not set.
  EXPECT_EQ(FirebaseManager::Existing()->AutoAdBrakeInterval, 60);
  Seconds(1.1);
  EXPECT_TRUE(Active(popup));
  EXPECT_FALSE(Active("Canvas/PrivacyPanel"));
  // With the 1.1 s before it, the pop-up has held for 21.1 s of game time: the wait does not run
  // out by itself.
  Seconds(20);
  EXPECT_TRUE(Active(popup));
  device::ForceReachability(device::ReachabilityForce::On);
  Frames(2);
  EXPECT_FALSE(Active(popup));
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));
}

TEST_F(ConsentSceneTest, AcceptingStartsTheAdsWithConsentAndTheyLoadDuringTheLoadingPanel) {
  ASSERT_TRUE(Load("Consent"));
  AdsManager* ads = AdsManager::Existing();
  ASSERT_NE(ads, nullptr);
  Seconds(1.1);
  EXPECT_FALSE(MobileAds::IsInitialized());
  EXPECT_TRUE(AdConsent::Recorded().calls.empty()) << "no consent is passed before the player accepts";
  ASSERT_TRUE(Click("Canvas/PrivacyPanel/AcceptButton"));

  const AdConsentRecord& consent = AdConsent::Recorded();
  // No frames are stepped here between the click and these checks. The do-not-sell flag has the
  // opposite sense to consent, so accepting gives false there and true in the others.
  EXPECT_EQ(consent.appLovinHasUserConsent, true);
  EXPECT_EQ(consent.appLovinDoNotSell, false);
  EXPECT_EQ(consent.liftoffCcpaStatus, true);
  EXPECT_EQ(consent.liftoffGdprStatus, true);
  EXPECT_EQ(consent.liftoffGdprMessageVersion, "v1.0.0");
  EXPECT_EQ(consent.Metadata("gdpr.consent"), true);
  EXPECT_EQ(consent.Metadata("privacy.consent"), true);
  EXPECT_EQ(MobileAds::GetRequestConfiguration().maxAdContentRating, MaxAdContentRating::MA);

  // Within the loading panel's 5 s: both banners (hidden) and all four slots.
  Seconds(4.5);
  // After 4.5 of the 5 s the scene has not changed yet, which places the loads below inside the
  // loading panel's time.
  EXPECT_EQ(ActiveSceneName(), "Consent");
  EXPECT_TRUE(MobileAds::IsInitialized());
  ASSERT_EQ(ads->bannerAd.size(), 2u);
  ExpectAllLoaded(*ads);
  // The loads used the ids the scene set.
  std::vector<std::string> units;
  for (const AdLoadRecord& r : AdNetworkSimulator::LoadRequests()) units.push_back(r.adUnitId);
  // Comparing the whole vector checks the order as well as the ids, and an extra or repeated load
  // would fail it too.
  EXPECT_EQ(units, (std::vector<std::string>{ads->bannerAd[0].BannerAdId, ads->bannerAd[1].BannerAdId,
                                             ads->InterstitialAdId, ads->InterstitialSpecialAdId, ads->RewardedAdId,
                                             ads->RewardedSpecialAdId}));
  // The comparison above would also hold if both sides were empty strings, so that case is ruled
  // out separately.
  for (const std::string& u : units) EXPECT_FALSE(u.empty());
}

TEST_F(ConsentSceneTest, TheNoInternetPopupKeepsClicksOffTheConsentPanel) {
  ASSERT_TRUE(Load("Consent"));
  AdsManager* ads = AdsManager::Existing();
  ASSERT_NE(ads, nullptr);
  Seconds(1.1);
  ASSERT_TRUE(Active("Canvas/PrivacyPanel"));
  // The connection drops and the ad manager's check puts its pop-up over everything.
  device::ForceReachability(device::ReachabilityForce::Off);
  ads->StartCoroutine("CheckInternetConnectionCo");
  Frames(1);
  ASSERT_TRUE(Active(popup));
  EXPECT_FALSE(Click("Canvas/PrivacyPanel/AcceptButton"));
  // The log line names the covering object, which shows that the click failed because of the
  // pop-up and not because the button was missing.
  EXPECT_TRUE(HasLog("AcceptButton: covered by " + popup));
  EXPECT_EQ(Prefs().GetString("IsPrivacyAccepted"), "No");

  device::ForceReachability(device::ReachabilityForce::On);
  Frames(2);
  ASSERT_FALSE(Active(popup));
  EXPECT_TRUE(Click("Canvas/PrivacyPanel/AcceptButton"));
  EXPECT_EQ(Prefs().GetString("IsPrivacyAccepted"), "Yes");
}

TEST_F(ConsentSceneTest, AReturningPlayerStartsTheAdsWhenTheLoadingPanelShows) {
  Prefs().SetString("IsPrivacyAccepted", "Yes");
  ASSERT_TRUE(Load("Consent"));
  // 0.9 s and then 0.2 s bracket the moment the scene moves on: nothing is passed at 0.9 s, and
  // the panel is up with consent given at 1.1 s.
  Seconds(0.9);
  EXPECT_TRUE(AdConsent::Recorded().calls.empty());
  Seconds(0.2);
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  EXPECT_EQ(AdConsent::Recorded().appLovinHasUserConsent, true);
  EXPECT_EQ(AdsManager::Existing()->initializeCalls(), 1);
}

}  // namespace
}  // namespace tr::testing
