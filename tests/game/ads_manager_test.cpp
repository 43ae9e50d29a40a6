// The ad manager on the game's template: consent and start-up, the four
// slots and their reload back-off, interstitials with their notice and
// fallbacks, rewarded videos routed by reward name, banners by index, and
// the no-internet freeze.
#include <cmath>

#include "game/ads/privacy_handler.h"
#include "ads_fixture.h"

namespace tr::testing {
namespace {

// Stand-ins for the screens that receive rewarded results; they record what
// reached them.
std::vector<std::string>& Received() {
  // The list is a function-local static, so the receivers and the tests work on one shared object
  // for the whole test run. It outlives a single test, so whatever one test records stays until
  // something clears it.
  static std::vector<std::string> r;
  return r;
}
// The class sits in an unnamed namespace, so code outside this file cannot name the type. Results
// reach it through the names registered with TR_REFLECT below, and renaming the class or those
// strings would cut it off.
class GamePlayUIController : public Component {
  TR_COMPONENT(GamePlayUIController, Component)
  Routine FreeGoldRewardedOrNot(bool result) {
    // The record is written with no wait before it, so it exists as soon as the routine has been
    // started. Tests that compare Received() straight after ShowRewardedVideoAd, with no frame in
    // between, depend on that.
    Received().push_back(std::string("menu gold ") + (result ? "true" : "false"));
    co_return;
  }
  Routine EagleRewardedOrNotCo(bool result) {
    Received().push_back(std::string("menu eagle ") + (result ? "true" : "false"));
    co_return;
  }
};
TR_REFLECT(GamePlayUIController) {
  t.routine("FreeGoldRewardedOrNot", &GamePlayUIController::FreeGoldRewardedOrNot);
  t.routine("EagleRewardedOrNotCo", &GamePlayUIController::EagleRewardedOrNotCo);
}
// This receiver shares the method name FreeGoldRewardedOrNot with the menu one, but here it is a
// plain method registered as an op rather than a routine. The "drive" and "menu" prefixes in the
// records show which of the two was reached.
class PlayController : public Component {
  TR_COMPONENT(PlayController, Component)
  void FreeGoldRewardedOrNot(bool result) { Received().push_back(std::string("drive gold ") + (result ? "true" : "false")); }
};
TR_REFLECT(PlayController) { t.op("FreeGoldRewardedOrNot", &PlayController::FreeGoldRewardedOrNot); }

class AdsManagerScene : public AdsManagerTest {
 protected:
  void SetUp() override {
    AdsManagerTest::SetUp();
    // Without this, records left by an earlier test in the same process would show up in the first
    // comparison of the next one.
    Received().clear();
  }
  // This is a separate step rather than part of SetUp because some tests need a scene without
  // receivers, or with just one of them.
  void AddReceivers() {
    GameObject::Create("Menu")->AddComponent<GamePlayUIController>();
    GameObject::Create("Drive")->AddComponent<PlayController>();
  }
};

// ---- Start-up --------------------------------------------------------------------

TEST_F(AdsManagerScene, StartUpKeepsTheScreenOnAndEventsOnTheMainThread) {
  EXPECT_EQ(App::sleepTimeout(), App::SleepTimeoutNever);
  EXPECT_TRUE(MobileAds::RaiseAdEventsOnMainThread());
  EXPECT_EQ(ads->RewardedAdFor, "None");
  EXPECT_FALSE(ads->IsMoveOn);
  EXPECT_TRUE(ads->gameObject()->keptAcrossLoads());
  // A second copy destroys itself at once.
  Instantiate("Managers/AdsManager");
  // Comparing the whole vector checks two things at once: that one manager is left, and that it is
  // the first one rather than the newcomer.
  EXPECT_EQ(FindObjectsOfType<AdsManager>(true), std::vector<AdsManager*>{ads});
}

// A manager made by Instance() when no scene placed one has no ids, placements
// or panels; every call still ends in its defined path.
TEST_F(AdsManagerScene, ABareManagerFromInstanceEndsEveryRequestSafely) {
  // Boot leaves an engine without the manager that SetUp placed, so Instance() has to make one.
  // The fixture's ads pointer is stale from here on, and the test works through bare alone.
  Boot();
  AdNetworkSimulator::Settings().initLatency = 0.0;
  AdNetworkSimulator::Settings().loadLatency = 0.0;
  AdsManager* bare = AdsManager::Instance();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->gameObject()->name(), "AdsManager");
  EXPECT_EQ(AdsManager::Instance(), bare);
  bare->InitializeAdSdk(true);
  Seconds(3);
  // With no ad unit ids, no request may come back filled. The loop also passes when the list is
  // empty, so it does not require that requests were made.
  for (const AdLoadRecord& r : AdNetworkSimulator::LoadRequests()) EXPECT_FALSE(r.filled);
  bare->ShowInterstitial(true);
  EXPECT_TRUE(bare->MoveOnAfterAd());
  bare->ShowBanner(0);
  bare->HideBanner(0);
  EXPECT_FALSE(HasLog("Show 0"));
  GameObject::Create("Menu")->AddComponent<GamePlayUIController>();
  bare->RewardedAdFor = "MainFreeCash";
  bare->ShowRewardedVideoAd(true);
  EXPECT_EQ(Received(), std::vector<std::string>{"menu gold false"});
  // An unusual scale such as 0.7 shows that the old value was really put back. With 1.0, a plain
  // reset to normal speed would pass as well.
  Time::setTimeScale(0.7f);
  device::ForceReachability(device::ReachabilityForce::Off);
  bare->StartCoroutine("CheckInternetConnectionCo");
  EXPECT_EQ(Time::timeScale(), 0.0f);
  device::ForceReachability(device::ReachabilityForce::On);
  Frames(1);
  EXPECT_EQ(Time::timeScale(), 0.7f);
}

TEST_F(AdsManagerScene, ConsentGoesToEveryNetworkThenTheConfigurationAndTheSdk) {
  for (bool consent : {true, false}) {
    SCOPED_TRACE(consent);
    AdNetworkSimulator::Reset();
    // Each pass gets a fresh engine and a reset network, because the recorded consent calls are
    // compared as a complete list and calls left from the first pass would break the second
    // comparison. The manager must then be instantiated again.
    Boot();
    ads = Instantiate("Managers/AdsManager")->GetComponent<AdsManager>();
    ads->InitializeAdSdk(consent);
    const std::string c = consent ? "true" : "false";
    // The do-not-sell flag is the inverse of consent, while the other calls carry consent itself.
    // For consent true, the list expects SetHasUserConsent(true) followed by SetDoNotSell(false).
    const std::string n = consent ? "false" : "true";
    EXPECT_EQ(AdConsent::Recorded().calls,
              (std::vector<std::string>{"AppLovin.SetHasUserConsent(" + c + ")", "AppLovin.SetDoNotSell(" + n + ")",
                                        "LiftoffMonetize.SetCCPAStatus(" + c + ")",
                                        "LiftoffMonetize.SetGDPRStatus(" + c + ", v1.0.0)",
                                        "MetadataNetwork.SetMetaData(gdpr.consent, " + c + ")",
                                        "MetadataNetwork.SetMetaData(privacy.consent, " + c + ")"}));
    const RequestConfiguration& rc = MobileAds::GetRequestConfiguration();
    EXPECT_EQ(rc.maxAdContentRating, MaxAdContentRating::MA);
    EXPECT_EQ(rc.tagForChildDirectedTreatment, TagForChildDirectedTreatment::False);
    EXPECT_EQ(rc.tagForUnderAgeOfConsent, TagForUnderAgeOfConsent::False);
    // No frame has run since InitializeAdSdk, so this looks at the state left by the call alone.
    // Running a frame before this check would change what it tests.
    EXPECT_TRUE(AdNetworkSimulator::LoadRequests().empty()) << "nothing loads before the SDK is up";
  }
}

TEST_F(AdsManagerScene, LoadAdsCoMakesTheBannersHalfASecondApartThenLoadsTheFourSlots) {
  ASSERT_EQ(ads->bannerAd.size(), 2u);
  // The delay makes the start-up visible in the request times. The SDK is up at 0.1 s, the first
  // banner follows at about 0.6 s, the second at about 1.1 s, and the four slots at that same 1.1
  // s, well inside the 2 s run below.
  AdNetworkSimulator::Settings().initLatency = 0.1;
  ads->InitializeAdSdk(true);
  Seconds(2);
  const auto& loads = AdNetworkSimulator::LoadRequests();
  ASSERT_EQ(loads.size(), 6u);
  EXPECT_EQ(loads[0].format, AdFormat::Banner);
  EXPECT_EQ(loads[0].adUnitId, ads->bannerAd[0].BannerAdId);
  EXPECT_EQ(loads[1].adUnitId, ads->bannerAd[1].BannerAdId);
  EXPECT_NEAR(loads[0].time, 0.1 + 0.5, 0.04);
  EXPECT_NEAR(loads[1].time - loads[0].time, 0.5, 0.02);
  const std::vector<std::string> slotOrder = {ads->InterstitialAdId, ads->InterstitialSpecialAdId, ads->RewardedAdId,
                                              ads->RewardedSpecialAdId};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loads[2 + i].adUnitId, slotOrder[i]);
    // The tiny tolerance demands the same clock reading as the last banner, so even one frame of
    // waiting between that banner and the slots would fail here.
    EXPECT_NEAR(loads[2 + i].time, loads[1].time, 1e-9) << "the slots load right after the last banner";
  }
  // Banners are made hidden; every slot is ready.
  ExpectAllLoaded(*ads);
  // A second initialisation neither starts nor loads anything again.
  ads->InitializeAdSdk(true);
  Seconds(2);
  EXPECT_EQ(AdNetworkSimulator::LoadRequests().size(), 6u);
  EXPECT_TRUE(ads->IsInterstitialAdReadyToShow());
}

