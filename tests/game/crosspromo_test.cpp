// House ads on a small scene (three icon banners, two rectangular banners and
// the full-screen panel) against the local server: the list's filtering, the
// banners sharing out the ads, taps, the full-screen ad's countdown, and the
// hostile answers a server may give.
#include <algorithm>
#include <random>

#include "crosspromo_fixture.h"

namespace tr::testing {
namespace {

// Builds the JSON of one banner: a holder with the CPBannerAd and a child AdBtn stretched over it.
// Holder("Icon1", "Icon", 10, 600, 100, 100) gives a 100 x 100 holder at (10, 600) whose MyAdBtn
// is "Canvas/Icon1/AdBtn". That path is absolute, so the result must be placed directly under
// Canvas.
std::string Holder(const std::string& name, const char* type, int x, int y, int w, int h) {
  return R"({"name": ")" + name + R"(", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
         std::to_string(x) + ", " + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + ", " +
         std::to_string(h) + R"(]},
     "components": [{"type": "CPBannerAd", "bannerAdType": ")" + type + R"(", "MyAdBtn": "Canvas/)" + name +
         R"(/AdBtn"}],
     "children": [{"name": "AdBtn", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                   "components": [{"type": "Image"}, {"type": "Button"}]}]})";
}

// Builds the whole test scene around a list address. The hostile cases depend on the limits set
// here: RequestTimeout 2 ends the endless list, and ListMaxBytes 65536 turns away the one with
// 70000 spaces. The ad canvas has sorting order 10, to lie above the banners' canvas.
std::string SceneWith(const std::string& listUrl) {
  // Anchors at the parent's corners with zero extra size make a child exactly as large as its
  // parent.
  const std::string fill = R"({"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]})";
  // The panel's references are full paths, so this prefix and the names of the children below have
  // to change together.
  const std::string p = "AdCanvas/Panel/";
  return R"({"objects": [
  {"name": "CPManager", "components": [{"type": "CPManager", "CpAdsXmlFileLink": ")" + listUrl + R"(",
    "OwnPackageIdentifier": "com.tumbleridge.offroad", "RequestTimeout": 2, "ListMaxBytes": 65536}]},
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [1280, 720]}],
   "children": [)" + Holder("Icon1", "Icon", 10, 600, 100, 100) + ", " + Holder("Icon2", "Icon", 120, 600, 100, 100) +
         ", " + Holder("Icon3", "Icon", 230, 600, 100, 100) + ", " + Holder("Rect1", "Rect", 10, 10, 480, 75) + ", " +
         Holder("Rect2", "Rect", 600, 10, 480, 75) + R"(]},
  {"name": "AdCanvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [1280, 720], "SortingOrder": 10}],
   "children": [{"name": "Panel", "rect": )" + fill + R"(,
     "components": [{"type": "Image", "Color": [0, 0, 0, 0.8]},
                    {"type": "CPInterstitialAd", "BgImage": "AdCanvas/Panel", "AdHolder": ")" + p + R"(AdHolder",
                     "AdImage": ")" + p + R"(AdHolder/Picture", "AdBtn": ")" + p + R"(AdHolder/Picture",
                     "AdCloseBtn": ")" + p + R"(AdHolder/Close", "CloseIcon": ")" + p + R"(AdHolder/Close/Icon",
                     "CountdownText": ")" + p + R"(AdHolder/Close/Countdown"}],
     "children": [{"name": "AdHolder", "rect": {"size": [1000, 560]}, "components": [{"type": "Image"}], "children": [
       {"name": "Picture", "rect": )" + fill + R"(, "components": [{"type": "Image"}, {"type": "Button"}]},
       {"name": "Close", "rect": {"anchor": [1, 1], "pivot": [1, 1], "anchoredPosition": [-10, -10], "size": [60, 60]},
        "components": [{"type": "Image"}, {"type": "Button"}],
        "children": [{"name": "Icon", "rect": )" + fill + R"(, "components": [{"type": "Text", "Text": "X"}]},
                     {"name": "Countdown", "rect": )" + fill + R"(, "components": [{"type": "Text"}]}]}]}]}]}
]})";
}

