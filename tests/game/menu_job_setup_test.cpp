// Job setup through its buttons: trailer wrap-around, the start and
// destination panels with their highlights, the job search on the map, and the
// hand-over into the drive.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/menu/job_search.h"
#include "game/services/firebase_manager.h"
#include "menu_fixture.h"
#include "platform/physics.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "platform/web.h"
#include "services/config_server.h"

namespace tr::testing {
namespace {

const char* const kLocations[] = {"Farmstead", "Quarry", "Sawmill", "Harbour", "Village", "Mine"};
constexpr const char* kTrailerPanel = "Canvas/TrailerSlectionPanel";
constexpr const char* kStartPanel = "Canvas/LocationPanel";
constexpr const char* kDestPanel = "Canvas/DestinationPanel";
constexpr const char* kSearchPanel = "Canvas/SearchingJobPanel";

class JobSetup : public MenuScene {
 protected:
  std::string P(const char* panel, const std::string& rel) { return std::string(panel) + "/" + rel; }
  // Loads the menu unless a test has loaded it already.
  void Play() {
    if (!menu) {
      ASSERT_TRUE(LoadToMainScreen());
    }
    ASSERT_TRUE(Click(kMain + std::string("/PlayBtn")));
    ASSERT_TRUE(Active(kTrailerPanel));
  }
  void ToStartPanel() {
    Play();
    ASSERT_TRUE(Click(P(kTrailerPanel, "SelectTrailerBtn")));
    ASSERT_TRUE(Active(kStartPanel));
  }
  void PickStart(const std::string& name) {
    ASSERT_TRUE(Click(P(kStartPanel, "Map/Buttons/" + name)));
    ASSERT_TRUE(Click(P(kStartPanel, "LocationSelectedBtn")));
    ASSERT_TRUE(Active(kDestPanel));
  }
  void PickDestination(const std::string& name) { ASSERT_TRUE(Click(P(kDestPanel, "Map/Buttons/" + name))) << name; }
  void Search(const std::string& from, const std::string& to) {
    ToStartPanel();
    PickStart(from);
    PickDestination(to);
    ASSERT_TRUE(Click(P(kDestPanel, "DestinationSelectedBtn")));
    ASSERT_TRUE(Active(kSearchPanel));
  }
  bool RunUntilFound(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && !Active(P(kSearchPanel, "JobTaken")); ++i) Frames(1);
    return Active(P(kSearchPanel, "JobTaken"));
  }
  int ShownTrailer() {
    int shown = 0;
    for (size_t i = 0; i < menu->Trailers.size(); ++i)
      if (menu->Trailers[i]->activeInHierarchy()) shown = shown ? -1 : static_cast<int>(i) + 1;
    return shown;  // -1: more than one
  }
  std::string Tag(const std::string& name) { return TextAt(P(kDestPanel, "Map/Highlights/" + name + "/StartOrFinishText")); }
  bool DestHighlight(const std::string& name) { return Active(P(kDestPanel, "Map/Highlights/" + name)); }
  bool DestButton(const std::string& name) { return Active(P(kDestPanel, "Map/Buttons/" + name)); }
};

TEST_F(JobSetup, PlayShowsTheTrailersOnTheTurntableAndBackShowsTheJeepAgain) {
  Play();
  EXPECT_FALSE(Active(kMain));
  EXPECT_FALSE(Active("VehiclesHolder"));
  EXPECT_TRUE(Active("TrailersHolder"));
  ASSERT_EQ(menu->Trailers.size(), 3u);
  EXPECT_EQ(ShownTrailer(), 1);
  EXPECT_EQ(TextAt(P(kTrailerPanel, "TrailerName")), menu->TrailerNames[0]);
  ASSERT_TRUE(Click(P(kTrailerPanel, "BackBtn")));
  EXPECT_TRUE(Active(kMain));
  EXPECT_TRUE(Active("VehiclesHolder"));
  EXPECT_FALSE(Active("TrailersHolder"));
  EXPECT_FALSE(Active(kTrailerPanel));
}

// Every gold counter of the menu (main screen, garage, trailer choice) shows
// the player's gold, not the label's placeholder.
TEST_F(JobSetup, EveryGoldCounterShowsThePlayersGold) {
  GameController::StoreFirstStartDefaults();
  GameController::Instance()->SetTotalCash(2345);
  Play();
  int counters = 0;
  for (Text* t : FindObjectsOfType<Text>(true)) {
    const Transform* up = t->transform().parent();
    if (t->gameObject()->name() != "Amount" || !up || up->gameObject()->name() != "Gold") continue;
    EXPECT_EQ(t->text, "2345") << t->gameObject()->path();
    ++counters;
  }
  EXPECT_GE(counters, 3);
  EXPECT_EQ(TextAt(P(kTrailerPanel, "Gold/Amount")), "2345");
}

// The time-of-day and weather picker marks the current choice (the button it
// makes non-interactable) brighter than the others, not greyed out.
TEST_F(JobSetup, ThePickersCurrentChoiceShowsBrighterThanTheOthers) {
  ASSERT_TRUE(LoadToMainScreen());
  const auto luma = [](const Color& c) { return (0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b) * c.a; };
  int checked = 0;
  for (const char* row : {"TimeOfDayRow", "WeatherRow"}) {
    GameObject* holder = ObjectAt(std::string(kMain) + "/TimeOfDayAndWeatherPopUp/Window/" + row);
    ASSERT_NE(holder, nullptr) << row;
    for (Button* b : holder->GetComponentsInChildren<Button>(true)) {
      const Image* img = b->gameObject()->GetComponent<Image>();
      ASSERT_NE(img, nullptr);
      const Color shown = img->color * b->DisabledColor, other = img->color * b->NormalColor;
      EXPECT_GT(luma(shown), 1.3f * luma(other)) << b->gameObject()->path();
      ++checked;
    }
  }
  EXPECT_EQ(checked, 12);
}

// The arrows step through the trailers and wrap round at both ends; the
// confirmed number is the one the drive hitches.
TEST_F(JobSetup, TrailerArrowsWrapAroundWithThreeTrailersAndWithOne) {
  struct Case {
    size_t trailers;
    std::vector<int> arrows;
    int expected;
  } cases[] = {
      {3, {-1}, 3}, {3, {-1, -1}, 2}, {3, {-1, -1, -1}, 1}, {3, {1}, 2}, {3, {1, 1, 1}, 1}, {3, {1, 1, 1, 1, -1}, 1},
      {1, {1}, 1},  {1, {-1}, 1},     {1, {1, -1, -1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.trailers << " trailer(s), " << c.arrows.size() << " arrow presses");
    GameController::CurrentTrailer = 1;
    menu = nullptr;
    Play();
    for (size_t i = c.trailers; i < menu->Trailers.size(); ++i) menu->Trailers[i]->SetActive(false);
    menu->Trailers.resize(c.trailers);
    for (int a : c.arrows) {
      ASSERT_TRUE(Click(P(kTrailerPanel, a < 0 ? "LeftArrow" : "RightArrow")));
      EXPECT_EQ(ShownTrailer(), menu->CurrentTrailer);
    }
    EXPECT_EQ(menu->CurrentTrailer, c.expected);
    EXPECT_EQ(ShownTrailer(), c.expected);
    if (c.trailers == 3) {
      EXPECT_EQ(TextAt(P(kTrailerPanel, "TrailerName")), menu->TrailerNames[c.expected - 1]);
    }
    ASSERT_TRUE(Click(P(kTrailerPanel, "SelectTrailerBtn")));
    EXPECT_EQ(GameController::CurrentTrailer, c.expected);
    EXPECT_TRUE(Active(kStartPanel));
    EXPECT_FALSE(Active(kTrailerPanel));
  }
}

TEST_F(JobSetup, EveryLocationHasOneButtonAndOneHighlightOfItsNameOnBothPanels) {
  ToStartPanel();
  for (auto* list : {&menu->StartingLocationBtns, &menu->DestinationLocationBtns}) {
    ASSERT_EQ(list->size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ((*list)[i]->gameObject()->name(), kLocations[i]);
  }
  for (auto* list : {&menu->StartingLocationHighlighting, &menu->DestinationLocationHighlighting}) {
    ASSERT_EQ(list->size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ((*list)[i]->name(), kLocations[i]);
      EXPECT_FALSE((*list)[i]->activeInHierarchy());
    }
  }
  for (auto& h : menu->DestinationLocationHighlighting) EXPECT_NE(h->transform().Find("StartOrFinishText"), nullptr);
  // Nothing to confirm before the first pick.
  EXPECT_FALSE(Active(P(kStartPanel, "LocationSelectedBtn")));
}

TEST_F(JobSetup, PickingAStartGreysItOutHighlightsItAndShowsNext) {
  ToStartPanel();
  for (const char* pick : {"Quarry", "Mine"}) {
    ASSERT_TRUE(Click(P(kStartPanel, std::string("Map/Buttons/") + pick)));
    EXPECT_TRUE(Active(P(kStartPanel, "LocationSelectedBtn")));
    for (const char* n : kLocations) {
      EXPECT_EQ(Interactable(P(kStartPanel, std::string("Map/Buttons/") + n)), std::string(n) != pick) << n;
      EXPECT_EQ(Active(P(kStartPanel, std::string("Map/Highlights/") + n)), std::string(n) == pick) << n;
    }
  }
  EXPECT_EQ(menu->StartingLocation, "Mine");
}

// Whatever the start, it is not among the destinations, and it is marked START.
TEST_F(JobSetup, TheStartIsNeverOfferedAsDestination) {
  ToStartPanel();
  for (const char* start : kLocations) {
    SCOPED_TRACE(start);
    PickStart(start);
    EXPECT_EQ(GameController::StartingLocation, start);
    EXPECT_FALSE(Active(P(kDestPanel, "DestinationSelectedBtn")));
    for (const char* n : kLocations) {
      const bool isStart = std::string(n) == start;
      EXPECT_EQ(DestButton(n), !isStart) << n;
      EXPECT_EQ(DestHighlight(n), isStart) << n;
      EXPECT_EQ(Tag(n), isStart ? "START" : "") << n;
    }
    EXPECT_FALSE(Click(P(kDestPanel, std::string("Map/Buttons/") + start)));
    ASSERT_TRUE(Click(P(kDestPanel, "BackBtn")));
    ASSERT_TRUE(Active(kStartPanel));
  }
}

TEST_F(JobSetup, ASecondDestinationMovesFinishAndTheStartKeepsItsMark) {
  ToStartPanel();
  PickStart("Farmstead");
  PickDestination("Quarry");
  EXPECT_TRUE(Active(P(kDestPanel, "DestinationSelectedBtn")));
  EXPECT_TRUE(DestHighlight("Quarry"));
  EXPECT_EQ(Tag("Quarry"), "FINISH");
  EXPECT_FALSE(Interactable(P(kDestPanel, "Map/Buttons/Quarry")));
  PickDestination("Harbour");
  EXPECT_FALSE(DestHighlight("Quarry"));
  EXPECT_EQ(Tag("Quarry"), "");
  EXPECT_TRUE(Interactable(P(kDestPanel, "Map/Buttons/Quarry")));
  EXPECT_TRUE(DestHighlight("Harbour"));
  EXPECT_EQ(Tag("Harbour"), "FINISH");
  EXPECT_FALSE(Interactable(P(kDestPanel, "Map/Buttons/Harbour")));
  EXPECT_TRUE(DestHighlight("Farmstead"));
  EXPECT_EQ(Tag("Farmstead"), "START");
  for (const char* n : {"Sawmill", "Village", "Mine"}) {
    EXPECT_FALSE(DestHighlight(n)) << n;
    EXPECT_TRUE(Interactable(P(kDestPanel, std::string("Map/Buttons/") + n))) << n;
  }
  ASSERT_TRUE(Click(P(kDestPanel, "DestinationSelectedBtn")));
  EXPECT_EQ(GameController::DestinationLocation, "Harbour");
}

// For every start and destination, the START and FINISH tags on the map stand clear of every other
// location's button and highlight, so each name stays readable.
// The titles of the trailer, start and destination panels stay clear of the
// 320x50 banner in the top-left corner on every screen shape from 4:3 on.
TEST_F(JobSetup, PanelTitlesStayClearOfTheTopLeftBanner) {
  auto clear = [&](const char* panel) {
    ASSERT_TRUE(Active(panel));
    for (Vec2 size : {Vec2(1024, 768), Vec2(1280, 960), Vec2(1280, 720), Vec2(2340, 1080)}) {
      SCOPED_TRACE(std::string(panel) + " at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
      SetUiScreenSize(size);
      Frames(2);
      const Vec4 banner{0, size.y - 50, 320, 50};
      const Vec4 title = ScreenRect(ObjectAt(P(panel, "Title")));
      EXPECT_GT(title.z, 0.0f);
      EXPECT_TRUE(title.x >= banner.x + banner.z || title.y + title.w <= banner.y) << "the title is under the banner";
    }
    SetUiScreenSize(Vec2(1280, 720));
    Frames(2);
  };
  Play();
  clear(kTrailerPanel);
  ASSERT_TRUE(Click(P(kTrailerPanel, "SelectTrailerBtn")));
  clear(kStartPanel);
  PickStart("Village");
  clear(kDestPanel);
}

TEST_F(JobSetup, StartAndFinishTagsStayClearOfTheOtherLocations) {
  auto apart = [](const Vec4& a, const Vec4& b) {
    return a.x + a.z <= b.x + 0.5f || b.x + b.z <= a.x + 0.5f || a.y + a.w <= b.y + 0.5f || b.y + b.w <= a.y + 0.5f;
  };
  ToStartPanel();
  for (const char* from : kLocations) {
    PickStart(from);
    for (const char* to : kLocations) {
      if (std::string(from) == to) continue;
      SCOPED_TRACE(std::string(from) + " to " + to);
      PickDestination(to);
      for (const char* tagged : {from, to}) {
        const Vec4 tag = ScreenRect(ObjectAt(P(kDestPanel, std::string("Map/Highlights/") + tagged + "/TagBg")));
        for (const char* other : kLocations) {
          if (std::string(other) == tagged) continue;
          for (const char* layer : {"Map/Buttons/", "Map/Highlights/"}) {
            const std::string path = P(kDestPanel, layer + std::string(other));
            if (!Active(path)) continue;
            EXPECT_TRUE(apart(tag, ScreenRect(ObjectAt(path)))) << tagged << "'s tag covers " << path;
          }
        }
      }
    }
    ASSERT_TRUE(Click(P(kDestPanel, "BackBtn")));
    ASSERT_TRUE(Active(kStartPanel));
  }
}

// Stepping back keeps the picks; a new start brings the old one back as a destination.
TEST_F(JobSetup, GoingBackAndPickingAnotherStart) {
  ToStartPanel();
  PickStart("Farmstead");
  PickDestination("Sawmill");
  ASSERT_TRUE(Click(P(kDestPanel, "BackBtn")));
  ASSERT_TRUE(Active(kStartPanel));
  EXPECT_FALSE(Active(kDestPanel));
  EXPECT_TRUE(Active(P(kStartPanel, "Map/Highlights/Farmstead")));
  EXPECT_TRUE(Active(P(kStartPanel, "LocationSelectedBtn")));
  ASSERT_TRUE(Click(P(kStartPanel, "Map/Buttons/Sawmill")));
  ASSERT_TRUE(Click(P(kStartPanel, "LocationSelectedBtn")));
  EXPECT_EQ(GameController::StartingLocation, "Sawmill");
  EXPECT_TRUE(DestButton("Farmstead"));
  EXPECT_FALSE(DestButton("Sawmill"));
  EXPECT_FALSE(DestHighlight("Farmstead"));
  EXPECT_EQ(Tag("Farmstead"), "");
  EXPECT_TRUE(DestHighlight("Sawmill"));
  EXPECT_EQ(Tag("Sawmill"), "START");
  // The earlier destination pick stands until the next one; it is now the start, so it must be picked again.
  EXPECT_TRUE(Active(P(kDestPanel, "DestinationSelectedBtn")));
  PickDestination("Village");
  EXPECT_EQ(Tag("Village"), "FINISH");
  EXPECT_EQ(Tag("Sawmill"), "START");
  // And back once more to the trailers.
  ASSERT_TRUE(Click(P(kDestPanel, "BackBtn")));
  ASSERT_TRUE(Click(P(kStartPanel, "BackBtn")));
  EXPECT_TRUE(Active(kTrailerPanel));
  EXPECT_TRUE(Active("TrailersHolder"));
}

TEST_F(JobSetup, ThePlayButtonBreakFollowsSkipAdOnMainPlayBtn) {
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "shown");
    if (!menu) {
      ASSERT_TRUE(LoadToMainScreen());
    } else {
      Reload();
      Seconds(1.0);
    }
    FirebaseManager::Instance()->SkipAdOnMainPlayBtn = skip;
    const int before = ads.requests;
    ASSERT_TRUE(Click(kMain + std::string("/PlayBtn")));
    Frames(2);
    EXPECT_EQ(ads.requests - before, skip ? 0 : 1);
    EXPECT_EQ(ads.specialRequests, 0);
    EXPECT_TRUE(Active(kTrailerPanel));
  }
}

// The sweep turns until it lies over the start's marker; then the marker shows and the job is announced.
TEST_F(JobSetup, TheSearchRevealsTheStartsMarkerWhenTheSweepReachesIt) {
  Search("Harbour", "Mine");
  auto* search = FindObjectOfType<JobSearch>(true);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Countries.size(), 6u);
  GameObject* marker = ObjectAt(P(kSearchPanel, "Map/Markers/Harbour"));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(search->Countries[static_cast<size_t>(search->number)].get(), marker);
  Seconds(3.9);
  EXPECT_TRUE(marker->activeInHierarchy());
  EXPECT_FALSE(marker->GetComponent<Image>()->enabled()) << "there but unseen";
  EXPECT_FALSE(Active(P(kSearchPanel, "JobTaken")));
  for (const char* n : kLocations)
    if (std::string(n) != "Harbour") {
      EXPECT_FALSE(Active(P(kSearchPanel, std::string("Map/Markers/") + n))) << n;
    }
  ASSERT_TRUE(RunUntilFound(4.0)) << "one turn of the sweep after the delay";
  EXPECT_TRUE(marker->GetComponent<Image>()->enabled());
  EXPECT_FALSE(search->gameObject()->activeSelf());
  EXPECT_FALSE(search->gameObject()->GetComponent<PolygonCollider2D>()->enabled());
  // Found where the sweep points: the marker lies within a few degrees of its direction.
  const Vec4 c = search->gameObject()->rectTransform()->worldRect;
  const Vec4 m = marker->rectTransform()->worldRect;
  const float toMarker =
      std::atan2((m.y + m.w / 2) - (c.y + c.w / 2), (m.x + m.z / 2) - (c.x + c.z / 2)) * 180.0f / 3.14159265f;
  float diff = std::fmod(toMarker - search->transform().eulerAngles().z + 720.0f, 360.0f);
  if (diff > 180.0f) diff -= 360.0f;
  EXPECT_LT(std::abs(diff), 12.0f) << "marker at " << toMarker << " deg";
}

// The line between the search panel's title and its map says what is going
// on: the search while the sweep turns (level, however the sweep turns), then,
// once the job is found, what the player does next. On every screen shape.
TEST_F(JobSetup, TheLineUnderTheSearchTitleSaysWhatToDoNext) {
  // The texts drawn between the title's foot and the map's top, across the title's width.
  auto lines = [&] {
    const Vec4 title = ScreenRect(ObjectAt(P(kSearchPanel, "Title")));
    const Vec4 map = ScreenRect(ObjectAt(P(kSearchPanel, "Map")));
    std::vector<const Text*> found;
    for (const UiDrawItem& d : UiDrawList()) {
      const auto* text = dynamic_cast<const Text*>(d.graphic);
      const float mid = d.rect.y + d.rect.w / 2;
      if (text && !text->text.empty() && mid < title.y && mid > map.y + map.w && d.rect.x < title.x + title.z &&
          d.rect.x + d.rect.z > title.x)
        found.push_back(text);
    }
    return found;
  };
  const Vec2 sizes[] = {{1024, 768}, {1280, 720}, {2340, 1080}, {2520, 1080}};
  Search("Quarry", "Mine");
  for (int frame = 0; frame < 3 * 60; frame += 20) {
    Frames(20);
    ASSERT_FALSE(Active(P(kSearchPanel, "JobTaken")));
    const auto shown = lines();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0]->text.find("Looking for cargo"), std::string::npos) << shown[0]->text;
    const float tilt = std::fmod(shown[0]->transform().eulerAngles().z + 360.0f, 360.0f);
    EXPECT_LT(std::min(tilt, 360.0f - tilt), 0.5f) << "level while the sweep turns";
  }
  ASSERT_TRUE(RunUntilFound(6.0));
  for (Vec2 size : sizes) {
    SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
    SetUiScreenSize(size);
    Frames(2);
    const auto shown = lines();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text.find("Looking for cargo"), std::string::npos) << "no more searching once found";
    EXPECT_NE(shown[0]->text.find("LET'S PLAY"), std::string::npos) << shown[0]->text;
  }
  SetUiScreenSize(Vec2(1280, 720));
  Frames(2);
}

