// House ads in the menu scene "GamePlay": as shipped (no list address)
// nothing shows; with the game's own list served on loopback the main
// screen's banners fill and, back in the menu within the same run, the
// full-screen house ad comes up with its countdown.
#include <fstream>
#include <sstream>

#include "crosspromo_fixture.h"
#include "game/ads/ads_manager.h"
#include "menu_fixture.h"

namespace tr::testing {
namespace {

constexpr const char* kPanel = "HouseAdsCanvas/HouseAdPanel";
constexpr const char* kHolder = "HouseAdsCanvas/HouseAdPanel/AdHolder";

class HouseAdsMenu : public MenuScene {
 protected:
  void SetUp() override {
    MenuScene::SetUp();
    CPBannerAd::bannerIconAdsCurrentlyShowing.clear();
    CPBannerAd::bannerRectAdsCurrentlyShowing.clear();
    device::SetHeadless(true);
    device::ClearOpenedUrls();
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/list.xml") {
        res.set_content(ReplaceAll(ReadContentFile("crosspromo/house_ads.xml"), kListHost, server.url("/crosspromo/")),
                        "text/xml");
      } else if (req.path.rfind("/crosspromo/", 0) == 0 && req.path.find("..") == std::string::npos) {
        res.set_content(ReadContentFile(req.path.substr(1)), "application/octet-stream");
      } else {
        res.status = 404;
      }
    });
    server.Start();
  }
  void TearDown() override {
    web::Shutdown();
    MenuScene::TearDown();
    server.Stop();
    CPBannerAd::bannerIconAdsCurrentlyShowing.clear();
    CPBannerAd::bannerRectAdsCurrentlyShowing.clear();
    device::ClearOpenedUrls();
  }
  template <class F>
  bool FramesUntil(F done) {
    return test::PumpUntil([this] { Frames(1); }, done, std::chrono::seconds(20));
  }
  bool BannerShowing(const std::string& name) { return Active(std::string(kMain) + "/" + name + "/AdBtn"); }

  test::LocalServer server;
};

TEST_F(HouseAdsMenu, AsShippedTheListHasNoAddressAndNothingShows) {
  ASSERT_TRUE(LoadToMainScreen());
  Seconds(4.0);
  CPManager* manager = CPManager::Existing();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->OwnPackageIdentifier, "com.tumbleridge.offroad");
  EXPECT_TRUE(manager->listRequested());
  EXPECT_TRUE(HasLog("House ads: no list address is set"));
  for (const char* b : {"HouseAdIcon1", "HouseAdIcon2", "HouseAdRect"}) EXPECT_FALSE(BannerShowing(b)) << b;
  EXPECT_FALSE(Active(kHolder));
  EXPECT_TRUE(Click(std::string(kMain) + "/HornBtn"));  // the hidden panel takes no taps
}

TEST_F(HouseAdsMenu, TheMainScreenShowsBannersAndTheReturnShowsTheFullScreenAd) {
  ASSERT_TRUE(LoadToMainScreen());
  CPManager* manager = CPManager::Existing();
  ASSERT_NE(manager, nullptr);
  manager->CpAdsXmlFileLink = server.url("/list.xml");  // before its 3 s are up
  ASSERT_TRUE(FramesUntil([] { return CPManager::Existing()->IsInterstitialAdReady(); }));
  ASSERT_TRUE(FramesUntil([this] {
    return BannerShowing("HouseAdIcon1") && BannerShowing("HouseAdIcon2") && BannerShowing("HouseAdRect");
  }));
  // This scene load came with no ad ready: the panel stays hidden.
  EXPECT_FALSE(Active(kHolder));

  // Back in the menu (as from a drive): the same manager, its list kept, and
  // the full-screen ad at the end of the loading bar.
  Reload();
  EXPECT_EQ(CPManager::Existing(), manager);
  Seconds(1.0);
  ASSERT_TRUE(Active(kMain));
  EXPECT_TRUE(Active(kHolder));
  EXPECT_EQ(TextAt(std::string(kHolder) + "/AdCloseBtn/CountdownText"), "3");
  EXPECT_FALSE(Click(std::string(kMain) + "/HornBtn"));  // covered by the house ad
  ASSERT_TRUE(Click(std::string(kHolder) + "/AdCloseBtn"));
  EXPECT_TRUE(Active(kHolder));  // still counting down
  Seconds(3.1);
  ASSERT_TRUE(Click(std::string(kHolder) + "/AdCloseBtn"));
  EXPECT_FALSE(Active(kHolder));
  EXPECT_TRUE(Click(std::string(kMain) + "/HornBtn"));
  (void)kPanel;
  // The reloaded menu's banners pick their apps again.
  ASSERT_TRUE(FramesUntil([this] { return BannerShowing("HouseAdIcon1") && BannerShowing("HouseAdRect"); }));
}

// The ad network's banners draw above the game's interface: while the
// full-screen house ad shows they are hidden, and they come back as they
// were when it closes (a placement hidden meanwhile stays hidden).
TEST_F(HouseAdsMenu, TheNetworksBannersHideUnderTheFullScreenAdAndComeBackAfter) {
  ASSERT_TRUE(LoadToMainScreen());
  AdsManager* ads = AdsManager::Existing();
  ASSERT_NE(ads, nullptr);
  ASSERT_GE(ads->bannerAd.size(), 2u);
  ads->InitializeAdSdk(true);
  ASSERT_TRUE(FramesUntil([ads] { return ads->bannerAd[0].BannerAdView() && ads->bannerAd[1].BannerAdView(); }));
  ads->ShowBanner(0);
  ads->ShowBanner(1);
  ASSERT_TRUE(FramesUntil([] { return AdNetworkSimulator::Presentation().banners.size() == 2; }));
  CPManager* manager = CPManager::Existing();
  ASSERT_NE(manager, nullptr);
  manager->CpAdsXmlFileLink = server.url("/list.xml");
  ASSERT_TRUE(FramesUntil([] { return CPManager::Existing()->IsInterstitialAdReady(); }));

  Reload();  // the menu shows its banners again, then the house ad at the end of the loading bar
  Seconds(1.0);
  ASSERT_TRUE(Active(kHolder));
  EXPECT_TRUE(ads->BannersCovered());
  EXPECT_TRUE(AdNetworkSimulator::Presentation().banners.empty()) << "a network banner over the house ad";
  ads->HideBanner(1);  // asked for while covered: takes effect when the ad goes
  Seconds(3.1);
  ASSERT_TRUE(Click(std::string(kHolder) + "/AdCloseBtn"));
  EXPECT_FALSE(Active(kHolder));
  EXPECT_FALSE(ads->BannersCovered());
  ASSERT_TRUE(FramesUntil([] { return !AdNetworkSimulator::Presentation().banners.empty(); }));
  Frames(10);
  const auto banners = AdNetworkSimulator::Presentation().banners;
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].adUnitId, ads->bannerAd[0].BannerAdId);
}

}  // namespace
}  // namespace tr::testing
