/*
 * Tests the sky model alone, without an engine: the clock, seasons, weather presets, temperature,
 * light and falling particles. A test sets time, season or weather, steps Update where time has to
 * pass, and reads the result from Output, Time or Particles. Update takes two steps, scaled game
 * time for the clock and real time for weather blends, so a paused game is a first step of 0. Most
 * tests start from StillSky, where nothing drifts and a new preset shows in Output at once, so
 * many comparisons need no Update.
 */
#include "engine/sky/sky_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tr::sky;

namespace {

// A sky with the game's usual set-up: clock stopped, no season calculation,
// no automatic weather, instant preset changes.
SkyModel StillSky() {
  SkyModel s;
  s.SetTimeProgression(false);
  s.SetSeasonCalculation(false);
  s.SetAutoWeather(false);
  // With no blend, Output right after SetWeatherPreset already has the final look; the light tests
  // depend on it.
  s.SetWeatherTransitionSeconds(0.0f);
  return s;
}

void Frames(SkyModel& s, float seconds, float dt = 1.0f / 60.0f, float timeScale = 1.0f) {
  // Adding 0.5 rounds to the nearest count, so a quotient that lands just under a whole number
  // does not lose a frame: 30 s at 1/60 s is 1800 steps.
  const int n = static_cast<int>(seconds / dt + 0.5f);
  // Only the first argument is scaled; a timeScale of 0 gives Update(0, dt), which is a paused
  // game.
  for (int i = 0; i < n; ++i) s.Update(dt * timeScale, dt);
}

// Spelled exactly as the model knows them, since names are matched whole and case counts. A preset
// added to the model needs an entry here too, or the size check below fails.
const char* const kPresetNames[] = {"Clear Sky",  "Cloudy 1",   "Cloudy 2",   "Cloudy 3",
                                    "Cloudy 4",   "Foggy 1",    "Light Rain", "Heavy Rain",
                                    "Light Snow", "Heavy Snow", "Storm"};

}  // namespace

TEST(SkyClock, RunsWithGameTimeAndStopsWhenToldTo) {
  SkyModel s;
  s.SetDayLengthMinutes(24.0f);  // one game minute per real second
  s.SetTime(2021, 1, 12, 0, 0);
  Frames(s, 30.0f);
  // 30 seconds at one game minute each are half an hour: 12.5.
  EXPECT_NEAR(s.TimeOfDay(), 12.5f, 0.01f);

  Frames(s, 30.0f, 1.0f / 60.0f, /*timeScale=*/0.0f);  // paused game: the clock holds
  EXPECT_NEAR(s.TimeOfDay(), 12.5f, 0.01f);

  s.SetTimeProgression(false);
  Frames(s, 30.0f);
  EXPECT_NEAR(s.TimeOfDay(), 12.5f, 0.01f);
  EXPECT_FALSE(s.TimeProgression());
}

TEST(SkyClock, SetTimeReadsBackIncludingHour24) {
  SkyModel s = StillSky();
  s.SetTime(2021, 1, 17, 45, 0);
  EXPECT_FLOAT_EQ(s.TimeOfDay(), 17.75f);
  s.SetTime(2021, 1, 24, 0, 0);
  EXPECT_FLOAT_EQ(s.TimeOfDay(), 24.0f);
  // The hour field reads 24 as well, so code that uses it as an index has to allow for 25 values.
  EXPECT_EQ(s.Time().hour, 24);
  EXPECT_EQ(s.Time().dayOfYear, 1);
  Frames(s, 5.0f);  // stopped: 24 stays 24
  EXPECT_FLOAT_EQ(s.TimeOfDay(), 24.0f);
}

TEST(SkyClock, OutOfRangeTimeIsClamped) {
  SkyModel s = StillSky();
  // Each field is limited by itself: day 400 becomes 365 because 2021 is no leap year, and hour 30
  // becomes 24. Nothing may follow 24:00, so the minute ends as 0 and not 59.
  s.SetTime(2021, 400, 30, 75, -4);
  const DateTime t = s.Time();
  EXPECT_EQ(t.dayOfYear, 365);
  EXPECT_EQ(t.hour, 24);
  EXPECT_EQ(t.minute, 0);
  // The lower ends: day 0 becomes 1 and hour -1 becomes 0.
  s.SetTime(2020, 0, -1, 0, 0);
  EXPECT_EQ(s.Time().dayOfYear, 1);
  EXPECT_FLOAT_EQ(s.TimeOfDay(), 0.0f);
}

