// The environment tables and how they set the sky: stored time of day,
// weather and season to the sky's clock, preset and season; sky presets to
// the report's indicators; the report's day; the drive's start-up.
#include <string>

#include "engine/sky/sky_model.h"
#include "game/environment/environment_tables.h"
#include "platform/prefs.h"
#include "platform/sky.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

using namespace tr::environment;

// A sky on its own in an empty scene, with its clock and weather running.
class EnvironmentTables : public AppTest {
 protected:
  // The sky starts in a state the tables cannot produce: year 2030, day 200, 15:30:10, with the
  // "Heavy Snow" preset, which no stored weather selects. A test that still finds these values
  // knows nothing was written, and one that finds others knows the call under test wrote them.
  void SetUp() override {
    AppTest::SetUp();
    sky = GameObject::Create("Sky")->AddComponent<Sky>();
    sky->SetTime(2030, 200, 15, 30, 10);
    sky->ChangeWeather("Heavy Snow");
    sky->SetSeasonCalculation(false);
    sky->SetSeason(1);
  }
  // Set anew before each test. The component sits on the scene object made in SetUp, and the
  // fixture never deletes it.
  Sky* sky = nullptr;
};

// One expected row per table entry. The same moment is given twice, as clock fields and as decimal
// hours, so 17:45 must also read as 17 + 45/60 = 17.75.
struct TimeCase {
  const char* stored;
  int hour, minute;
  float hours;
  LightsChange lights;
};

TEST_F(EnvironmentTables, EachTimeOfDaySetsDayOneOf2021AtItsHour) {
  const TimeCase cases[] = {
      {"Noon", 12, 0, 12.0f, LightsChange::Keep},
      {"Sunset", 17, 45, 17.75f, LightsChange::Keep},
      {"Night", 24, 0, 24.0f, LightsChange::On},  // the end of day 1, not its start
      {"Sunrise", 8, 0, 8.0f, LightsChange::Off},
  };
  // The loop only visits the cases listed above, so an entry added to the table without a case
  // here has to fail on the count.
  ASSERT_EQ(TimeOfDayTable().size(), std::size(cases));
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // Stops the test on a missing entry, because the next check reads through the pointer.
    const TimeOfDayEntry* e = FindTimeOfDay(c.stored);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lights, c.lights);
    ASSERT_TRUE(ApplyTimeOfDay(*sky, c.stored));
    // All fields must be replaced, not just the hour: for the first case 2030, day 200, 15:30:10
    // becomes 2021, day 1, 12:00:00.
    const sky::DateTime t = sky->DateAndTime();
    EXPECT_EQ(t.year, 2021);
    EXPECT_EQ(t.dayOfYear, 1);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, 0);
    EXPECT_FLOAT_EQ(sky->TimeOfDay(), c.hours);
  }
}

TEST_F(EnvironmentTables, EachStoredWeatherSelectsItsPreset) {
  const std::pair<const char*, const char*> cases[] = {
      {"Clear", "Clear Sky"},   {"LightClouds", "Cloudy 2"}, {"MediumClouds", "Cloudy 3"}, {"HeavyClouds", "Cloudy 4"},
      {"Foggy", "Foggy 1"},     {"LightRain", "Light Rain"}, {"HeavyRain", "Heavy Rain"},  {"RainStorm", "Storm"},
  };
  ASSERT_EQ(WeatherTable().size(), std::size(cases));
  // The sky is not reset between cases. Neighbouring rows name different presets, and the first
  // differs from the starting "Heavy Snow", so each pass shows a real change.
  for (auto [stored, preset] : cases) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(ApplyWeather(*sky, stored));
    EXPECT_EQ(sky->WeatherPresetName(), preset);
  }
}

