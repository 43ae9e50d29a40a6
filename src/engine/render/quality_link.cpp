// Feeds the quality settings of platform/quality.h to the render system.
#include "engine/render/quality_source.h"
#include "platform/quality.h"

namespace tr::render {

namespace {

// Neither switch has a default, so a value outside the listed ones keeps the QualityValues
// defaults, Soft and Medium. ShadowResolution names a type in both tr and tr::render, hence the
// tr:: on the case labels.
QualityValues FromQualitySettings() {
  QualityValues v;
  v.msaaSamples = QualitySettings::antiAliasing();
  switch (QualitySettings::shadows()) {
    case ShadowQuality::Disable: v.shadowMode = ShadowMode::Off; break;
    case ShadowQuality::HardOnly: v.shadowMode = ShadowMode::Hard; break;
    case ShadowQuality::All: v.shadowMode = ShadowMode::Soft; break;
  }
  switch (QualitySettings::shadowResolution()) {
    case tr::ShadowResolution::Low: v.shadowResolution = ShadowResolution::Low; break;
    case tr::ShadowResolution::Medium: v.shadowResolution = ShadowResolution::Medium; break;
    case tr::ShadowResolution::High: v.shadowResolution = ShadowResolution::High; break;
  }
  v.shadowDistance = QualitySettings::shadowDistance();
  v.groundDetail = QualitySettings::groundDetail();
  return v;
}

// Initialising this constant runs the lambda at start-up; the bool just gives the call a place to
// run.
const bool kRegistered = [] {
  SetQualitySource(&FromQualitySettings);
  return true;
}();

}  // namespace

}  // namespace tr::render
