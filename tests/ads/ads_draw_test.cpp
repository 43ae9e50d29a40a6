// Drawing the ads into the UI draw list, and taps through the engine's input.
#include <gtest/gtest.h>

#include <limits>

#include "ads/ads_fixture.h"
#include "engine/ads/ads_draw.h"
#include "engine/ads/ads_system.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Checks the vertices and commands that DrawAds writes into a UiDrawList, and that pointer input
// in a running engine reaches the ads before the UI beneath them. The drawing tests pass a
// Presentation() snapshot to DrawAds and compare the extent found by BoundsOf with the expected
// rectangles. In the tap tests Click() arms the static state of PointerFeed, which plays a press
// and a release over two frames, and the tests then read the event counters or the button's press
// count.
struct Bounds {
  float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
  float x1 = std::numeric_limits<float>::lowest(), y1 = std::numeric_limits<float>::lowest();
};

// A list with no vertices gives back the inverted starting values, with the minimum above the
// maximum, so check that something was drawn before trusting the result.
Bounds BoundsOf(const render::UiDrawList& list) {
  Bounds b;
  for (const auto& v : list.vertices()) {
    b.x0 = std::min(b.x0, v.position.x);
    b.y0 = std::min(b.y0, v.position.y);
    b.x1 = std::max(b.x1, v.position.x);
    b.y1 = std::max(b.y1, v.position.y);
  }
  return b;
}

// Plain shapes are drawn without a texture and text with the font's, so a textured command means
// that a label was drawn.
bool HasTextured(const render::UiDrawList& list) {
  for (const auto& c : list.commands())
    if (c.texture) return true;
  return false;
}

using AdsDraw = AdsTest;

TEST_F(AdsDraw, NothingOnScreenDrawsNothing) {
  render::UiDrawList list;
  DrawAds(AdNetworkSimulator::Presentation(), list, render::Font::Default().get());
  EXPECT_TRUE(list.empty());
}

TEST_F(AdsDraw, BannerIsAStripAtItsPlaceWithItsLabel) {
  AdNetworkSimulator::SetScreenSize(1000, 600);
  BannerView view("b", AdSize::Banner(), AdPosition::Top);
  view.LoadAd(AdRequest{});
  Pump();
  render::UiDrawList shapes;
  // A null font leaves the label out, so the extent is that of the strip alone: x from 340 to 340
  // + 320 = 660, and y from 550 to 600.
  DrawAds(AdNetworkSimulator::Presentation(), shapes, nullptr);
  ASSERT_FALSE(shapes.empty());
  EXPECT_FALSE(HasTextured(shapes));
  const Bounds b = BoundsOf(shapes);
  EXPECT_FLOAT_EQ(b.x0, 340);
  EXPECT_FLOAT_EQ(b.x1, 660);
  EXPECT_FLOAT_EQ(b.y0, 550);
  EXPECT_FLOAT_EQ(b.y1, 600);

  auto font = render::Font::Default();
  // The skip comes after the shape checks, so those still run on a machine without a font.
  if (!font) GTEST_SKIP() << "no default font installed";
  render::UiDrawList withText;
  DrawAds(AdNetworkSimulator::Presentation(), withText, font.get());
  EXPECT_TRUE(HasTextured(withText));
  const Bounds t = BoundsOf(withText);  // the label stays inside the strip
  EXPECT_GE(t.x0, 340);
  EXPECT_LE(t.x1, 660);
}

TEST_F(AdsDraw, FullScreenAdCoversTheScreenAboveTheBanners) {
  AdNetworkSimulator::SetScreenSize(800, 480);
  BannerView view("b", AdSize::Banner(), AdPosition::Bottom);
  view.LoadAd(AdRequest{});
  // The pump inside LoadedRewarded also delivers the banner load requested just above.
  auto ad = LoadedRewarded();
  ad->Show(nullptr);
  Pump(1.0);
  render::UiDrawList banner, both;
  AdsPresentation p = AdNetworkSimulator::Presentation();
  ASSERT_TRUE(p.fullScreen);
  ASSERT_EQ(p.banners.size(), 1u);
  // Both lists come from the same snapshot, so the banner-only one can serve as the reference for
  // the start of the combined one.
  DrawAds(AdsPresentation{std::nullopt, p.banners}, banner, nullptr);
  DrawAds(p, both, render::Font::Default().get());
  const Bounds b = BoundsOf(both);
  EXPECT_FLOAT_EQ(b.x0, 0);
  EXPECT_FLOAT_EQ(b.y0, 0);
  EXPECT_FLOAT_EQ(b.x1, 800);
  EXPECT_FLOAT_EQ(b.y1, 480);
  // Banners first, then the full-screen ad over them.
  ASSERT_GT(both.vertices().size(), banner.vertices().size());
  // The reference list has no label, so this also relies on the strip's shapes coming before its
  // text in the combined list.
  for (size_t i = 0; i < banner.vertices().size(); ++i)
    EXPECT_EQ(both.vertices()[i].position, banner.vertices()[i].position) << i;
}

// Feeds one pointer press and release into the engine's input, between the
// input system's frame start and the ads system.
struct PointerFeed : EngineSystem {
  int order() const override { return -50; }
  // After Click() the first frame sends the pointer down (stage 0) and the second sends it up at
  // the same point (stage 1). The stage then reaches 2 and the feed goes idle, leaving the input
  // alone.
  void BeginFrame() override {
    if (!pending) return;
    Input::SetPointer(at, stage == 0);
    if (++stage == 2) pending = false;
  }
  // The state is static so that a test can arm the feed without having to find the instance the
  // engine uses.
  static inline bool pending = false;
  static inline int stage = 0;
  static inline Vec2 at{0.0f};
};
TR_SYSTEM(PointerFeed);