TEST_F(JobSetup, ASearchForAnUnknownStartShowsTheMarkerUsedLast) {
  Search("Quarry", "Mine");
  ASSERT_TRUE(RunUntilFound(9.0));
  auto* search = FindObjectOfType<JobSearch>(true);
  GameController::StartingLocation = "Atlantis";
  search->gameObject()->SetActive(true);
  EXPECT_EQ(search->number, 1);
  EXPECT_FALSE(Active(P(kSearchPanel, "JobTaken")));
  ASSERT_TRUE(RunUntilFound(9.0));
  EXPECT_TRUE(Active(P(kSearchPanel, "Map/Markers/Quarry")));
}

TEST_F(JobSetup, MenuFromTheSearchStartsTheMenuAfresh) {
  Search("Village", "Mine");
  ASSERT_TRUE(Click(P(kSearchPanel, "MenuBtn")));
  Frames(2);
  menu = FindObjectOfType<GamePlayUIController>(true);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->StartingLocation, "None");
  Seconds(1.0);
  EXPECT_TRUE(Active(kMain));
  EXPECT_FALSE(Active(kSearchPanel));
}

// Let's play: the drive gets the current jeep's tank and top speed and the
// exact names, after the special ad and a full second of the loading bar.
TEST_F(JobSetup, LetsPlayHandsTheJobToTheDriveAfterTheSpecialAd) {
  ASSERT_TRUE(LoadToMainScreen());
  GameController::Instance()->SetUnlockThisTruck(2);
  GameController::Instance()->SetCurrentTruck(2);
  Reload();
  Seconds(1.0);
  Search("Sawmill", "Harbour");
  ASSERT_EQ(menu->TruckShowing, 2);
  ASSERT_TRUE(RunUntilFound(9.0));
  ads.holdAds = true;
  GameController::ThisTruckTotalFuel = 0;
  GameController::TruckMaxSpeed = 0;
  ASSERT_TRUE(Click(P(kSearchPanel, "JobTaken/LetsPlayBtn")));
  EXPECT_EQ(GameController::ThisTruckTotalFuel, menu->TruckFuelCapacity[2]);
  EXPECT_EQ(GameController::TruckMaxSpeed, menu->TruckSpeed[2]);
  EXPECT_EQ(GameController::StartingLocation, "Sawmill");
  EXPECT_EQ(GameController::DestinationLocation, "Harbour");
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  EXPECT_FALSE(Active(kSearchPanel));
  Frames(1);
  EXPECT_EQ(ObjectAt("MainEnvirnment"), nullptr);
  Seconds(0.5);
  EXPECT_EQ(ads.specialRequests, 1);
  Seconds(5.0);  // the ad is still up: nothing moves on
  EXPECT_EQ(ActiveSceneName(), "GamePlay");
  EXPECT_NE(menu->LoadingSlider->Value, 10.0f);
  ads.FinishAd();
  Frames(2);
  EXPECT_EQ(menu->LoadingSlider->Value, 10.0f);
  Seconds(0.9);
  EXPECT_EQ(ActiveSceneName(), "GamePlay") << "a full second at 10";
}

