// The weather report panel of the demo scene: nothing shown while hidden;
// when shown, one indicator each for day or night, weather and season, and
// the sky's temperature.
#include <vector>

#include "environment_fixture.h"
#include "game/audio/audio_controller.h"
#include "game/environment/weather_report.h"

namespace tr::testing {
namespace {

// Shown() walks this array from front to back, so an ElementsAre expectation must name time of day
// first, then weather, then season. Winter stands before autumn here, so a position is not a
// season number.
const char* const kIndicators[] = {"TimeOfDay_Day", "TimeOfDay_Night", "Weather_ClearSky", "Weather_Clouds",
                                   "Weather_Fog",   "Weather_Snow",    "Weather_Rain",     "Weather_Storm",
                                   "Season_Spring", "Season_Summer",   "Season_Winter",    "Season_Autumn"};

class ReportTest : public EnvironmentScene {
 protected:
  // The flag is stored before the scene loads, so the pop-up stays closed. LoadAndSetUp() then
  // runs past the picker's two-second start-up; a sky set by a test any earlier would be
  // overwritten by the picker's first application.
  void SetUp() override {
    EnvironmentScene::SetUp();
    Prefs().SetString("OneTimeDWPopUp", "No");
    ASSERT_TRUE(LoadAndSetUp());
    panel = ObjectAt(kReport);
    ASSERT_NE(panel, nullptr);
  }
  void Show() { panel->SetActive(true); }
  void Hide() { panel->SetActive(false); }
  // The names of the indicators now shown.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const char* i : kIndicators)
      if (Active(std::string(kReport) + "/" + i)) out.push_back(i);
    return out;
  }
  std::string Temperature() { return TextAt(std::string(kReport) + "/TemperatureText"); }
  GameObject* panel = nullptr;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(ReportTest, HiddenItShowsNothing) {
  EXPECT_FALSE(Active(kReport));
  // activeSelf() reads the indicator's own flag, so an indicator left on cannot hide behind the
  // inactive panel.
  for (const char* i : kIndicators) EXPECT_FALSE(ObjectAt(std::string(kReport) + "/" + i)->activeSelf()) << i;
  EXPECT_EQ(Temperature(), "--");
}

TEST_F(ReportTest, ShownItReadsTheSky) {
  sky()->SetTime(2021, 1, 12, 0, 0);
  sky()->ChangeWeather("Cloudy 2");
  sky()->SetSeason(0);
  Show();
  EXPECT_THAT(Shown(), ElementsAre("TimeOfDay_Day", "Weather_Clouds", "Season_Spring"));
  EXPECT_EQ(Temperature(), sky()->TemperatureText());
  // The equality above would hold for any text the two share; this also pins the unit.
  EXPECT_THAT(Temperature(), ::testing::EndsWith(" °C"));

  Hide();
  EXPECT_THAT(Shown(), IsEmpty());
  for (const char* i : kIndicators) EXPECT_FALSE(ObjectAt(std::string(kReport) + "/" + i)->activeSelf()) << i;
  EXPECT_EQ(Temperature(), "--");

  // Shown again it reads the sky afresh; nothing of the last showing stays.
  sky()->SetTime(2021, 1, 24, 0, 0);
  sky()->ChangeWeather("Storm");
  sky()->SetSeason(3);
  Show();
  // All three indicators differ from the first showing, so one left on would add an element and
  // fail the match. The season follows SetSeason(), as both showings use the same date.
  EXPECT_THAT(Shown(), ElementsAre("TimeOfDay_Night", "Weather_Storm", "Season_Winter"));
  EXPECT_EQ(Temperature(), sky()->TemperatureText());
}

// Seconds count at both ends: 18:00:00 is still day and 18:00:01 is night, while 5:59:59 is night
// and 6:00:00 is day. Hour 24, which the picker sets for its night, must read as night just like
// hour 0.
TEST_F(ReportTest, DayRunsFromSixToEighteenHoursInclusive) {
  struct Case {
    int hour, minute, second;
    const char* shown;
  };
  const Case cases[] = {
      {6, 0, 0, "TimeOfDay_Day"},   {18, 0, 0, "TimeOfDay_Day"},   {12, 0, 0, "TimeOfDay_Day"},
      {17, 59, 59, "TimeOfDay_Day"}, {18, 0, 1, "TimeOfDay_Night"}, {5, 59, 59, "TimeOfDay_Night"},
      {0, 0, 0, "TimeOfDay_Night"}, {24, 0, 0, "TimeOfDay_Night"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
    sky()->SetTime(2021, 1, c.hour, c.minute, c.second);
    Show();
    EXPECT_TRUE(Active(std::string(kReport) + "/" + c.shown));
    const bool day = std::string(c.shown) == "TimeOfDay_Day";
    // Unequal flags mean exactly one of the pair is lit; the next check says which.
    EXPECT_NE(Active(std::string(kReport) + "/TimeOfDay_Day"), Active(std::string(kReport) + "/TimeOfDay_Night"));
    EXPECT_EQ(Active(std::string(kReport) + "/TimeOfDay_Day"), day);
    // Hiding ends this showing, so the next case's Show() reads the sky again.
    Hide();
  }
}

TEST_F(ReportTest, EachPresetLightsItsWeatherIndicator) {
  const std::pair<const char*, const char*> cases[] = {
      {"Clear Sky", "Weather_ClearSky"}, {"Cloudy 1", "Weather_Clouds"},  {"Cloudy 2", "Weather_Clouds"},
      {"Cloudy 3", "Weather_Clouds"},    {"Cloudy 4", "Weather_Clouds"},  {"Foggy 1", "Weather_Fog"},
      {"Light Rain", "Weather_Rain"},    {"Heavy Rain", "Weather_Rain"},  {"Light Snow", "Weather_Snow"},
      {"Heavy Snow", "Weather_Snow"},    {"Storm", "Weather_Storm"},
  };
  for (auto [preset, indicator] : cases) {
    SCOPED_TRACE(preset);
    sky()->ChangeWeather(preset);
    // Stops here if the sky did not take the preset, since the indicator would then be judged
    // against the wrong weather.
    ASSERT_EQ(sky()->WeatherPresetName(), preset);
    Show();
    int weatherShown = 0;
    // rfind with position 0 matches only a prefix, and the bool adds 0 or 1: "Weather_Fog" counts,
    // "Season_Spring" does not. A storm that also lit the rain indicator would give 2.
    for (const std::string& s : Shown()) weatherShown += s.rfind("Weather_", 0) == 0;
    EXPECT_EQ(weatherShown, 1);
    EXPECT_TRUE(Active(std::string(kReport) + "/" + indicator));
    Hide();
  }
}

TEST_F(ReportTest, EachSeasonLightsItsIndicator) {
  // Indexed by the number given to SetSeason(): 2 is autumn and 3 is winter, unlike the order in
  // kIndicators.
  const char* const seasons[] = {"Season_Spring", "Season_Summer", "Season_Autumn", "Season_Winter"};
  for (int s = 0; s < 4; ++s) {
    sky()->SetSeason(s);
    Show();
    EXPECT_TRUE(Active(std::string(kReport) + "/" + seasons[s])) << s;
    int seasonShown = 0;
    for (const std::string& n : Shown()) seasonShown += n.rfind("Season_", 0) == 0;
    EXPECT_EQ(seasonShown, 1) << s;
    Hide();
  }
}

TEST_F(ReportTest, ShowingPlaysTheTransitionSound) {
  AudioController* audio = AudioController::Existing();
  ASSERT_NE(audio, nullptr);
  AudioSource* sfx = audio->SFX_AudioSource.get();
  ASSERT_NE(sfx, nullptr);
  // Silence beforehand ties the playing sound to Show() and not to the start-up.
  EXPECT_FALSE(sfx->isPlaying());
  Show();
  EXPECT_TRUE(sfx->isPlaying());
  EXPECT_EQ(sfx->Clip, audio->TransitionClip);
}

TEST_F(ReportTest, TheDemoButtonTogglesThePanel) {
  ASSERT_TRUE(Click("Canvas/ReportButton"));
  EXPECT_TRUE(Active(kReport));
  // Day and clouds come from the picker's start-up defaults, Noon and LightClouds ("Cloudy 2").
  // This test sets no season, so only the prefix is checked.
  EXPECT_THAT(Shown(), ElementsAre("TimeOfDay_Day", "Weather_Clouds", ::testing::StartsWith("Season_")));
  ASSERT_TRUE(Click("Canvas/ReportButton"));
  EXPECT_FALSE(Active(kReport));
  EXPECT_EQ(Temperature(), "--");
}

// A report made in code, without a sky in the scene, shows nothing.
class ReportWithoutSky : public AppTest {};

TEST_F(ReportWithoutSky, ShowsNothingAndSaysWhy) {
  GameObject* panel = GameObject::Create("Report");
  GameObject* day = GameObject::Create("Day", &panel->transform());
  GameObject* temperature = GameObject::Create("Temperature", &panel->transform());
  Text* text = temperature->AddComponent<Text>();
  text->text = "12 °C";
  // The panel is inactive while the component is added and its fields are filled in, so the report
  // first runs with them in place when the panel is activated. The text starts as "12 °C" so that
  // "--" proves it was reset.
  panel->SetActive(false);
  WeatherReport* report = panel->AddComponent<WeatherReport>();
  report->TimeOfDay_Day = day;
  report->TemperatureText = text;
  panel->SetActive(true);
  EXPECT_FALSE(day->activeSelf());
  EXPECT_EQ(text->text, "--");
  EXPECT_TRUE(HasLog("WeatherReport: no sky in the scene"));
}

}  // namespace
}  // namespace tr::testing
