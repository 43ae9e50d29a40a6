// The menu's start-up and navigation: the three intro paths, the loading
// bar, the skip button, the return from a drive, the music, the notification
// chain, the settings tabs, the horn, the fuel seeding and the feedback links.
#include <vector>

#include "game/ads/ads_manager.h"
#include "menu_fixture.h"

namespace tr::testing {
namespace {

class MenuStartUp : public MenuScene {
 protected:
  // Runs frames until the main screen is up; the seconds of real time it took.
  double SecondsUntilMainScreen(double limit) {
    const double t0 = Time::realtimeSinceStartup();
    for (int i = 0; i < static_cast<int>(limit * 60) && !Active(kMain); ++i) Frames(1);
    return Time::realtimeSinceStartup() - t0;
  }
};

TEST_F(MenuStartUp, LoadingBarStepsThroughTwentyToHundredThenHides) {
  ReturnInProcess();
  ASSERT_TRUE(Load());
  std::vector<float> seen;
  for (int i = 0; i < 70; ++i) {
    Frames(1);
    const float v = menu->LoadingSlider->Value;
    if (seen.empty() || seen.back() != v) seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<float>{20, 40, 60, 80, 100, 0}));
  EXPECT_FALSE(Active("Canvas/LoadingPanel"));
}

// The three paths by IsFirstTime and "IsOneTime", as the player sees them.
TEST_F(MenuStartUp, FirstEverStartPlaysTheIntroWithItsTruckAndNoSkipButton) {
  ASSERT_TRUE(Load());
  Seconds(1.0);
  EXPECT_TRUE(Active("TimeLineObj"));
  EXPECT_TRUE(Active("TimeLineObj/IntroTruck"));
  EXPECT_TRUE(Active("FadeCanvas"));
  EXPECT_FALSE(Active(kMain));
  EXPECT_EQ(Prefs().GetString("IsOneTime"), "No");
  EXPECT_FALSE(GameController::IsFirstTime);
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::All);
  EXPECT_EQ(QualitySettings::shadowResolution(), ShadowResolution::High);
  Seconds(6.0);
  EXPECT_FALSE(Active("Canvas/SkipIntroBtn"));
  // The intro ends by itself with the main screen and the play-button break;
  // the profile ("Low") takes its shadows back.
  Seconds(4.5);
  EXPECT_TRUE(Active(kMain));
  EXPECT_FALSE(Active("TimeLineObj"));
  EXPECT_FALSE(Active("FadeCanvas"));
  EXPECT_TRUE(Active("RotateCamera"));
  EXPECT_TRUE(Active("VehiclesHolder/Jeep1"));
  EXPECT_EQ(ads.requests, 1);
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
}

