// The markers that lead a new player through the main screen's garage,
// settings and feedback buttons, one step at a time ("CurrentNoti"). At scene
// load it creates the chain's keys if missing and shows the current step's
// marker; the buttons (GamePlayUIController) complete their own step.
#pragma once

#include "platform/engine.h"

namespace tr {

class MainTutorialNotification : public Component {
  TR_COMPONENT(MainTutorialNotification, Component)

  Ref<GameObject> VehicleNoti;
  Ref<GameObject> SettingNoti;
  Ref<GameObject> FeedbackNoti;

  void Start() override;
};

}  // namespace tr
