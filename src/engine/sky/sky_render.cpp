// Draws the sky package in the window: every frame it writes the current
// Sky's ambient light, fog and sky colours into the render settings, sets the
// sun light from the hour and the weather, and adds rain and snow particle
// systems around the camera (the renderer's billboards). Headless it still
// writes the render settings, and leaves the drops to the sky model.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/sky/sky_render.h"
#include "platform/core/app.h"
#include "platform/core/system.h"
#include "platform/core/time.h"
#include "platform/render.h"
#include "platform/sky.h"

namespace tr::sky {

namespace {
Color Opaque(glm::vec3 c) { return Color(c, 1.0f); }
}  // namespace

SkyRenderer::SkyRenderer() {
  render::ParticleSettings rain;
  rain.maxParticles = 3200;
  rain.shape = render::EmitterShape::Box;
  rain.boxSize = Vec3(36.0f, 36.0f, 22.0f);  // z runs along the fall
  rain.startSpeed = 11.0f;
  rain.speedRandom = 0.15f;
  rain.lifetime = 1.6f;
  rain.lifetimeRandom = 0.3f;
  rain.startSize = rain.endSize = 0.02f;
  rain.stretch = 0.045f;
  rain.startColor = Color(0.75f, 0.8f, 0.9f, 0.45f);
  rain.endColor = Color(0.75f, 0.8f, 0.9f, 0.35f);
  rain.seed = 7;
  rain_ = render::ParticleSystem(rain);

  render::ParticleSettings snow;
  snow.maxParticles = 3000;
  snow.shape = render::EmitterShape::Box;
  snow.boxSize = Vec3(30.0f, 30.0f, 18.0f);
  snow.startSpeed = 1.3f;
  snow.speedRandom = 0.4f;
  snow.lifetime = 9.0f;
  snow.lifetimeRandom = 0.3f;
  snow.startSize = snow.endSize = 0.09f;
  snow.startColor = Color(1.0f, 1.0f, 1.0f, 0.9f);
  snow.endColor = Color(1.0f, 1.0f, 1.0f, 0.6f);
  snow.seed = 11;
  snow_ = render::ParticleSystem(snow);
}

void SkyRenderer::ApplySettings(const Lighting& o) {
  RenderSettings::ambientLight = Opaque(o.ambient);
  RenderSettings::fog = true;
  RenderSettings::fogColor = Opaque(o.fogColor);
  RenderSettings::fogStartDistance = o.fogStart;
  RenderSettings::fogEndDistance = o.fogEnd;
  RenderSettings::skyTopColor = Opaque(o.skyZenith);
  RenderSettings::skyHorizonColor = Opaque(o.skyHorizon);
}

// Emitter above the centre whose +z points down the (wind-slanted) fall.
static Mat4 FallEmitter(Vec3 centre, float height, float wind, float fallSpeed) {
  const Vec3 fall = glm::normalize(Vec3(wind * 0.6f, -fallSpeed, wind * 0.25f));
  const Vec3 z = fall;
  const Vec3 x = glm::normalize(glm::cross(Vec3(0, 0, 1), z) + Vec3(1e-6f, 0, 0));
  const Vec3 y = glm::cross(z, x);
  Mat4 m(1.0f);
  m[0] = glm::vec4(x, 0.0f);
  m[1] = glm::vec4(y, 0.0f);
  m[2] = glm::vec4(z, 0.0f);
  m[3] = glm::vec4(centre + Vec3(0.0f, height, 0.0f), 1.0f);
  return m;
}

void SkyRenderer::Drive(render::ParticleSystem& ps, float intensity, float lifetime, float dt, const glm::mat4& emitter) {
  const float i = std::clamp(intensity, 0.0f, 1.0f);
  ps.settings.emissionRate = i * static_cast<float>(ps.settings.maxParticles) / lifetime;
  if (i > 0.0f && !ps.IsPlaying()) ps.Play();
  if (i <= 0.0f && ps.IsPlaying()) ps.Stop();
  ps.Simulate(dt, emitter);
}

void SkyRenderer::SimulateParticles(const SkyModel& model, float dt) {
  const Lighting& o = model.Output();
  const Vec3 centre = model.FollowCentre();
  Drive(rain_, o.rainIntensity, rain_.settings.lifetime, dt, FallEmitter(centre, 6.0f, o.wind, 11.0f));
  Drive(snow_, o.snowIntensity, snow_.settings.lifetime, dt, FallEmitter(centre, 4.0f, o.wind * 0.3f, 1.3f));
}

void SkyRenderer::FillFrame(const Lighting& o, render::SceneFrame& frame) const {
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
  if (rain_.particleCount() > 0) frame.particles.push_back({&rain_, 0});
  if (snow_.particleCount() > 0) frame.particles.push_back({&snow_, 0});
}

namespace {

class SkyRenderSystem : public EngineSystem {
 public:
  SkyRenderSystem() {
    hook_ = Graphics::AddFrameHook([this](render::SceneFrame& f) {
      if (Sky* s = Sky::Current()) renderer_.FillFrame(s->model().Output(), f);
    });
  }
  ~SkyRenderSystem() override { Graphics::RemoveFrameHook(hook_); }

  void AfterLateUpdate() override {
    Sky* s = Sky::Current();
    if (!s) return;
    SkyRenderer::ApplySettings(s->model().Output());
    if (App::headless()) return;
    // The window draws the drops with the renderer's particles, so the model skips its own.
    s->model().SetPrecipitationSimulation(false);
    renderer_.SimulateParticles(s->model(), Time::deltaTime());
  }

 private:
  SkyRenderer renderer_;
  int hook_ = 0;
};
TR_SYSTEM(SkyRenderSystem);

}  // namespace

}  // namespace tr::sky
