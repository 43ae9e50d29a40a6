// Draws the sky package in the window: every frame it writes the current
// Sky's ambient light, fog and sky colours into the render settings, and a
// frame hook sets the sun from the hour and the weather and adds the sky
// model's rain and snow drops (which fall around the camera) as point
// sprites. Headless the render settings are still written.
#include <algorithm>

#include "engine/sky/sky_render.h"
#include "platform/core/system.h"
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

void FillFrame(const SkyModel& model, render::SceneFrame& frame) {
  const Lighting& o = model.Output();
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
    hook_ = Graphics::AddFrameHook([](render::SceneFrame& f) {
      if (Sky* s = Sky::Current()) FillFrame(s->model(), f);
    });
  }
  ~SkyRenderSystem() override { Graphics::RemoveFrameHook(hook_); }

  // After every LateUpdate, so the Sky has advanced this frame.
  void AfterLateUpdate() override {
    if (Sky* s = Sky::Current()) ApplyRenderSettings(s->model().Output());
  }

 private:
  int hook_ = 0;
};
TR_SYSTEM(SkyRenderSystem);

}  // namespace

}  // namespace tr::sky
