// Consent, configuration, start-up and full-screen ads of the ads SDK.
#include <cmath>
#include <algorithm>
#include <limits>

#include "ads/ads_fixture.h"

namespace tr::testing {
namespace {

using SdkTest = AdsTest;

TEST_F(SdkTest, ConsentCallsAreRecordedInOrderWithTheirValues) {
  EXPECT_FALSE(AdConsent::Recorded().appLovinHasUserConsent.has_value());

  AppLovin::SetHasUserConsent(true);
  AppLovin::SetDoNotSell(false);
  LiftoffMonetize::SetCCPAStatus(true);
  LiftoffMonetize::SetGDPRStatus(true, "v1.0.0");
  MetadataNetwork::SetMetaData("gdpr.consent", true);
  MetadataNetwork::SetMetaData("privacy.consent", false);
  MetadataNetwork::SetMetaData("privacy.consent", true);

  const AdConsentRecord& c = AdConsent::Recorded();
  // An empty optional never equals a bool, so these checks, the one for false included, also prove
  // that a value was recorded.
  EXPECT_EQ(c.appLovinHasUserConsent, true);
  EXPECT_EQ(c.appLovinDoNotSell, false);
  EXPECT_EQ(c.liftoffCcpaStatus, true);
  EXPECT_EQ(c.liftoffGdprStatus, true);
  EXPECT_EQ(c.liftoffGdprMessageVersion, "v1.0.0");
  EXPECT_EQ(c.Metadata("gdpr.consent"), true);
  EXPECT_EQ(c.Metadata("privacy.consent"), true);  // the last value wins
  // A key that was never set gives an empty optional, which keeps "not asked" apart from a
  // recorded false.
  EXPECT_FALSE(c.Metadata("other").has_value());
  // The metadata list keeps one entry for each call, so setting privacy.consent twice makes three
  // entries and not two. Metadata() picks the latest for a key.
  ASSERT_EQ(c.metadata.size(), 3u);
  EXPECT_EQ(c.calls, (std::vector<std::string>{
                         "AppLovin.SetHasUserConsent(true)",
                         "AppLovin.SetDoNotSell(false)",
                         "LiftoffMonetize.SetCCPAStatus(true)",
                         "LiftoffMonetize.SetGDPRStatus(true, v1.0.0)",
                         "MetadataNetwork.SetMetaData(gdpr.consent, true)",
                         "MetadataNetwork.SetMetaData(privacy.consent, false)",
                         "MetadataNetwork.SetMetaData(privacy.consent, true)",
                     }));

  AdNetworkSimulator::Reset();
  EXPECT_TRUE(AdConsent::Recorded().calls.empty());
  EXPECT_FALSE(AdConsent::Recorded().liftoffGdprStatus.has_value());
}

TEST_F(SdkTest, RequestConfigurationAndMainThreadFlagAreKept) {
  EXPECT_EQ(MobileAds::GetRequestConfiguration().maxAdContentRating, MaxAdContentRating::Unspecified);
  RequestConfiguration config;
  config.maxAdContentRating = MaxAdContentRating::MA;
  config.tagForChildDirectedTreatment = TagForChildDirectedTreatment::False;
  config.tagForUnderAgeOfConsent = TagForUnderAgeOfConsent::False;
  config.testDeviceIds = {"device-a"};
  MobileAds::SetRequestConfiguration(config);
  MobileAds::SetRaiseAdEventsOnMainThread(true);

  const auto& got = MobileAds::GetRequestConfiguration();
  EXPECT_EQ(got.maxAdContentRating, MaxAdContentRating::MA);
  EXPECT_EQ(got.tagForChildDirectedTreatment, TagForChildDirectedTreatment::False);
  EXPECT_EQ(got.tagForUnderAgeOfConsent, TagForUnderAgeOfConsent::False);
  EXPECT_EQ(got.testDeviceIds, std::vector<std::string>{"device-a"});
  EXPECT_TRUE(MobileAds::RaiseAdEventsOnMainThread());
}

TEST_F(SdkTest, InitializeCompletesOnlyFromThePumpAfterItsLatency) {
  // The clock stops at 0.9 and then at 1.1, on either side of the 1.0 s latency, so rounding
  // cannot decide the outcome.
  AdNetworkSimulator::Settings().initLatency = 1.0;
  int completions = 0;
  InitializationStatus status;
  MobileAds::Initialize([&](const InitializationStatus& s) {
    ++completions;
    status = s;
  });
  EXPECT_EQ(completions, 0);
  Pump(0.9);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(MobileAds::IsInitialized());
  Pump(0.2);
  // The callback and IsInitialized() change in the same pump. The long pump at the end shows that
  // the callback runs only once.
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(MobileAds::IsInitialized());
  for (const char* name : {"AppLovin", "LiftoffMonetize", "MetadataNetwork"}) {
    // The count is asserted first because operator[] on the next line would insert a missing
    // adapter.
    ASSERT_TRUE(status.adapters.count(name)) << name;
    EXPECT_TRUE(status.adapters[name].ready) << name;
  }
  Pump(5.0);
  EXPECT_EQ(completions, 1);
}

// The three flags say which formats are expected to fill under the given setting.
struct FillCase {
  AdFill fill;
  bool banner, interstitial, rewarded;
};

class FillTest : public AdsTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, EachFillSettingFillsItsFormatsOnly) {
  const FillCase c = GetParam();
  AdNetworkSimulator::Settings().fill = c.fill;
  auto inter = LoadInterstitial("inter");
  auto rew = LoadRewarded("rew");
  BannerView banner("banner", AdSize::Banner(), AdPosition::Bottom);
  bool bannerLoaded = false, bannerFailed = false;
  banner.OnBannerAdLoaded += [&] { bannerLoaded = true; };
  banner.OnBannerAdLoadFailed += [&](const LoadAdError& e) {
    bannerFailed = true;
    // This check runs only if the load fails, so bannerFailed is compared below to prove that the
    // handler ran when it should.
    EXPECT_EQ(e.code, AdErrorCode::NoFill);
  };
  banner.LoadAd(AdRequest{});
  Pump();

