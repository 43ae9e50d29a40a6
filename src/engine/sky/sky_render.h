// The sky's look in the renderer's terms: render settings, the frame's sun
// and fog, and the model's rain and snow drops as point sprites. Used by the
// sky render system; public for tests and benchmarks.
#pragma once

#include "engine/render/renderer.h"
#include "engine/sky/sky_model.h"

namespace tr::sky {

// Ambient light, fog and sky colours into the scene-wide render settings.
void ApplyRenderSettings(const Lighting& lighting);

// Sun, ambient and fog of the frame from the lighting, plus one point-sprite
// batch each for the model's rain streaks and snow flakes (when falling).
void FillFrame(const SkyModel& model, render::SceneFrame& frame);

}  // namespace tr::sky
