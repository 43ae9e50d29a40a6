// The game's fuel duties beside the jeep's vehicle controller in a driving
// run: the controller burns the fuel and stops the engine on an empty tank
// (physical state); this component shows the level on the cockpit's gauge,
// starts the low-fuel warning once per run and fills the tank for a refill.
#pragma once

#include "platform/engine.h"

namespace tr {

class PlayController;
class VehicleController;

class VehicleFuel : public Component {
  TR_COMPONENT(VehicleFuel, Component)
  Ref<PlayController> playController;
  // Fuel at or below this (and above 0) starts the warning.
  float LowFuelLevel = 1.0f;
  // Set when the warning has started; stays set for the whole run.
  bool fuelWarningStarted = false;

  // Fills the tank to the jeep's capacity and stores the level.
  void RefillFuelTank();

  void Update() override;

 private:
  VehicleController* Car() const;
};

}  // namespace tr