  ASSERT_TRUE(inter->called);
  ASSERT_TRUE(rew->called);
  // Exactly one of ad and error is set in a load result, which these paired checks verify for both
  // full-screen formats.
  EXPECT_EQ(inter->ad != nullptr, c.interstitial);
  EXPECT_EQ(inter->error.has_value(), !c.interstitial);
  EXPECT_EQ(rew->ad != nullptr, c.rewarded);
  EXPECT_EQ(rew->error.has_value(), !c.rewarded);
  if (inter->error) {
    EXPECT_EQ(inter->error->code, AdErrorCode::NoFill);
  }
  if (rew->error) {
    EXPECT_EQ(rew->error->code, AdErrorCode::NoFill);
  }
  if (inter->ad) {
    EXPECT_TRUE(inter->ad->CanShowAd());
  }
  EXPECT_EQ(bannerLoaded, c.banner);
  EXPECT_EQ(bannerFailed, !c.banner);
  EXPECT_EQ(banner.IsLoaded(), c.banner);

  // The log keeps the requests in the order they were made: interstitial, rewarded, banner. It
  // records unfilled requests too.
  const auto& log = AdNetworkSimulator::LoadRequests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].format, AdFormat::Interstitial);
  EXPECT_EQ(log[0].adUnitId, "inter");
  EXPECT_EQ(log[0].filled, c.interstitial);
  EXPECT_EQ(log[2].format, AdFormat::Banner);
}

// Under Interstitial or Rewarded the banner stays empty as well; of these four settings only All
// fills it.
INSTANTIATE_TEST_SUITE_P(Fill, FillTest,
                         ::testing::Values(FillCase{AdFill::All, true, true, true},
                                           FillCase{AdFill::None, false, false, false},
                                           FillCase{AdFill::Interstitial, false, true, false},
                                           FillCase{AdFill::Rewarded, false, false, true}));

