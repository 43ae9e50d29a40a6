// The time-of-day and weather picker on the demo scene: start-up, the quiet
// first application, later changes behind their panel and ad, greyed-out
// buttons, the vehicle lights, and the menu entry images.
#include "engine/sky/sky_model.h"
#include "environment_fixture.h"
#include "platform/audio.h"

namespace tr::testing {
namespace {

class PickerTest : public EnvironmentScene {};

// ---- start-up ------------------------------------------------------------

TEST_F(PickerTest, FirstLaunchStoresNoonAndLightCloudsAfterTwoSecondsWithoutAnAd) {
  ASSERT_TRUE(Load());
  Seconds(1.9);
  EXPECT_FALSE(Prefs().HasKey("TimeOfDay"));
  EXPECT_FALSE(Prefs().HasKey("Weather"));
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_TRUE(sky()->model().TimeProgression());

  Seconds(0.2);
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Noon");
  EXPECT_EQ(Prefs().GetString("Weather"), "LightClouds");
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 12.0f);
  EXPECT_EQ(sky()->WeatherPresetName(), "Cloudy 2");
  EXPECT_FALSE(sky()->model().TimeProgression());
  EXPECT_FALSE(sky()->model().SeasonCalculation());
  EXPECT_FALSE(sky()->model().AutoWeather());
  EXPECT_EQ(ads.requests, 0);
  EXPECT_FALSE(Active(kTimePanel));
  EXPECT_FALSE(Active(kWeatherPanel));
  EXPECT_TRUE(picker->CanShowAdTimeOfDay);
  EXPECT_TRUE(picker->CanShowAdWeather);
  // The pop-up opens by itself this once.
  EXPECT_TRUE(Active(kPopUp));
  EXPECT_EQ(Prefs().GetString("OneTimeDWPopUp"), "No");

  // The sky stays frozen where the picker put it.
  Seconds(5.0);
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 12.0f);
  EXPECT_EQ(sky()->WeatherPresetName(), "Cloudy 2");
  EXPECT_EQ(ads.requests, 0);
}

TEST_F(PickerTest, ThePopUpOpensOnlyOnTheFirstLaunch) {
  ASSERT_TRUE(LoadAndSetUp());
  EXPECT_TRUE(Active(kPopUp));
  ASSERT_TRUE(Click(std::string(kPopUp) + "/Window/CloseButton"));
  EXPECT_FALSE(Active(kPopUp));

  ASSERT_TRUE(LoadAndSetUp());  // the next launch
  Seconds(3.0);
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_EQ(Prefs().GetString("OneTimeDWPopUp"), "No");
}

TEST_F(PickerTest, AStoredPopUpFlagOtherThanYesKeepsThePopUpClosed) {
  Prefs().SetString("OneTimeDWPopUp", "no");
  ASSERT_TRUE(LoadAndSetUp());
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_EQ(Prefs().GetString("OneTimeDWPopUp"), "no");
}

TEST_F(PickerTest, ALaterLaunchAppliesTheStoredChoicesQuietly) {
  Prefs().SetString("TimeOfDay", "Night");
  Prefs().SetString("Weather", "Foggy");
  Prefs().SetString("OneTimeDWPopUp", "No");
  ASSERT_TRUE(LoadAndSetUp());
  EXPECT_EQ(sky()->DateAndTime().hour, 24);
  EXPECT_EQ(sky()->DateAndTime().dayOfYear, 1);
  EXPECT_EQ(sky()->WeatherPresetName(), "Foggy 1");
  EXPECT_TRUE(Active("Jeep/HeadLightLeft"));
  EXPECT_TRUE(Active("Jeep/TailLights"));
  EXPECT_EQ(ads.requests, 0);
  EXPECT_FALSE(Active(kTimePanel));
  EXPECT_FALSE(Interactable(TimeButton("Night")));
  EXPECT_FALSE(Interactable(WeatherButton("Foggy")));
  EXPECT_TRUE(Interactable(TimeButton("Noon")));
  EXPECT_TRUE(Interactable(WeatherButton("LightClouds")));
}

TEST_F(PickerTest, TheStartUpDelayIsInGameTime) {
  ASSERT_TRUE(Load());
  Frames(1);
  Time::setTimeScale(0.0f);
  Seconds(5.0);
  EXPECT_FALSE(Prefs().HasKey("TimeOfDay"));
  Time::setTimeScale(1.0f);
  Seconds(2.1);
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Noon");
}

