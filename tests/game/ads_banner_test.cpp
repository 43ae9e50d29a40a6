// Banner placements: the SDK position and size for each setting, creation
// hidden, loads on show while nothing has loaded, a fresh ad after a click,
// and the placements as scene data.
#include "game/ads/banner_ad.h"
#include "ads_fixture.h"

namespace tr::testing {
namespace {

// Checks a banner placement from its settings to what the simulated ad network shows. The first
// test covers the mapping of setting values to SDK positions and sizes; the rest use placements
// from MakePlacement or from scene files. A placement has no view until CreateAndLoadBannerAdView,
// which also sends the first load request. Load results arrive only as frames run, so the tests
// advance time before they look at the loaded state, and they count requests to tell a new load
// from a reused ad.
TEST(BannerAdSettings, PositionsAndSizesMapToTheSdkWithFallbacksForOtherValues) {
  // Values 0 to 6 have their own positions. Others, negative ones included, fall back to TopRight,
  // which is also what 1 gives.
  const std::pair<int, AdPosition> positions[] = {
      {0, AdPosition::Top},         {1, AdPosition::TopRight},    {2, AdPosition::TopLeft},
      {3, AdPosition::Bottom},      {4, AdPosition::BottomRight}, {5, AdPosition::BottomLeft},
      {6, AdPosition::Center},      {7, AdPosition::TopRight},    {-1, AdPosition::TopRight},
      {1000, AdPosition::TopRight},
  };
  for (auto [value, expected] : positions)
    EXPECT_EQ(BannerPositionFor(static_cast<BannerPositions>(value)), expected) << value;
  // Unknown sizes fall back to 320 x 50, the same as value 0.
  const std::pair<int, AdSize> sizes[] = {
      {0, AdSize(320, 50)},  {1, AdSize(320, 100)}, {2, AdSize(300, 250)},
      {3, AdSize::AnchoredAdaptive(AdSize::FullWidth)}, {4, AdSize(320, 50)}, {-7, AdSize(320, 50)},
  };
  for (auto [value, expected] : sizes) EXPECT_EQ(BannerSizeFor(static_cast<BannerSizes>(value)), expected) << value;
}

class BannerAdTest : public AdsManagerTest {
 protected:
  // Fills in settings only. The placement is returned before it has a view, so a copy made on
  // return loses nothing.
  BannerAd MakePlacement(BannerPositions position = BannerPositions::BottomCentre,
                         BannerSizes size = BannerSizes::Large_320x100) {
    BannerAd b;
    b.BannerAdId = "test-banner";
    b.Banner_Position = position;
    b.BannerSize = size;
    return b;
  }
};

TEST_F(BannerAdTest, ShowBeforeTheViewExistsDoesNothing) {
  BannerAd b = MakePlacement();
  b.ShowBanner();
  b.HideBanner();
  EXPECT_EQ(b.BannerAdView(), nullptr);
  EXPECT_FALSE(b.isBannerAdLoaded());
  // Showing without a view must not send a request either, for this or any other ad unit.
  EXPECT_TRUE(AdNetworkSimulator::LoadRequests().empty());
}

TEST_F(BannerAdTest, ANewViewIsHiddenLoadsOnceAndShowsOnlyWhenAsked) {
  // Position 9 is out of range and size 3 is the adaptive one, so this also shows that the mapping
  // reaches the real view.
  BannerAd b = MakePlacement(static_cast<BannerPositions>(9), static_cast<BannerSizes>(3));
  b.CreateAndLoadBannerAdView();
  ASSERT_NE(b.BannerAdView(), nullptr);
  EXPECT_EQ(b.BannerAdView()->AdUnitId(), "test-banner");
  EXPECT_EQ(b.BannerAdView()->Position(), AdPosition::TopRight);
  EXPECT_EQ(b.BannerAdView()->Size(), AdSize::AnchoredAdaptive());
  EXPECT_FALSE(b.BannerAdView()->IsVisible());
  // The request is recorded at once, but the ad counts as loaded only after frames have run.
  EXPECT_EQ(Requests("test-banner"), 1u);
  EXPECT_FALSE(b.isBannerAdLoaded());
  Frames(2);
  EXPECT_TRUE(b.isBannerAdLoaded());
  EXPECT_FALSE(b.BannerAdView()->IsVisible()) << "a loaded ad does not appear on its own";
  EXPECT_TRUE(AdNetworkSimulator::Presentation().banners.empty());

  b.ShowBanner();
  EXPECT_TRUE(b.BannerAdView()->IsVisible());
  EXPECT_EQ(Requests("test-banner"), 1u) << "a loaded placement shows without a new load";
  ASSERT_EQ(AdNetworkSimulator::Presentation().banners.size(), 1u);
  b.HideBanner();
  EXPECT_FALSE(b.BannerAdView()->IsVisible());
}

TEST_F(BannerAdTest, EveryShowWhileNothingLoadedStartsAnotherLoadAndStillShows) {
  AdNetworkSimulator::Settings().fill = AdFill::None;
  BannerAd b = MakePlacement();
  b.CreateAndLoadBannerAdView();
  Frames(2);
  EXPECT_FALSE(b.isBannerAdLoaded());
  Seconds(10);
  EXPECT_EQ(Requests("test-banner"), 1u) << "a failed load is not retried on its own";
  // The first request came from creating the view, so the shows bring the total to 2, 3 and 4.
  for (size_t i = 1; i <= 3; ++i) {
    b.ShowBanner();
    EXPECT_EQ(Requests("test-banner"), 1u + i);
    EXPECT_TRUE(b.BannerAdView()->IsVisible());
    // Lets this load fail before the next show, so each show starts with no ad loaded.
    Frames(2);
  }
  AdNetworkSimulator::Settings().fill = AdFill::All;
  b.ShowBanner();
  Frames(2);
  EXPECT_TRUE(b.isBannerAdLoaded());
}

TEST_F(BannerAdTest, AfterAClickThePlacementIsNotLoadedUntilTheNewAdArrives) {
  // A one-second load leaves a gap after the click in which the placement can be seen as not
  // loaded; the 1.1 s waits step just past it.
  AdNetworkSimulator::Settings().loadLatency = 1.0;
  BannerAd b = MakePlacement();
  b.CreateAndLoadBannerAdView();
  Seconds(1.1);
  ASSERT_TRUE(b.isBannerAdLoaded());
  b.ShowBanner();
  ASSERT_TRUE(AdNetworkSimulator::ClickBanner("test-banner"));
  Frames(1);
  EXPECT_FALSE(b.isBannerAdLoaded());
  EXPECT_EQ(Requests("test-banner"), 2u);
  Seconds(1.1);
  EXPECT_TRUE(b.isBannerAdLoaded());
}

TEST_F(BannerAdTest, ACopyTakesTheSettingsButNotTheView) {
  BannerAd b = MakePlacement();
  b.CreateAndLoadBannerAdView();
  // The view stays with the original, so two placements never drive the same one.
  BannerAd copy = b;
  EXPECT_EQ(copy.BannerAdId, "test-banner");
  EXPECT_EQ(copy.BannerAdView(), nullptr);
  EXPECT_NE(b.BannerAdView(), nullptr);
}

// The placements as a scene sets them: names or numbers; anything else is a load error.
TEST_F(BannerAdTest, PlacementsReadFromSceneDataByNameOrNumber) {
  WriteContent("scenes/Banners.json", R"({"objects": [ { "name": "Ads", "components": [ { "type": "AdsManager",
    "bannerAd": [ { "BannerAdId": "a", "Banner_Position": "ScreenCentre", "BannerSize": "MediumRectangle_300x250" },
                  { "BannerAdId": "b", "Banner_Position": 12, "BannerSize": 1 },
                  { "BannerAdId": "c" } ] } ] } ]})");
  WriteContent("scenes/BadBanner.json", R"({"objects": [ { "name": "Ads", "components": [ { "type": "AdsManager",
    "bannerAd": [ { "BannerAdId": "a", "Banner_Position": "Middle" } ] } ] } ]})");
  // The scene files have to be written before the engine is started on their folder.
  Boot(content.path());
  ASSERT_TRUE(engine->LoadSceneNow("Banners"));
  AdsManager* m = AdsManager::Existing();
  ASSERT_NE(m, nullptr);
  // Stops here on a wrong count, since the lines below index up to 2.
  ASSERT_EQ(m->bannerAd.size(), 3u);
  EXPECT_EQ(m->bannerAd[0].Banner_Position, BannerPositions::ScreenCentre);
  EXPECT_EQ(m->bannerAd[0].BannerSize, BannerSizes::MediumRectangle_300x250);
  // An unnamed number is kept as it stands when read; the fallback to TopRight is applied by
  // BannerPositionFor.
  EXPECT_EQ(static_cast<int>(m->bannerAd[1].Banner_Position), 12);
  EXPECT_EQ(m->bannerAd[1].BannerSize, BannerSizes::Large_320x100);
  // Fields left out keep their defaults, and the default position, TopCentre, differs from the
  // TopRight used for unknown numbers.
  EXPECT_EQ(m->bannerAd[2].Banner_Position, BannerPositions::TopCentre);
  EXPECT_EQ(m->bannerAd[2].BannerSize, BannerSizes::Standard_320x50);

  std::string error;
  EXPECT_FALSE(engine->LoadSceneNow("BadBanner", &error));
  // The message has to name the field, so that whoever edits the scene can find the bad value.
  EXPECT_NE(error.find("Banner_Position"), std::string::npos) << error;
}

}  // namespace
}  // namespace tr::testing
