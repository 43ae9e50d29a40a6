// The sky's look in the renderer: render settings, the sun, rain and snow.
#include <gtest/gtest.h>

#include "engine/sky/sky_render.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

sky::SkyModel StillSky(int hour, const char* preset) {
  sky::SkyModel m;
  m.SetTimeProgression(false);
  m.SetAutoWeather(false);
  m.SetSeasonCalculation(false);
  m.SetWeatherPresetInstant(preset);
  m.SetTime(2021, 1, hour, 0, 0);
  return m;
}

TEST(SkyRender, SunFollowsTheHourAndCloudsDimIt) {
  sky::SkyRenderer r;
  render::SceneFrame noon, night, overcast;
  r.FillFrame(StillSky(12, "Clear Sky").Output(), noon);
  r.FillFrame(StillSky(24, "Clear Sky").Output(), night);
  r.FillFrame(StillSky(12, "Cloudy 4").Output(), overcast);
  EXPECT_TRUE(noon.sun.enabled);
  EXPECT_LT(noon.sun.direction.y, -0.3f);  // light from above
  EXPECT_GT(noon.sun.intensity, 0.8f);
  EXPECT_LT(night.sun.intensity, 0.1f);
  EXPECT_LT(overcast.sun.intensity, 0.5f * noon.sun.intensity);
  EXPECT_LT(night.sun.ambient.g, 0.05f);
  EXPECT_TRUE(noon.fog.enabled);
  EXPECT_GT(noon.fog.end, 10.0f * StillSky(12, "Foggy 1").Output().fogEnd);
  EXPECT_TRUE(noon.particles.empty());
}

TEST(SkyRender, RainAndSnowFallAroundTheCamera) {
  sky::SkyRenderer r;
  sky::SkyModel rain = StillSky(12, "Heavy Rain");
  const Vec3 cam(300.0f, 20.0f, -50.0f);
  rain.SetFollowPositions(std::nullopt, cam);
  rain.Update(0.0f, 0.0f);
  for (int i = 0; i < 120; ++i) r.SimulateParticles(rain, 1.0f / 60.0f);
  ASSERT_GT(r.rain().particleCount(), 1000);
  EXPECT_EQ(r.snow().particleCount(), 0);
  Vec3 mean(0.0f);
  for (const auto& p : r.rain().particles()) {
    mean += p.position;
    EXPECT_LT(p.velocity.y, 0.0f);
  }
  mean /= static_cast<float>(r.rain().particleCount());
  EXPECT_NEAR(mean.x, cam.x, 6.0f);
  EXPECT_NEAR(mean.z, cam.z, 6.0f);
  render::SceneFrame f;
  r.FillFrame(rain.Output(), f);
  ASSERT_EQ(f.particles.size(), 1u);
  EXPECT_EQ(f.particles[0].system, &r.rain());

  // Weather clears: the drops stop coming and the last ones fall out.
  sky::SkyModel clear = StillSky(12, "Clear Sky");
  for (int i = 0; i < 240; ++i) r.SimulateParticles(clear, 1.0f / 60.0f);
  EXPECT_EQ(r.rain().particleCount(), 0);

  sky::SkyModel snow = StillSky(12, "Heavy Snow");
  for (int i = 0; i < 120; ++i) r.SimulateParticles(snow, 1.0f / 60.0f);
  EXPECT_GT(r.snow().particleCount(), 100);
}

class SkyRenderInEngine : public EngineTest {};

TEST_F(SkyRenderInEngine, TheSkyWritesTheRenderSettingsEveryFrame) {
  GameObject* g = GameObject::Create("Sky");
  Sky* sky = g->AddComponent<Sky>();
  sky->SetTimeProgression(false);
  sky->SetAutoWeather(false);
  sky->model().SetWeatherTransitionSeconds(0.0f);
  sky->SetTime(2021, 1, 12, 0, 0);
  sky->ChangeWeather("Foggy 1");
  Frames(1);
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance, sky->model().Output().fogEnd);
  EXPECT_EQ(RenderSettings::skyHorizonColor, Color(sky->model().Output().skyHorizon, 1.0f));
  const Color dayAmbient = RenderSettings::ambientLight;
  sky->SetTime(2021, 1, 24, 0, 0);
  Frames(1);
  EXPECT_LT(RenderSettings::ambientLight.g, 0.5f * dayAmbient.g);
  EXPECT_TRUE(sky->model().PrecipitationSimulation());  // headless: the model keeps its own drops
}

}  // namespace
}  // namespace tr::testing