TEST_F(PickerTest, AnUnknownStoredChoiceIsKeptAndChangesNothing) {
  Prefs().SetString("TimeOfDay", "Midnight");
  Prefs().SetString("Weather", "lightclouds");
  ASSERT_TRUE(Load());
  Frames(1);
  sky()->SetHour(9.0f);
  Seconds(2.1);
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Midnight");
  EXPECT_EQ(Prefs().GetString("Weather"), "lightclouds");
  EXPECT_NEAR(sky()->TimeOfDay(), 9.0f, 0.05f) << "the clock ran until the start-up, and was not set";
  EXPECT_FALSE(sky()->model().TimeProgression()) << "the sky is frozen all the same";
  // No button carries the stored name, so none is greyed out.
  for (const char* b : {"Noon", "Sunset", "Night", "Sunrise"}) EXPECT_TRUE(Interactable(TimeButton(b))) << b;
  EXPECT_TRUE(Interactable(WeatherButton("LightClouds")));
  EXPECT_TRUE(HasLog("no time of day named 'Midnight'"));
  EXPECT_EQ(ads.requests, 0);
  // That was the first application: the next change runs through the ad.
  ASSERT_TRUE(Click(TimeButton("Sunset")));
  EXPECT_TRUE(Active(kTimePanel));
  Seconds(1.1);
  EXPECT_EQ(ads.requests, 1);
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Sunset");
}

TEST_F(PickerTest, AChoiceMadeBeforeTheStartUpIsAppliedAtOnceAndTheStartUpGoesThroughTheAd) {
  Prefs().SetString("OneTimeDWPopUp", "No");
  ASSERT_TRUE(Load());
  Seconds(0.5);
  OpenPicker();
  ASSERT_TRUE(Click(TimeButton("Sunset")));  // the first application: no panel, no ad
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Sunset");
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 17.75f);
  EXPECT_FALSE(Active(kTimePanel));
  Seconds(1.6);  // the start-up re-applies the stored choice as a later change
  EXPECT_TRUE(Active(kTimePanel));
  EXPECT_FALSE(Active(kWeatherPanel)) << "the weather's first application is quiet";
  Seconds(1.1);
  EXPECT_EQ(ads.requests, 1);
  Seconds(0.6);
  EXPECT_FALSE(Active(kTimePanel));
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Sunset");
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 17.75f);
  EXPECT_FALSE(sky()->model().TimeProgression());
}

// ---- later changes ---------------------------------------------------------

struct ChangeCase {
  const char* name;
  const char* buttonRow;  // "TimeOfDayRow" or "WeatherRow"
  const char* value;
  const char* key;
  const char* before;  // the button greyed out before the change
  const char* panel;
  const char* otherPanel;
};

class PickerChange : public PickerTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  std::string Button(const char* value) { return std::string(kPopUp) + "/Window/" + GetParam().buttonRow + "/" + value; }
  // What the sky shows for the case's value.
  bool SkyShowsValue() {
    if (std::string(GetParam().key) == "TimeOfDay") return sky()->TimeOfDay() == 17.75f;
    return sky()->WeatherPresetName() == "Heavy Rain";
  }
};

