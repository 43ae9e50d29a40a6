// The simulated network's script steps and the full-screen ad model.
#include "ads/ads_fixture.h"

namespace tr::testing {
namespace {

using SimulatorTest = AdsTest;

// One script step, already split into words, with the settings that should hold after it. Only the
// field named by args[0] is the expected result; the other two just decide which values the test
// starts from.
struct StepCase {
  std::vector<std::string> args;
  AdFill fill;
  RewardOutcome reward;
  bool showFails;
};

class StepTest : public AdsTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ValidStepChangesItsSetting) {
  const StepCase c = GetParam();
  auto& s = AdNetworkSimulator::Settings();
  // Start from the opposite of every value a step can set.
  s.fill = c.fill == AdFill::All ? AdFill::None : AdFill::All;
  // With two values the opposite is unique. For fill any case but All starts from All, so the
  // "interstitial" step has to move the setting from All to Interstitial.
  s.reward = c.reward == RewardOutcome::Earn ? RewardOutcome::Close : RewardOutcome::Earn;
  s.showFails = !c.showFails;
  // This has to be a copy: s refers to the live settings, so a reference would compare the changed
  // values with themselves.
  const AdNetworkSettings before = s;
  EXPECT_EQ(AdNetworkSimulator::ApplyCommand(c.args), "");
  const std::string& step = c.args[0];
  // The named setting must reach the case's value and the other two must keep the snapshot's. For
  // {"fill", "none"} fill goes from All to None, while reward stays Close and showFails stays
  // true.
  EXPECT_EQ(s.fill, step == "fill" ? c.fill : before.fill);
  EXPECT_EQ(s.reward, step == "reward" ? c.reward : before.reward);
  EXPECT_EQ(s.showFails, step == "show-fails" ? c.showFails : before.showFails);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepTest,
    ::testing::Values(StepCase{{"fill", "all"}, AdFill::All, RewardOutcome::Earn, false},
                      StepCase{{"fill", "none"}, AdFill::None, RewardOutcome::Earn, false},
                      StepCase{{"fill", "interstitial"}, AdFill::Interstitial, RewardOutcome::Earn, false},
                      StepCase{{"fill", "rewarded"}, AdFill::Rewarded, RewardOutcome::Earn, false},
                      StepCase{{"reward", "earn"}, AdFill::All, RewardOutcome::Earn, false},
                      StepCase{{"reward", "close"}, AdFill::All, RewardOutcome::Close, false},
                      StepCase{{"show-fails", "on"}, AdFill::All, RewardOutcome::Earn, true},
                      StepCase{{"show-fails", "off"}, AdFill::All, RewardOutcome::Earn, false}));

// Seconds may be fractional, and zero is a valid duration, so the range check must not treat 0 as
// a bad number.
TEST_F(SimulatorTest, TimingStepsSetSeconds) {
  EXPECT_EQ(AdNetworkSimulator::ApplyCommand({"latency", "1.5"}), "");
  EXPECT_EQ(AdNetworkSimulator::ApplyCommand({"duration", "0"}), "");
  EXPECT_DOUBLE_EQ(AdNetworkSimulator::Settings().loadLatency, 1.5);
  EXPECT_DOUBLE_EQ(AdNetworkSimulator::Settings().adDuration, 0.0);
}

// A rejected step must return a message and leave the settings as they were. The list covers a
// wrong number of words, words in the wrong case, unknown values and steps, and numbers that are
// negative, not finite, too large, empty or followed by other characters.
TEST_F(SimulatorTest, BadStepsReportAnErrorAndChangeNothing) {
  const AdNetworkSettings before = AdNetworkSimulator::Settings();
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"fill"},
      {"fill", "All"},
      {"fill", "some"},
      {"fill", "all", "extra"},
      {"reward", "maybe"},
      {"show-fails", "yes"},
      {"latency", "-1"},
      {"latency", "nan"},
      {"latency", "inf"},
      {"latency", "2s"},
      {"latency", ""},
      {"duration", "99999"},
      {"close", "now"},
      {"close"},  // nothing on screen
      {"explode", "now"},
  };
  for (const auto& args : bad) {
    // The words are joined again only to show in a failure message which step was wrongly
    // accepted.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_NE(AdNetworkSimulator::ApplyCommand(args), "") << joined;
  }
  const AdNetworkSettings& after = AdNetworkSimulator::Settings();
  EXPECT_EQ(after.fill, before.fill);
  EXPECT_EQ(after.reward, before.reward);
  EXPECT_EQ(after.showFails, before.showFails);
  // Exact comparison is right for these doubles, because an untouched value is the same to the
  // last bit.
  EXPECT_EQ(after.loadLatency, before.loadLatency);
  EXPECT_EQ(after.adDuration, before.adDuration);
}