// An ad element of a list.
std::string Ad(const std::string& id, const std::string& image, const std::string& store) {
  // The values go in without XML escaping, so callers pass text free of "<" and "&".
  return "<ad><identifier>" + id + "</identifier><imagelink>" + image + "</imagelink><storelink>" + store +
         "</storelink></ad>";
}

// Adds the small scene to the local server's fixture. Start boots the scene and fills in the two
// pointers; the helpers below it look up banners by object name and need a loaded scene.
class HouseAds : public HouseAdsTest {
 protected:
  // Loads the small scene with the list at `path` and runs until the list's
  // download (3 s after the manager's first frame) and every picture are done.
  ::testing::AssertionResult Start(const std::string& path = "/list.xml") {
    // Written anew at each start, because the list address depends on the path asked for and on
    // where the server listens.
    WriteContent("scenes/HouseAds.json", SceneWith(Url(path)));
    Boot(content.path());
    // Same size as the canvases' reference resolution, so the positions in the scene match screen
    // positions one to one.
    SetUiScreenSize(Vec2(1280, 720));
    std::string error;
    if (!engine->LoadSceneNow("HouseAds", &error)) return ::testing::AssertionFailure() << error;
    manager = CPManager::Existing();
    if (!manager) return ::testing::AssertionFailure() << "no CPManager";
    // The extra 0.1 s steps past the delay, so the request has gone out when listRequested is
    // checked.
    Seconds(CPManager::kInitializeDelay + 0.1);
    if (!manager->listRequested()) return ::testing::AssertionFailure() << "the list was not requested after 3 s";
    // Requests run in real time while Seconds moves game time, so the downloads need this separate
    // wait.
    Settle();
    // A missing panel does not fail the start; it leaves a null pointer, which NothingShown
    // reports as a failure.
    panel = FindObjectOfType<CPInterstitialAd>(true);
    return ::testing::AssertionSuccess();
  }
  CPBannerAd* Banner(const std::string& name) {
    GameObject* g = ObjectAt("Canvas/" + name);
    // Gives null both for a missing object and for one without the component.
    return g ? g->GetComponent<CPBannerAd>() : nullptr;
  }
  bool Showing(const std::string& name) { return Active("Canvas/" + name + "/AdBtn"); }
  int IconsShowing() {
    return static_cast<int>(Showing("Icon1")) + static_cast<int>(Showing("Icon2")) + static_cast<int>(Showing("Icon3"));
  }
  // True when no banner button is active and the full-screen ad is neither ready nor on screen.
  // The panel itself must exist, so a scene that lost it cannot pass as showing nothing.
  bool NothingShown() {
    return IconsShowing() == 0 && !Showing("Rect1") && !Showing("Rect2") && panel && !panel->CanShowAd() &&
           !Active("AdCanvas/Panel/AdHolder");
  }
  // The identifiers left in a section of the manager's list.
  std::vector<std::string> Ids(pugi::xml_node section) {
    std::vector<std::string> ids;
    // Walks all children, whatever their name. A stray node that the filter left behind would add
    // an extra entry, an empty string if it has no identifier, and so break the comparison.
    for (pugi::xml_node ad = section.first_child(); ad; ad = ad.next_sibling())
      ids.push_back(ad.child("identifier").text().get());
    return ids;
  }

  // Both pointers refer to objects of the loaded scene and are not owned here. A new Start
  // replaces them, so copies from before it must not be used.
  CPManager* manager = nullptr;
  CPInterstitialAd* panel = nullptr;
};

