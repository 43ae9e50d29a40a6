// The game's additions to the vehicle package in a driving run: the jeep's
// start values from the job selections and the stored fuel, and the vehicle
// camera's view distance from the stored "CameraFar".
#pragma once

#include <optional>
#include <string_view>

#include "platform/engine.h"
#include "platform/vehicle.h"

namespace tr {

class PlayController;

// On each jeep, beside its vehicle controller. Outside the tutorial it looks
// up the driving controller when created, and when it starts it gives the
// controller the tank capacity, the stored fuel and the top speed, and the
// cockpit's fuel and engine-speed gauges their ranges. A jeep with no driving
// controller in its scene keeps the values of its template.
class DriveModeStart : public Component {
  TR_COMPONENT(DriveModeStart, Component)
  bool DrivingMode = false;
  Ref<PlayController> playController;
  void Awake() override;
  void Start() override;
};

// On the vehicle camera's object: sets its far clip from "CameraFar".
class CameraFarFromPrefs : public Component {
  TR_COMPONENT(CameraFarFromPrefs, Component)
  void Awake() override;
  // "400m" -> 400, "600m" -> 600, "800m" -> 800; none for any other value.
  static std::optional<float> FarClipFor(std::string_view stored);
};

}  // namespace tr