class AdsTaps : public EngineTest {
 protected:
  void Click(Vec2 p) {
    PointerFeed::at = p;
    PointerFeed::stage = 0;
    PointerFeed::pending = true;
    // Two frames match the two stages; with one, the pointer would stay down and no release would
    // be seen.
    Frames(2);
  }
};

TEST_F(AdsTaps, ReleaseOnTheCloseButtonClosesTheAdOnTheUiScreen) {
  SetUiScreenSize(Vec2(640, 360));
  AdNetworkSimulator::Settings().loadLatency = 0;
  // The ad must not end by itself, or the closed count would not prove that the tap closed it.
  AdNetworkSimulator::Settings().viewerClosesAds = false;
  std::shared_ptr<InterstitialAd> ad;
  InterstitialAd::Load("inter", AdRequest{}, [&](auto a, auto) { ad = a; });
  Frames(1);
  ASSERT_TRUE(ad);
  int closed = 0, clicked = 0;
  ad->OnAdFullScreenContentClosed += [&] { ++closed; };
  ad->OnAdClicked += [&] { ++clicked; };
  ad->Show();
  EXPECT_TRUE(AdNetworkSimulator::IsFullScreenAdShowing());
  Frames(1);
  auto f = AdNetworkSimulator::Presentation().fullScreen;
  ASSERT_TRUE(f);
  EXPECT_FLOAT_EQ(f->screen.w, 640);  // laid out on the UI's screen
  EXPECT_FLOAT_EQ(f->screen.h, 360);

  // The centre of the 640x360 screen is on the ad but off the close button, so it counts as a
  // click and leaves the ad open.
  Click(Vec2(320, 180));
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(closed, 0);
  const AdRect c = f->closeButton;
  Click(Vec2(c.x + c.w / 2, c.y + c.h / 2));
  Frames(1);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(AdNetworkSimulator::IsFullScreenAdShowing());
}

// A button under the ads: neither a pointer tap nor a click asked of the UI
// reaches it while an ad covers its centre.
class Presses : public Component {
  TR_COMPONENT(Presses, Component)
  int count = 0;
  void Hit() { ++count; }
};
// Exposes Hit under the name that the scene's OnClick entries give as their Method.
TR_REFLECT(Presses) { t.op("Hit", &Presses::Hit); }

TEST_F(AdsTaps, AnAdAboveTheUiTakesClicksMeantForTheButtonsBelow) {
  // Both buttons call Hit on the one Presses component of the Canvas, so count is the total for
  // the two.
  WriteContent("scenes/Buttons.json", R"({"objects": [
    {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}, {"type": "Presses"}], "children": [
      {"name": "Top", "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "size": [300, 40]},
       "components": [{"type": "Image"}, {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Hit"}]}]},
      {"name": "Middle", "rect": {"size": [200, 80]},
       "components": [{"type": "Image"}, {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Hit"}]}]}]}]})");
  Boot(content.path());
  ASSERT_TRUE(engine->LoadSceneNow("Buttons"));
  SetUiScreenSize(Vec2(1280, 720));
  Frames(1);
  Presses* presses = FindObject("Canvas")->GetComponent<Presses>();
  Button* top = FindObject("Canvas/Top")->GetComponent<Button>();
  Button* middle = FindObject("Canvas/Middle")->GetComponent<Button>();
  AdNetworkSimulator::Settings().loadLatency = 0;
  AdNetworkSimulator::Settings().viewerClosesAds = false;

  // A banner at the top covers the top button only.
  BannerView banner("strip", AdSize::Banner(), AdPosition::Top);
  // On a 1280x720 screen the strip spans x 480 to 800 and y 670 to 720. That covers the Top
  // button's centre at (640, 700) but not Middle's at (640, 360).
  banner.LoadAd(AdRequest{});
  Frames(1);
  ASSERT_EQ(AdNetworkSimulator::Presentation().banners.size(), 1u);
  // ClickButton returns an empty string when it pressed the button, otherwise the reason it did
  // not.
  EXPECT_EQ(ClickButton(top), "covered by the banner strip");
  Click(Vec2(640, 700));
  EXPECT_EQ(presses->count, 0);
  EXPECT_EQ(ClickButton(middle), "");
  EXPECT_EQ(presses->count, 1);

  // A full-screen ad covers both.
  std::shared_ptr<InterstitialAd> ad;
  InterstitialAd::Load("inter", AdRequest{}, [&](auto a, auto) { ad = a; });
  Frames(1);
  ASSERT_TRUE(ad);
  ad->Show();
  EXPECT_EQ(ClickButton(middle), "covered by the interstitial ad inter");
  Click(Vec2(640, 360));
  EXPECT_EQ(presses->count, 1);

  ASSERT_TRUE(AdNetworkSimulator::Close());
  Frames(1);
  EXPECT_EQ(ClickButton(middle), "");
  Click(Vec2(640, 360));
  // The one press from before the ad, plus one through ClickButton and one through the pointer,
  // makes 3.
  EXPECT_EQ(presses->count, 3);
}

}  // namespace
}  // namespace tr::testing
