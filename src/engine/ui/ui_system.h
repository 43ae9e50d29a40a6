#pragma once
// Lays out every canvas once per frame, builds the draw list, and turns
// pointer presses into button clicks and slider drags.
#include <string>
#include <vector>

#include "platform/core/system.h"
#include "platform/ui.h"

namespace tr {

class UiSystem : public EngineSystem {
 public:
  void BeginFrame() override;                // pointer handling, on last frame's layout
  void AfterLateUpdate() override { Layout(); }
  void SceneLoaded() override { Layout(); }

  void Layout();
  // A click on the button, the way a pointer at its centre gives one: pressed
  // only when it is active, interactable, on screen, not covered by what is
  // drawn above the UI and the top of the UI there. "" when pressed, else why not.
  std::string ClickButton(Button* button);
  // The press of a pointer release at p: the button is pressed when it is
  // what the UI's hit test finds there. "" when pressed, else why not.
  std::string PressAt(Button* button, Vec2 p);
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
