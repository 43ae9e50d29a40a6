// The environment demo scene as content: it loads cleanly, the picker's
// references are all set, and there is exactly one button per stored value,
// named after it and bound to the picker with that name.
#include <set>

#include "environment_fixture.h"
#include "game/environment/environment_tables.h"

namespace tr::testing {
namespace {

class EnvironmentSceneContent : public EnvironmentScene {};

TEST_F(EnvironmentSceneContent, LoadsWithEveryPickerReferenceSet) {
  ASSERT_TRUE(Load());
  Frames(1);
  EXPECT_NE(Sky::Current(), nullptr);
  EXPECT_EQ(picker->VehicleLights.size(), 3u);
  for (const auto& l : picker->VehicleLights) EXPECT_TRUE(l);
  EXPECT_TRUE(picker->ChangingTimeOfDayPanel);
  EXPECT_TRUE(picker->ChangingWeatherPanel);
  EXPECT_TRUE(picker->TimeOfDayImg);
  EXPECT_TRUE(picker->WeatherImg);
  EXPECT_TRUE(picker->TimeOfDayAndWeatherPopUp);
  EXPECT_FALSE(picker->CanShowAdTimeOfDay);
  EXPECT_FALSE(picker->CanShowAdWeather);
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_FALSE(Active(kTimePanel));
  EXPECT_FALSE(Active(kWeatherPanel));
  EXPECT_FALSE(Active(kReport));
}

// Each row has one button per table value, and clicking it stores that value.
TEST_F(EnvironmentSceneContent, EachButtonIsNamedAndBoundAfterItsValue) {
  ASSERT_TRUE(LoadAndSetUp());
  std::set<std::string> times, weathers;
  for (const auto& b : picker->TimeOfDayBtns) times.insert(b->name());
  for (const auto& b : picker->WeatherBtns) weathers.insert(b->name());
  std::set<std::string> timeValues, weatherValues;
  for (const auto& e : environment::TimeOfDayTable()) timeValues.insert(std::string(e.stored));
  for (const auto& e : environment::WeatherTable()) weatherValues.insert(std::string(e.stored));
  EXPECT_EQ(times, timeValues);
  EXPECT_EQ(weathers, weatherValues);
  EXPECT_EQ(picker->TimeOfDayBtns.size(), timeValues.size());
  EXPECT_EQ(picker->WeatherBtns.size(), weatherValues.size());

  // Back to the first value last, so every button is interactable when clicked.
  for (const auto& e : environment::TimeOfDayTable()) {
    if (e.stored == "Noon") continue;
    ASSERT_TRUE(Click(TimeButton(std::string(e.stored))));
    Seconds(1.6);
    EXPECT_EQ(Prefs().GetString("TimeOfDay"), e.stored);
  }
  for (const auto& e : environment::WeatherTable()) {
    if (e.stored == "LightClouds") continue;
    ASSERT_TRUE(Click(WeatherButton(std::string(e.stored))));
    Seconds(1.6);
    EXPECT_EQ(Prefs().GetString("Weather"), e.stored);
    EXPECT_EQ(sky()->WeatherPresetName(), e.preset);
  }
  EXPECT_EQ(ads.requests, 3 + 7);
}

}  // namespace
}  // namespace tr::testing
