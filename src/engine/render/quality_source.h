#pragma once
// Where the render system reads the quality settings from each frame. The
// tr_graphics_quality module registers QualitySettings (platform/quality.h)
// here at start-up; without it the renderer keeps the defaults below.
#include "engine/render/renderer.h"

namespace tr::render {

struct QualityValues {
  int msaaSamples = 0;
  ShadowMode shadowMode = ShadowMode::Soft;
  ShadowResolution shadowResolution = ShadowResolution::Medium;
  float shadowDistance = 80.0f;
  int groundDetail = 2;
};

using QualitySource = QualityValues (*)();
void SetQualitySource(QualitySource source);
QualityValues CurrentQuality();

}  // namespace tr::render