TEST_F(EnvironmentTables, ValuesInNoTableChangeNothing) {
  // Near misses: wrong case, a trailing space, preset names where a stored name is expected
  // ("Storm" is the preset, "RainStorm" the stored value), and a season that is not stored. Each
  // string goes to all three functions, and matching has to be exact.
  for (const char* value : {"", "noon", "NOON", "Noon ", "Midnight", "Cloudy 2", "Clear Sky", "Storm", "Summer"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(ApplyTimeOfDay(*sky, value));
    EXPECT_FALSE(ApplyWeather(*sky, value));
    EXPECT_FALSE(ApplySeason(*sky, value));
    // Checked inside the loop, so the trace names the value that caused a change.
    EXPECT_EQ(sky->DateAndTime().year, 2030);
    EXPECT_EQ(sky->DateAndTime().hour, 15);
    EXPECT_EQ(sky->WeatherPresetName(), "Heavy Snow");
    EXPECT_EQ(sky->CurrentSeason(), 1);
  }
}

TEST_F(EnvironmentTables, OnlySpringAndWinterAreStoredSeasons) {
  EXPECT_TRUE(ApplySeason(*sky, "Winter"));
  EXPECT_EQ(sky->CurrentSeasonName(), "Winter");
  EXPECT_TRUE(ApplySeason(*sky, "Spring"));
  EXPECT_EQ(sky->CurrentSeason(), 0);
  // Tried after Spring has set season 0, so a refused name must leave that 0 in place and not
  // bring back the fixture's 1.
  EXPECT_FALSE(ApplySeason(*sky, "Autumn"));
  EXPECT_EQ(sky->CurrentSeason(), 0);
}

TEST_F(EnvironmentTables, EveryPresetOfTheSkyHasAReportIndicator) {
  const std::pair<const char*, WeatherIndicator> cases[] = {
      {"Clear Sky", WeatherIndicator::ClearSky}, {"Cloudy 1", WeatherIndicator::Clouds},
      {"Cloudy 2", WeatherIndicator::Clouds},    {"Cloudy 3", WeatherIndicator::Clouds},
      {"Cloudy 4", WeatherIndicator::Clouds},    {"Foggy 1", WeatherIndicator::Fog},
      {"Light Rain", WeatherIndicator::Rain},    {"Heavy Rain", WeatherIndicator::Rain},
      {"Light Snow", WeatherIndicator::Snow},    {"Heavy Snow", WeatherIndicator::Snow},
      {"Storm", WeatherIndicator::Storm},
  };
  // Covers more than the stored weathers can select: "Cloudy 1", "Light Snow" and "Heavy Snow" are
  // in no weather entry, yet the report must still show them.
  for (auto [preset, indicator] : cases) EXPECT_EQ(IndicatorForPreset(preset), indicator) << preset;
  // The sky has exactly these presets, and every stored weather names one of them.
  ASSERT_EQ(sky::Presets().size(), std::size(cases));
  for (const sky::WeatherPreset& p : sky::Presets())
    EXPECT_NE(IndicatorForPreset(p.name), WeatherIndicator::None) << p.name;
  for (const WeatherEntry& w : WeatherTable()) EXPECT_NE(sky::FindPreset(w.preset), nullptr) << w.preset;
  // Names are matched whole and by case: "Foggy 2" does not pass as fog, nor "Rain" as a kind of
  // rain.
  for (const char* other : {"", "Foggy 2", "clear sky", "Rain"}) EXPECT_EQ(IndicatorForPreset(other), WeatherIndicator::None);
}

TEST(EnvironmentDay, RunsFromSixToEighteenHoursInclusive) {
  // Hours are decimal, so 1.0f / 3600 is one second. Both ends are tried exactly and one second
  // outside: 18:00:00 is day, 18:00:01 is not. The 24.0 that Night stores is not day either.
  const std::pair<float, bool> cases[] = {
      {6.0f, true},  {18.0f, true},  {12.0f, true}, {17.75f, true}, {6.0f + 1.0f / 3600, true},
      {6.0f - 1.0f / 3600, false},   {18.0f + 1.0f / 3600, false},  {0.0f, false},  {24.0f, false},
  };
  for (auto [hours, day] : cases) EXPECT_EQ(IsDaytime(hours), day) << hours;
}

TEST_F(EnvironmentTables, TheDriveFreezesTheSkyAndAppliesTheStoredValues) {
  // Both are switched on first, since the fixture leaves season calculation off and the checks
  // below must see the drive turn it off.
  sky->SetSeasonCalculation(true);
  sky->SetAutoWeather(true);
  Prefs().SetString("TimeOfDay", "Night");
  Prefs().SetString("Weather", "Clear");
  Prefs().SetString("Season", "Winter");
  ApplyStoredEnvironment(*sky);
  EXPECT_FALSE(sky->model().TimeProgression());
  EXPECT_FALSE(sky->model().SeasonCalculation());
  EXPECT_FALSE(sky->model().AutoWeather());
  EXPECT_EQ(sky->DateAndTime().dayOfYear, 1);
  EXPECT_EQ(sky->DateAndTime().hour, 24);
  EXPECT_EQ(sky->WeatherPresetName(), "Clear Sky");
  EXPECT_EQ(sky->CurrentSeasonName(), "Winter");
  // The clock stays where the drive put it.
  Seconds(3.0);
  EXPECT_FLOAT_EQ(sky->TimeOfDay(), 24.0f);
}

TEST_F(EnvironmentTables, TheDriveLeavesMissingOrUnknownValuesAsTheSkyHasThem) {
  // Two ways to have no usable value: time of day and season hold names outside their tables,
  // while weather has no key at all.
  Prefs().SetString("TimeOfDay", "Midday");
  Prefs().SetString("Season", "Summer");  // not a stored season
  ApplyStoredEnvironment(*sky);
  EXPECT_EQ(sky->DateAndTime().year, 2030);
  EXPECT_EQ(sky->DateAndTime().hour, 15);
  EXPECT_EQ(sky->WeatherPresetName(), "Heavy Snow");
  EXPECT_EQ(sky->CurrentSeason(), 1);
  // The freeze does not depend on the stored values: the clock stops even when none of them could
  // be applied.
  EXPECT_FALSE(sky->model().TimeProgression());
  EXPECT_FALSE(Prefs().HasKey("Weather"));  // the drive stores nothing
}

}  // namespace
}  // namespace tr::testing