// Every screen of the menu fits a phone of any shape from 4:3 to 21:9: each
// text and button a player sees on it lies wholly on the screen (on 4:3 the
// settings rows and tabs, the picker and the garage card ran past its sides).
TEST_F(MenuStartUp, EveryScreenFitsFrom4By3To21By9) {
  ASSERT_TRUE(LoadToMainScreen());
  Vec2 size;
  auto fits = [&](const std::string& screen) {
    Seconds(1.0);  // the panel's parts have slid in
    int seen = 0;
    auto check = [&](Component* c) {
      GameObject* g = c->gameObject();
      if (!g->activeInHierarchy() || !g->GetComponentInParent<Canvas>()) return;
      const Vec4 r = ScreenRect(g);
      if (r.z <= 0.5f || r.w <= 0.5f) return;
      ++seen;
      const std::string where = g->transform().parent() ? g->transform().parent()->gameObject()->name() + "/" + g->name() : g->name();
      EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.z <= size.x + 0.5f && r.y + r.w <= size.y + 0.5f)
          << screen << ": " << where << " at " << r.x << "," << r.y << " " << r.z << "x" << r.w;
    };
    for (Text* t : FindObjectsOfType<Text>()) check(t);
    for (Button* b : FindObjectsOfType<Button>()) check(b);
    EXPECT_GT(seen, 3) << screen;
  };
  const std::pair<Vec2, const char*> passes[] = {{{1024, 768}, "Village"}, {{1280, 720}, "Harbour"}, {{2520, 1080}, "Quarry"}};
  for (const auto& [s, start] : passes) {
    size = s;
    SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
    SetUiScreenSize(size);
    fits("main");
    ASSERT_TRUE(Click(kMain + std::string("/TimeOfDayBtn")));
    fits("time of day");
    ASSERT_TRUE(Click(kMain + std::string("/TimeOfDayAndWeatherPopUp/Window/CloseButton")));
    ASSERT_TRUE(Click(kMain + std::string("/SettingsBtn")));
    fits("settings Display");  // it opens there; the open section's tab takes no tap
    for (const char* tab : {"Control", "Sound", "Privacy", "AboutUs", "Reset", "Display"}) {
      ASSERT_TRUE(Click(kSettings + std::string("/") + tab + "SecBtn"));
      fits(std::string("settings ") + tab);
    }
    ASSERT_TRUE(Click(kSettings + std::string("/BackBtn")));
    ASSERT_TRUE(Click(kMain + std::string("/GarageBtn")));
    fits("garage");
    ASSERT_TRUE(Click(kGarage + std::string("/BackBtn")));
    ASSERT_TRUE(Click(kMain + std::string("/PlayBtn")));
    fits("trailer");
    ASSERT_TRUE(Click("Canvas/TrailerSlectionPanel/SelectTrailerBtn"));
    fits("start");
    ASSERT_TRUE(Click(std::string("Canvas/LocationPanel/Map/Buttons/") + start));  // another start each time
    ASSERT_TRUE(Click("Canvas/LocationPanel/LocationSelectedBtn"));
    fits("destination");
    ASSERT_TRUE(Click("Canvas/DestinationPanel/BackBtn"));
    Seconds(0.5);
    ASSERT_TRUE(Click("Canvas/LocationPanel/BackBtn"));
    Seconds(0.5);
    ASSERT_TRUE(Click("Canvas/TrailerSlectionPanel/BackBtn"));
    Seconds(0.5);
    ASSERT_TRUE(Active(kMain));
  }
  SetUiScreenSize(Vec2(1280, 720));
}

// Texts drawn straight over the showroom (no panel or button behind them) keep a dark edge, so that
// they stay readable over a bright noon sky with clouds as well as at night.
TEST_F(MenuStartUp, TextsOverTheShowroomHaveADarkEdge) {
  ASSERT_TRUE(LoadToMainScreen());
  auto check = [&](const std::string& screen) {
    Seconds(1.0);
    int bare = 0;
    for (Text* t : FindObjectsOfType<Text>()) {
      GameObject* g = t->gameObject();
      if (!g->activeInHierarchy() || !g->GetComponentInParent<Canvas>() || t->text.empty() || t->color.a < 0.5f) continue;
      // Backed: a solid enough picture of its own parents lies wholly behind it.
      const Vec4 r = ScreenRect(g);
      bool backed = false;
      for (Transform* p = &g->transform(); p && !backed; p = p->parent()) {
        const Image* image = p->gameObject()->GetComponent<Image>();
        const Vec4 b = ScreenRect(p->gameObject());
        backed = image && image->isActiveAndEnabled() && image->color.a >= 0.5f && b.x <= r.x + 0.5f &&
                 b.y <= r.y + 0.5f && b.x + b.z >= r.x + r.z - 0.5f && b.y + b.w >= r.y + r.w - 0.5f;
      }
      if (backed) continue;
      ++bare;
      const Outline* edge = g->GetComponent<Outline>();
      const Color c = edge ? edge->EffectColor : Color(1);
      EXPECT_TRUE(edge && c.a >= 0.5f && 0.3f * c.r + 0.59f * c.g + 0.11f * c.b <= 0.25f)
          << screen << ": \"" << t->text << "\" (" << g->name() << ") has no dark edge";
    }
    EXPECT_GT(bare, 0) << screen;
  };
  check("main");
  ASSERT_TRUE(Click(kMain + std::string("/GarageBtn")));
  check("garage");
  ASSERT_TRUE(Click(kGarage + std::string("/BackBtn")));
  ASSERT_TRUE(Click(kMain + std::string("/PlayBtn")));
  check("trailer");
}