TEST_F(SdkTest, PerUnitFillOverridesTheFormatFill) {
  auto& settings = AdNetworkSimulator::Settings();
  settings.fill = AdFill::All;
  settings.unitFill["special"] = false;
  // Setting the format fill again must not clear the per-unit entry made before it.
  settings.fill = AdFill::All;
  auto special = LoadInterstitial("special");
  auto normal = LoadInterstitial("normal");
  Pump();
  EXPECT_FALSE(special->ad);
  EXPECT_TRUE(normal->ad);

  settings.fill = AdFill::None;
  // The override also works the other way: a unit set to true fills while its format does not.
  settings.unitFill = {{"special", true}};
  special = LoadInterstitial("special");
  normal = LoadInterstitial("normal");
  Pump();
  EXPECT_TRUE(special->ad);
  EXPECT_FALSE(normal->ad);
}

TEST_F(SdkTest, EmptyAdUnitIdIsAnInvalidRequest) {
  auto r = LoadRewarded("");
  // Even a request that can be refused at once reports through the callback, in the pump, with
  // fill left at its default.
  Pump();
  ASSERT_TRUE(r->called);
  EXPECT_FALSE(r->ad);
  ASSERT_TRUE(r->error);
  EXPECT_EQ(r->error->code, AdErrorCode::InvalidRequest);
  EXPECT_FALSE(r->error->message.empty());
}

TEST_F(SdkTest, LoadResultWaitsForTheLatencyInPumpedTime) {
  AdNetworkSimulator::Settings().loadLatency = 2.0;
  auto r = LoadInterstitial("inter");
  Pump(1.9, 19);
  EXPECT_FALSE(r->called);
  Pump(0.1);
  EXPECT_TRUE(r->called);
  EXPECT_TRUE(r->ad);
  // Steps of 0.1 have no exact binary form, so the clock is compared with a tolerance after twenty
  // of them.
  EXPECT_NEAR(MobileAds::Now(), 2.0, 1e-9);
}

TEST_F(SdkTest, LatencyIsTakenAtRequestTime) {
  AdNetworkSimulator::Settings().loadLatency = 3.0;
  auto slow = LoadInterstitial("slow");
  // The slow request stays due at 3.0 and the fast one is due at 1.0, so the later request
  // finishes first. Changing the setting does not move a load that is already pending.
  AdNetworkSimulator::Settings().loadLatency = 1.0;
  auto fast = LoadInterstitial("fast");
  Pump(1.0);
  EXPECT_TRUE(fast->called);
  EXPECT_FALSE(slow->called);
  Pump(2.0);
  EXPECT_TRUE(slow->called);
}

