#include "game/drive/vehicle_game.h"

#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicle_fuel.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "game/tutorial/truck_tutorial.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(VehicleGame) {
  t.field("TutorialMode", &VehicleGame::TutorialMode);
  t.field("playController", &VehicleGame::playController);
  t.field("truckTutorial", &VehicleGame::truckTutorial);
  t.field("EngineStartDelay", &VehicleGame::EngineStartDelay);
  t.field("EngineSoundDelay", &VehicleGame::EngineSoundDelay);
  t.op("KillOrStartEngine", &VehicleGame::KillOrStartEngine);
  t.op("KillEngine", &VehicleGame::KillEngine);
  t.op("EngineRuns", &VehicleGame::EngineRuns);
  t.routine("EngineSoundFlagCo", &VehicleGame::EngineSoundFlagCo);
}

namespace {

GameObject* FindDescendant(GameObject* root, std::string_view name) {
  if (!root) return nullptr;
  for (Transform* c : root->transform().children()) {
    if (c->gameObject()->name() == name) return c->gameObject();
    if (GameObject* g = FindDescendant(c->gameObject(), name)) return g;
  }
  return nullptr;
}

// Runs f on the controller the jeep reports to: TruckTutorial in tutorial
// mode, PlayController otherwise; nothing without one.
template <class F>
void WithCockpit(const VehicleGame& g, F&& f) {
  if (g.TutorialMode) {
    if (TruckTutorial* t = g.truckTutorial.get()) f(*t);
  } else if (PlayController* p = g.playController.get()) {
    f(*p);
  }
}

}  // namespace

VehicleController* VehicleGame::Car() const { return gameObject()->GetComponent<VehicleController>(); }

// The model's light holders, by the names the jeep models give them.
void VehicleGame::FindLights(VehicleController& car) {
  GameObject* root = car.LightHolder ? car.LightHolder.get() : gameObject();
  const std::pair<const char*, Ref<GameObject>*> lights[] = {
      {"LowHeadLightHodler", &car.LowHeadLights},   {"HighHeadLightHodler", &car.HighHeadLights},
      {"BrakeLightHolder", &car.BrakeLights},       {"ReverseLightHolder", &car.ReverseLights},
      {"LeftIndicatorHolder", &car.LeftIndicatorLights}, {"RightIndicatorHolder", &car.RightIndicatorLights}};
  for (auto [name, slot] : lights) {
    *slot = FindDescendant(root, name);
    SetActive(*slot, false);
  }
}

void VehicleGame::Awake() {
  TutorialMode = Prefs().GetString(prefkey::IsTutorial) == prefkey::Yes;
  if (TutorialMode) truckTutorial = FindObjectOfType<TruckTutorial>();
  else playController = FindObjectOfType<PlayController>();
  VehicleController* car = Car();
  if (!car) return;
  FindLights(*car);
  // The start delay is the cockpit's (EngineRuns), so the package starts at once.
  car->engineStartDelay = 0.0f;
  startPending_ = false;
  car->engineSoundStopped = !car->engineRunningAtStart;
  soundStoppedAfter_ = car->engineSoundStopped;
}

// A driving run's start values: the tank, the stored fuel and the top speed
// from the job selections, and the gauges' ranges.
void VehicleGame::StartDrivingRun(VehicleController& car) {
  PlayController* play = playController.get();
  GameController* gc = GameController::Instance();
  const int jeep = gc ? gc->GetTruckData("CurrentTruck") : 0;
  car.fuelTankCapacity = GameController::ThisTruckTotalFuel;
  car.fuel = Prefs().GetFloat(prefkey::VehicleFuel(jeep));
  if (play->FuelSlider) {
    play->FuelSlider->MaxValue = car.fuelTankCapacity;
    play->FuelSlider->SetValue(car.fuel * 0.5f);
  }
  car.maxspeed = GameController::TruckMaxSpeed;
  // A driving run burns fuel; the gauge, warning and refill sit beside the controller.
  car.useFuelConsumption = true;
  VehicleFuel* fuel = gameObject()->GetComponent<VehicleFuel>();
  if (!fuel) fuel = gameObject()->AddComponent<VehicleFuel>();
  fuel->playController = play;
}

void VehicleGame::Start() {
  VehicleController* car = Car();
  if (!car) return;
  if (!TutorialMode && playController) StartDrivingRun(*car);
  if (TutorialMode && truckTutorial) car->useFuelConsumption = false;
  WithCockpit(*this, [&](auto& c) {
    if (c.EngineRPMSlider) c.EngineRPMSlider->MaxValue = car->maxEngineRPM;
  });
  Report(car->engineRunning());
}

void VehicleGame::Report(bool running) {
  if (reported_ && running == shownRunning_) return;
  reported_ = true;
  shownRunning_ = running;
  WithCockpit(*this, [&](auto& c) { cockpit::ShowEngine(c, running); });
}

void VehicleGame::KillOrStartEngine() {
  VehicleController* car = Car();
  if (!car) return;
  const bool stop = startPending_ || car->engineRunning() || car->engineStarting();
  if (stop) {
    KillEngine();
  } else {
    // The cockpit shows the engine on at once; it runs a moment later.
    startPending_ = true;
    Report(true);
    if (AudioSource* s = car->EngineStartSound.get()) {
      s->Stop();
      s->Play();
    }
    CancelInvoke("EngineRuns");
    Invoke("EngineRuns", EngineStartDelay);
  }
  soundStoppedAfter_ = stop;
  StopCoroutine("EngineSoundFlagCo");
  StartCoroutine("EngineSoundFlagCo");
}

void VehicleGame::KillEngine() {
  VehicleController* car = Car();
  CancelInvoke("EngineRuns");
  startPending_ = false;
  if (!car) return;
  if (AudioSource* s = car->EngineStartSound.get(); s && s->isPlaying()) s->Stop();
  car->KillEngine();
  Report(false);
}

void VehicleGame::EngineRuns() {
  startPending_ = false;
  if (VehicleController* car = Car()) car->StartEngine();
}

Routine VehicleGame::EngineSoundFlagCo() {
  co_await WaitForSecondsRealtime{EngineSoundDelay};
  if (VehicleController* car = Car()) car->engineSoundStopped = soundStoppedAfter_;
}

void VehicleGame::Update() {
  VehicleController* car = Car();
  if (!car) return;
  // The engine may stop without the button (an empty tank) or start without it
  // (a script): the cockpit follows either way.
  const bool running = car->engineRunning() || car->engineStarting() || startPending_;
  if (running != shownRunning_) {
    Report(running);
    soundStoppedAfter_ = !running;
    StopCoroutine("EngineSoundFlagCo");
    StartCoroutine("EngineSoundFlagCo");
  }
  WithCockpit(*this, [&](auto& c) {
    if (c.EngineRPMSlider) c.EngineRPMSlider->SetValue(car->engineRPM());
  });
}

void VehicleGame::FixedUpdate() {
  VehicleController* car = Car();
  if (!car) return;
  WithCockpit(*this, [&](auto& c) {
    if (c.GearSlider) c.GearSlider->SetValue(car->clutch());
    if (!c.IsSeatBeltFastened && !car->engineSoundStopped) cockpit::CheckSeatBelt(c, car->speed);
  });
}

}  // namespace tr
