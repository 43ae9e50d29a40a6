// The vehicle camera's view distance from the stored "CameraFar" (the jeep's
// side of the game's additions is VehicleGame, vehicle_game.h).
#pragma once

#include <optional>
#include <string_view>

#include "platform/engine.h"

namespace tr {

// On the vehicle camera's object: sets its far clip from "CameraFar".
class CameraFarFromPrefs : public Component {
  TR_COMPONENT(CameraFarFromPrefs, Component)
  void Awake() override;
  // "400m" -> 400, "600m" -> 600, "800m" -> 800; none for any other value.
  static std::optional<float> FarClipFor(std::string_view stored);
};

}  // namespace tr