TEST_P(PickerChange, ShowsItsPanelWaitsForTheAdThenApplies) {
  const ChangeCase& c = GetParam();
  ASSERT_TRUE(LoadAndSetUp());
  ads.holdAds = true;
  Time::setTimeScale(0.0f);  // the waits are in real time, so a pause changes nothing

  ASSERT_TRUE(Click(Button(c.value)));
  EXPECT_TRUE(Active(c.panel));
  EXPECT_FALSE(Active(c.otherPanel));
  Seconds(0.9);
  EXPECT_EQ(ads.requests, 0);  // the panel shows for a second first
  Seconds(0.2);
  EXPECT_EQ(ads.requests, 1);
  EXPECT_EQ(ads.specialRequests, 0);  // the normal slot

  // Nothing is applied while the ad is up.
  Seconds(10.0);
  EXPECT_EQ(Prefs().GetString(c.key), c.before);
  EXPECT_FALSE(SkyShowsValue());
  EXPECT_TRUE(Active(c.panel));
  EXPECT_FALSE(Interactable(Button(c.before)));

  ads.FinishAd();
  Frames(1);
  EXPECT_EQ(Prefs().GetString(c.key), c.value);
  EXPECT_TRUE(SkyShowsValue());
  EXPECT_FALSE(Interactable(Button(c.value)));
  EXPECT_TRUE(Interactable(Button(c.before)));

  // The panel stays half a second more.
  Seconds(0.4);
  EXPECT_TRUE(Active(c.panel));
  Seconds(0.2);
  EXPECT_FALSE(Active(c.panel));
  EXPECT_EQ(ads.requests, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PickerChange,
    ::testing::Values(ChangeCase{"TimeOfDay", "TimeOfDayRow", "Sunset", "TimeOfDay", "Noon", kTimePanel, kWeatherPanel},
                      ChangeCase{"Weather", "WeatherRow", "HeavyRain", "Weather", "LightClouds", kWeatherPanel, kTimePanel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickerTest, NightSetsHourTwentyFourAndTurnsTheLightsOnUntilSunrise) {
  ASSERT_TRUE(LoadAndSetUp());
  const char* lights[] = {"Jeep/HeadLightLeft", "Jeep/HeadLightRight", "Jeep/TailLights"};
  for (const char* l : lights) EXPECT_FALSE(Active(l)) << l;

  ASSERT_TRUE(Click(TimeButton("Night")));
  Seconds(1.1);
  EXPECT_EQ(sky()->DateAndTime().hour, 24);
  EXPECT_EQ(sky()->DateAndTime().minute, 0);
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 24.0f);
  for (const char* l : lights) EXPECT_TRUE(Active(l)) << l;

  Seconds(1.0);
  ASSERT_TRUE(Click(TimeButton("Noon")));  // noon leaves them as they are
  Seconds(2.0);
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 12.0f);
  for (const char* l : lights) EXPECT_TRUE(Active(l)) << l;

  ASSERT_TRUE(Click(TimeButton("Sunrise")));
  Seconds(2.0);
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 8.0f);
  for (const char* l : lights) EXPECT_FALSE(Active(l)) << l;
  // and it looks like one: the sun has just come up in the east.
  const sky::Lighting& sunrise = sky()->model().Output();
  EXPECT_GT(sunrise.sunElevation, 0.0f);
  EXPECT_LT(sunrise.sunElevation, 10.0f);
  EXPECT_GT(sunrise.toSun.x, 0.5f);
  EXPECT_EQ(ads.requests, 3);
}

TEST_F(PickerTest, TheCurrentChoiceIsGreyedOutButItsOperationStillRunsTheAd) {
  ASSERT_TRUE(LoadAndSetUp());
  for (const char* v : {"Noon", "Sunset", "Night", "Sunrise"}) EXPECT_EQ(Interactable(TimeButton(v)), std::string(v) != "Noon") << v;
  for (const char* v : {"Clear", "LightClouds", "MediumClouds", "HeavyClouds", "Foggy", "LightRain", "HeavyRain", "RainStorm"})
    EXPECT_EQ(Interactable(WeatherButton(v)), std::string(v) != "LightClouds") << v;

  // A greyed-out button takes no click...
  EXPECT_FALSE(Click(TimeButton("Noon")));
  Seconds(2.0);
  EXPECT_EQ(ads.requests, 0);
  EXPECT_FALSE(Active(kTimePanel));

  // ...but the operation itself re-applies the choice behind panel and ad.
  sky()->SetHour(3.0f);
  picker->ChangeDayNight("Noon");
  EXPECT_TRUE(Active(kTimePanel));
  Seconds(1.1);
  EXPECT_EQ(ads.requests, 1);
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 12.0f);
  EXPECT_FALSE(Interactable(TimeButton("Noon")));
}

TEST_F(PickerTest, AnUnknownValueRunsThroughTheAdButChangesNothing) {
  ASSERT_TRUE(LoadAndSetUp());
  picker->ChangeWeather("Sunny");
  picker->ChangeDayNight("Midnight");
  EXPECT_TRUE(Active(kWeatherPanel));
  EXPECT_TRUE(Active(kTimePanel));
  Seconds(1.1);
  EXPECT_EQ(ads.requests, 2);
  Seconds(0.6);
  EXPECT_FALSE(Active(kWeatherPanel));
  EXPECT_FALSE(Active(kTimePanel));
  EXPECT_EQ(Prefs().GetString("Weather"), "LightClouds");
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Noon");
  EXPECT_EQ(sky()->WeatherPresetName(), "Cloudy 2");
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 12.0f);
  // The buttons are updated by name all the same: none is called "Sunny".
  EXPECT_TRUE(Interactable(WeatherButton("LightClouds")));
  EXPECT_TRUE(Interactable(TimeButton("Noon")));
  EXPECT_TRUE(HasLog("no weather named 'Sunny'"));
}

