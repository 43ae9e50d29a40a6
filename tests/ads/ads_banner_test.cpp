// Banner views: loading, visibility, clicks, layout and destruction.
#include "ads/ads_fixture.h"

namespace tr::testing {
namespace {

// Exercises BannerView against the simulated ad network: the tests build views, ask for loads,
// move time with Pump() and compare the counts in a Log with what Presentation() says is on
// screen. Load results and clicks are only queued by the call that causes them and reach the
// handlers in a later pump, while Hide, Show and Destroy change the presentation at once. The base
// fixture sets the latencies to zero, so a bare Pump() delivers a result unless a test raises
// loadLatency. Rectangles have their origin at the bottom left of the screen, with y growing
// upwards.
class BannerTest : public AdsTest {
 protected:
  struct Log {
    int loaded = 0, failed = 0, clicked = 0;
    std::optional<LoadAdError> lastError;
  };
  // Each handler captures the shared_ptr by value, so the counters outlive both this call and the
  // view and can still be read after the view is destroyed.
  static std::shared_ptr<Log> Hook(BannerView& view) {
    auto log = std::make_shared<Log>();
    view.OnBannerAdLoaded += [log] { ++log->loaded; };
    view.OnBannerAdLoadFailed += [log](const LoadAdError& e) {
      ++log->failed;
      log->lastError = e;
    };
    view.OnAdClicked += [log] { ++log->clicked; };
    return log;
  }
  static float CentreX(const AdRect& r) { return r.x + r.w / 2; }
  static float CentreY(const AdRect& r) { return r.y + r.h / 2; }
};

TEST_F(BannerTest, LoadRaisesLoadedOnThePumpAndTheStripShowsWhileVisible) {
  BannerView view("b1", AdSize::Banner(), AdPosition::Bottom);
  auto log = Hook(view);
  EXPECT_TRUE(view.IsVisible());
  view.LoadAd(AdRequest{});
  EXPECT_EQ(log->loaded, 0);
  EXPECT_TRUE(AdNetworkSimulator::Presentation().banners.empty());  // nothing loaded yet
  Pump();
  EXPECT_EQ(log->loaded, 1);
  EXPECT_TRUE(view.IsLoaded());

  auto p = AdNetworkSimulator::Presentation();
  ASSERT_EQ(p.banners.size(), 1u);
  EXPECT_EQ(p.banners[0].adUnitId, "b1");
  EXPECT_EQ(p.banners[0].label, "Test Ad 320x50");

  // Hiding keeps the loaded ad: Show() brings the strip back without another LoadAd or pump.
  view.Hide();
  EXPECT_FALSE(view.IsVisible());
  EXPECT_TRUE(AdNetworkSimulator::Presentation().banners.empty());
  view.Show();
  EXPECT_EQ(AdNetworkSimulator::Presentation().banners.size(), 1u);
}

TEST_F(BannerTest, FailedLoadCarriesTheErrorAndClearsLoaded) {
  BannerView view("b1", AdSize::Banner(), AdPosition::Top);
  auto log = Hook(view);
  view.LoadAd(AdRequest{});
  Pump();
  ASSERT_TRUE(view.IsLoaded());
  // The first load has succeeded, so this failure must also take down a strip that is already on
  // screen. A failed reload does not fall back to the old ad.
  AdNetworkSimulator::Settings().fill = AdFill::None;
  view.LoadAd(AdRequest{});
  Pump();
  EXPECT_EQ(log->failed, 1);
  ASSERT_TRUE(log->lastError);
  EXPECT_EQ(log->lastError->code, AdErrorCode::NoFill);
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_TRUE(AdNetworkSimulator::Presentation().banners.empty());
}

TEST_F(BannerTest, NewerLoadSupersedesAPendingOne) {
  // With 1 s of latency the first request, made at 0, is due at 1.0 and the second, made at 0.5,
  // is due at 1.5. The three pumps stop the clock at 0.5, 1.0 and 1.5.
  AdNetworkSimulator::Settings().loadLatency = 1.0;
  BannerView view("b1", AdSize::Banner(), AdPosition::Top);
  auto log = Hook(view);
  // The two requests are made under opposite fills, so the final counts, one loaded and none
  // failed, tell whose result arrived.
  AdNetworkSimulator::Settings().fill = AdFill::None;
  view.LoadAd(AdRequest{});
  Pump(0.5);
  AdNetworkSimulator::Settings().fill = AdFill::All;
  view.LoadAd(AdRequest{});
  Pump(0.5);  // the first request's time: its result is dropped
  EXPECT_EQ(log->failed, 0);
  EXPECT_EQ(log->loaded, 0);
  Pump(0.5);
  EXPECT_EQ(log->loaded, 1);
  EXPECT_EQ(log->failed, 0);
}

TEST_F(BannerTest, TapOnAVisibleStripIsAClickDeliveredOnThePump) {
  BannerView view("b1", AdSize::Banner(), AdPosition::Bottom);
  auto log = Hook(view);
  view.LoadAd(AdRequest{});
  Pump();
  const AdRect r = AdNetworkSimulator::Presentation().banners.at(0).rect;
  // For a strip 50 high resting at y 0 this is y 51, just above its top edge. The return value
  // tells whether an ad took the tap.
  EXPECT_FALSE(AdNetworkSimulator::Tap(r.x + r.w / 2, r.y + r.h + 1));
  EXPECT_TRUE(AdNetworkSimulator::Tap(CentreX(r), CentreY(r)));
  EXPECT_EQ(log->clicked, 0);
  Pump();
  EXPECT_EQ(log->clicked, 1);

  view.Hide();
  // The rectangle saved before Hide() is reused because a hidden strip has no entry in
  // Presentation(). The pump that follows shows that no click was queued either.
  EXPECT_FALSE(AdNetworkSimulator::Tap(CentreX(r), CentreY(r)));
  Pump();
  EXPECT_EQ(log->clicked, 1);
}

TEST_F(BannerTest, ClickBannerByAdUnitIdClicksOnlyAStripOnScreen) {
  BannerView a("a", AdSize::Banner(), AdPosition::Top);
  BannerView b("b", AdSize::Banner(), AdPosition::Bottom);
  auto logA = Hook(a), logB = Hook(b);
  a.LoadAd(AdRequest{});
  EXPECT_FALSE(AdNetworkSimulator::ClickBanner("a"));  // not loaded yet
  Pump();
  EXPECT_FALSE(AdNetworkSimulator::ClickBanner("b"));  // never loaded
  // ApplyCommand returns an empty string on success and a non-empty one when the command could not
  // be carried out, as for the hidden strip below.
  EXPECT_EQ(AdNetworkSimulator::ApplyCommand({"click-banner", "a"}), "");
  Pump();
  EXPECT_EQ(logA->clicked, 1);
  EXPECT_EQ(logB->clicked, 0);
  a.Hide();
  EXPECT_NE(AdNetworkSimulator::ApplyCommand({"click-banner", "a"}), "");
}

TEST_F(BannerTest, FullScreenAdTakesEveryTapAndItsCloseButtonCloses) {
  BannerView view("b1", AdSize::Banner(), AdPosition::Bottom);
  auto log = Hook(view);
  view.LoadAd(AdRequest{});
  Pump();
  const AdRect strip = AdNetworkSimulator::Presentation().banners.at(0).rect;
  auto ad = LoadedInterstitial();
  auto adLog = Record(*ad);
  ad->Show();
  EXPECT_TRUE(AdNetworkSimulator::Tap(CentreX(strip), CentreY(strip)));  // the ad covers the strip
  const AdRect close = AdNetworkSimulator::Presentation().fullScreen->closeButton;
  EXPECT_TRUE(AdNetworkSimulator::Tap(CentreX(close), CentreY(close)));
  // The tap takes the ad off the screen at once; only its closed event waits for the pump.
  EXPECT_FALSE(AdNetworkSimulator::Presentation().fullScreen);
  Pump();
  EXPECT_EQ(log->clicked, 0);
  // One pump delivers all four events in the order they were caused: Show() gives the first two,
  // the tap over the strip gives clicked, and the close button gives closed without counting as a
  // second click.
  EXPECT_EQ(*adLog, (std::vector<std::string>{"opened", "impression", "clicked", "closed"}));
}

// The expected x and y are the lower left corner of a 320x50 strip on a 1000x600 screen.
struct PositionCase {
  AdPosition position;
  float x, y;
};

class BannerPositionTest : public BannerTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(BannerPositionTest, StripIsLaidOutAtItsPosition) {
  AdNetworkSimulator::SetScreenSize(1000, 600);
  const PositionCase c = GetParam();
  BannerView view("b", AdSize::Banner(), c.position);
  view.LoadAd(AdRequest{});
  Pump();
  auto banners = AdNetworkSimulator::Presentation().banners;
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].position, c.position);
  EXPECT_FLOAT_EQ(banners[0].rect.x, c.x);
  EXPECT_FLOAT_EQ(banners[0].rect.y, c.y);
  EXPECT_FLOAT_EQ(banners[0].rect.w, 320);
  EXPECT_FLOAT_EQ(banners[0].rect.h, 50);
}

