/*
 * Reports the jeep's state to the test drive's controller, provided the stored flag was on when
 * the component awoke. Awake finds that controller, Start sets the gauge's range and pushes the
 * first engine state, Update refreshes the engine display, and FixedUpdate feeds the clutch gauge
 * and runs the seat-belt check. Without tutorial mode, the TruckTutorial or a vehicle controller,
 * the steps after Awake return at once.
 */
#include "game/tutorial/tutorial_vehicle.h"

#include "game/state/pref_keys.h"
#include "game/tutorial/truck_tutorial.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(TutorialVehicleMode) {
  t.field("TutorialMode", &TutorialVehicleMode::TutorialMode);
  t.field("truckTutorial", &TutorialVehicleMode::truckTutorial);
}

VehicleController* TutorialVehicleMode::car() const { return gameObject()->GetComponent<VehicleController>(); }

void TutorialVehicleMode::Awake() {
  TutorialMode = Prefs().GetString(prefkey::IsTutorial) == prefkey::Yes;
  if (TutorialMode) truckTutorial = FindObjectOfType<TruckTutorial>();
}

void TutorialVehicleMode::Start() {
  VehicleController* c = car();
  if (!TutorialMode || !truckTutorial || !c) return;
  c->useFuelConsumption = false;
  if (truckTutorial->EngineRPMSlider) truckTutorial->EngineRPMSlider->MaxValue = c->maxEngineRPM;
  shownRunning_ = !c->engineRunning();  // forces the first report
  ShowEngine(c->engineRunning());
}

void TutorialVehicleMode::ShowEngine(bool running) {
  // Update calls this every frame, so the scene objects are touched only when the state changes.
  if (running == shownRunning_) return;
  shownRunning_ = running;
  TruckTutorial* tut = truckTutorial.get();
  SetActive(tut->EngineOff, !running);
  SetActive(tut->EngineOn, running);
  tut->isEngineRunning = running;
  // The arrow goes away once the engine runs and is not brought back here when it stops.
  if (running) SetActive(tut->EngineArrowIndicator, false);
}

void TutorialVehicleMode::Update() {
  VehicleController* c = car();
  if (!TutorialMode || !truckTutorial || !c) return;
  ShowEngine(c->engineRunning());
  if (truckTutorial->EngineRPMSlider) truckTutorial->EngineRPMSlider->SetValue(c->engineRPM());
}

// The seat belt is checked while it is open and the engine sound is on: above
// 10 km/h the warning sounds and the icon blinks, at 10 km/h or less they stop.
void TutorialVehicleMode::FixedUpdate() {
  VehicleController* c = car();
  if (!TutorialMode || !truckTutorial || !c) return;
  TruckTutorial* tut = truckTutorial.get();
  if (tut->GearSlider) tut->GearSlider->SetValue(c->clutch());
  if (tut->IsSeatBeltFastened || c->engineSoundStopped) return;
  if (c->speed > 10.0f) {
    // The flag starts the routines once per crossing: at 12 km/h over many steps in a row, only
    // the first step starts them.
    if (!tut->IsCheckingSeatBelt) {
      tut->IsCheckingSeatBelt = true;
      tut->StartCoroutine("FastenSeatBeltCo");
      tut->StartCoroutine("SeatBeltBlinking");
    }
  } else if (tut->IsCheckingSeatBelt) {
    tut->IsCheckingSeatBelt = false;
    tut->StopCoroutine("FastenSeatBeltCo");
    tut->StopCoroutine("SeatBeltBlinking");
    // Blinking may stop on either colour, so the icon is put back to red.
    if (tut->SeatbeltImage) tut->SeatbeltImage->color = Color(1, 0, 0, 1);
  }
}

}  // namespace tr