TEST_F(HouseAds, TheShippedListFillsEveryBannerAndTheFullScreenAd) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(manager->BannerIconAdsNodeStatus());
  EXPECT_TRUE(manager->BannerRectAdsNodeStatus());
  EXPECT_TRUE(manager->IsInterstitialAdReady());
  // The list's entry for this very app is gone; the other three stay.
  EXPECT_EQ(Ids(manager->GetBannerIconAdsParentNode()),
            (std::vector<std::string>{"com.tumbleridge.harbourhaul", "com.tumbleridge.ridgerally",
                                      "com.tumbleridge.timbertracks"}));
  EXPECT_EQ(IconsShowing(), 3);
  EXPECT_TRUE(Showing("Rect1"));
  EXPECT_TRUE(Showing("Rect2"));
  // Each icon banner shows a different app, with its picture.
  std::vector<int> picked;
  for (const char* n : {"Icon1", "Icon2", "Icon3"}) {
    picked.push_back(Banner(n)->bannerIconAdSelectedToShow);
    EXPECT_EQ(TextureSize(Banner(n)->AdImage->texture.get()), Vec2(256, 256)) << n;
  }
  // Which banner takes which ad is not fixed, so the picks are sorted first: 2, 0, 1 becomes 0, 1,
  // 2. A shared ad would show up as a repeated number.
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(Banner("Rect1")->bannerRectAdSelectedToShow, Banner("Rect2")->bannerRectAdSelectedToShow);
  EXPECT_EQ(TextureSize(manager->GetInterstitialAdImage().get()), Vec2(1280, 720));  // a JPEG
  EXPECT_TRUE(panel->CanShowAd());
}

// One row of the filter table: the icon section's XML and what must be left of it.
struct FilterCase {
  const char* name;
  std::string section;               // the icon section's content
  std::vector<std::string> kept;     // identifiers left, in order
  std::string log;                   // a line that must be logged ("" for none)
};

TEST_F(HouseAds, TheFilterKeepsOnlyUsableAdsOfOtherApps) {
  const std::string img = "https://example.org/i.png", store = "https://example.org/store";
  const FilterCase cases[] = {
      {"non-ad nodes go", "<banner/>text<!-- c --><ad><identifier>a</identifier><imagelink>" + img +
                              "</imagelink><storelink>" + store + "</storelink></ad><other>x</other>",
       {"a"}, ""},
      {"no storelink", "<ad><identifier>a</identifier><imagelink>" + img + "</imagelink></ad>" + Ad("b", img, store),
       {"b"}, ""},
      {"no imagelink", "<ad><identifier>a</identifier><storelink>" + store + "</storelink></ad>", {}, ""},
      {"no identifier", "<ad><imagelink>" + img + "</imagelink><storelink>" + store + "</storelink></ad>", {}, ""},
      {"an empty ad", "<ad/><ad></ad>" + Ad("c", img, store), {"c"}, ""},
      {"this very app", Ad("com.tumbleridge.offroad", img, store) + Ad("d", img, store), {"d"}, ""},
      {"an empty identifier stays", Ad("", img, store), {""}, ""},
      {"a store link of another scheme", Ad("e", img, "market://details?id=e") + Ad("f", img, store), {"f"},
       "bannericonads ad \"e\" refused: its store link is not an http or https address"},
      {"a javascript store link", Ad("e", img, "javascript:alert(1)"), {},
       "its store link is not an http or https address"},
      {"an image link of another scheme", Ad("g", "file:///etc/passwd", store), {},
       "bannericonads ad \"g\" refused: its image link is not an http or https address"},
      {"an empty section", "", {}, ""},
  };
  // This path is not served, so the manager comes up without a list and the cases are handed to
  // ApplyAdList directly.
  ASSERT_TRUE(Start("/missing.xml"));
  for (const FilterCase& c : cases) {
    manager->ApplyAdList("<list><bannericonads>" + c.section + "</bannericonads></list>");
    // The whole section is compared, so an ad left over from the previous case would fail this one
    // as well.
    EXPECT_EQ(Ids(manager->GetBannerIconAdsParentNode()), c.kept) << c.name;
    // The section counts as filled exactly when something was kept. The ad with an empty
    // identifier is kept as one entry, so its section must still report true.
    EXPECT_EQ(manager->BannerIconAdsNodeStatus(), !c.kept.empty()) << c.name;
    if (!c.log.empty()) {
      EXPECT_TRUE(HasLog(c.log)) << c.name;
    }
  }
  // A list whose full-screen section holds only this app has no full-screen ad.
  manager->ApplyAdList("<list><interstitialads>" + Ad("com.tumbleridge.offroad", img, store) +
                       "</interstitialads></list>");
  // The section is present in the XML but empty after filtering, and that must count the same as
  // having no ad.
  EXPECT_FALSE(manager->InterstitialAdsNodeStatus());
  EXPECT_FALSE(manager->IsInterstitialAdReady());
}