// The intro's title card stays readable: it sits in a letterbox bar and clear of
// the ad network's two 320x50 banners (top left and bottom centre, see
// Managers/AdsManager.json), at the smallest screen the game is laid out for.
TEST_F(MenuStartUp, IntroTitleSitsInALetterboxBarClearOfTheBanners) {
  ASSERT_TRUE(Load());
  Seconds(1.0);
  ASSERT_TRUE(Active("FadeCanvas/Title"));
  const Vec4 title = ScreenRect(FindObject("FadeCanvas/Title"));
  const auto inside = [](const Vec4& a, const Vec4& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.z <= b.x + b.z && a.y + a.w <= b.y + b.w;
  };
  const auto overlaps = [](const Vec4& a, const Vec4& b) {
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
  };
  EXPECT_TRUE(inside(title, ScreenRect(FindObject("FadeCanvas/TopBar"))) ||
              inside(title, ScreenRect(FindObject("FadeCanvas/BottomBar"))));
  const float w = 1280, h = 720;  // the fixture's screen
  const Vec4 banners[] = {{0, h - 50, 320, 50}, {(w - 320) / 2, 0, 320, 50}};
  for (const Vec4& banner : banners) EXPECT_FALSE(overlaps(title, banner)) << banner.x << "," << banner.y;
}

TEST_F(MenuStartUp, LaterColdStartShowsTheSkipButtonFiveSecondsAfterTheBar) {
  LaterColdStart();
  ASSERT_TRUE(Load());
  Seconds(1.0);
  EXPECT_TRUE(Active("TimeLineObj"));
  EXPECT_FALSE(Active("TimeLineObj/IntroTruck"));
  EXPECT_FALSE(Active("FadeCanvas"));
  EXPECT_TRUE(Active("VehiclesHolder/Jeep1"));
  Seconds(4.8);
  EXPECT_FALSE(Active("Canvas/SkipIntroBtn"));
  Seconds(0.2);
  ASSERT_TRUE(Active("Canvas/SkipIntroBtn"));
  ASSERT_TRUE(Click("Canvas/SkipIntroBtn"));
  EXPECT_TRUE(Active(kMain));
  EXPECT_FALSE(Active("TimeLineObj"));
  EXPECT_FALSE(Active("Canvas/SkipIntroBtn"));
  EXPECT_TRUE(Active("RotateCamera"));
  EXPECT_EQ(ads.requests, 1);
}

TEST_F(MenuStartUp, ReturnFromADriveShowsTheMainScreenAfterTheBarWithoutIntro) {
  ReturnInProcess();
  GameController::IsFromPlay = true;
  ASSERT_TRUE(Load());
  const double took = SecondsUntilMainScreen(3.0);
  EXPECT_NEAR(took, 0.9, 0.1);  // the bar's waits end on frame boundaries
  EXPECT_FALSE(Active("TimeLineObj"));
  EXPECT_FALSE(Active("TimeLineObj/Camera1"));
  EXPECT_TRUE(Active("RotateCamera"));
  EXPECT_TRUE(Active("VehiclesHolder/Jeep1"));
  EXPECT_FALSE(GameController::IsFromPlay);
  EXPECT_EQ(ads.requests, 0);
}

TEST_F(MenuStartUp, MusicAlternatesBetweenTheTracksOnEveryLoad) {
  ReturnInProcess();
  ASSERT_TRUE(Load());
  Frames(1);
  std::vector<std::string> tracks{ClipOf("MenuController/Music")};
  for (int i = 0; i < 2; ++i) {
    Reload();
    tracks.push_back(ClipOf("MenuController/Music"));
  }
  EXPECT_EQ(tracks, (std::vector<std::string>{"audio/bg_music_1.ogg", "audio/bg_music_2.ogg", "audio/bg_music_1.ogg"}));
  EXPECT_TRUE(ObjectAt("MenuController/Music")->GetComponent<AudioSource>()->isPlaying());
}

