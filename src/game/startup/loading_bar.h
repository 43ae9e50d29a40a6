// Fills a progress bar from empty to full over a fixed time of real time,
// starting each time its object becomes active. The bar is the Slider or
// the filled Image on the same object.
#pragma once

#include "platform/engine.h"

namespace tr {

class LoadingBar : public Component {
  TR_COMPONENT(LoadingBar, Component)

  float Duration = 5.0f;  // seconds of real time from empty to full

  void OnEnable() override;
  void Update() override;
  // 0..1 since the object became active.
  float progress() const;

 private:
  void Apply();
  double startedAt_ = 0.0;
};

}  // namespace tr
