// The menu's rewards and ad breaks: rewarded videos through the real ad
// manager on the simulated network, the periodic break counted on the
// stand-in gate, and the hidden gold.
#include "game/ads/ads_manager.h"
#include "game/services/firebase_manager.h"
#include "menu_fixture.h"
#include "platform/ads.h"

namespace tr::testing {
namespace {

// The video tests run in a fixed order: load the main screen, call StartAds, then click a rewarded
// button. The break tests leave StartAds out and read the fixture's ads.requests instead.
class MenuRewards : public MenuScene {
 protected:
  // Gives the reason a click failed by clicking again through ClickButton. It is streamed into an
  // ASSERT_TRUE, which evaluates the message only on failure, so a passing test never gets this
  // second click.
  std::string WhyNot(const std::string& path) {
    Button* b = ObjectAt(path) ? ObjectAt(path)->GetComponent<Button>() : nullptr;
    return b ? ClickButton(b) : "no button";
  }
  // Starts the ads SDK as the consent scene does and lets every slot load.
  void StartAds() {
    AdsManager::Instance()->InitializeAdSdk(true);
    Seconds(2.5);
  }
  // One rewarded video from the click to its result pop-up going away.
  void WatchVideo(const std::string& button) {
    ASSERT_TRUE(Click(button)) << WhyNot(button);
    Seconds(6.0);  // the video runs 5 s, then the viewer closes it
  }
};

TEST_F(MenuRewards, EachRewardedVideoPaysTwentyFiveGoldWithoutLimit) {
  ASSERT_TRUE(LoadToMainScreen());
  StartAds();
  const int start = Gold();
  for (int i = 1; i <= 4; ++i) {
    WatchVideo(kMain + std::string("/FreeGoldBtn"));
    // Measured from the starting gold, so a missed or doubled payout shows at once: after the
    // fourth video the total must be start + 100.
    EXPECT_EQ(Gold(), start + 25 * i);
    EXPECT_EQ(TextAt(kMain + std::string("/Gold/Amount")), std::to_string(start + 25 * i));
    Seconds(2.5);
    EXPECT_FALSE(Active("Canvas/RewardedOrNotPanel"));
  }
  EXPECT_EQ(AdsManager::Instance()->RewardedAdFor, "");
}

// The button still accepts the click without a running SDK; the failure shows one frame later in
// the panel and closes by itself within about 2 s.
TEST_F(MenuRewards, NoVideoShowsTheErrorAndPaysNothing) {
  ASSERT_TRUE(LoadToMainScreen());  // the ads SDK never started: nothing can show
  const int start = Gold();
  ASSERT_TRUE(Click(kMain + std::string("/FreeGoldBtn")));
  Frames(1);
  EXPECT_TRUE(Active("Canvas/RewardedOrNotPanel"));
  EXPECT_EQ(TextAt("Canvas/RewardedOrNotPanel/Window/Title"), "ERROR");
  EXPECT_EQ(TextAt("Canvas/RewardedOrNotPanel/Window/Message"), "- AD SKIPPED OR NOT AVAILABLE\n- CHECK INTERNET CONNECTION");
  EXPECT_EQ(Gold(), start);
  Seconds(2.1);
  EXPECT_FALSE(Active("Canvas/RewardedOrNotPanel"));
}

TEST_F(MenuRewards, EagleCountsDownZeroThreeTwoOneThenUnlocks) {
  ASSERT_TRUE(LoadToMainScreen());
  ASSERT_EQ(FirebaseManager::Instance()->EagleMaxAdsToUnlock, 3);
  StartAds();
  ASSERT_TRUE(Click(kMain + std::string("/EagleBtn")));
  EXPECT_EQ(TextAt("Canvas/EaglePopUp/Window/Offer"),
            "WATCH 03 VIDEO ADS TO LET\nTHE EAGLE BE YOUR COMPANION,\nFLY WITH YOUR JEEPS");
  for (const char* remain : {"02", "01"}) {
    ASSERT_TRUE(Click("Canvas/EaglePopUp/Window/WatchBtn"));
    // At 5.5 s the 5 s video is over and the result message is still up; 3.5 s later it must be
    // gone.
    Seconds(5.5);
    EXPECT_EQ(TextAt("Canvas/EagleAdRewardedOrNotPanel/Window/Message"), std::string(remain) + " ADS REMAIN TO UNLOCK EAGLE");
    EXPECT_NE(TextAt("Canvas/EaglePopUp/Window/Offer").find(std::string("WATCH ") + remain), std::string::npos);
    Seconds(3.5);
    EXPECT_FALSE(Active("Canvas/EagleAdRewardedOrNotPanel"));
  }
  EXPECT_FALSE(Active("EaglesHolder/Eagle1"));
  // The third view stays outside the loop because it unlocks the eagle instead of showing another
  // remaining count.
  ASSERT_TRUE(Click("Canvas/EaglePopUp/Window/WatchBtn"));
  Seconds(5.5);
  EXPECT_EQ(Prefs().GetString("IsEagleUnlocked"), "Yes");
  EXPECT_TRUE(Active("EaglesHolder/Eagle1"));
  EXPECT_TRUE(Active("EaglesHolder/Eagle2"));
  EXPECT_FALSE(Active(kMain + std::string("/EagleBtn")));
  EXPECT_FALSE(Active("Canvas/EaglePopUp"));
  EXPECT_EQ(TextAt("Canvas/EagleAdRewardedOrNotPanel/Window/Message"),
            "CONGRATULATIONS. EAGLE IS UNLOCKED. ENJOY DRIVING ALONG YOUR EAGLE");
  // The unlock holds at the next load.
  Reload();
  EXPECT_TRUE(Active("EaglesHolder/Eagle1"));
  EXPECT_FALSE(Active(kMain + std::string("/EagleBtn")));
}

TEST_F(MenuRewards, EagleOfferShowsAnUnclampedCountWhenTheMaximumDrops) {
  // Nine characters cover the number in both cases: "WATCH 00 " with its trailing space, and
  // "WATCH -01", where the sign comes on top of the two padded digits.
  EXPECT_EQ(GamePlayUIController::EagleOfferText(0).substr(0, 9), "WATCH 00 ");
  EXPECT_EQ(GamePlayUIController::EagleOfferText(-1).substr(0, 9), "WATCH -01");
}

// Back moves in the order a player makes them: settings, feedback, garage, settings, ...
TEST_F(MenuRewards, PeriodicBreakAsksOnEveryFourthBackMoveAcrossReloads) {
  ASSERT_TRUE(LoadToMainScreen());
  ASSERT_EQ(FirebaseManager::Instance()->MiniAdBreakInterval, 4);
  auto backMove = [&] {
    ASSERT_TRUE(Click(kMain + std::string("/SettingsBtn")));
    ASSERT_TRUE(Click("Canvas/SettingsPanel/BackBtn"));
    Frames(2);
  };
  for (int i = 1; i <= 3; ++i) backMove();
  EXPECT_EQ(ads.requests, 0);
  backMove();
  EXPECT_EQ(ads.requests, 1);
  EXPECT_EQ(GamePlayUIController::miniadinterval, 0);
  // The count survives a trip away and back.
  backMove();
  // Two moves before the reload and one after make three, so no request yet; the next is the
  // fourth. A count reset by the reload would leave requests at 1.
  backMove();
  Reload();
  Seconds(1.0);
  backMove();
  EXPECT_EQ(ads.requests, 1);
  backMove();
  EXPECT_EQ(ads.requests, 2);
}

TEST_F(MenuRewards, IntervalZeroNeverBreaksAndALoweredIntervalIsPassedForGood) {
  ASSERT_TRUE(LoadToMainScreen());
  FirebaseManager::Instance()->MiniAdBreakInterval = 0;
  // Calls BackFrom directly, so no panel has to be open.
  for (int i = 0; i < 6; ++i) menu->BackFrom("Feedback"), Frames(1);
  EXPECT_EQ(ads.requests, 0);
  FirebaseManager::Instance()->MiniAdBreakInterval = 3;  // below the count reached
  // The count is already past 3, so it never meets the new interval. A check for "at least 3"
  // would ask on the first of these moves and fail the test.
  for (int i = 0; i < 6; ++i) menu->BackFrom("Feedback"), Frames(1);
  EXPECT_EQ(ads.requests, 0);
}

TEST_F(MenuRewards, HiddenGoldPaysOncePerLoad) {
  ASSERT_TRUE(LoadToMainScreen());
  const int start = Gold();
  const int taps = menu->HiddenGoldTaps;
  ASSERT_GE(taps, 10);
  ASSERT_LE(taps, 99);
  // Stops one tap short of the threshold, which is read from the menu because it may lie anywhere
  // from 10 to 99.
  for (int i = 1; i < taps; ++i) ASSERT_TRUE(Click(kMain + std::string("/HiddenGold")));
  EXPECT_EQ(Gold(), start);
  ASSERT_TRUE(Click(kMain + std::string("/HiddenGold")));
  EXPECT_EQ(Gold(), start + 150000);
  // Three more full rounds of taps would catch a payout that repeats at every multiple of the
  // threshold.
  for (int i = 0; i < 3 * taps; ++i) ASSERT_TRUE(Click(kMain + std::string("/HiddenGold")));
  EXPECT_EQ(Gold(), start + 150000);
  Reload();
  Seconds(1.0);
  for (int i = 0; i < taps; ++i) ASSERT_TRUE(Click(kMain + std::string("/HiddenGold")));
  EXPECT_EQ(Gold(), start + 300000);
}

TEST_F(MenuRewards, PlayButtonBreakWaitsForTheAdThenChecksTheConnection) {
  LaterColdStart();
  ASSERT_TRUE(Load());
  // Set before time runs, so the ad stays open until FinishAd. No button is clicked in this test:
  // the request is already counted when SkipIntro returns.
  ads.holdAds = true;
  Seconds(6.0);
  menu->SkipIntro();
  EXPECT_EQ(ads.requests, 1);
  Seconds(1.0);
  ads.FinishAd();
  Seconds(0.1);
  EXPECT_TRUE(Active(kMain));
}

}  // namespace
}  // namespace tr::testing