TEST_F(MenuStartUp, NotificationChainAdvancesOnlyByItsOwnButtonAndShowsAtTheNextLoad) {
  ASSERT_TRUE(LoadToMainScreen());
  const std::string markers[] = {kMain + std::string("/GarageBtn/VehicleNoti"), kMain + std::string("/SettingsBtn/SettingNoti"),
                                 kMain + std::string("/FeedbackBtn/FeedbackNoti")};
  EXPECT_TRUE(Active(markers[0]));
  EXPECT_FALSE(Active(markers[1]));
  // Another step's button leaves the chain alone.
  ASSERT_TRUE(Click(kMain + std::string("/SettingsBtn")));
  ASSERT_TRUE(Click("Canvas/SettingsPanel/BackBtn"));
  EXPECT_EQ(Prefs().GetString("CurrentNoti"), "TruckUpgrade");
  ASSERT_TRUE(Click(kMain + std::string("/GarageBtn")));
  EXPECT_EQ(Prefs().GetString("CurrentNoti"), "Settings");
  EXPECT_EQ(Prefs().GetString("IsTruckUpgradeDone"), "Yes");
  ASSERT_TRUE(Click("Canvas/TruckUpgradePanel/BackBtn"));
  EXPECT_FALSE(Active(markers[0]));
  EXPECT_FALSE(Active(markers[1]));  // only at the next load

  const char* steps[] = {"Settings", "Feedback", "Done"};
  const char* buttons[] = {"/SettingsBtn", "/FeedbackBtn"};
  const char* backs[] = {"Canvas/SettingsPanel/BackBtn", "Canvas/FeedbackPanel/Window/BackBtn"};
  for (int i = 0; i < 2; ++i) {
    Reload();
    Seconds(1.0);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(Active(markers[m]), m == i + 1) << steps[i] << " marker " << m;
    ASSERT_TRUE(Click(kMain + std::string(buttons[i])));
    EXPECT_EQ(Prefs().GetString("CurrentNoti"), steps[i + 1]);
    ASSERT_TRUE(Click(backs[i]));
  }
  Reload();
  Seconds(1.0);
  for (const auto& m : markers) EXPECT_FALSE(Active(m));
  EXPECT_EQ(Prefs().GetString("IsSettingDone"), "Yes");
  EXPECT_EQ(Prefs().GetString("IsFeedbackDone"), "Yes");
}

TEST_F(MenuStartUp, SettingsTabsOpenOneSectionAndGreyOutItsTab) {
  ASSERT_TRUE(LoadToMainScreen());
  ASSERT_TRUE(Click(kMain + std::string("/SettingsBtn")));
  const char* names[] = {"Display", "Control", "Sound", "Privacy", "AboutUs", "Reset"};
  // Display opens at start-up.
  EXPECT_TRUE(Active(kSections + std::string("DisplaySec")));
  for (const char* open : {"Control", "Sound", "Privacy", "AboutUs", "Reset", "Display"}) {
    ASSERT_TRUE(Click(kSettings + std::string("/") + open + "SecBtn")) << open;
    for (const char* n : names) {
      EXPECT_EQ(Active(kSections + std::string(n) + "Sec"), std::string(n) == open) << open << " / " << n;
      EXPECT_EQ(Interactable(kSettings + std::string("/") + n + "SecBtn"), std::string(n) != open) << open << " / " << n;
    }
  }
  // An unknown name changes nothing.
  menu->OpenSettingSec("Graphics");
  EXPECT_TRUE(Active(kSections + std::string("DisplaySec")));
}

TEST_F(MenuStartUp, FourHornPressesWithThreeClipsPlayOneTwoThreeOne) {
  ASSERT_TRUE(LoadToMainScreen());
  ASSERT_EQ(menu->HornsClips.size(), 3u);
  std::vector<std::string> played;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Click(kMain + std::string("/HornBtn")));
    played.push_back(ClipOf("MenuController/Horn"));
    Frames(1);
  }
  EXPECT_EQ(played, (std::vector<std::string>{"audio/horn_1.wav", "audio/horn_2.wav", "audio/horn_3.wav", "audio/horn_1.wav"}));
}