// At least 1.5 s of virtual time from the press to the load of "PlayMode".
TEST_F(JobSetup, LetsPlayLoadsPlayModeNoSoonerThanOneAndAHalfSeconds) {
  Search("Farmstead", "Mine");
  ASSERT_TRUE(RunUntilFound(9.0));
  ASSERT_TRUE(Click(P(kSearchPanel, "JobTaken/LetsPlayBtn")));
  const bool playModeExists = std::filesystem::exists(std::string(TR_CONTENT_DIR) + "/scenes/PlayMode.json");
  const auto loaded = [&] { return playModeExists ? ActiveSceneName() == "PlayMode" : HasLog("cannot load scene \"PlayMode\""); };
  int frames = 0;
  while (!loaded() && frames < 600) {
    Frames(1);
    ++frames;
  }
  ASSERT_TRUE(loaded()) << "the load of PlayMode was never asked for";
  EXPECT_GE(frames, 90);
  EXPECT_LE(frames, 96);
}

// The drive starts on what the menu picked: that trailer at the start, that jeep with its tank and top speed.
TEST_F(JobSetup, TheDriveStartsWithTheChosenJob) {
  if (!std::filesystem::exists(std::string(TR_CONTENT_DIR) + "/scenes/PlayMode.json")) GTEST_SKIP() << "no PlayMode";
  Play();
  ASSERT_TRUE(Click(P(kTrailerPanel, "LeftArrow")));  // trailer 3
  ASSERT_TRUE(Click(P(kTrailerPanel, "SelectTrailerBtn")));
  PickStart("Quarry");
  PickDestination("Village");
  ASSERT_TRUE(Click(P(kDestPanel, "DestinationSelectedBtn")));
  ASSERT_TRUE(RunUntilFound(9.0));
  const float tank = menu->TruckFuelCapacity[0], top = menu->TruckSpeed[0];
  ASSERT_TRUE(Click(P(kSearchPanel, "JobTaken/LetsPlayBtn")));
  ASSERT_TRUE(RunUntilScene("PlayMode", 3.0));
  Seconds(8.0);
  auto* play = FindObjectOfType<PlayController>(true);
  auto* handler = FindObjectOfType<GamePlayVehiclesHandler>(true);
  ASSERT_NE(play, nullptr);
  ASSERT_NE(handler, nullptr);
  ASSERT_TRUE(play->Trailer);
  EXPECT_NE(play->Trailer->name().find("Trailer3"), std::string::npos) << play->Trailer->name();
  ASSERT_TRUE(handler->Vehicle);
  auto* car = handler->Vehicle->GetComponentInChildren<VehicleController>(true);
  ASSERT_NE(car, nullptr);
  EXPECT_FLOAT_EQ(car->maxspeed, top);
  EXPECT_FLOAT_EQ(car->fuelTankCapacity, tank);
  // The jeep stands at one of the Quarry's spawn points, not at another location.
  ASSERT_TRUE(handler->SpawnPoint);
  Transform* group = handler->SpawnPoint->transform().parent();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->gameObject()->name(), "Quarry");
  const Vec3 d = handler->Vehicle->transform().position() - handler->SpawnPoint->transform().position();
  EXPECT_LT(std::hypot(d.x, d.z), 20.0f);
}

