/*
 * Flips the weather report panel between shown and hidden; without an assigned panel nothing
 * happens.
 */
#include "game/environment/environment_demo.h"

namespace tr {

TR_REFLECT(EnvironmentDemo) {
  t.field("ReportPanel", &EnvironmentDemo::ReportPanel);
  t.op("ToggleReport", &EnvironmentDemo::ToggleReport);
}

void EnvironmentDemo::ToggleReport() {
  if (GameObject* panel = ReportPanel.get()) panel->SetActive(!panel->activeSelf());
}

}  // namespace tr