TEST_F(PickerTest, OverlappingChangesEachRunTheirOwnCourseAndTheLastAppliedWins) {
  ASSERT_TRUE(LoadAndSetUp());
  ads.holdAds = true;
  ASSERT_TRUE(Click(TimeButton("Sunset")));
  Seconds(0.5);
  // The busy panel covers the picker: the second change can only come from the operation.
  EXPECT_FALSE(Click(TimeButton("Night")));
  picker->ChangeDayNight("Night");
  Seconds(1.2);
  EXPECT_EQ(ads.requests, 2);
  EXPECT_EQ(picker->timeOfDayChangesRunning(), 2);

  ads.FinishAd();
  Frames(1);  // both apply in the same frame, in the order they started
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Night");
  EXPECT_FLOAT_EQ(sky()->TimeOfDay(), 24.0f);
  EXPECT_FALSE(Interactable(TimeButton("Night")));
  EXPECT_TRUE(Interactable(TimeButton("Sunset")));
  Seconds(0.6);
  EXPECT_FALSE(Active(kTimePanel));
  EXPECT_EQ(picker->timeOfDayChangesRunning(), 0);
}

TEST_F(PickerTest, AnEarlierChangeEndingHidesThePanelWhileALaterOneWaits) {
  ASSERT_TRUE(LoadAndSetUp());
  ASSERT_TRUE(Click(WeatherButton("Foggy")));  // its ad is over at once
  Seconds(1.1);
  EXPECT_EQ(Prefs().GetString("Weather"), "Foggy");
  // The busy panel still covers the picker: the second change comes from the operation.
  EXPECT_FALSE(Click(WeatherButton("RainStorm")));
  picker->ChangeWeather("RainStorm");
  ads.holdAds = true;  // the second change's ad stays up
  Seconds(0.7);        // the first change has ended meanwhile
  EXPECT_EQ(picker->weatherChangesRunning(), 1);
  EXPECT_FALSE(Active(kWeatherPanel));
  Seconds(1.0);
  EXPECT_EQ(ads.requests, 2);
  ads.FinishAd();
  Frames(1);
  EXPECT_EQ(sky()->WeatherPresetName(), "Storm");
  Seconds(0.7);
  EXPECT_EQ(picker->weatherChangesRunning(), 0);
  EXPECT_FALSE(Active(kWeatherPanel));
}

TEST_F(PickerTest, LeavingTheSceneMidChangeEndsIt) {
  ASSERT_TRUE(LoadAndSetUp());
  ads.holdAds = true;
  ASSERT_TRUE(Click(TimeButton("Sunset")));
  Seconds(1.2);
  picker->gameObject()->SetActive(false);  // ends the routine
  EXPECT_FALSE(Active(kTimePanel));
  ads.FinishAd();
  Seconds(1.0);
  EXPECT_EQ(Prefs().GetString("TimeOfDay"), "Noon");
  EXPECT_EQ(picker->timeOfDayChangesRunning(), 0);
}

// ---- menu entries ------------------------------------------------------------

TEST_F(PickerTest, EntriesTurnRedWhileEditedAndWhiteWhenThePopUpCloses) {
  Prefs().SetString("OneTimeDWPopUp", "No");
  ASSERT_TRUE(LoadAndSetUp());
  const Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
  ASSERT_TRUE(Click("Canvas/TimeOfDayEntry"));
  EXPECT_TRUE(Active(kPopUp));
  EXPECT_EQ(picker->TimeOfDayImg->color, red);
  EXPECT_EQ(picker->WeatherImg->color, white);
  picker->WeatherImageSet();
  EXPECT_EQ(picker->WeatherImg->color, red);

  picker->OpenClosePopUp(true);  // opening leaves the marks
  EXPECT_EQ(picker->TimeOfDayImg->color, red);
  ASSERT_TRUE(Click(std::string(kPopUp) + "/Window/CloseButton"));
  EXPECT_FALSE(Active(kPopUp));
  EXPECT_EQ(picker->TimeOfDayImg->color, white);
  EXPECT_EQ(picker->WeatherImg->color, white);
}

TEST_F(PickerTest, PickerButtonsPlayTheClick) {
  ASSERT_TRUE(LoadAndSetUp());
  AudioSource* click = ObjectAt("AudioController/BtnClick")->GetComponent<AudioSource>();
  ASSERT_NE(click, nullptr);
  EXPECT_FALSE(click->isPlaying());
  ASSERT_TRUE(Click(WeatherButton("Clear")));
  EXPECT_TRUE(click->isPlaying());
}

}  // namespace
}  // namespace tr::testing
