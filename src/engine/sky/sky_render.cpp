// Draws the sky package in the window: every frame it writes the current
// Sky's ambient light, fog and sky colours into the render settings, and a
// frame hook sets the sun from the hour and the weather and adds the sky
// model's rain and snow drops (which fall around the camera) as point
// sprites. Headless the render settings are still written.
#include <algorithm>

#include "engine/sky/sky_render.h"
#include "platform/core/system.h"
#include "platform/core/time.h"
#include "platform/render.h"
#include "platform/sky.h"

namespace tr::sky {

namespace {
Color Opaque(glm::vec3 c) { return Color(c, 1.0f); }
}  // namespace

void ApplyRenderSettings(const Lighting& o) {
  RenderSettings::ambientLight = Opaque(o.ambient);
  RenderSettings::fog = true;
  RenderSettings::fogColor = Opaque(o.fogColor);
  RenderSettings::fogStartDistance = o.fogStart;
  RenderSettings::fogEndDistance = o.fogEnd;
  RenderSettings::skyTopColor = Opaque(o.skyZenith);
  RenderSettings::skyHorizonColor = Opaque(o.skyHorizon);
}

render::SkyClouds CloudsOf(const Lighting& o, glm::vec2 cloudDrift) {
  render::SkyClouds c;
  c.cover = std::clamp(o.cloudCover, 0.0f, 1.0f);
  // Thin cloud takes the light as the ground does, a little of the sky's colour
  // with it; the thick underside only the ambient and a little sun, darker the
  // more of the sky is covered.
  const glm::vec3 lit = glm::min(glm::mix(o.ambient * 0.85f + o.lightColor * 0.8f, o.skyHorizon, 0.15f), glm::vec3(1.0f));
  const glm::vec3 shade = (o.ambient * 1.05f + o.lightColor * 0.22f) * (1.0f - 0.3f * c.cover);
  // Under a full storm sky even the thin parts are grey.
  c.shade = Opaque(glm::min(shade, lit));
  c.lit = Opaque(glm::mix(lit, glm::vec3(c.shade), 0.5f * c.cover * c.cover * c.cover));
  c.toSun = o.toSun.y > -0.05f ? o.toSun : -o.lightDirection;  // the moon's light by night
  c.drift = cloudDrift;
  return c;
}

void FillFrame(const SkyModel& model, render::SceneFrame& frame, glm::vec2 cloudDrift) {
  const Lighting& o = model.Output();
  frame.clouds = CloudsOf(o, cloudDrift);
  const float intensity = std::max({o.lightColor.r, o.lightColor.g, o.lightColor.b});
  frame.sun.enabled = true;
  frame.sun.direction = o.lightDirection;
  frame.sun.color = intensity > 1e-5f ? Opaque(o.lightColor / intensity) : Color(1.0f);
  frame.sun.intensity = intensity;
  frame.sun.ambient = Opaque(o.ambient);
  frame.fog.enabled = true;
  frame.fog.color = Opaque(o.fogColor);
  frame.fog.start = o.fogStart;
  frame.fog.end = o.fogEnd;

  const Precipitation& p = model.Particles();
  // Drops look brighter by day and in a lightning flash.
  const float light = std::clamp(0.25f + 0.75f * o.daylight + o.lightningFlash, 0.0f, 1.0f);
  if (!p.Rain().empty()) {
    render::PointSprites rain;
    rain.points.assign(p.Rain().begin(), p.Rain().end());
    rain.size = 0.02f;
    rain.velocity = p.RainVelocity();
    rain.stretch = 0.045f;
    rain.color = Color(glm::vec3(0.75f, 0.8f, 0.9f) * light, 0.45f);
    frame.sprites.push_back(std::move(rain));
  }
  if (!p.Snow().empty()) {
    render::PointSprites snow;
    snow.points.assign(p.Snow().begin(), p.Snow().end());
    snow.size = 0.09f;
    snow.color = Color(glm::vec3(1.0f) * light, 0.9f);
    frame.sprites.push_back(std::move(snow));
  }
}

namespace {

class SkyRenderSystem : public EngineSystem {
 public:
  SkyRenderSystem() {
    hook_ = Graphics::AddFrameHook([this](render::SceneFrame& f) {
      if (Sky* s = Sky::Current()) FillFrame(s->model(), f, drift_);
    });
  }
  ~SkyRenderSystem() override { Graphics::RemoveFrameHook(hook_); }

  // After every LateUpdate, so the Sky has advanced this frame.
  void AfterLateUpdate() override {
    Sky* s = Sky::Current();
    if (!s) return;
    const Lighting& o = s->model().Output();
    ApplyRenderSettings(o);
    // The cloud layer drifts with the wind (a light breeze when still), in game time.
    const float dt = std::clamp(Time::deltaTime(), 0.0f, 0.25f);
    drift_ += glm::vec2(std::max(std::abs(o.wind), 1.5f) * kCloudDriftScale, 2.0f) * dt;
    drift_ = glm::mod(drift_, glm::vec2(kDriftWrap));
  }

 private:
  // High clouds drift across the view faster than the wind at the ground suggests.
  static constexpr float kCloudDriftScale = 6.0f;
  static constexpr float kDriftWrap = 9000.0f * 64.0f;  // a whole number of the sky's noise periods
  int hook_ = 0;
  glm::vec2 drift_{0.0f};
};
TR_SYSTEM(SkyRenderSystem);

}  // namespace

}  // namespace tr::sky
