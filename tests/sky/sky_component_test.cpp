// The Sky component in a headless engine: data, operations by name, the
// per-frame update and the followers.
#include <gtest/gtest.h>

#include "engine/sky/sky_model.h"
#include "platform/engine.h"
#include "platform/sky.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Drives the Sky component the way a game does: scenes written as JSON are loaded, operations are
// called by name, and frames are stepped so that the clock, weather and rain move. Sky::Current()
// links a loaded scene to the test, and the component's model is read for what the component
// itself does not expose. A second fixture, further down, sends the same component text commands
// and compares the replies.
class SkyInEngine : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Boots on the test's own content folder, so LoadSceneNow can find scenes by name.
    Boot(content.path());
  }
  Sky* LoadSky(const std::string& skyFields) {
    // The extra fields are pasted straight after the type, so skyFields must be empty or begin
    // with a comma. The jeep and the camera stand close together, which the follower test relies
    // on.
    WriteContent("scenes/SkyTest.json", R"({"objects": [
      {"name": "Jeep", "position": [100, 0, 50]},
      {"name": "MainCamera", "position": [100, 3, 44]},
      {"name": "Sky", "components": [{"type": "Sky")" + skyFields + R"(}]}]})");
    std::string error;
    EXPECT_TRUE(engine->LoadSceneNow("SkyTest", &error)) << error;
    // Null when no enabled Sky came out of the load; callers assert on it before use.
    return Sky::Current();
  }
};

TEST_F(SkyInEngine, StartSettingsComeFromData) {
  Sky* sky = LoadSky(R"(, "TimeProgression": false, "SeasonCalculation": false, "AutoWeather": false,
                       "Hour": 17, "Minute": 45, "StartSeason": 3, "StartWeather": "Foggy 1")");
  ASSERT_NE(sky, nullptr);
  // 17 + 45/60 = 17.75.
  EXPECT_FLOAT_EQ(sky->TimeOfDay(), 17.75f);
  EXPECT_EQ(sky->CurrentSeasonName(), "Winter");
  EXPECT_EQ(sky->WeatherPresetName(), "Foggy 1");
  Seconds(2.0);
  EXPECT_FLOAT_EQ(sky->TimeOfDay(), 17.75f);  // clock stopped in data
}

TEST_F(SkyInEngine, ClockRunsWithGameTimeUntilStopped) {
  Sky* sky = LoadSky(R"(, "DayLengthMinutes": 24, "Hour": 6)");
  ASSERT_NE(sky, nullptr);
  Seconds(6.0);
  // A 24-minute day passes one game hour per real minute, so 6 seconds are 6 game minutes: 6 +
  // 6/60 = 6.1.
  EXPECT_NEAR(sky->TimeOfDay(), 6.1f, 0.01f);  // one game minute per second
  // The clock follows scaled time, so a scale of 0 holds it without stopping it.
  Time::setTimeScale(0.0f);
  Seconds(6.0);
  EXPECT_NEAR(sky->TimeOfDay(), 6.1f, 0.01f);
  // Scale goes back to 1 first, so that only StopClock can be what holds the time afterwards.
  Time::setTimeScale(1.0f);
  ASSERT_TRUE(sky->CallOperation("StopClock"));
  Seconds(6.0);
  EXPECT_NEAR(sky->TimeOfDay(), 6.1f, 0.01f);
}

