// The game's half of the jeep's vehicle controller. The controller (the
// vehicle package) keeps the physics: engine, gearbox, wheels, speed, the fuel
// level and its burn, the indicator blink and the hit count. This component,
// beside it on every jeep, carries what the game adds:
//   - the mode: reads the stored "IsTutorial" when created and looks up the
//     driving controller (PlayController) or, in tutorial mode, TruckTutorial;
//   - the jeep's named light objects, found and hidden when created and handed
//     to the controller;
//   - the cockpit's engine toggle: the indicators at once, the start sound,
//     the engine running 1 s later (game time), and the engine-sound stop flag
//     set or cleared 1.5 s after each toggle (real time);
//   - the gauges (revolutions every frame, clutch every physics step) and the
//     seat-belt check every physics step;
//   - in a driving run, the start values from the job selections and the
//     stored fuel, and the fuel duties (VehicleFuel).
// Hard hits are TruckPlayer's (they cost the driving controller gold).
#pragma once

#include "platform/engine.h"
#include "platform/vehicle.h"

namespace tr {

class PlayController;
class TruckTutorial;

class VehicleGame : public Component {
  TR_COMPONENT(VehicleGame, Component)
  bool TutorialMode = false;
  Ref<PlayController> playController;
  Ref<TruckTutorial> truckTutorial;
  float EngineStartDelay = 1.0f;  // seconds of game time from the toggle to a running engine
  float EngineSoundDelay = 1.5f;  // seconds of real time from a toggle to the sound flag's change

  // The cockpit's engine button: starts the engine when it is off, stops it
  // when it runs or is starting.
  void KillOrStartEngine();
  // Stops the engine at once (also a start under way), as the job's end does.
  void KillEngine();
  bool engineStartPending() const { return startPending_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // Internal: the delayed start and the sound flag's delayed change.
  void EngineRuns();
  Routine EngineSoundFlagCo();

 private:
  VehicleController* Car() const;
  void FindLights(VehicleController& car);
  void StartDrivingRun(VehicleController& car);
  void Report(bool running);
  bool shownRunning_ = false;
  bool reported_ = false;
  bool startPending_ = false;
  bool soundStoppedAfter_ = true;
};

}  // namespace tr
