#pragma once
// Lays out every canvas once per frame, builds the draw list, and turns
// pointer presses into button clicks and slider drags.
#include <vector>

#include "platform/core/system.h"
#include "platform/ui.h"

namespace tr {

class UiSystem : public EngineSystem {
 public:
  int order() const override { return 10; }  // after input in BeginFrame
  void BeginFrame() override;                // pointer handling, on last frame's layout
  void AfterLateUpdate() override { Layout(); }
  void SceneLoaded() override { Layout(); }

  void Layout();
  // Pedals, arrows and the steering wheel, from every pointer held this frame.
  void UpdateDrivingControls();

  Vec2 screen{1280.0f, 720.0f};
  std::vector<UiDrawItem> drawList;

 private:
  Ref<Button> pressed_;
  Ref<Slider> dragging_;
};

UiSystem& TheUi();

}  // namespace tr