TEST_F(AdsManagerScene, WithoutPlacementsTheSlotsLoadAtOnce) {
  // Each placement costs half a second before its banner is made. With none, that wait disappears,
  // and two frames at zero latency are enough for all four slot requests. Other tests clear the
  // placements to get the same short start.
  ads->bannerAd.clear();
  ads->InitializeAdSdk(true);
  Frames(2);
  EXPECT_EQ(AdNetworkSimulator::LoadRequests().size(), 4u);
}

// ---- Reload back-off ----------------------------------------------------------------

struct SlotCase {
  const char* name;
  std::string AdsManager::*id;
  int AdsManager::*attempts;
  const char* load;  // the slot's load operation, by name
};
// The order of the rows matters: a row's position is passed to pendingReloadDelay as the slot
// index, so a new or moved row must match the manager's own numbering.
const SlotCase kSlots[] = {
    {"interstitial", &AdsManager::InterstitialAdId, &AdsManager::ReloadInterstitialAdAttempts, "LoadInterstitialAd"},
    {"special interstitial", &AdsManager::InterstitialSpecialAdId, &AdsManager::ReloadInterstitialSpecialAdAttempts,
     "LoadInterstitialSpecialAd"},
    {"rewarded", &AdsManager::RewardedAdId, &AdsManager::ReloadRewardedAdAttempts, "LoadRewardedAd"},
    {"special rewarded", &AdsManager::RewardedSpecialAdId, &AdsManager::ReloadRewardedSpecialAdAttempts,
     "LoadRewardedSpecialAd"},
};

