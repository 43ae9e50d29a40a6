// The sky's look in the renderer's terms: render settings, the frame's sun
// and fog, and the model's rain and snow drops as point sprites. Used by the
// sky render system; public for tests and benchmarks.
#pragma once

#include "engine/render/renderer.h"
#include "engine/sky/sky_model.h"

namespace tr::sky {

// Ambient light, fog and sky colours into the scene-wide render settings.
void ApplyRenderSettings(const Lighting& lighting);

// The cloud layer for the lighting: its cover, and colours lit by the sun (or
// the moon) and the sky's ambient light; cloudDrift is how far the wind has
// moved it (metres along x and z).
render::SkyClouds CloudsOf(const Lighting& lighting, glm::vec2 cloudDrift = glm::vec2(0.0f));

// Sun, ambient, fog and clouds of the frame from the lighting, plus one
// point-sprite batch each for the model's rain streaks and snow flakes (when falling).
void FillFrame(const SkyModel& model, render::SceneFrame& frame, glm::vec2 cloudDrift = glm::vec2(0.0f));

}  // namespace tr::sky