TEST_F(MenuStartUp, EachJeepGetsAFullTankOnceAndKeepsItsFuelAfterwards) {
  ReturnInProcess();
  Prefs().SetFloat("Vehicle1CurrentFuel", 12.5f);
  ASSERT_TRUE(Load());
  Frames(1);
  ASSERT_EQ(menu->TruckFuelCapacity.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const float expected = i == 1 ? 12.5f : menu->TruckFuelCapacity[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(Prefs().GetFloat("Vehicle" + std::to_string(i) + "CurrentFuel"), expected) << i;
  }
  EXPECT_FLOAT_EQ(GameController::ThisTruckTotalFuel, menu->TruckFuelCapacity[0]);
}

TEST_F(MenuStartUp, FeedbackOpensTheStorePageAndTheSupportMailThroughTheDevice) {
  ASSERT_TRUE(LoadToMainScreen());
  device::ClearOpenedUrls();
  ASSERT_TRUE(Click(kMain + std::string("/FeedbackBtn")));
  ASSERT_TRUE(Click("Canvas/FeedbackPanel/Window/RateBtn"));
  ASSERT_TRUE(Click("Canvas/FeedbackPanel/Window/MailBtn"));
  ASSERT_EQ(device::OpenedUrls().size(), 2u);
  EXPECT_EQ(device::OpenedUrls()[0], menu->StorePageUrl);
  EXPECT_EQ(device::OpenedUrls()[1],
            "mailto:" + menu->SupportMailAddress + "?subject=Player%20Feedback%20%7C%20Tumbleridge&body=");
  EXPECT_TRUE(device::IsOpenableUrl(device::OpenedUrls()[1]));
  EXPECT_EQ(device::OpenedUrls()[0].rfind("https://", 0), 0u);
}

TEST_F(MenuStartUp, PrivacyChoiceStoresRelevantOrIrrelevant) {
  ASSERT_TRUE(LoadToMainScreen());
  ASSERT_TRUE(Click(kMain + std::string("/SettingsBtn")));
  ASSERT_TRUE(Click(kSettings + std::string("/PrivacySecBtn")));
  ASSERT_TRUE(Click(kSections + std::string("PrivacySec/IrrelevantBtn")));
  EXPECT_EQ(Prefs().GetString("Gdpr"), "ShowIrrelevant");
  ASSERT_TRUE(Click(kSections + std::string("PrivacySec/RelevantBtn")));
  EXPECT_EQ(Prefs().GetString("Gdpr"), "ShowRelevant");
  menu->Gdpr("showrelevant");  // compared exactly
  EXPECT_EQ(Prefs().GetString("Gdpr"), "ShowIrrelevant");
}

// Every reward route of the ad manager names a receiver type and a routine
// (or operation) taking the result; only the drive's controller may still be
// missing while the drive is being built.
TEST_F(MenuStartUp, EveryRewardRouteNamesAnExistingReceiverAndRoutine) {
  const std::vector<std::string> problems = AdsManager::CheckRewardRoutes();
  for (const std::string& p : problems) EXPECT_NE(p.find("PlayController"), std::string::npos) << p;
  if (FindType("PlayController")) {
    EXPECT_TRUE(problems.empty());
  }
  for (const auto& route : AdsManager::RewardRoutes()) {
    if (route.receiverType != "GamePlayUIController") continue;
    const RoutineInfo* r = GamePlayUIController::StaticType().FindRoutine(route.method);
    ASSERT_NE(r, nullptr) << route.method;
    EXPECT_EQ(r->arg, ArgKind::Bool);
  }
  const AdsManager::RewardRoute broken[] = {{"X", "NoSuchType", "Go", true},
                                            {"Y", "GamePlayUIController", "NoSuchRoutine", true},
                                            {"Z", "GamePlayUIController", "FreeCash", false}};
  EXPECT_EQ(AdsManager::CheckRewardRoutes(broken).size(), 3u);
}

}  // namespace
}  // namespace tr::testing