TEST_F(HouseAds, ThreeIconBannersWithTwoUsableAdsShowTwoAndHideTheThird) {
  // Four entries, two usable: the second is this very app and the third has no links. Harbourhaul
  // and timbertracks remain for three banners.
  const std::string list = "<list><bannericonads>" +
                           Ad("com.tumbleridge.harbourhaul", Url("/crosspromo/icon_harbour.png"), "https://example.org/h") +
                           Ad("com.tumbleridge.offroad", Url("/crosspromo/icon_rally.png"), "https://example.org/o") +
                           "<ad><identifier>x</identifier></ad>" +
                           Ad("com.tumbleridge.timbertracks", Url("/crosspromo/icon_timber.png"), "https://example.org/t") +
                           "</bannericonads></list>";
  Serve("/two.xml", list, "text/xml");
  ASSERT_TRUE(Start("/two.xml"));
  EXPECT_EQ(IconsShowing(), 2);
  // The shared list of taken ads must match what is on screen, with no entry for the banner that
  // found none.
  EXPECT_EQ(CPBannerAd::bannerIconAdsCurrentlyShowing.size(), 2u);
  int hidden = 0;
  for (const char* n : {"Icon1", "Icon2", "Icon3"})
    if (!Showing(n)) {
      ++hidden;
      EXPECT_FALSE(Banner(n)->IsAdShowing);
      // -1 means that no ad is picked; 0 would be a valid index.
      EXPECT_EQ(Banner(n)->bannerIconAdSelectedToShow, -1);
    }
  EXPECT_EQ(hidden, 1);
  // No rectangular or full-screen section: those stay hidden.
  EXPECT_FALSE(Showing("Rect1"));
  EXPECT_FALSE(panel->CanShowAd());
}

TEST_F(HouseAds, TappingABannerOpensItsStorePageAndFreesItsAd) {
  ASSERT_TRUE(Start());
  CPBannerAd* icon = Banner("Icon2");
  ASSERT_TRUE(icon->IsAdShowing);
  // The index and the link are read before the tap, because the tap gives the ad up and the
  // banner's own fields may no longer describe it.
  const int index = icon->bannerIconAdSelectedToShow;
  const std::string store = icon->AdStoreLink;
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(store.rfind("https://play.google.com/store/apps/details?id=com.tumbleridge.", 0), 0u) << store;
  ASSERT_TRUE(Click("Canvas/Icon2/AdBtn"));
  ASSERT_FALSE(device::OpenedUrls().empty());
  EXPECT_EQ(device::OpenedUrls().back(), store);
  // The tap hides the whole holder, not just the button that Showing looks at.
  EXPECT_FALSE(Active("Canvas/Icon2"));
  const auto& taken = CPBannerAd::bannerIconAdsCurrentlyShowing;
  EXPECT_EQ(std::count(taken.begin(), taken.end(), index), 0);
  // Three ads were taken and one was freed. Together with the count of zero above, this shows that
  // the tapped banner's entry went and the other two stayed.
  EXPECT_EQ(taken.size(), 2u);
}