TEST_F(AdsManagerScene, FailedLoadsRetryAfterTwoToTheAttemptsCappedAt64SecondsAndASuccessResets) {
  ads->bannerAd.clear();
  for (const SlotCase& slot : kSlots) AdNetworkSimulator::Settings().unitFill[ads->*slot.id] = false;
  ads->InitializeAdSdk(true);
  // The retries count real time: a frozen game does not hold them up.
  Time::setTimeScale(0.0f);
  const double frame = 0.05;
  // The expected waits add up to 2+4+8+16+32+64+64 = 190 s, so 191 s covers the seventh retry but
  // not the eighth, due near 254 s. At 0.05 s a frame this is 3820 frames; lround keeps a quotient
  // just below the whole number from losing one.
  Frames(static_cast<int>(std::lround(191.0 / frame)), frame);
  const std::vector<double> expected = {2, 4, 8, 16, 32, 64, 64};
  for (const SlotCase& slot : kSlots) {
    SCOPED_TRACE(slot.name);
    const std::vector<double> t = RequestTimes(ads->*slot.id);
    // There is one more request than there are waits, because the first load comes before any
    // retry: seven waits make eight requests per slot.
    ASSERT_EQ(t.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(t[i + 1] - t[i], expected[i], 2.5 * frame) << "retry " << i + 1;
    // The count goes on rising after the delay has reached its cap. Failure 1 gives 2 s and
    // failure 6 gives 64 s, while failure 7 stays at 64 s instead of growing to 128 s.
    EXPECT_EQ(ads->*slot.attempts, 8) << "the first load and seven retries failed";
  }
  // Every slot fills from now on: the pending retry (64 s) succeeds and resets the count.
  AdNetworkSimulator::Settings().unitFill.clear();
  // The run now stands near 191 s and the pending retry is due near 254 s, so another 64 s carries
  // it past that point, to about 255 s.
  Frames(static_cast<int>(std::lround(64.0 / frame)), frame);
  for (const SlotCase& slot : kSlots) EXPECT_EQ(ads->*slot.attempts, 0) << slot.name;
  EXPECT_TRUE(ads->IsInterstitialAdReadyToShow());
  EXPECT_TRUE(ads->IsRewardedSpecialAdReadyToShow());
  // The next failure waits 2 s again.
  for (const SlotCase& slot : kSlots) {
    SCOPED_TRACE(slot.name);
    // Slots handled in earlier passes stay unfilled and go on retrying in the background. That
    // does no harm, because requests and attempts are read per slot.
    AdNetworkSimulator::Settings().unitFill[ads->*slot.id] = false;
    ASSERT_TRUE(ads->CallOperation(slot.load));
    Frames(1, frame);
    EXPECT_EQ(ads->*slot.attempts, 1);
    // Subtracting the array start from the row's address gives its index, which works because the
    // loop variable is a reference into kSlots and not a copy.
    const int index = static_cast<int>(&slot - kSlots);
    ASSERT_TRUE(ads->pendingReloadDelay(index).has_value());
    EXPECT_NEAR(*ads->pendingReloadDelay(index), 2.0f, 1e-3f);
    const size_t before = Requests(ads->*slot.id);
    // The two runs bracket the 2 s delay: 1.9 s is 38 frames, with no new request yet, and four
    // more frames reach 2.1 s, by which time exactly one has been made.
    Frames(static_cast<int>(std::lround(1.9 / frame)), frame);
    EXPECT_EQ(Requests(ads->*slot.id), before);
    Frames(static_cast<int>(std::lround(0.2 / frame)), frame);
    EXPECT_EQ(Requests(ads->*slot.id), before + 1);
  }
}

TEST_F(AdsManagerScene, LoadingASlotDropsItsAdFirstAndAnOlderResultNeverOverwritesANewerOne) {
  ads->bannerAd.clear();
  StartAds();
  ASSERT_TRUE(ads->IsInterstitialAdReadyToShow());
  // The latency puts the two results at different times. Counted from the first load, the second
  // starts at 0.5 s, the first result lands at 1.0 s and is checked at 1.1 s, and the second lands
  // at 1.5 s and is checked at 1.6 s.
  AdNetworkSimulator::Settings().loadLatency = 1.0;
  ads->LoadInterstitialAd();
  EXPECT_FALSE(ads->IsInterstitialAdReadyToShow()) << "never ready while its next ad loads";
  Seconds(0.5);
  // A second load while the first is on the way: only its result counts.
  AdNetworkSimulator::Settings().unitFill[ads->InterstitialAdId] = false;
  ads->LoadInterstitialAd();
  Seconds(0.6);  // the first (filled) result arrives and is dropped
  EXPECT_FALSE(ads->IsInterstitialAdReadyToShow());
  Seconds(0.5);  // the second one fails
  // The count is one because the dropped first result neither made the slot ready nor touched the
  // attempts; only the newer load's failure is counted.
  EXPECT_EQ(ads->ReloadInterstitialAdAttempts, 1);
  EXPECT_FALSE(ads->IsInterstitialAdReadyToShow());
}

// ---- Interstitials ----------------------------------------------------------------------

TEST_F(AdsManagerScene, WithNothingLoadedAnInterstitialRequestIsOverBeforeTheCallReturns) {
  AdNetworkSimulator::Settings().fill = AdFill::None;
  ads->bannerAd.clear();
  StartAds();
  for (bool special : {false, true}) {
    SCOPED_TRACE(special);
    // The counts are taken just before the call, and no time passes until they are compared.
    // StartAds runs 0.5 s here, short of the 2 s first retry, so the extra request can only come
    // from ShowInterstitial.
    const size_t normal = Requests(ads->InterstitialAdId);
    const size_t specialLoads = Requests(ads->InterstitialSpecialAdId);
    ads->ShowInterstitial(special);
    EXPECT_TRUE(ads->MoveOnAfterAd());
    EXPECT_FALSE(NoticeUp());
    // Both interstitial slots begin loading.
    EXPECT_EQ(Requests(ads->InterstitialAdId), normal + 1);
    EXPECT_EQ(Requests(ads->InterstitialSpecialAdId), specialLoads + 1);
  }
}

// In the fourth row only the special slot is ready but a normal ad is asked for. The notice still
// goes up, since some slot is ready, and when its second is over the request ends without an ad.
TEST_F(AdsManagerScene, InterstitialRequestsFallBackFromSpecialToNormalButNeverTheOtherWay) {
  struct Case {
    bool normalReady, specialReady, askSpecial;
    bool expectNormalShown, expectSpecialShown;
  };
  const Case cases[] = {
      {true, true, true, false, true},    // special asked, special shown
      {true, false, true, true, false},   // special asked, only normal: normal shown
      {true, true, false, true, false},   // normal asked: normal
      {false, true, false, false, false}, // normal asked, only special: notice for 1 s, no ad
      {true, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "normal " << c.normalReady << " special " << c.specialReady << " ask special "
                                      << c.askSpecial);
    AdNetworkSimulator::Reset();
    Boot();
    ads = Instantiate("Managers/AdsManager")->GetComponent<AdsManager>();
    // Reset and Boot start the case afresh, so the quick network that SetUp had chosen must be set
    // up again. The fill rules also have to be in place before StartAds, because the loads it
    // triggers decide which slots become ready.
    AdNetworkSettings& s = AdNetworkSimulator::Settings();
    s.loadLatency = 0.0;
    s.initLatency = 0.0;
    s.viewerClosesAds = false;
    if (!c.normalReady) s.unitFill[ads->InterstitialAdId] = false;
    if (!c.specialReady) s.unitFill[ads->InterstitialSpecialAdId] = false;
    StartAds();
    ASSERT_EQ(ads->IsInterstitialAdReadyToShow(), c.normalReady);
    ASSERT_EQ(ads->IsInterstitialSpecialAdReadyToShow(), c.specialReady);

    ads->ShowInterstitial(c.askSpecial);
    EXPECT_FALSE(ads->MoveOnAfterAd());
    EXPECT_TRUE(NoticeUp()) << "a slot is ready, so the notice shows first";
    // The two waits bracket the one-second notice: nothing is on screen at 0.95 s, and the ad, if
    // there is one, is up at 1.05 s.
    Seconds(0.95);
    EXPECT_EQ(OnScreen(), "");
    Seconds(0.1);
    const std::string expected = c.expectSpecialShown  ? ads->InterstitialSpecialAdId
                                 : c.expectNormalShown ? ads->InterstitialAdId
                                                       : "";
    EXPECT_EQ(OnScreen(), expected);
    if (expected.empty()) {
      EXPECT_TRUE(ads->MoveOnAfterAd());
      EXPECT_FALSE(NoticeUp());
      continue;
    }
    // The notice stays up with the ad until it closes; then the slot reloads.
    EXPECT_FALSE(ads->MoveOnAfterAd());
    EXPECT_TRUE(NoticeUp());
    // This is counted while the ad is still showing, so the one extra request found after Close is
    // the reload that closing caused.
    const size_t loads = Requests(expected);
    ASSERT_TRUE(AdNetworkSimulator::Close());
    Frames(2);
    EXPECT_TRUE(ads->MoveOnAfterAd());
    EXPECT_FALSE(NoticeUp());
    EXPECT_EQ(Requests(expected), loads + 1);
  }
}

TEST_F(AdsManagerScene, AnInterstitialThatFailsOrThrowsEndsTheRequestAndReloadsItsSlot) {
  ads->bannerAd.clear();
  StartAds();
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throws" : "fails to show");
    // Exactly one of the two failure kinds is active in each pass. Both are switched off at the
    // end of the pass so that neither leaks into the next.
    AdNetworkSimulator::Settings().showFails = !throws;
    AdNetworkSimulator::Settings().showThrows = throws;
    ASSERT_TRUE(ads->IsInterstitialAdReadyToShow());
    const size_t loads = Requests(ads->InterstitialAdId);
    ads->ShowInterstitial(false);
    Seconds(1.1);
    EXPECT_TRUE(ads->MoveOnAfterAd());
    EXPECT_FALSE(NoticeUp());
    EXPECT_EQ(OnScreen(), "");
    EXPECT_EQ(Requests(ads->InterstitialAdId), loads + 1);
    // These frames let the reload's result arrive. The next pass begins by asserting that the slot
    // is ready, which would fail without them.
    Frames(2);
    AdNetworkSimulator::Settings().showFails = false;
    AdNetworkSimulator::Settings().showThrows = false;
  }
}