TEST_F(SkyInEngine, OperationsByNameAndReadBacks) {
  Sky* sky = LoadSky("");
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->CallOperation("SetTimeProgression", Arg(false)));
  EXPECT_TRUE(sky->CallOperation("SetSeasonCalculation", Arg(false)));
  EXPECT_TRUE(sky->CallOperation("SetAutoWeather", Arg(false)));
  EXPECT_FALSE(sky->model().TimeProgression());
  EXPECT_FALSE(sky->model().SeasonCalculation());
  EXPECT_FALSE(sky->model().AutoWeather());

  sky->SetTime(2021, 1, 24, 0, 0);
  // Hour 24 is kept as the end of day 1; it does not fold into hour 0 of day 2.
  EXPECT_FLOAT_EQ(sky->TimeOfDay(), 24.0f);
  EXPECT_EQ(sky->DateAndTime().dayOfYear, 1);
  EXPECT_TRUE(sky->CallOperation("SetHour", Arg(8.5f)));
  EXPECT_FLOAT_EQ(sky->TimeOfDay(), 8.5f);

  EXPECT_TRUE(sky->CallOperation("ChangeWeather", Arg("Cloudy 2")));
  EXPECT_EQ(sky->WeatherPresetName(), "Cloudy 2");
  sky->ChangeWeather("Clear");  // a stored value, not a preset name: nothing changes
  EXPECT_EQ(sky->WeatherPresetName(), "Cloudy 2");

  EXPECT_TRUE(sky->CallOperation("SetSeason", Arg(3)));
  EXPECT_EQ(sky->CurrentSeason(), 3);
  // Seasons run from 0 to 3; another number leaves the current one in place.
  sky->SetSeason(9);
  EXPECT_EQ(sky->CurrentSeasonName(), "Winter");
  Seconds(10.0);  // nothing drifts with the clock, seasons and weather switched off
  EXPECT_FLOAT_EQ(sky->TimeOfDay(), 8.5f);
  EXPECT_EQ(sky->CurrentSeasonName(), "Winter");
  EXPECT_EQ(sky->WeatherPresetName(), "Cloudy 2");
  EXPECT_EQ(sky->TemperatureText(), sky->model().TemperatureText());
}

TEST_F(SkyInEngine, RainFollowsTheAttachedCamera) {
  Sky* sky = LoadSky(R"(, "TimeProgression": false, "AutoWeather": false, "StartWeather": "Heavy Rain")");
  ASSERT_NE(sky, nullptr);
  GameObject* cam = FindObject("MainCamera");
  // Both are attached, and the camera decides where the rain box goes as long as it exists.
  EXPECT_TRUE(sky->CallOperation("AttachPlayer", Arg(FindObject("Jeep"))));
  EXPECT_TRUE(sky->CallOperation("AttachCamera", Arg(cam)));
  Frames(2);
  auto inBox = [&](Vec3 p) {
    // The box is read anew on each call, because it moves with the followed object.
    const auto& pr = sky->model().Particles();
    const Vec3 lo = pr.BoxMin(), hi = lo + pr.BoxSize();
    return glm::all(glm::greaterThan(p, lo)) && glm::all(glm::lessThan(p, hi));
  };
  EXPECT_TRUE(inBox(cam->transform().position()));
  // A jump of 500 units in x and 850 in z, so the box has to move along to pass.
  cam->transform().setPosition(Vec3(-400, 10, 900));
  Frames(2);
  EXPECT_TRUE(inBox(cam->transform().position()));
  // Has to stop the test here, since the next line reads element 0.
  ASSERT_FALSE(sky->model().Particles().Rain().empty());
  EXPECT_TRUE(inBox(sky->model().Particles().Rain()[0]));

  // A destroyed camera leaves the drops with the player.
  Destroy(cam);
  Frames(2);
  // The jeep never moved from (100, 0, 50), so the box has come back from the camera's last place.
  EXPECT_TRUE(inBox(FindObject("Jeep")->transform().position()));
}

TEST_F(SkyInEngine, CurrentIsTheEnabledSky) {
  Sky* sky = LoadSky("");
  ASSERT_NE(sky, nullptr);
  sky->gameObject()->SetActive(false);
  // No frame is stepped in between: switching the object off or on shows at once. For the
  // destroyed object a frame passes before the check.
  EXPECT_EQ(Sky::Current(), nullptr);
  sky->gameObject()->SetActive(true);
  EXPECT_EQ(Sky::Current(), sky);
  Destroy(sky->gameObject());
  Frames(1);
  EXPECT_EQ(Sky::Current(), nullptr);
}