TEST_F(HouseAds, TheFullScreenAdClosesOnlyAfterItsCountdown) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(panel->CanShowAd());
  EXPECT_FALSE(Active("AdCanvas/Panel/AdHolder"));
  const std::string store = panel->AdStoreLink;
  panel->ShowAd();
  EXPECT_TRUE(Active("AdCanvas/Panel/AdHolder"));
  EXPECT_TRUE(panel->BgImage->enabled());
  EXPECT_FALSE(panel->CanShowAd());
  const std::string countdown = "AdCanvas/Panel/AdHolder/Close/Countdown";
  // The label starts at 3 as soon as the ad is shown. The checks then fall at 0.5, 1.5 and 2.5 s,
  // reading 3, 2 and 1, and at 3.5 s the ad can be closed.
  EXPECT_EQ(TextAt(countdown), "3");
  EXPECT_FALSE(Active("AdCanvas/Panel/AdHolder/Close/Icon"));
  // The close button does nothing while the countdown runs.
  // The close button does nothing while the countdown runs (the label
  // changes once a second; each check is half-way through a second).
  Seconds(0.5);
  // The click itself must succeed: the button receives the tap, and it is the panel that ignores
  // it while the countdown runs.
  ASSERT_TRUE(Click("AdCanvas/Panel/AdHolder/Close"));
  EXPECT_TRUE(Active("AdCanvas/Panel/AdHolder"));
  EXPECT_EQ(TextAt(countdown), "3");
  Seconds(1.0);
  EXPECT_EQ(TextAt(countdown), "2");
  Seconds(1.0);
  EXPECT_EQ(TextAt(countdown), "1");
  ASSERT_TRUE(Click("AdCanvas/Panel/AdHolder/Close"));
  EXPECT_TRUE(Active("AdCanvas/Panel/AdHolder"));
  EXPECT_FALSE(panel->IsAdCloseableNow);
  Seconds(1.0);
  EXPECT_TRUE(panel->IsAdCloseableNow);
  // The icon and the countdown label take turns on the close button, so a visible icon tells the
  // player that it works now.
  EXPECT_TRUE(Active("AdCanvas/Panel/AdHolder/Close/Icon"));
  EXPECT_FALSE(Active(countdown));
  ASSERT_TRUE(Click("AdCanvas/Panel/AdHolder/Close"));
  EXPECT_FALSE(Active("AdCanvas/Panel/AdHolder"));
  EXPECT_FALSE(panel->BgImage->enabled());
  EXPECT_TRUE(device::OpenedUrls().empty());  // closing opens nothing
  // The next ad is picked and loads.
  Settle();
  // Closing used up the ad that was ready. The panel becomes ready again without a new call from
  // the test, once the next picture has arrived.
  EXPECT_TRUE(panel->CanShowAd());
  // A tap on the picture opens its store page and loads the next one.
  const std::string next = panel->AdStoreLink;
  // The link was copied before this, because the tap moves the panel on to another ad and
  // AdStoreLink changes with it.
  panel->ShowAd();
  ASSERT_TRUE(Click("AdCanvas/Panel/AdHolder/Picture"));
  ASSERT_FALSE(device::OpenedUrls().empty());
  EXPECT_EQ(device::OpenedUrls().back(), next);
  EXPECT_FALSE(Active("AdCanvas/Panel/AdHolder"));
  // Right after the tap the next picture is still to be downloaded, so the panel is not ready
  // until Settle has run.
  EXPECT_FALSE(panel->CanShowAd());
  Settle();
  EXPECT_TRUE(panel->CanShowAd());
  (void)store;
}