TEST_F(SimulatorTest, CloseStepPressesTheCloseButton) {
  // With this off, the viewer setting does not account for the ad going away, so its disappearance
  // can be put down to the step.
  AdNetworkSimulator::Settings().viewerClosesAds = false;
  auto ad = LoadedInterstitial();
  ad->Show();
  EXPECT_EQ(AdNetworkSimulator::ApplyCommand({"close"}), "");
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
}

// Settings are read when they are needed, not stored with an earlier request. The first request
// stays empty under "none", and a new one is needed to see "rewarded"; show-fails is set after the
// ad has loaded and still applies to its Show.
TEST_F(SimulatorTest, StepsTakeEffectOnTheNextRequest) {
  ASSERT_EQ(AdNetworkSimulator::ApplyCommand({"fill", "none"}), "");
  auto r = LoadRewarded("rew");
  Pump();
  EXPECT_FALSE(r->ad);
  ASSERT_EQ(AdNetworkSimulator::ApplyCommand({"fill", "rewarded"}), "");
  r = LoadRewarded("rew");
  Pump();
  ASSERT_TRUE(r->ad);
  ASSERT_EQ(AdNetworkSimulator::ApplyCommand({"show-fails", "on"}), "");
  // Recording starts before Show so that the failure event cannot be missed.
  auto log = Record(*r->ad);
  r->ad->Show(nullptr);
  Pump();
  ASSERT_EQ(log->size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test and
  // the reason after "failed" may vary.
  EXPECT_EQ(log->at(0).rfind("failed", 0), 0u);
}

TEST_F(SimulatorTest, RewardedModelShowsLabelCloseButtonAndCountdown) {
  AdNetworkSimulator::SetScreenSize(1280, 720);
  AdNetworkSimulator::Settings().adDuration = 5.0;
  auto ad = LoadedRewarded("rew-unit");
  ad->Show(nullptr);
  Pump(2.0, 8);
  // f below refers into p, so p must stay alive while f is read. The later checks call
  // Presentation() again because p keeps the state of this moment.
  auto p = AdNetworkSimulator::Presentation();
  ASSERT_TRUE(p.fullScreen);
  const auto& f = *p.fullScreen;
  EXPECT_EQ(f.kind, FullScreenAdKind::Rewarded);
  EXPECT_EQ(f.adUnitId, "rew-unit");
  EXPECT_EQ(f.label, "Test Ad");
  EXPECT_EQ(f.detail, "Rewarded video");
  EXPECT_TRUE(f.showCountdown);
  // 2 s of the 5 s ad have passed, which leaves 3 s; the small tolerance absorbs rounding in the
  // summed time.
  EXPECT_NEAR(f.countdownSeconds, 3.0, 1e-9);
  EXPECT_EQ(f.countdownText, "Reward in 3 s");
  EXPECT_FALSE(f.rewardEarned);
  EXPECT_FLOAT_EQ(f.screen.w, 1280);
  EXPECT_FLOAT_EQ(f.screen.h, 720);
  // The close button sits inside the screen, in its top right quarter.
  EXPECT_GT(f.closeButton.w, 0);
  // On this 1280 by 720 screen the button's left edge must be at 640 or more and its lower edge at
  // 360 or more.
  EXPECT_GE(f.closeButton.x, f.screen.w / 2);
  EXPECT_LE(f.closeButton.x + f.closeButton.w, f.screen.w);
  EXPECT_GE(f.closeButton.y, f.screen.h / 2);  // origin bottom left: the top is at h
  EXPECT_LE(f.closeButton.y + f.closeButton.h, f.screen.h);

  Pump(0.5);
  EXPECT_EQ(AdNetworkSimulator::Presentation().fullScreen->countdownText, "Reward in 3 s");  // 2.5 s rounds up
  // Now 3.1 s have passed and 1.9 s are left, which is shown as 2. Cutting off the fraction would
  // show 1.
  Pump(0.6);
  EXPECT_EQ(AdNetworkSimulator::Presentation().fullScreen->countdownText, "Reward in 2 s");
}

TEST_F(SimulatorTest, InterstitialModelHasNoCountdown) {
  auto ad = LoadedInterstitial();
  ad->Show();
  // Read straight after Show with no Pump between them, so the model must be in place as soon as
  // Show returns.
  auto f = AdNetworkSimulator::Presentation().fullScreen;
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, FullScreenAdKind::Interstitial);
  EXPECT_EQ(f->label, "Test Ad");
  EXPECT_EQ(f->detail, "Interstitial");
  EXPECT_FALSE(f->showCountdown);
  EXPECT_TRUE(f->countdownText.empty());
}

// With no ad on screen both calls return false, and they must not leave an event queued that would
// reach a listener on a later pump.
TEST_F(SimulatorTest, CloseWithNothingOnScreenDoesNothing) {
  EXPECT_FALSE(AdNetworkSimulator::Close());
  EXPECT_FALSE(AdNetworkSimulator::Tap(10, 10));
  EXPECT_EQ(AdNetworkSimulator::PendingEventCount(), 0u);
}

}  // namespace
}  // namespace tr::testing
