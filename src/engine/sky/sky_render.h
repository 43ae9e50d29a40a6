// The sky's look in the renderer's terms (render settings, sun, rain and
// snow particle systems). Used by the sky render system; public for tests
// and benchmarks.
#pragma once

#include "engine/render/renderer.h"
#include "engine/sky/sky_model.h"

namespace tr::sky {

class SkyRenderer {
 public:
  SkyRenderer();
  // Ambient light, fog and sky colours into the scene-wide render settings.
  static void ApplySettings(const Lighting& lighting);
  // Advances the rain and snow systems around the model's follow centre.
  void SimulateParticles(const SkyModel& model, float dt);
  // Sun, ambient and fog of the frame, plus the rain and snow systems.
  void FillFrame(const Lighting& lighting, render::SceneFrame& frame) const;

  const render::ParticleSystem& rain() const { return rain_; }
  const render::ParticleSystem& snow() const { return snow_; }

 private:
  static void Drive(render::ParticleSystem& ps, float intensity, float lifetime, float dt, const glm::mat4& emitter);
  render::ParticleSystem rain_, snow_;
};

}  // namespace tr::sky