// With the analytics services up, entering the drive logs the jeep (0-based),
// the trailer (1-based) and the start, in that order.
class JobSetupAnalytics : public JobSetup {
 protected:
  void TearDown() override {
    JobSetup::TearDown();
    web::Shutdown();
    server.Stop();
  }
  test::ConfigServer server;
};

TEST_F(JobSetupAnalytics, LetsPlayLogsJeepTrailerAndStart) {
  // The play-button break is skipped by remote value, so no ad flow runs alongside.
  server.SetDocument({{"skipAdOnMainPlayBtn", true}, {"isOffline", true}});
  ReturnInProcess();
  ASSERT_TRUE(Load());
  // Before the first frame, where the manager checks the services: point them at the local server.
  services::Settings settings;
  settings.remoteConfigUrl = server.configUrl();
  settings.dataFolder = App::persistentDataPath();
  settings.fetchTimeoutSeconds = 5;
  services::Configure(settings);
  // The services answer on their own thread.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FirebaseManager::Instance()->appliedCount() < 1 && std::chrono::steady_clock::now() < end) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(FirebaseManager::Instance()->isReadyToUse());
  ASSERT_TRUE(FirebaseManager::Instance()->SkipAdOnMainPlayBtn);
  Seconds(1.0);
  ASSERT_TRUE(Active(kMain));
  Play();
  ASSERT_TRUE(Click(P(kTrailerPanel, "RightArrow")));
  ASSERT_TRUE(Click(P(kTrailerPanel, "SelectTrailerBtn")));
  PickStart("Harbour");
  PickDestination("Quarry");
  ASSERT_TRUE(Click(P(kDestPanel, "DestinationSelectedBtn")));
  ASSERT_TRUE(RunUntilFound(9.0));
  const size_t before = test::LoggedEventNames().size();
  ASSERT_TRUE(Click(P(kSearchPanel, "JobTaken/LetsPlayBtn")));
  std::vector<std::string> events = test::LoggedEventNames();
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(events, (std::vector<std::string>{"most_played_vehicle_00", "most_played_trailer_02",
                                              "most_selected_location_Harbour"}));
}

}  // namespace
}  // namespace tr::testing