TEST_F(AdsManagerScene, WithoutInternetAnInterstitialRequestEndsAtOnce) {
  ads->bannerAd.clear();
  StartAds();
  // The connection is cut only after the slots have loaded, so the request ends because of the
  // missing internet and not because there was nothing to show.
  device::ForceReachability(device::ReachabilityForce::Off);
  ads->ShowInterstitial(true);
  EXPECT_TRUE(ads->MoveOnAfterAd());
  EXPECT_FALSE(NoticeUp());
  Seconds(1.5);
  EXPECT_EQ(OnScreen(), "");
}

TEST_F(AdsManagerScene, ARequestWhileAnAdIsOnScreenWaitsForThatAd) {
  ads->bannerAd.clear();
  StartAds();
  ads->ShowInterstitial(false);
  Seconds(1.1);
  ASSERT_EQ(OnScreen(), ads->InterstitialAdId);
  ads->ShowInterstitial(true);
  // The wait is longer than the one-second notice, so the second request has had time to put up
  // its special ad. That the normal ad is still on screen shows it held back.
  Seconds(1.5);
  EXPECT_EQ(OnScreen(), ads->InterstitialAdId);
  EXPECT_FALSE(ads->MoveOnAfterAd());
  EXPECT_TRUE(NoticeUp());
  ASSERT_TRUE(AdNetworkSimulator::Close());
  Frames(2);
  EXPECT_TRUE(ads->MoveOnAfterAd());
  EXPECT_FALSE(NoticeUp());
}

