// The demo scene's own control: shows and hides the weather report panel,
// as the drive's and the tutorial's weather pop-ups do.
#pragma once

#include "platform/engine.h"

namespace tr {

class EnvironmentDemo : public Component {
  TR_COMPONENT(EnvironmentDemo, Component)

  Ref<GameObject> ReportPanel;  // carries the WeatherReport

  void ToggleReport();  // shows the panel when hidden, hides it when shown
};

}  // namespace tr
