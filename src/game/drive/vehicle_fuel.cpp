#include "game/drive/vehicle_fuel.h"

#include "game/drive/play_controller.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"
#include "platform/vehicle.h"

namespace tr {

TR_REFLECT(VehicleFuel) {
  t.field("playController", &VehicleFuel::playController);
  t.field("LowFuelLevel", &VehicleFuel::LowFuelLevel);
  t.field("fuelWarningStarted", &VehicleFuel::fuelWarningStarted);
  t.op("RefillFuelTank", &VehicleFuel::RefillFuelTank);
}

VehicleController* VehicleFuel::Car() const { return gameObject()->GetComponent<VehicleController>(); }

void VehicleFuel::RefillFuelTank() {
  VehicleController* car = Car();
  if (!car) return;
  car->fuel = GameController::ThisTruckTotalFuel;
  GameController* gc = GameController::Instance();
  Prefs().SetFloat(prefkey::VehicleFuel(gc ? gc->GetTruckData("CurrentTruck") : 0), car->fuel);
}

void VehicleFuel::Update() {
  VehicleController* car = Car();
  PlayController* play = playController.get();
  if (!car || !play) return;
  // The gauge's range is the tank capacity, so a full tank fills half of it.
  if (play->FuelSlider) play->FuelSlider->SetValue(car->fuel * 0.5f);
  // The warning waits for the cockpit, whose icon blinks and sounds the alarm.
  const bool cockpitShown = play->PlayPanel && play->PlayPanel->activeInHierarchy();
  if (cockpitShown && !fuelWarningStarted && car->fuel > 0.0f && car->fuel <= LowFuelLevel) {
    fuelWarningStarted = true;
    play->StartCoroutine("FuelWarningCo");
  }
}

}  // namespace tr