TEST_F(AdsManagerScene, ARequestStoppedDuringItsNoticeEndsAndTheNextOneShows) {
  ads->bannerAd.clear();
  StartAds();
  ads->ShowInterstitial(false);
  Seconds(0.5);
  ASSERT_TRUE(NoticeUp());
  ads->gameObject()->SetActive(false);  // ends its routines
  ads->gameObject()->SetActive(true);
  // No frame runs between the deactivation and this check, so the request must be closed as part
  // of stopping the routines. Otherwise a caller waiting on MoveOnAfterAd would wait for an ad
  // that is not coming.
  EXPECT_TRUE(ads->MoveOnAfterAd());
  EXPECT_FALSE(NoticeUp());
  Seconds(1.5);
  EXPECT_EQ(OnScreen(), "") << "the stopped request shows nothing";
  ads->ShowInterstitial(false);
  EXPECT_FALSE(ads->MoveOnAfterAd());
  Seconds(1.1);
  EXPECT_EQ(OnScreen(), ads->InterstitialAdId);
}

// ---- Rewarded videos ----------------------------------------------------------------------

TEST_F(AdsManagerScene, RewardedResultsGoToTheScreenNamedByTheRewardName) {
  struct Case {
    const char* rewardFor;
    const char* earned;     // what an earned reward delivers, "" for nothing
    const char* notShown;   // what a request with nothing to show delivers
  };
  const Case cases[] = {
      {"MainFreeCash", "menu gold true", "menu gold false"},
      {"PlayFreeCash", "drive gold true", "drive gold false"},
      {"Eagle", "menu eagle true", "menu eagle false"},
      {"None", "", ""},
      {"", "", ""},
      {"mainfreecash", "", ""},
  };
  ads->bannerAd.clear();
  AddReceivers();
  // The reward is earned when the video has run its 2 s, so a run of 2.1 s is enough to receive
  // it. The ad then stays up until the test closes it, which keeps the reward apart from the
  // closing.
  AdNetworkSimulator::Settings().adDuration = 2.0;
  StartAds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rewardFor);
    // A video watched to the end.
    Received().clear();
    ads->RewardedAdFor = c.rewardFor;
    ASSERT_TRUE(ads->IsRewardedSpecialAdReadyToShow());
    ads->ShowRewardedVideoAd(true);
    EXPECT_EQ(OnScreen(), ads->RewardedSpecialAdId);
    EXPECT_TRUE(Received().empty());
    Seconds(2.1);
    // The vector is built from a count and a value: one copy when the row names a result, none
    // when it is the empty text. "Eagle" expects one entry, "menu eagle true", while "None"
    // expects an empty list.
    EXPECT_EQ(Received(), std::vector<std::string>(*c.earned ? 1 : 0, c.earned));
    ASSERT_TRUE(AdNetworkSimulator::Close());
    Frames(2);
    EXPECT_EQ(ads->RewardedAdFor, c.rewardFor) << "the manager never clears the reward name";

    // Nothing to show: false during the call.
    Received().clear();
    AdNetworkSimulator::Settings().fill = AdFill::None;
    // Loading drops the ad a slot holds, so asking for new ones while nothing fills is how the
    // test empties both slots. The same two calls after fill is back to All make them ready for
    // the next row.
    ads->LoadRewardedAd();
    ads->LoadRewardedSpecialAd();
    Frames(2);
    ads->ShowRewardedVideoAd(true);
    EXPECT_EQ(Received(), std::vector<std::string>(*c.notShown ? 1 : 0, c.notShown));
    AdNetworkSimulator::Settings().fill = AdFill::All;
    ads->LoadRewardedAd();
    ads->LoadRewardedSpecialAd();
    Frames(2);
  }
}