TEST_F(SdkTest, BadPumpTimesDoNotMoveTheClock) {
  AdNetworkSimulator::Settings().loadLatency = 1.0;
  auto r = LoadInterstitial("inter");
  // An infinite step would make everything pending due at once, and a NaN would spoil the clock
  // for good, so such values must leave it at exactly 0. The 1 s latency matters here: with none,
  // the load would be due without the clock moving.
  for (double bad : {-5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
    MobileAds::Update(bad);
  EXPECT_EQ(MobileAds::Now(), 0.0);
  EXPECT_FALSE(r->called);
}

TEST_F(SdkTest, EventsAreDeliveredOnlyFromThePump) {
  auto r = LoadInterstitial("inter");
  EXPECT_FALSE(r->called);  // no callback from inside Load, even with no latency
  EXPECT_EQ(AdNetworkSimulator::PendingEventCount(), 1u);
  Pump();
  ASSERT_TRUE(r->ad);

  auto log = Record(*r->ad);
  r->ad->Show();
  EXPECT_TRUE(log->empty());
  ASSERT_TRUE(AdNetworkSimulator::Presentation().fullScreen);  // on screen at once
  EXPECT_TRUE(AdNetworkSimulator::IsFullScreenAdShowing());
  Pump();
  EXPECT_EQ(*log, (std::vector<std::string>{"opened", "impression"}));
  // Close() splits its work as Show() does: the screen changes now and the closed event is only
  // queued, so the log keeps two entries until the next pump.
  EXPECT_TRUE(AdNetworkSimulator::Close());
  EXPECT_EQ(log->size(), 2u);
  Pump();
  EXPECT_EQ(log->back(), "closed");
}

TEST_F(SdkTest, EventsCausedByHandlersWaitForTheNextPump) {
  auto first = LoadedInterstitial();
  auto log = Record(*first);
  std::shared_ptr<InterstitialResult> reload;
  first->OnAdFullScreenContentClosed += [&] { reload = LoadInterstitial("inter-2"); };
  // Show and Close run without a pump between them, so a single pump delivers all the events of
  // the first ad. The reload asked for by the closed handler has no latency and is due at once,
  // yet it must wait. Otherwise a handler that keeps reloading could hold one pump in an endless
  // loop.
  first->Show();
  AdNetworkSimulator::Close();
  Pump();
  ASSERT_TRUE(reload);
  EXPECT_FALSE(reload->called);
  Pump();
  EXPECT_TRUE(reload->called);
}

TEST_F(SdkTest, ShowFailureRaisesFailedAndUsesTheAd) {
  auto ad = LoadedInterstitial();
  auto log = Record(*ad);
  AdNetworkSimulator::Settings().showFails = true;
  ad->Show();
  // A failed show uses the ad up immediately, before its event is delivered, so the caller must
  // load another one.
  EXPECT_FALSE(ad->CanShowAd());
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
  Pump();
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ((*log)[0], "failed " + std::to_string(static_cast<int>(AdErrorCode::ShowFailed)) + ": The ad failed to show.");

  AdNetworkSimulator::Settings().showFails = false;
  ad->Show();  // a used ad never shows again
  Pump();
  ASSERT_EQ(log->size(), 2u);
  // rfind with position 0 is a starts-with test: it pins the error code and leaves the wording of
  // the message open.
  EXPECT_EQ((*log)[1].rfind("failed " + std::to_string(static_cast<int>(AdErrorCode::AdAlreadyUsed)), 0), 0u);
}

TEST_F(SdkTest, ShowThrowsOnlyWhenTold) {
  auto ad = LoadedRewarded();
  auto log = Record(*ad);
  AdNetworkSimulator::Settings().showThrows = true;
  // Unlike showFails, which raises an event and uses the ad up, showThrows leaves the ad as it
  // was, so the same ad can be shown once the setting is off.
  EXPECT_THROW(ad->Show(nullptr), AdSdkException);
  EXPECT_TRUE(ad->CanShowAd());  // nothing happened to the ad
  AdNetworkSimulator::Settings().showThrows = false;
  // A null reward callback is accepted; the full-screen events are raised all the same.
  ad->Show(nullptr);
  Pump();
  EXPECT_EQ(log->front(), "opened");
}

TEST_F(SdkTest, OnlyOneFullScreenAdIsOnScreen) {
  auto a = LoadedInterstitial("a");
  auto b = LoadedRewarded("b");
  auto logB = Record(*b);
  a->Show();
  // The second show fails with an event and does not queue the ad behind the first, which keeps
  // the screen.
  b->Show(nullptr);
  Pump();
  ASSERT_EQ(logB->size(), 1u);
  EXPECT_EQ((*logB)[0].rfind("failed " + std::to_string(static_cast<int>(AdErrorCode::AnotherAdShowing)), 0), 0u);
  EXPECT_EQ(AdNetworkSimulator::Presentation().fullScreen->adUnitId, "a");
}

TEST_F(SdkTest, InterstitialClosesWhenItHasRunUnlessTheViewerWaits) {
  AdNetworkSimulator::Settings().adDuration = 3.0;
  auto ad = LoadedInterstitial();
  auto log = Record(*ad);
  ad->Show();
  Pump(2.9, 29);
  EXPECT_TRUE(AdNetworkSimulator::Presentation().fullScreen);
  // This pump brings the clock to the 3 s duration, and the same call takes the ad down and
  // delivers closed. An ad ended by Close() needs a further pump for that event.
  Pump(0.1);
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
  EXPECT_EQ(log->back(), "closed");

  AdNetworkSimulator::Settings().viewerClosesAds = false;
  auto held = LoadedInterstitial();
  auto heldLog = Record(*held);
  held->Show();
  // Sixty seconds is twenty times the duration, so only the viewerClosesAds setting can be keeping
  // the ad up.
  Pump(60.0, 10);
  EXPECT_TRUE(AdNetworkSimulator::Presentation().fullScreen);
  EXPECT_EQ(std::count(heldLog->begin(), heldLog->end(), "closed"), 0);
  AdNetworkSimulator::Close();
  Pump();
  EXPECT_EQ(heldLog->back(), "closed");
}

// The outcome is what the simulated viewer is set to do, closeByHandAtSecond adds a Close() call
// from the test, and earned is the expected result.
struct RewardCase {
  const char* name;
  RewardOutcome outcome;
  bool closeByHandAtSecond;  // the player presses close after 1 s
  bool earned;
};

class RewardTest : public AdsTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardTest, RewardIsEarnedOnlyWhenWatchedToTheEnd) {
  const RewardCase c = GetParam();
  AdNetworkSimulator::Settings().adDuration = 4.0;
  AdNetworkSimulator::Settings().reward = c.outcome;
  AdNetworkSimulator::Settings().rewardType = "Gold";
  AdNetworkSimulator::Settings().rewardAmount = 25;
  auto ad = LoadedRewarded();
  auto log = Record(*ad);
  std::vector<AdReward> rewards;
  ad->Show([&](const AdReward& r) {
    rewards.push_back(r);
    // Writing the reward into the event log lets the test check its place: after the impression
    // and before closed.
    log->push_back("reward");
  });
  // One second into a 4 s video, neither the early close at 2 s nor the reward at the end has
  // happened yet, so a close by hand comes first in the case that asks for it.
  Pump(1.0, 4);
  if (c.closeByHandAtSecond) {
    EXPECT_TRUE(AdNetworkSimulator::Close());
  }
  // Ten more seconds is well past the end of the video, so a reward that is missing now was
  // refused and not merely late.
  Pump(10.0, 40);

  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
  ASSERT_EQ(rewards.size(), c.earned ? 1u : 0u);
  if (c.earned) {
    EXPECT_EQ(rewards[0].type, "Gold");
    EXPECT_EQ(rewards[0].amount, 25);
    EXPECT_EQ(*log, (std::vector<std::string>{"opened", "impression", "reward", "closed"}));
  } else {
    EXPECT_EQ(*log, (std::vector<std::string>{"opened", "impression", "closed"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RewardTest,
                         ::testing::Values(RewardCase{"Earn", RewardOutcome::Earn, false, true},
                                           RewardCase{"Close", RewardOutcome::Close, false, false},
                                           RewardCase{"EarnButClosedByHand", RewardOutcome::Earn, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdkTest, EarlyCloseHappensHalfwayThroughTheVideo) {
  AdNetworkSimulator::Settings().adDuration = 4.0;
  AdNetworkSimulator::Settings().reward = RewardOutcome::Close;
  auto ad = LoadedRewarded();
  ad->Show(nullptr);
  // Half of the 4 s duration is 2.0 s: the ad is still up at 1.9 and gone at 2.0.
  Pump(1.9, 19);
  EXPECT_TRUE(AdNetworkSimulator::Presentation().fullScreen);
  Pump(0.1);
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
}

TEST_F(SdkTest, EarnedRewardStaysOnScreenUntilClosedWhenTheViewerWaits) {
  AdNetworkSimulator::Settings().adDuration = 2.0;
  AdNetworkSimulator::Settings().viewerClosesAds = false;
  auto ad = LoadedRewarded();
  auto log = Record(*ad);
  int rewards = 0;
  ad->Show([&](const AdReward&) { ++rewards; });
  // The reward arrives when the 2 s video ends, and the ad then stays up for 3 more seconds. The
  // single count shows that the later steps do not grant it again, and the check after Close()
  // shows the same for closing.
  Pump(5.0, 5);
  EXPECT_EQ(rewards, 1);
  auto p = AdNetworkSimulator::Presentation();
  ASSERT_TRUE(p.fullScreen);
  EXPECT_TRUE(p.fullScreen->rewardEarned);
  EXPECT_EQ(p.fullScreen->countdownText, "Reward earned");
  AdNetworkSimulator::Close();
  Pump();
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(log->back(), "closed");
}

TEST_F(SdkTest, DestroyDropsPendingEventsAndLeavesTheScreen) {
  auto ad = LoadedInterstitial();
  auto log = Record(*ad);
  ad->Show();
  // Show() has queued events by now. Destroy() drops them, so not even closed is raised, and code
  // that waits for closed will not hear of a destroyed ad.
  ad->Destroy();
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
  EXPECT_FALSE(ad->CanShowAd());
  Pump(10.0);
  EXPECT_TRUE(log->empty());

  // The screen is free again for the next ad.
  auto next = LoadedInterstitial();
  next->Show();
  EXPECT_TRUE(AdNetworkSimulator::Presentation().fullScreen);
}

TEST_F(SdkTest, DestroyFromAHandlerWhileTheScreenHoldsTheLastReference) {
  auto r = LoadInterstitial("inter");
  Pump();
  std::weak_ptr<InterstitialAd> weak = r->ad;
  // The handler captures a weak_ptr because a shared_ptr stored in the ad's own event would keep
  // the ad alive for ever, and the expired() check below could not pass.
  r->ad->OnAdClicked += [weak] {
    if (auto ad = weak.lock()) ad->Destroy();
  };
  r->ad->Show();
  r->ad.reset();  // only the screen holds it now
  ASSERT_FALSE(weak.expired());
  AdNetworkSimulator::Tap(10, 10);
  // Destroy() makes the screen let go of the ad from inside the ad's own clicked event, so
  // whatever is raising the event must cope with the ad going away meanwhile.
  Pump();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(AdNetworkSimulator::IsFullScreenAdShowing());
}

TEST_F(SdkTest, AnAdNobodyHoldsGetsNoEvents) {
  auto r = LoadInterstitial("inter");
  Pump();
  int opened = 0;
  r->ad->OnAdFullScreenContentOpened += [&] { ++opened; };
  std::weak_ptr<InterstitialAd> weak = r->ad;
  r->ad->Show();
  AdNetworkSimulator::Close();  // the SDK lets go of it
  r->ad.reset();
  // The events from Show() and Close() are still queued here, so the queue must not own the ad. An
  // owning queue would keep it alive and deliver opened.
  EXPECT_TRUE(weak.expired());
  Pump();
  EXPECT_EQ(opened, 0);
}

TEST_F(SdkTest, ResetFromAHandlerDropsTheRestOfThatPump) {
  bool second = false;
  // Both loads are due in the same pump, so the reset arrives while the second result is waiting
  // its turn. The second pump shows that the result was dropped and not just put off.
  InterstitialAd::Load("first", AdRequest{}, [](auto, auto) { AdNetworkSimulator::Reset(); });
  InterstitialAd::Load("second", AdRequest{}, [&](auto, auto) { second = true; });
  Pump();
  Pump();
  EXPECT_FALSE(second);
}

TEST_F(SdkTest, ResetKillsOlderAdsAndPendingCallbacks) {
  // One ad is already loaded and one load is pending, which covers both things a reset has to cut
  // off.
  auto ad = LoadedInterstitial();
  auto pending = LoadInterstitial("pending");
  AdNetworkSimulator::Reset();
  EXPECT_FALSE(ad->CanShowAd());
  // An ad from before the reset cannot get back on screen, even though the test still holds it and
  // the screen is free.
  ad->Show();
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
  Pump(1.0);
  EXPECT_FALSE(pending->called);
  EXPECT_EQ(AdNetworkSimulator::PendingEventCount(), 0u);
}

}  // namespace
}  // namespace tr::testing
