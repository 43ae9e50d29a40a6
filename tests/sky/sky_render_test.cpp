// The sky's look in the renderer: render settings, the sun, rain and snow.
#include <gtest/gtest.h>

#include "engine/sky/sky_render.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Builds a sky whose state depends on the hour and preset alone: the clock, the automatic weather
// and the season calculation are all switched off first. The night cases pass hour 24.
sky::SkyModel StillSky(int hour, const char* preset) {
  sky::SkyModel m;
  m.SetTimeProgression(false);
  m.SetAutoWeather(false);
  m.SetSeasonCalculation(false);
  m.SetWeatherPresetInstant(preset);
  m.SetTime(2021, 1, hour, 0, 0);
  return m;
}

// Fills a newly constructed frame each time, so nothing from an earlier sky carries over into a
// comparison.
render::SceneFrame FrameOf(const sky::SkyModel& m) {
  render::SceneFrame f;
  sky::FillFrame(m, f);
  return f;
}

TEST(SkyRender, SunFollowsTheHourAndCloudsDimIt) {
  const render::SceneFrame noon = FrameOf(StillSky(12, "Clear Sky"));
  const render::SceneFrame night = FrameOf(StillSky(24, "Clear Sky"));
  const render::SceneFrame overcast = FrameOf(StillSky(12, "Cloudy 4"));
  EXPECT_TRUE(noon.sun.enabled);
  EXPECT_LT(noon.sun.direction.y, -0.3f);  // light from above
  EXPECT_GT(noon.sun.intensity, 0.8f);
  EXPECT_LT(night.sun.intensity, 0.2f);  // the moon
  // Relative to the noon value, not a fixed level: if noon came out at 0.9, the overcast sun would
  // have to stay below 0.45.
  EXPECT_LT(overcast.sun.intensity, 0.5f * noon.sun.intensity);
  EXPECT_LT(night.sun.ambient.g, 0.09f);
  EXPECT_TRUE(noon.fog.enabled);
  EXPECT_GT(noon.fog.end, 10.0f * FrameOf(StillSky(12, "Foggy 1")).fog.end);
  EXPECT_TRUE(noon.sprites.empty());
}

TEST(SkyRender, CloudsFollowTheWeathersCoverAndTheLight) {
  struct Case {
    int hour;
    const char* preset;
  };
  // Listed from least to most cover, since the loop demands a strict rise from one entry to the
  // next.
  const Case cases[] = {{12, "Clear Sky"}, {12, "Cloudy 1"}, {12, "Cloudy 2"}, {12, "Cloudy 4"}, {12, "Storm"}};
  // Starts below zero so that the clear sky, whose cover is 0, still passes the strict comparison.
  float last = -1.0f;
  for (const Case& c : cases) {
    const sky::SkyModel m = StillSky(c.hour, c.preset);
    const render::SceneFrame f = FrameOf(m);
    EXPECT_FLOAT_EQ(f.clouds.cover, m.Output().cloudCover) << c.preset;
    EXPECT_GT(f.clouds.cover, last) << c.preset << ": more cover with each step of the weather";
    last = f.clouds.cover;
    // The sum of the three channels stands for brightness, so the 0.1 margin below is spread over
    // all three.
    const float lit = f.clouds.lit.r + f.clouds.lit.g + f.clouds.lit.b;
    const float shade = f.clouds.shade.r + f.clouds.shade.g + f.clouds.shade.b;
    EXPECT_GT(lit, shade + 0.1f) << c.preset << ": thin cloud brighter than the thick underside";
  }
  EXPECT_FLOAT_EQ(FrameOf(StillSky(12, "Clear Sky")).clouds.cover, 0.0f);
  const render::SkyClouds noon = FrameOf(StillSky(12, "Cloudy 2")).clouds;
  const render::SkyClouds night = FrameOf(StillSky(24, "Cloudy 2")).clouds;
  EXPECT_GT(noon.lit.g, 0.85f) << "white by day";
  EXPECT_LT(night.lit.g, 0.4f * noon.lit.g) << "dim by night";
  // Points towards the light, opposite to sun.direction, whose y is negative at noon.
  EXPECT_GT(noon.toSun.y, 0.3f);
  EXPECT_GT(night.toSun.y, 0.0f) << "lit from the moon by night";
  // The two components differ, so swapped axes would fail.
  EXPECT_EQ(sky::CloudsOf(StillSky(12, "Cloudy 2").Output(), Vec2(5, 7)).drift, Vec2(5, 7));
}

TEST(SkyRender, RainAndSnowAreDrawnWhereTheModelsDropsAre) {
  sky::SkyModel rain = StillSky(12, "Heavy Rain");
  rain.SetFollowPositions(std::nullopt, Vec3(300.0f, 20.0f, -50.0f));
  // Ten steps at 60 per second, about 0.17 s of rain. The frame is taken after the last step, so
  // its points and the model's drops belong to the same moment.
  for (int i = 0; i < 10; ++i) rain.Update(1.0f / 60.0f, 1.0f / 60.0f);
  const render::SceneFrame f = FrameOf(rain);
  // Stops the test here on a mismatch, because the lines below index the first batch.
  ASSERT_EQ(f.sprites.size(), 1u);
  const auto& drops = rain.Particles().Rain();
  ASSERT_EQ(f.sprites[0].points.size(), drops.size());
  EXPECT_EQ(f.sprites[0].points.front(), drops.front());
  EXPECT_LT(f.sprites[0].velocity.y, 0.0f);  // streaks along the fall
  EXPECT_GT(f.sprites[0].stretch, 0.0f);

  sky::SkyModel snow = StillSky(12, "Light Snow");
  snow.Update(0.1f, 0.1f);
  const render::SceneFrame s = FrameOf(snow);
  ASSERT_EQ(s.sprites.size(), 1u);
  EXPECT_EQ(s.sprites[0].points.size(), snow.Particles().Snow().size());
  // Flakes are not drawn out along their fall, unlike the rain above.
  EXPECT_FLOAT_EQ(s.sprites[0].stretch, 0.0f);
}

class SkyRenderInEngine : public EngineTest {};

TEST_F(SkyRenderInEngine, TheSkyWritesTheRenderSettingsEveryFrame) {
  GameObject* g = GameObject::Create("Sky");
  Sky* sky = g->AddComponent<Sky>();
  sky->SetTimeProgression(false);
  sky->SetAutoWeather(false);
  // With no transition time, the change to fog is complete by the single frame stepped below.
  sky->model().SetWeatherTransitionSeconds(0.0f);
  sky->SetTime(2021, 1, 12, 0, 0);
  sky->ChangeWeather("Foggy 1");
  Frames(1);
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance, sky->model().Output().fogEnd);
  EXPECT_EQ(RenderSettings::skyHorizonColor, Color(sky->model().Output().skyHorizon, 1.0f));
  // Kept as a copy, because the next frame overwrites the setting with the night value.
  const Color dayAmbient = RenderSettings::ambientLight;
  sky->SetTime(2021, 1, 24, 0, 0);
  Frames(1);
  EXPECT_LT(RenderSettings::ambientLight.g, 0.5f * dayAmbient.g);
  // The frame built for drawing carries the sky's sun.
  render::SceneFrame frame;
  BuildSceneFrame(&frame, Vec2(1280, 720));
  EXPECT_TRUE(frame.sun.enabled);
  EXPECT_EQ(frame.sun.direction, sky->model().Output().lightDirection);
}

}  // namespace
}  // namespace tr::testing