TEST_F(HouseAds, WithoutACountdownTheCloseButtonWorksAtOnce) {
  ASSERT_TRUE(Start());
  // Has to be set before ShowAd; the checks after it run without a frame in between, so the
  // button's state is decided while the ad is being shown.
  panel->UseCountdownToCloseAd = false;
  panel->ShowAd();
  EXPECT_TRUE(Active("AdCanvas/Panel/AdHolder/Close/Icon"));
  EXPECT_FALSE(Active("AdCanvas/Panel/AdHolder/Close/Countdown"));
  ASSERT_TRUE(Click("AdCanvas/Panel/AdHolder/Close"));
  EXPECT_FALSE(Active("AdCanvas/Panel/AdHolder"));
}

TEST_F(HouseAds, TheCountdownShowsItsSecondsInTheDefaultNumberFormat) {
  EXPECT_EQ(CPInterstitialAd::CountdownLabel(3.0f), "3");
  // A fraction keeps its digits, while whole numbers are shown without a decimal point.
  EXPECT_EQ(CPInterstitialAd::CountdownLabel(2.5f), "2.5");
  EXPECT_EQ(CPInterstitialAd::CountdownLabel(10.0f), "10");
}

// Pictures that must be refused.
std::string PngHeader(uint32_t w, uint32_t h) {
  // Builds the start of a PNG with a size of the caller's choice: signature, IHDR chunk and
  // checksum field, with no image data. The lengths are passed explicitly because the pieces
  // contain zero bytes, at which a plain C string would end.
  std::string s("\x89PNG\r\n\x1a\n", 8);
  s += std::string("\0\0\0\x0dIHDR", 8);
  // PNG stores the sizes as four bytes, highest first: 5000 is 0x1388 and becomes 00 00 13 88.
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  // The last five bytes of the IHDR data: 8 bits per channel, colour with alpha, and zero for the
  // other three. With the two sizes this makes 4 + 4 + 5 = 13, the chunk length written above.
  s += std::string("\x08\x06\0\0\0", 5);
  s += std::string("\0\0\0\0", 4);  // CRC (not checked by the header reader)
  return s;
}

// One row of the hostile table: what the server answers, which list the scene asks for, and the
// text the log must contain.
struct HostileCase {
  const char* name;
  // Some of these functions capture locals of the test by reference, so a case must not outlive
  // the test body that holds the table.
  std::function<void(HouseAdsTest&)> serve;  // puts the hostile answer on the server
  std::string list;                          // the list path the scene asks for
  std::string log;                           // what the refusal says
};