TEST_F(AdsManagerScene, ARewardedRequestWithoutInternetReportsFalseDuringTheCall) {
  ads->bannerAd.clear();
  AddReceivers();
  // One slot is left empty and the other filled, so the request counts below can tell a reload of
  // the empty slot from a needless reload of the ready one.
  AdNetworkSimulator::Settings().unitFill[ads->RewardedAdId] = false;
  StartAds();
  ASSERT_TRUE(ads->IsRewardedSpecialAdReadyToShow());
  ASSERT_FALSE(ads->IsRewardedAdReadyToShow());
  device::ForceReachability(device::ReachabilityForce::Off);
  const size_t special = Requests(ads->RewardedSpecialAdId);
  const size_t normal = Requests(ads->RewardedAdId);
  ads->RewardedAdFor = "MainFreeCash";
  ads->ShowRewardedVideoAd(true);
  EXPECT_EQ(Received(), std::vector<std::string>{"menu gold false"});
  EXPECT_EQ(OnScreen(), "");
  // Only the slot that was not ready reloads.
  EXPECT_EQ(Requests(ads->RewardedSpecialAdId), special);
  EXPECT_EQ(Requests(ads->RewardedAdId), normal + 1);
  EXPECT_TRUE(ads->IsRewardedSpecialAdReadyToShow());
}

TEST_F(AdsManagerScene, ANormalRewardedRequestNeverUsesTheSpecialSlotAndASpecialOneFallsBack) {
  ads->bannerAd.clear();
  AdNetworkSimulator::Settings().unitFill[ads->RewardedAdId] = false;
  StartAds();
  ads->ShowRewardedVideoAd(false);
  EXPECT_EQ(OnScreen(), "");
  AdNetworkSimulator::Settings().unitFill.clear();
  // The roles are now swapped: the normal slot fills and the special one does not. The explicit
  // loads are needed because the special slot still holds its ad from the start.
  AdNetworkSimulator::Settings().unitFill[ads->RewardedSpecialAdId] = false;
  ads->LoadRewardedAd();
  ads->LoadRewardedSpecialAd();
  Frames(2);
  ads->ShowRewardedVideoAd(true);
  EXPECT_EQ(OnScreen(), ads->RewardedAdId);
}

TEST_F(AdsManagerScene, AVideoClosedEarlyReportsNothingAndAFailedOneReportsFalse) {
  ads->bannerAd.clear();
  AddReceivers();
  AdNetworkSimulator::Settings().adDuration = 2.0;
  // With this outcome the video goes away before the reward is earned, without a Close call from
  // the test, so the screen is empty after 3 s.
  AdNetworkSimulator::Settings().reward = RewardOutcome::Close;
  StartAds();
  ads->RewardedAdFor = "Eagle";
  const size_t loads = Requests(ads->RewardedSpecialAdId);
  ads->ShowRewardedVideoAd(true);
  Seconds(3);
  EXPECT_EQ(OnScreen(), "");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Requests(ads->RewardedSpecialAdId), loads + 1) << "a closed video reloads its slot";

  AdNetworkSimulator::Settings().showFails = true;
  ASSERT_TRUE(ads->IsRewardedSpecialAdReadyToShow());
  ads->ShowRewardedVideoAd(true);
  EXPECT_TRUE(Received().empty()) << "the failure comes from the SDK, later";
  Frames(2);
  EXPECT_EQ(Received(), std::vector<std::string>{"menu eagle false"});
  // One of the two reloads comes from the video closed early and the other from the one that
  // failed to show.
  EXPECT_EQ(Requests(ads->RewardedSpecialAdId), loads + 2);

  AdNetworkSimulator::Settings().showFails = false;
  AdNetworkSimulator::Settings().showThrows = true;
  Frames(2);
  Received().clear();
  ASSERT_TRUE(ads->IsRewardedSpecialAdReadyToShow());
  ads->ShowRewardedVideoAd(true);
  // Unlike the failure above, which the SDK reports some frames later, a throwing show is reported
  // before the call returns, so no frame is run here.
  EXPECT_EQ(Received(), std::vector<std::string>{"menu eagle false"});
}