// Centred strips start at x (1000 - 320) / 2 = 340 and right-hand ones at 1000 - 320 = 680. Top
// ones start at y 600 - 50 = 550, and the middle one at (600 - 50) / 2 = 275.
INSTANTIATE_TEST_SUITE_P(Positions, BannerPositionTest,
                         ::testing::Values(PositionCase{AdPosition::Top, 340, 550},
                                           PositionCase{AdPosition::Bottom, 340, 0},
                                           PositionCase{AdPosition::TopLeft, 0, 550},
                                           PositionCase{AdPosition::TopRight, 680, 550},
                                           PositionCase{AdPosition::BottomLeft, 0, 0},
                                           PositionCase{AdPosition::BottomRight, 680, 0},
                                           PositionCase{AdPosition::Center, 340, 275}));

TEST_F(BannerTest, SizesLayOutAsAsked) {
  AdNetworkSimulator::SetScreenSize(1280, 720);
  BannerView medium("m", AdSize::MediumRectangle(), AdPosition::Center);
  BannerView custom("c", AdSize(320, 100), AdPosition::Top);
  BannerView adaptive("a", AdSize::AnchoredAdaptive(), AdPosition::Bottom);
  // Sizes follow from the requested AdSize and the screen, so they can be read before any load.
  EXPECT_EQ(medium.GetWidthInPixels(), 300);
  EXPECT_EQ(medium.GetHeightInPixels(), 250);
  EXPECT_EQ(custom.GetHeightInPixels(), 100);
  EXPECT_EQ(adaptive.GetWidthInPixels(), 1280);
  EXPECT_GE(adaptive.GetHeightInPixels(), 50);
  EXPECT_LE(adaptive.GetHeightInPixels(), 90);
  EXPECT_EQ(adaptive.Size().type(), AdSize::Type::AnchoredAdaptive);

  // A short screen caps the adaptive height at 15% of it.
  AdNetworkSimulator::SetScreenSize(800, 300);
  // The view was built for the wide screen but follows the new one. 15% of 300 is 45, so the cap
  // wins even over the 50 that bounds the height from below on the taller screen.
  EXPECT_EQ(adaptive.GetWidthInPixels(), 800);
  EXPECT_EQ(adaptive.GetHeightInPixels(), 45);
}

