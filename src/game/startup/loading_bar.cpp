/*
 * Recomputes the fill from the clock on each update instead of adding up frame times, so slow
 * frames cannot make it drift.
 */
#include "game/startup/loading_bar.h"

#include <algorithm>

#include "platform/ui.h"

namespace tr {

TR_REFLECT(LoadingBar) { t.field("Duration", &LoadingBar::Duration); }

void LoadingBar::OnEnable() {
  startedAt_ = Time::unscaledTime();
  Apply();
}

void LoadingBar::Update() { Apply(); }

float LoadingBar::progress() const {
  // Avoids a division by zero; such a bar is full at once.
  if (Duration <= 0.0f) return 1.0f;
  return std::clamp(static_cast<float>((Time::unscaledTime() - startedAt_) / Duration), 0.0f, 1.0f);
}

void LoadingBar::Apply() {
  const float p = progress();
  if (auto* slider = gameObject()->GetComponent<Slider>()) {
    // Scaled to the slider's own range, without triggering its change callbacks.
    slider->SetValueWithoutNotify(slider->MinValue + p * (slider->MaxValue - slider->MinValue));
  } else if (auto* image = gameObject()->GetComponent<Image>()) {
    image->FillAmount = p;
  }
}

}  // namespace tr