TEST_F(AdsManagerScene, AResultWithNoReceiverUpIsDropped) {
  ads->bannerAd.clear();
  AdNetworkSimulator::Settings().fill = AdFill::None;
  StartAds();
  for (const char* name : {"MainFreeCash", "PlayFreeCash", "Eagle"}) {
    ads->RewardedAdFor = name;
    ads->ShowRewardedVideoAd(true);
  }
  EXPECT_TRUE(Received().empty());
  // An inactive receiver does not count.
  GameObject* menu = GameObject::Create("Menu");
  menu->AddComponent<GamePlayUIController>();
  menu->SetActive(false);
  ads->RewardedAdFor = "MainFreeCash";
  ads->ShowRewardedVideoAd(true);
  EXPECT_TRUE(Received().empty());
}

// ---- Banners ----------------------------------------------------------------------------

TEST_F(AdsManagerScene, BannersShowAndHideByIndexWithTheirLogLines) {
  StartAds();
  BannerView* top = ads->bannerAd[0].BannerAdView();
  BannerView* bottom = ads->bannerAd[1].BannerAdView();
  ASSERT_TRUE(top && bottom);

  // HasLog searches the collected lines, so they are emptied first to make sure that matches come
  // from the calls below.
  engine->logLines().clear();
  ads->ShowBanner(5);  // two placements: nothing shows, the line is still written
  EXPECT_TRUE(HasLog("Show 5"));
  EXPECT_FALSE(top->IsVisible());
  EXPECT_FALSE(bottom->IsVisible());

  ads->ShowBanner(1);
  EXPECT_TRUE(bottom->IsVisible());
  EXPECT_FALSE(top->IsVisible());
  EXPECT_TRUE(HasLog("Show 1"));
  ads->HideBanner(1);
  EXPECT_FALSE(bottom->IsVisible());
  EXPECT_TRUE(HasLog("Hide 1"));

  // A negative index shows nothing but is logged like any other.
  ads->ShowBanner(-1);
  EXPECT_TRUE(HasLog("Show -1"));
  EXPECT_FALSE(top->IsVisible());

  // Without internet banners are not shown (and nothing is logged); hiding still works.
  ads->ShowBanner(0);
  EXPECT_TRUE(top->IsVisible());
  device::ForceReachability(device::ReachabilityForce::Off);
  // "Show 1" was already logged earlier in this test, so the check that it is missing would fail
  // if the lines were not cleared here.
  engine->logLines().clear();
  ads->ShowBanner(1);
  EXPECT_FALSE(bottom->IsVisible());
  EXPECT_FALSE(HasLog("Show 1"));
  ads->HideBanner(0);
  EXPECT_FALSE(top->IsVisible());
  EXPECT_TRUE(HasLog("Hide 0"));
}

TEST_F(AdsManagerScene, BannerCallsBeforeTheViewsExistOnlyLog) {
  // StartAds has not been called, so the placements from the template exist but their views are
  // still null. The calls have to cope with that and still write their lines.
  ads->ShowBanner(0);
  ads->HideBanner(1);
  EXPECT_TRUE(HasLog("Show 0"));
  EXPECT_TRUE(HasLog("Hide 1"));
  EXPECT_EQ(ads->bannerAd[0].BannerAdView(), nullptr);
  // With no placements at all nothing is logged.
  ads->bannerAd.clear();
  engine->logLines().clear();
  ads->ShowBanner(0);
  ads->HideBanner(0);
  EXPECT_FALSE(HasLog("Show 0"));
  EXPECT_FALSE(HasLog("Hide 0"));
}

// ---- No-internet freeze ---------------------------------------------------------------------

