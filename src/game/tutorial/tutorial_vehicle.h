// The jeep's side of the test drive: the vehicle controller's tutorial mode.
#pragma once

#include "platform/engine.h"
#include "platform/vehicle.h"

namespace tr {

class TruckTutorial;

// On the tutorial's jeep, beside its vehicle controller. When created it reads
// the stored "IsTutorial"; while that is "Yes" it reports to the scene's
// TruckTutorial: the engine indicators, the engine-speed and clutch gauges and
// the seat-belt check. It does nothing with fuel.
class TutorialVehicleMode : public Component {
  TR_COMPONENT(TutorialVehicleMode, Component)
  bool TutorialMode = false;
  Ref<TruckTutorial> truckTutorial;

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  VehicleController* car() const;
  void ShowEngine(bool running);
  bool shownRunning_ = false;
};

}  // namespace tr