TEST_F(HouseAds, HostileAnswersAreRefusedWithALogLineAndNothingIsShown) {
  // A list of one ad in every section whose picture is at `picture`.
  auto oneAd = [](HouseAdsTest& t, const std::string& picture) {
    // The list goes to the same path in each case that uses this helper, and serving it again
    // replaces the previous case's list.
    const std::string ad = Ad("com.example.app", t.Url(picture), "https://example.org/store");
    t.Serve("/one.xml", "<list><bannericonads>" + ad + "</bannericonads><bannerrectads>" + ad +
                            "</bannerrectads><interstitialads>" + ad + "</interstitialads></list>",
            "text/xml");
  };
  // The explicit length is needed because the data contains zero bytes.
  const std::string gif = std::string("GIF89a\x01\0\x01\0\0\0\0;", 13);
  const HostileCase cases[] = {
      {"a store link that is not http", [](HouseAdsTest& t) {
         // The picture is one that loads in other tests, so the store link is the single reason
         // for a refusal.
         const std::string ad = Ad("a", t.Url("/crosspromo/icon_rally.png"), "intent://store#Intent;end");
         t.Serve("/one.xml", "<list><bannericonads>" + ad + "</bannericonads><bannerrectads>" + ad +
                                 "</bannerrectads><interstitialads>" + ad + "</interstitialads></list>", "text/xml");
       }, "/one.xml", "its store link is not an http or https address"},
      {"an image link that is not http", [](HouseAdsTest& t) {
         // The reverse of the case before: the store link is acceptable and the picture's address
         // is not.
         const std::string ad = Ad("a", "ftp://127.0.0.1/icon.png", "https://example.org/store");
         t.Serve("/one.xml", "<list><bannericonads>" + ad + "</bannericonads><bannerrectads>" + ad +
                                 "</bannerrectads><interstitialads>" + ad + "</interstitialads></list>", "text/xml");
       }, "/one.xml", "its image link is not an http or https address"},
      {"a GIF picture", [&](HouseAdsTest& t) { t.Serve("/pic.gif", gif, "image/gif"); oneAd(t, "/pic.gif"); },
       "/one.xml", "the picture is not a PNG or JPEG file"},
      {"text as a picture", [&](HouseAdsTest& t) { t.Serve("/pic.png", "<html>hello</html>", "image/png"); oneAd(t, "/pic.png"); },
       "/one.xml", "the picture is not a PNG or JPEG file"},
      {"a damaged PNG", [&](HouseAdsTest& t) {
         std::string png = ReadContentFile("crosspromo/icon_rally.png");
         // Half a file still begins with the PNG signature, so it gets past the check of the file
         // type and is refused at a later step.
         png.resize(png.size() / 2);
         t.Serve("/pic.png", png, "image/png");
         oneAd(t, "/pic.png");
       }, "/one.xml", "the picture's header: "},
      {"a picture over 4 MB", [&](HouseAdsTest& t) {
         // 5 << 20 is 5242880 bytes, above 4 MB, while the header claims just 64 x 64. The refusal
         // therefore comes from the byte count and not from the picture's dimensions.
         t.Serve("/pic.png", PngHeader(64, 64) + std::string(5u << 20, '\0'), "image/png");
         oneAd(t, "/pic.png");
       }, "/one.xml", "too large"},
      {"a picture over 4096 x 4096 pixels", [&](HouseAdsTest& t) {
         // 5000 x 300 is far fewer pixels in total than 4096 x 4096, so this passes only if the
         // width is checked by itself.
         t.Serve("/pic.png", PngHeader(5000, 300), "image/png");
         oneAd(t, "/pic.png");
       }, "/one.xml", "image size 5000x300 is over the limit"},
      {"a picture over 4096 pixels high", [&](HouseAdsTest& t) {
         // The height is one pixel over the limit, which tests the exact boundary on the other
         // side.
         t.Serve("/pic.png", PngHeader(300, 4097), "image/png");
         oneAd(t, "/pic.png");
       }, "/one.xml", "image size 300x4097 is over the limit"},
      {"a picture redirected to another scheme", [&](HouseAdsTest& t) {
         Served s;
         s.status = 302;
         // The first address is plain http and acceptable; the refusal has to come from looking at
         // the redirect's target as well.
         s.location = "ftp://127.0.0.1/pic.png";
         t.Put("/pic.png", s);
         oneAd(t, "/pic.png");
       }, "/one.xml", "invalid url"},
      {"a list over its limit", [](HouseAdsTest& t) {
         // 70000 spaces exceed the scene's ListMaxBytes of 65536, although the XML around them is
         // well formed.
         t.Serve("/big.xml", "<list><bannericonads>" + std::string(70000, ' ') + "</bannericonads></list>", "text/xml");
       }, "/big.xml", "too large"},
      {"a list that never ends", [](HouseAdsTest& t) {
         Served s;
         // The server sends an opening tag and then holds the connection, so the request can end
         // only through the scene's timeout of 2.
         s.endless = true;
         t.Put("/endless.xml", s);
       }, "/endless.xml", "timeout"},
      {"a list redirected to another scheme", [](HouseAdsTest& t) {
         Served s;
         s.status = 301;
         s.location = "file:///etc/passwd";
         t.Put("/moved.xml", s);
       }, "/moved.xml", "invalid url"},
      {"a list that is not found", [](HouseAdsTest&) {}, "/nowhere.xml", "http (status 404)"},
      {"malformed XML", [](HouseAdsTest& t) {
         // The ad is usable by itself, but the section is closed with the wrong tag. Nothing may
         // be taken from a list that fails to parse, not even its intact part.
         t.Serve("/bad.xml", "<list><bannericonads>" + Ad("a", t.Url("/crosspromo/icon_rally.png"), "https://e.org/s") +
                                 "</bannerrectads></list>", "text/xml");
       }, "/bad.xml", "the list does not parse"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp and TearDown do not run between the cases. Indexes left in these shared lists would
    // make the next case's banners treat ads as taken.
    CPBannerAd::bannerIconAdsCurrentlyShowing.clear();
    CPBannerAd::bannerRectAdsCurrentlyShowing.clear();
    // The answer must be in place before Start, which requests the list and waits for the result.
    c.serve(*this);
    ASSERT_TRUE(Start(c.list));
    EXPECT_TRUE(HasLog("House ads: ")) << c.name;
    EXPECT_TRUE(HasLog(c.log)) << c.name;
    EXPECT_TRUE(NothingShown()) << c.name;
    if (std::string(c.name) == "malformed XML") {
      // After a failed parse the manager holds an empty document, not the part read before the
      // error.
      EXPECT_FALSE(manager->CpAdsXml.document_element());
    }
  }
}

TEST_F(HouseAds, DamagedCopiesOfTheShippedListNeverCrashAndLeaveOnlyUsableAds) {
  ASSERT_TRUE(Start("/missing.xml"));
  const std::string good = ShippedList();
  // A fixed seed gives the same 1500 damaged copies on each run, so a failure can be repeated.
  std::mt19937 rng(19);
  const char* pieces[] = {"<ad>", "</ad>", "<identifier>", "</storelink>", "<imagelink>ftp://x</imagelink>", "<",
                          ">", "&", "&#0;", "<![CDATA[", "]]>", "<!--", "\"", "\0", "\xff", "<bannericonads>"};
  int parsed = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string s = good;
    const int edits = 1 + static_cast<int>(rng() % 6);
    // One to six edits per copy. The check for an empty string is needed because cutting at
    // position 0 leaves nothing, and the remainder by s.size() below would then divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng() & 0xFF); break;
        // Removes 1 to 40 characters; near the end, erase stops at the end of the string.
        case 1: s.erase(at, 1 + rng() % 40); break;
        case 2: s.insert(at, pieces[rng() % std::size(pieces)]); break;
        default: s.resize(at); break;
      }
    }
    // All copies go to the same manager, so a damaged list also has to replace whatever the one
    // before it left.
    manager->ApplyAdList(s);
    if (manager->CpAdsXml.document_element()) ++parsed;
    // A section missing from the damaged list gives an empty node, for which the inner loop runs
    // zero times.
    for (pugi::xml_node section : {manager->GetBannerIconAdsParentNode(), manager->GetBannerRectAdsParentNode(),
                                   manager->GetInterstitialAdsParentNode()}) {
      for (pugi::xml_node ad = section.first_child(); ad; ad = ad.next_sibling()) {
        // These are the filter's promises to the banners and the panel: ad elements, allowed
        // addresses for both links, and not this app. ASSERT ends the test at the first copy that
        // breaks one.
        ASSERT_EQ(std::string(ad.name()), "ad");
        ASSERT_TRUE(web::IsAllowedUrl(ad.child("storelink").text().get()));
        ASSERT_TRUE(web::IsAllowedUrl(ad.child("imagelink").text().get()));
        ASSERT_NE(std::string(ad.child("identifier").text().get()), "com.tumbleridge.offroad");
      }
    }
  }
  EXPECT_GT(parsed, 0);  // some copies still parse, so the filter ran on damaged lists too
  Settle();              // pictures the surviving lists asked for
}

}  // namespace
}  // namespace tr::testing