TEST_F(BannerTest, DestroyDropsPendingEventsAndTheStrip) {
  auto view = std::make_unique<BannerView>("b1", AdSize::Banner(), AdPosition::Top);
  auto log = Hook(*view);
  view->LoadAd(AdRequest{});
  Pump();
  // The strip of the first load stays up while this reload is pending, so a load result and a
  // click are both queued when Destroy() runs.
  view->LoadAd(AdRequest{});
  const AdRect r = AdNetworkSimulator::Presentation().banners.at(0).rect;
  AdNetworkSimulator::Tap(CentreX(r), CentreY(r));
  view->Destroy();
  EXPECT_TRUE(view->IsDestroyed());
  EXPECT_TRUE(AdNetworkSimulator::Presentation().banners.empty());
  // Calls on a destroyed view have no effect: the strip stays hidden and loaded keeps the 1 from
  // before.
  view->Show();
  view->LoadAd(AdRequest{});
  Pump();
  EXPECT_EQ(log->loaded, 1);
  EXPECT_EQ(log->clicked, 0);
  EXPECT_FALSE(view->IsVisible());

  // Deleting the object with events queued is safe too.
  auto other = std::make_unique<BannerView>("b2", AdSize::Banner(), AdPosition::Top);
  other->LoadAd(AdRequest{});
  // The load result is still queued when its view is deleted, so the pump has to skip it rather
  // than call into freed memory.
  other.reset();
  Pump();
}

TEST_F(BannerTest, HandlerMayDeleteItsOwnView) {
  auto view = std::make_unique<BannerView>("b1", AdSize::Banner(), AdPosition::Top);
  int after = 0;
  // This deletes the view while it is raising the event, so the code that raises it must not touch
  // the view afterwards. Both handlers use only the test's locals.
  view->OnBannerAdLoaded += [&] { view.reset(); };
  view->OnBannerAdLoaded += [&] { ++after; };  // still runs, from the copied list
  view->LoadAd(AdRequest{});
  Pump();
  EXPECT_FALSE(view);
  EXPECT_EQ(after, 1);
}

TEST_F(BannerTest, StripsAreListedInCreationOrder) {
  BannerView first("first", AdSize::Banner(), AdPosition::Top);
  BannerView second("second", AdSize::Banner(), AdPosition::Bottom);
  // Loading in the reverse of the creation order shows that the list follows construction, not
  // loading.
  second.LoadAd(AdRequest{});
  first.LoadAd(AdRequest{});
  Pump();
  auto banners = AdNetworkSimulator::Presentation().banners;
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners[0].adUnitId, "first");
  EXPECT_EQ(banners[1].adUnitId, "second");
}

}  // namespace
}  // namespace tr::testing