TEST_F(AdsManagerScene, TheNoInternetFreezeGivesBackTheExactTimeScale) {
  // The values are compared exactly, so the scale must be stored and given back, not recomputed.
  // 0.0001 and 0 cover a game that is almost or fully stopped beforehand: zero has to come back as
  // zero, not as normal speed.
  for (float scale : {1.0f, 0.5f, 0.0001f, 0.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    Time::setTimeScale(scale);
    device::ForceReachability(device::ReachabilityForce::Off);
    ads->StartCoroutine("CheckInternetConnectionCo");
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(PopupUp());
    Seconds(10);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(PopupUp());
    device::ForceReachability(device::ReachabilityForce::On);
    Frames(1);
    EXPECT_FALSE(PopupUp());
    EXPECT_EQ(Time::timeScale(), scale);
  }
}

TEST_F(AdsManagerScene, WithInternetTheCheckEndsAtOnceAndTouchesNothing) {
  Time::setTimeScale(0.3f);
  RoutineHandle h = ads->StartCoroutine("CheckInternetConnectionCo");
  // The handle is done before any frame has run, so a caller that awaits the check while online
  // loses no time.
  EXPECT_TRUE(h.done());
  EXPECT_EQ(Time::timeScale(), 0.3f);
  EXPECT_FALSE(PopupUp());
}

TEST_F(AdsManagerScene, OverlappingChecksStillGiveBackTheTimeScaleFromBeforeTheFirst) {
  Time::setTimeScale(0.8f);
  device::ForceReachability(device::ReachabilityForce::Off);
  ads->StartCoroutine("CheckInternetConnectionCo");
  Frames(3);
  // At this point the scale is already 0 from the first check. If the second one remembered that
  // value and restored it last, the game would stay frozen after the connection came back.
  ads->StartCoroutine("CheckInternetConnectionCo");  // e.g. the menu start-up and its play-button break
  Frames(3);
  device::ForceReachability(device::ReachabilityForce::On);
  Frames(1);
  EXPECT_FALSE(PopupUp());
  EXPECT_EQ(Time::timeScale(), 0.8f);
}

// A scene object that awaits the check in its own routine, as a menu would.
class CheckCaller : public Component {
  TR_COMPONENT(CheckCaller, Component)
  bool done = false;
  Routine WaitForConnectionCo() {
    // The manager's routine is started on this component, not on the manager, so it is tied to an
    // object that can be destroyed while the check is running.
    co_await StartCoroutine(AdsManager::Instance()->CheckInternetConnectionCo());
    done = true;
  }
};
TR_REFLECT(CheckCaller) {}

TEST_F(AdsManagerScene, ACheckAwaitedByASceneObjectEndsWithTheConnectionAndOutlivesItsCaller) {
  Time::setTimeScale(0.6f);
  device::ForceReachability(device::ReachabilityForce::Off);
  auto* first = GameObject::Create("Menu")->AddComponent<CheckCaller>();
  auto* second = GameObject::Create("Drive")->AddComponent<CheckCaller>();
  first->StartCoroutine(first->WaitForConnectionCo());
  second->StartCoroutine(second->WaitForConnectionCo());
  Seconds(1);
  EXPECT_TRUE(PopupUp());
  EXPECT_EQ(Time::timeScale(), 0.0f);
  // The first caller's scene goes away while the game is frozen.
  DestroyImmediate(first->gameObject());
  Seconds(1);
  EXPECT_TRUE(PopupUp());
  EXPECT_FALSE(second->done);
  device::ForceReachability(device::ReachabilityForce::On);
  Frames(2);
  EXPECT_TRUE(second->done);
  EXPECT_FALSE(PopupUp());
  EXPECT_EQ(Time::timeScale(), 0.6f);
}

// ---- Scene changes and the privacy policy --------------------------------------------------------

TEST_F(AdsManagerScene, TheManagerAndItsPanelsOutliveTheSceneThatMadeThem) {
  ads->bannerAd.clear();
  StartAds();
  ASSERT_TRUE(engine->LoadSceneNow("Loading"));
  Frames(2);
  EXPECT_EQ(AdsManager::Existing(), ads);
  EXPECT_EQ(FindObjectsOfType<AdsManager>(true).size(), 1u);
  // The manager's references to its panels have to stay valid after the scene change; the notice
  // is then shown through one of them.
  ASSERT_TRUE(ads->AdMayAppearPanel);
  ASSERT_TRUE(ads->NoInternetPopup);
  ads->ShowInterstitial(false);
  EXPECT_TRUE(NoticeUp());
  Seconds(1.1);
  EXPECT_EQ(OnScreen(), ads->InterstitialAdId);
}

TEST_F(AdsManagerScene, PrivacyButtonsOpenThePolicyThroughTheManager) {
  GameObject* button = GameObject::Create("PolicyButton");
  button->AddComponent<Button>();
  auto* handler = button->AddComponent<PrivacyHandler>();
  // The handler picks up its button by the end of its first frame, so a press made before this
  // would not be a fair check.
  Frames(1);
  EXPECT_TRUE(handler->PrivacyPolicyBtn);
  device::ClearOpenedUrls();
  button->GetComponent<Button>()->Press();
  // The expected address is read from the manager's own field, so the test follows the template
  // when the link changes. It also requires that one press opens one page.
  EXPECT_EQ(device::OpenedUrls(), std::vector<std::string>{ads->PrivacyPolicyLink});
  // A handler on an object without a button says so and does nothing.
  GameObject::Create("NoButton")->AddComponent<PrivacyHandler>();
  Frames(1);
  EXPECT_TRUE(HasLog("has no button"));
}

}  // namespace
}  // namespace tr::testing