TEST_F(SkyInEngine, BadDataIsRejectedWithTheFieldName) {
  // The hour is text where a number belongs; the load must fail and the message must name the
  // field.
  WriteContent("scenes/BadSky.json", R"({"objects": [{"name": "Sky", "components": [{"type": "Sky", "Hour": "noon"}]}]})");
  std::string error;
  EXPECT_FALSE(engine->LoadSceneNow("BadSky", &error));
  EXPECT_NE(error.find("Hour"), std::string::npos) << error;
}

}  // namespace
}  // namespace tr::testing

namespace tr::testing {
namespace {

// Calls the "sky" script command directly with the words that would follow it. An empty reply
// means the step succeeded; other text is the reason it did not.
class SkyScript : public EngineTest {
 protected:
  std::string Run(std::vector<std::string> args) {
    const ScriptCommand* cmd = FindScriptCommand("sky");
    return cmd ? (*cmd)(args) : "no sky command";
  }
};

TEST_F(SkyScript, StepsSetAndCheckTheSky) {
  EXPECT_NE(Run({"stop"}).find("no enabled Sky"), std::string::npos);
  GameObject::Create("Sky")->AddComponent<Sky>();
  // Stopping the clock first keeps 17.75 exact until the last check, three seconds later.
  EXPECT_EQ(Run({"stop"}), "");
  EXPECT_EQ(Run({"time", "17", "45"}), "");
  EXPECT_EQ(Run({"expect-hour", "17.75"}), "");
  EXPECT_NE(Run({"expect-hour", "12"}), "");
  EXPECT_EQ(Run({"weather", "Heavy", "Rain"}), "");  // names with spaces arrive in pieces
  EXPECT_EQ(Run({"expect-weather", "Heavy Rain"}), "");
  EXPECT_NE(Run({"weather", "Drizzle"}), "");
  // The refused "Drizzle" has left the earlier weather standing.
  EXPECT_EQ(Run({"expect-weather", "Heavy Rain"}), "");
  EXPECT_EQ(Run({"season", "Winter"}), "");
  EXPECT_EQ(Run({"expect-season", "Winter"}), "");
  // Seasons are accepted by number as well as by name, and 1 is Summer.
  EXPECT_EQ(Run({"season", "1"}), "");
  EXPECT_EQ(Run({"expect-season", "Summer"}), "");
  EXPECT_NE(Run({"season", "Monsoon"}), "");
  EXPECT_NE(Run({"time", "noon"}), "");
  EXPECT_NE(Run({"dance"}), "");
  EXPECT_NE(Run({}), "");
  Seconds(3.0);
  EXPECT_EQ(Run({"expect-hour", "17.75"}), "");  // stopped clock
}

TEST_F(SkyScript, TimesOutOfRangeAreRefusedBeforeTheyBecomeWholeHours) {
  GameObject::Create("Sky")->AddComponent<Sky>();
  ASSERT_EQ(Run({"stop"}), "");
  ASSERT_EQ(Run({"time", "6", "30"}), "");
  // Range is checked while the value is still floating point: converting something like 1e30 to
  // int is undefined in C++. Messages repeat the number as typed, and "inf" gets the usage line
  // because it is not accepted as a number at all.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"time", "1e30"}, "sky time: the hour must be 0 to 24, not 1e30"},  // found by fuzzing
      {{"time", "-1"}, "sky time: the hour must be 0 to 24, not -1"},
      {{"time", "25"}, "sky time: the hour must be 0 to 24, not 25"},
      {{"time", "12", "60"}, "sky time: the minute must be 0 to 59, not 60"},
      {{"time", "12", "-3e38"}, "sky time: the minute must be 0 to 59, not -3e38"},
      {{"time", "inf"}, "usage: sky time HOUR [MINUTE]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.args), c.error);
  // 6 + 30/60 = 6.5, the time set before the refused steps.
  EXPECT_EQ(Run({"expect-hour", "6.5"}), "") << "a refused step leaves the time as it was";
  // 24 itself is allowed: the upper limit is inclusive.
  EXPECT_EQ(Run({"time", "24"}), "");
}

}  // namespace
}  // namespace tr::testing
