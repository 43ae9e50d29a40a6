#include "game/drive/drive_mode.h"

#include "game/drive/play_controller.h"
#include "game/drive/vehicle_fuel.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace tr {

TR_REFLECT(DriveModeStart) {
  t.field("DrivingMode", &DriveModeStart::DrivingMode);
  t.field("playController", &DriveModeStart::playController);
}

void DriveModeStart::Awake() {
  DrivingMode = Prefs().GetString(prefkey::IsTutorial) != prefkey::Yes;
  if (DrivingMode) playController = FindObjectOfType<PlayController>();
}

void DriveModeStart::Start() {
  auto* car = gameObject()->GetComponent<VehicleController>();
  // Without a driving run (the test drive, a jeep on its own) the template's values stay.
  if (!DrivingMode || !car || !playController) return;
  GameController* gc = GameController::Instance();
  const int jeep = gc ? gc->GetTruckData("CurrentTruck") : 0;
  car->fuelTankCapacity = GameController::ThisTruckTotalFuel;
  car->fuel = Prefs().GetFloat(prefkey::VehicleFuel(jeep));
  PlayController* play = playController.get();
  if (play->FuelSlider) {
    play->FuelSlider->MaxValue = car->fuelTankCapacity;
    play->FuelSlider->SetValue(car->fuel * 0.5f);
  }
  if (play->EngineRPMSlider) play->EngineRPMSlider->MaxValue = car->maxEngineRPM;
  car->maxspeed = GameController::TruckMaxSpeed;
  // A driving run burns fuel; the game's gauge, warning and refill sit beside the controller.
  car->useFuelConsumption = true;
  VehicleFuel* fuel = gameObject()->GetComponent<VehicleFuel>();
  if (!fuel) fuel = gameObject()->AddComponent<VehicleFuel>();
  fuel->playController = play;
}

TR_REFLECT(CameraFarFromPrefs) {}

std::optional<float> CameraFarFromPrefs::FarClipFor(std::string_view stored) {
  if (stored == "400m") return 400.0f;
  if (stored == "600m") return 600.0f;
  if (stored == "800m") return 800.0f;
  return std::nullopt;
}

void CameraFarFromPrefs::Awake() {
  auto far = FarClipFor(Prefs().GetString(prefkey::CameraFar));
  if (!far) return;
  if (auto* vc = gameObject()->GetComponent<VehicleCamera>()) vc->farClip = *far;
  if (auto* cam = gameObject()->GetComponentInChildren<Camera>(true)) cam->FarClipPlane = *far;
}

}  // namespace tr