TEST(SkyClock, RollsOverDaysAndYears) {
  SkyModel s;
  s.SetAutoWeather(false);
  s.SetDayLengthMinutes(1.0f);  // a game day per real minute
  s.SetTime(2020, 366, 23, 0, 0);  // 2020 is a leap year
  // A day per 60 s is 0.4 hours per second, so 100 steps of 0.05 s add 2 hours. 23:00 turns into
  // 1:00, and day 366 gives way to day 1 of 2021.
  Frames(s, 5.0f, 0.05f);          // 2 game hours
  const DateTime t = s.Time();
  EXPECT_EQ(t.year, 2021);
  EXPECT_EQ(t.dayOfYear, 1);
  EXPECT_EQ(t.hour, 1);
}

TEST(SkyClock, BadStepsAreIgnored) {
  SkyModel s;
  s.SetTime(2021, 1, 10, 0, 0);
  s.Update(-5.0f, -5.0f);
  // One NaN added to the clock would stay in it for good and spread to each colour worked out from
  // it, so the step is dropped whole.
  s.Update(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(s.TimeOfDay(), 10.0f);
  EXPECT_TRUE(std::isfinite(s.Output().ambient.r));
}

TEST(SkySeason, NamesByNumber) {
  EXPECT_EQ(SeasonName(0), "Spring");
  EXPECT_EQ(SeasonName(1), "Summer");
  EXPECT_EQ(SeasonName(2), "Autumn");
  EXPECT_EQ(SeasonName(3), "Winter");
  // Numbers just past either end give an empty name.
  EXPECT_EQ(SeasonName(4), "");
  EXPECT_EQ(SeasonName(-1), "");
}

TEST(SkySeason, SetSeasonAndIgnoreUnknownNumbers) {
  SkyModel s = StillSky();
  s.SetSeason(3);
  EXPECT_EQ(s.CurrentSeason(), 3);
  EXPECT_EQ(s.CurrentSeasonName(), "Winter");
  // Season 3 is already set, so a wrong number that was wrapped or clamped to another season would
  // show: 7 % 4 is also 3, but -1 clamped to 0 would be Spring.
  s.SetSeason(7);
  s.SetSeason(-1);
  EXPECT_EQ(s.CurrentSeason(), 3);
}

TEST(SkySeason, CalculationFollowsTheDayOnlyWhenOn) {
  struct Case { int day; int season; };
  // Days 1 and 350 are both winter: that season runs across the new year.
  const Case cases[] = {{1, kWinter}, {80, kSpring}, {200, kSummer}, {300, kAutumn}, {350, kWinter}};
  for (const auto& c : cases) {
    SkyModel s;
    s.SetSeasonCalculation(true);
    // The season is worked out by SetTime itself; no Update is needed before reading it.
    s.SetTime(2021, c.day, 12, 0, 0);
    EXPECT_EQ(s.CurrentSeason(), c.season) << "day " << c.day;
  }
  SkyModel s = StillSky();
  s.SetSeason(kSpring);
  s.SetTime(2021, 1, 12, 0, 0);  // day 1 is winter, but calculation is off
  EXPECT_EQ(s.CurrentSeason(), kSpring);
}

TEST(SkyWeather, EveryPresetNameSelectsAndReadsBack) {
  // Equal counts here, with each name found below, catch a preset added to only one of the two
  // lists.
  ASSERT_EQ(Presets().size(), std::size(kPresetNames));
  SkyModel s = StillSky();
  for (const char* name : kPresetNames) {
    EXPECT_TRUE(s.SetWeatherPreset(name)) << name;
    EXPECT_EQ(s.WeatherPresetName(), name);
    ASSERT_NE(FindPreset(name), nullptr);
  }
}

TEST(SkyWeather, UnknownNameChangesNothing) {
  SkyModel s = StillSky();
  ASSERT_TRUE(s.SetWeatherPreset("Foggy 1"));
  const float fog = s.Output().fogEnd;
  // A shortened name, wrong case, a number too high, an empty name and a trailing space: near
  // misses are not corrected.
  for (const char* bad : {"Clear", "cloudy 2", "Cloudy 5", "", "Storm "}) {
    EXPECT_FALSE(s.SetWeatherPreset(bad)) << bad;
    EXPECT_EQ(s.WeatherPresetName(), "Foggy 1");
  }
  // The look is checked besides the name, as the two are set separately when a blend runs.
  EXPECT_FLOAT_EQ(s.Output().fogEnd, fog);
}

TEST(SkyWeather, TransitionBlendsTheLookButSwitchesTheNameAtOnce) {
  SkyModel s = StillSky();
  // Skips any blend, so the fog read next is that of a settled clear sky.
  s.SetWeatherPresetInstant("Clear Sky");
  const float clearFog = s.Output().fogEnd;
  s.SetWeatherTransitionSeconds(4.0f);
  s.SetWeatherPreset("Foggy 1");
  EXPECT_EQ(s.WeatherPresetName(), "Foggy 1");
  Frames(s, 2.0f, 1.0f / 60.0f, /*timeScale=*/0.0f);  // blends on real time, even when paused
  // 2 of the 4 seconds have passed, so the fog lies strictly between the two presets.
  const float mid = s.Output().fogEnd;
  EXPECT_LT(mid, clearFog);
  EXPECT_GT(mid, FindPreset("Foggy 1")->fogDistance);
  // 2 + 2.5 = 4.5 seconds, past the end of the 4-second blend.
  Frames(s, 2.5f);
  EXPECT_NEAR(s.Output().fogEnd, FindPreset("Foggy 1")->fogDistance, 0.5f);
}

TEST(SkyWeather, AutomaticWeatherChangesOnlyWhenOn) {
  SkyModel on;
  // A fixed seed makes the random choice of weather the same on each run.
  on.Seed(11);
  on.SetDayLengthMinutes(1.0f);
  on.SetAutoWeather(true);
  on.SetAutoWeatherIntervalHours(1.0f);
  std::set<std::string> seen;
  // 600 steps of 0.1 s are 60 s, one whole game day; at an interval of one game hour that leaves
  // room for many changes.
  for (int i = 0; i < 600; ++i) {
    on.Update(0.1f, 0.1f);
    seen.insert(std::string(on.WeatherPresetName()));
  }
  EXPECT_GT(seen.size(), 2u);

  SkyModel off;
  off.SetDayLengthMinutes(1.0f);
  off.SetAutoWeather(false);
  off.SetWeatherPreset("Cloudy 3");
  for (int i = 0; i < 600; ++i) off.Update(0.1f, 0.1f);
  EXPECT_EQ(off.WeatherPresetName(), "Cloudy 3");
}

TEST(SkyTemperature, TextFormat) {
  // "<optional minus><digits> °C"
  auto wellFormed = [](const std::string& t) {
    // The literal is split before the C because C is a hex digit and would otherwise be read as
    // part of the \xB0 escape.
    const std::string unit = " \xC2\xB0" "C";
    // Text no longer than the unit has no number in it; turning it away here also keeps num[0]
    // below valid.
    if (t.size() <= unit.size() || t.compare(t.size() - unit.size(), unit.size(), unit) != 0) return false;
    const std::string num = t.substr(0, t.size() - unit.size());
    const std::size_t first = num[0] == '-' ? 1 : 0;
    // The length test refuses a lone minus sign.
    return num.size() > first && num.find_first_not_of("0123456789", first) == std::string::npos;
  };
  SkyModel s = StillSky();
  for (int season = 0; season < 4; ++season) {
    s.SetSeason(season);
    for (const char* name : kPresetNames) {
      s.SetWeatherPreset(name);
      for (int hour : {0, 6, 12, 15, 18, 24}) {
        s.SetTime(2021, 1, hour, 0, 0);
        const std::string text = s.TemperatureText();
        EXPECT_TRUE(wellFormed(text)) << text;
        // With a start position of 0, rfind only tests the beginning of the text. A temperature
        // such as -0.3 rounds to zero and has to print without a minus.
        EXPECT_NE(text.rfind("-0 ", 0), 0u) << text;
        EXPECT_EQ(text, std::to_string(std::lround(s.Temperature())) + " \xC2\xB0" "C");
      }
    }
  }
}

TEST(SkyTemperature, FollowsSeasonHourAndWeather) {
  SkyModel s = StillSky();
  // Sets all three inputs on each call. C++ does not fix which argument of a comparison is
  // evaluated first, so no call may lean on what another left behind.
  auto at = [&](int season, int hour, const char* preset) {
    s.SetSeason(season);
    s.SetTime(2021, 1, hour, 0, 0);
    s.SetWeatherPreset(preset);
    return s.Temperature();
  };
  EXPECT_GT(at(kSummer, 12, "Clear Sky"), at(kWinter, 12, "Clear Sky") + 10.0f);
  EXPECT_GT(at(kSpring, 15, "Clear Sky"), at(kSpring, 3, "Clear Sky"));
  EXPECT_GT(at(kSpring, 12, "Clear Sky"), at(kSpring, 12, "Heavy Rain"));
  // Snow holds the temperature at or below freezing, even at noon in summer.
  EXPECT_LE(at(kSummer, 12, "Heavy Snow"), 0.0f);
  // The daily curve has to close: hour 0 and hour 24 give the same value.
  EXPECT_FLOAT_EQ(at(kSpring, 0, "Cloudy 2"), at(kSpring, 24, "Cloudy 2"));
}

TEST(SkyLight, SunAtNoonAndMidnight) {
  SkyModel s = StillSky();
  s.SetWeatherPreset("Clear Sky");
  s.SetTime(2021, 1, 12, 0, 0);
  const Lighting noon = s.Output();
  s.SetTime(2021, 1, 24, 0, 0);
  const Lighting night = s.Output();

  EXPECT_GT(noon.sunElevation, 20.0f);
  // lightDirection is the way the light travels, so its y is negative by day, while toSun points
  // up at the sun.
  EXPECT_LT(noon.lightDirection.y, -0.3f);  // light comes down from above
  EXPECT_NEAR(glm::length(noon.toSun), 1.0f, 1e-4f);
  EXPECT_LT(night.sunElevation, -20.0f);
  // Sun intensity is zero at night, yet lightColor is not: what remains is the moon.
  EXPECT_FLOAT_EQ(night.sunIntensity, 0.0f);
  // Night is dark enough that head lights matter, yet moonlit: roads and hills still read.
  EXPECT_LT(glm::length(night.lightColor), 0.15f * glm::length(noon.lightColor));
  // Together with the line above this keeps moonlight between 5 and 15 percent of the noon light.
  EXPECT_GT(glm::length(night.lightColor), 0.05f * glm::length(noon.lightColor));
  EXPECT_LT(night.ambient.g, 0.09f);
  EXPECT_GT(night.ambient.g, 0.03f);
  EXPECT_GT(noon.ambient.g, 5.0f * night.ambient.g);
  EXPECT_GT(noon.skyZenith.b, 10.0f * night.skyZenith.b);
}

TEST(SkyLight, SunsetIsLowAndWarm) {
  SkyModel s = StillSky();
  s.SetWeatherPreset("Clear Sky");
  s.SetTime(2021, 1, 12, 0, 0);
  const Lighting noon = s.Output();
  s.SetTime(2021, 1, 17, 45, 0);
  const Lighting sunset = s.Output();
  EXPECT_GT(sunset.sunElevation, 0.0f);
  EXPECT_LT(sunset.sunElevation, 10.0f);
  // Negative x is west and positive x is east; the sunrise test uses the other sign.
  EXPECT_LT(sunset.toSun.x, -0.5f);  // low in the west
  // Warmth is red divided by blue; the floor of 1e-4 avoids dividing by zero when the light has no
  // blue left.
  const float warmth = [](glm::vec3 c) { return c.r / std::max(c.b, 1e-4f); }(sunset.lightColor);
  EXPECT_GT(warmth, 2.0f * noon.lightColor.r / noon.lightColor.b);
  EXPECT_GT(sunset.skyHorizon.r, sunset.skyHorizon.b);
}

// The picker's "Sunrise" sets the clock to 8:00: in every season the sun has just risen, low in
// the east, and its light is warm, like the evening's.
TEST(SkyLight, SunriseIsLowAndWarm) {
  SkyModel s = StillSky();
  s.SetWeatherPreset("Clear Sky");
  for (int season = 0; season < 4; ++season) {
    SCOPED_TRACE(season);
    s.SetSeason(season);
    // Noon is measured again in each season, so the sunrise is compared with its own season's
    // light.
    s.SetTime(2021, 1, 12, 0, 0);
    const Lighting noon = s.Output();
    s.SetTime(2021, 1, 8, 0, 0);
    const Lighting sunrise = s.Output();
    s.SetTime(2021, 1, 7, 0, 0);
    const Lighting before = s.Output();
    EXPECT_GT(sunrise.sunElevation, 0.0f);
    EXPECT_LT(sunrise.sunElevation, 10.0f);
    EXPECT_LT(before.sunElevation, 0.0f) << "still dark an hour earlier";
    EXPECT_GT(sunrise.toSun.x, 0.5f);  // low in the east
    const float warmth = [](glm::vec3 c) { return c.r / std::max(c.b, 1e-4f); }(sunrise.lightColor);
    EXPECT_GT(warmth, 2.0f * noon.lightColor.r / noon.lightColor.b);
    EXPECT_GT(sunrise.skyHorizon.r, sunrise.skyHorizon.b);
    EXPECT_GT(noon.sunElevation, 20.0f);
  }
}

TEST(SkyLight, CloudsDarkenFogShortensRainAndSnowOnlyWhenFalling) {
  SkyModel s = StillSky();
  s.SetTime(2021, 1, 12, 0, 0);
  auto look = [&](const char* p) {
    s.SetWeatherPreset(p);
    return s.Output();
  };
  const Lighting clear = look("Clear Sky"), overcast = look("Cloudy 4"), fog = look("Foggy 1");
  EXPECT_LT(overcast.sunIntensity, 0.5f * clear.sunIntensity);
  EXPECT_LT(glm::length(overcast.ambient), glm::length(clear.ambient));
  EXPECT_LT(fog.fogEnd, 0.1f * clear.fogEnd);
  for (const char* name : kPresetNames) {
    const Lighting l = look(name);
    const std::string n = name;
    // Comparing two bools checks both directions: rain must fall in the three named presets and in
    // no other. Storm counts as rain, not snow.
    EXPECT_EQ(l.rainIntensity > 0.0f, n == "Light Rain" || n == "Heavy Rain" || n == "Storm") << n;
    EXPECT_EQ(l.snowIntensity > 0.0f, n == "Light Snow" || n == "Heavy Snow") << n;
  }
  EXPECT_GT(look("Heavy Rain").rainIntensity, look("Light Rain").rainIntensity);
}

// Light clouds ("Cloudy 1", "Cloudy 2") keep a sunny noon: most of the sun
// and a blue sky; each step of cover takes more light away, down to overcast.
TEST(SkyLight, LightCloudsKeepMostOfTheSunAndEachStepOfCoverDimsMore) {
  SkyModel s = StillSky();
  s.SetTime(2021, 1, 12, 0, 0);
  auto look = [&](const char* p) {
    s.SetWeatherPreset(p);
    return s.Output();
  };
  const Lighting clear = look("Clear Sky");
  for (const char* light : {"Cloudy 1", "Cloudy 2"}) {
    const Lighting l = look(light);
    EXPECT_GE(l.sunIntensity, 0.85f * clear.sunIntensity) << light;
    // Blue well above red is how the test tells a blue sky from a grey one.
    EXPECT_GT(l.skyZenith.b, 1.6f * l.skyZenith.r) << light;
    EXPECT_GE(glm::length(l.ambient), 0.85f * glm::length(clear.ambient)) << light;
  }
  // Both values carry over from step to step, so each cover is compared with the one before and
  // not just with the clear sky.
  float sun = clear.sunIntensity, sky = glm::length(clear.skyZenith);
  for (const char* step : {"Cloudy 1", "Cloudy 2", "Cloudy 3", "Cloudy 4"}) {
    const Lighting l = look(step);
    EXPECT_LT(l.sunIntensity, sun) << step;
    EXPECT_LT(glm::length(l.skyZenith), sky) << step;
    sun = l.sunIntensity;
    sky = glm::length(l.skyZenith);
  }
}

TEST(SkyLight, StormFlashesAndOtherWeatherDoesNot) {
  for (const char* name : {"Storm", "Heavy Rain"}) {
    SkyModel s = StillSky();
    // The seed fixes when lightning strikes, so the counts below do not vary between runs.
    s.Seed(5);
    s.SetTime(2021, 1, 24, 0, 0);
    s.SetWeatherPreset(name);
    int flashFrames = 0;
    float brightest = 0.0f;
    // 3600 steps of 1/60 s are one minute of weather.
    for (int i = 0; i < 60 * 60; ++i) {
      s.Update(1.0f / 60.0f, 1.0f / 60.0f);
      // Counts bright frames, not strikes; one flash may span several of them.
      if (s.Output().lightningFlash > 0.3f) ++flashFrames;
      brightest = std::max(brightest, s.Output().ambient.b);
    }
    if (std::string(name) == "Storm") {
      EXPECT_GT(flashFrames, 3);
      EXPECT_GT(brightest, 0.3f);  // a flash lights the night
    } else {
      EXPECT_EQ(flashFrames, 0);
    }
  }
}

TEST(SkyParticles, RainFollowsTheCameraAndScalesWithIntensity) {
  SkyModel s = StillSky();
  s.SetWeatherPreset("Light Rain");
  s.SetFollowPositions(glm::vec3(0.0f), glm::vec3(0.0f, 2.0f, 0.0f));
  Frames(s, 0.5f);
  // Kept as a plain number, because the drops change when the weather does.
  const std::size_t light = s.Particles().Rain().size();
  EXPECT_GT(light, 0u);
  EXPECT_TRUE(s.Particles().Snow().empty());

  s.SetWeatherPreset("Heavy Rain");
  // Far from the first camera place, so drops left behind there would fail the bounds below.
  const glm::vec3 cam(500.0f, 40.0f, -300.0f);
  s.SetFollowPositions(glm::vec3(0.0f), cam);
  Frames(s, 0.5f);
  const auto& p = s.Particles();
  // Heavy rain uses the full allowance of drops, light rain only part of it.
  EXPECT_EQ(static_cast<int>(p.Rain().size()), p.MaxRain());
  EXPECT_GT(p.Rain().size(), light);
  const glm::vec3 lo = p.BoxMin(), hi = p.BoxMin() + p.BoxSize();
  EXPECT_TRUE(lo.x < cam.x && cam.x < hi.x && lo.y < cam.y && cam.y < hi.y && lo.z < cam.z && cam.z < hi.z);
  for (const glm::vec3& d : p.Rain()) {
    // The margin of 1e-3 allows for float rounding at the faces of the box.
    ASSERT_GE(d.x, lo.x - 1e-3f);
    ASSERT_LE(d.x, hi.x + 1e-3f);
    ASSERT_GE(d.y, lo.y - 1e-3f);
    ASSERT_LE(d.y, hi.y + 1e-3f);
  }
  EXPECT_LT(p.RainVelocity().y, 0.0f);
}

TEST(SkyParticles, SnowFallsAroundThePlayerWithoutACamera) {
  SkyModel s = StillSky();
  s.SetWeatherPreset("Heavy Snow");
  const glm::vec3 player(-80.0f, 5.0f, 60.0f);
  // With no camera given, the player's position becomes the centre of the box.
  s.SetFollowPositions(player, std::nullopt);
  Frames(s, 0.2f);
  const auto& p = s.Particles();
  // Stops here when there is no snow, which also keeps the mean below from dividing by zero.
  ASSERT_FALSE(p.Snow().empty());
  EXPECT_TRUE(p.Rain().empty());
  glm::vec3 mean(0.0f);
  for (const glm::vec3& d : p.Snow()) mean += d;
  mean /= static_cast<float>(p.Snow().size());
  // Flakes are spread over the box, so their average lies near its centre; 3 units allow for an
  // uneven spread.
  EXPECT_NEAR(mean.x, player.x, 3.0f);
  EXPECT_NEAR(mean.z, player.z, 3.0f);
}
