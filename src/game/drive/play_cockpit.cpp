// PlayController's cockpit: the button dispatcher and the buttons that drive
// the jeep (engine, seat belt, lights, indicators, gears, horn, handbrake,
// speed limiter), and the per-frame cockpit (indicator tick, speedometer,
// pedals). The pieces shared with the test drive are in cockpit_parts.h.
#include <cmath>

#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicle_game.h"
#include "game/drive/vehicles_handler.h"
#include "platform/vehicle.h"

namespace tr {

using cockpit::Click;

VehicleGame* PlayController::JeepGame() const {
  GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr;
  return jeep ? jeep->GetComponent<VehicleGame>() : nullptr;
}

VehicleCamera* PlayController::FollowCamera() const { return FindObjectOfType<VehicleCamera>(); }

void PlayController::OnBtnClick(std::string name) {
  if (OnJobBtnClick(name)) return;
  if (OnCockpitBtnClick(name)) return;
  if (OnViewBtnClick(name)) return;
  if (name == "MiniMapBig") {
    Click();
    if (MiniMapBig) MiniMapBig->SetActive(!MiniMapBig->activeSelf());
  } else if (name == "RefillFuelTank") {
    RefillFuelTank();
  } else if (name == "WatchVideoAd") {
    WatchVideoAd();
  } else if (name == "CloseFuelPopUp") {
    Click();
    CloseFuelPopUp();
  }
}

bool PlayController::OnCockpitBtnClick(const std::string& name) {
  VehicleController* car = JeepController();
  if (name == "Horn") {
    cockpit::Horn(HornAudioSource, HornClips);
  } else if (name == "Light") {
    Click();
    cockpit::NextLightState(*this, car);
  } else if (name == "HazardLight" || name == "LeftIndicator" || name == "RightIndicator") {
    Click();
    const IndicatorState button = name == "HazardLight"     ? IndicatorState::All
                                  : name == "LeftIndicator" ? IndicatorState::Left
                                                            : IndicatorState::Right;
    if (car) car->indicatorsOn = cockpit::NextIndicator(car->indicatorsOn, button);
  } else if (name == "EngineStartOrStop") {
    Click();
    if (VehicleGame* engine = JeepGame()) engine->KillOrStartEngine();
  } else if (name == "SeatBelt") {
    cockpit::FastenSeatBelt(*this);
  } else if (name == "Drive") {
    StopCoroutine("ReverseLightCo");
    Click();
    SelectGear(1);
  } else if (name == "Reverse") {
    Click();
    SelectGear(-1);
    StartCoroutine("ReverseLightCo");
  } else if (name == "SpeedChangeHolder") {
    Click();
    cockpit::ToggleSpeedLimiter(*this, car);
  } else {
    return false;
  }
  return true;
}

// Drive hides the jeep's reverse lights; reverse blinks them (ReverseLightCo).
void PlayController::SelectGear(int direction) {
  VehicleController* car = JeepController();
  cockpit::SelectGear(*this, car, FollowCamera(), direction);
  if (direction > 0 && car) SetActive(car->ReverseLights, false);
}

Routine PlayController::ReverseLightCo() {
  while (true) {
    if (VehicleController* car = JeepController()) SetActive(car->ReverseLights, true);
    co_await WaitForSeconds{0.5f};
    if (VehicleController* car = JeepController()) SetActive(car->ReverseLights, false);
    co_await WaitForSeconds{0.5f};
  }
}

Routine PlayController::FastenSeatBeltCo() { return cockpit::SeatBeltChime(SeatBeltAudioSource, SeatBeltWarning, 4.0f); }

Routine PlayController::SeatBeltBlinking() { return cockpit::BlinkRedWhite(SeatbeltImage, 0.5f); }

// The gas pedal: while the engine runs it closes the fuel pop-up; while it is
// off the hint arrow points at the engine button (unless the tank is empty,
// when the pop-up says what to do).
void PlayController::OnGasPressedCheckIsEngineStart() {
  if (isEngineRunning) {
    if (FuelPopUp && FuelPopUp->activeSelf()) FuelPopUp->SetActive(false);
    return;
  }
  VehicleController* car = JeepController();
  if (car && car->fuel != 0.0f) cockpit::ShowEngineHint(*this);
}

// The handbrake also lights the jeep's brake lights while held.
void PlayController::OnHandBrakeDown() {
  VehicleController* car = JeepController();
  cockpit::HandBrakeDown(*this, car);
  if (car) SetActive(car->BrakeLights, true);
}

Routine PlayController::ApplyBreakCo() {
  VehicleController* car = JeepController();
  return cockpit::DampingRamp(car ? car->rigid() : nullptr, 0.5f);
}

void PlayController::OnHandBrakeUp() {
  VehicleController* car = JeepController();
  cockpit::HandBrakeUp(*this, car);
  if (car) SetActive(car->BrakeLights, false);
}

void PlayController::ChangeTruckSpeed(int value) { cockpit::StepMaxSpeed(*this, JeepController(), value, 3, 3.0f); }

// Every frame while the cockpit shows: the indicator tick, the speedometer
// and the pedals.
void PlayController::UpdateCockpit() {
  if (!PlayPanel || !PlayPanel->activeInHierarchy()) return;
  VehicleController* car = JeepController();
  cockpit::IndicatorTick(car, IndicatorAudioSource.get());
  if (SpeedometerText && car) {
    const std::string kmh = std::to_string(static_cast<int>(std::lround(std::fabs(car->speed))));
    if (SpeedometerText->text != kmh) SpeedometerText->text = kmh;
  }
  cockpit::FollowPedals(*this, handbrakeHeld_, gasPedalHeld_);
  KeepControlsClearOfBanners();
}

}  // namespace tr
