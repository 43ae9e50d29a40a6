// The script step "autopilot trailer|cargo|finish": drives that leg of the
// job and holds the script until the jeep arrives (the trailer hitched, the
// cargo panel open, the parking ring running), or fails with the reason.
#include <cmath>
#include <cstdio>

#include "game/drive/autopilot.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"
#include "platform/vehicle.h"
#include "platform/engine.h"

namespace tr {
namespace {

ScriptProgress AutopilotStep(const std::vector<std::string>& args, bool first, std::string* error) {
  bool ok = false;
  const Autopilot::Leg leg = Autopilot::LegFromName(args.size() == 1 ? args[0] : "", &ok);
  if (!ok) {
    *error = "autopilot needs trailer, cargo or finish";
    return ScriptProgress::Failed;
  }
  Autopilot* pilot = FindObjectOfType<Autopilot>();
  if (first) {
    if (!pilot) pilot = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
    if (!pilot->Begin(leg, error)) return ScriptProgress::Failed;
  }
  if (!pilot) {
    *error = "autopilot: the driving run ended before the jeep arrived";
    return ScriptProgress::Failed;
  }
  switch (pilot->status()) {
    case Autopilot::Status::Arrived: {
      char line[160];
      std::snprintf(line, sizeof line, "autopilot: %s reached, %.0f m in %.1f s of game time", args[0].c_str(), pilot->distance(),
                    pilot->drivingTime());
      Log(line);
      return ScriptProgress::Done;
    }
    case Autopilot::Status::Failed:
      *error = "autopilot " + args[0] + ": " + pilot->failure();
      return ScriptProgress::Failed;
    default: return ScriptProgress::Running;
  }
}

// `expect payout`: the job driven to the finish paid by the formula, and the
// saved gold grew by exactly that from what it was when the leg began.
ScriptCheck Payout(const std::vector<ScriptWord>& args, std::string* what) {
  if (!args.empty()) {
    *what = "payout takes no words";
    return ScriptCheck::Bad;
  }
  Autopilot* pilot = FindObjectOfType<Autopilot>();
  PlayController* play = FindObjectOfType<PlayController>();
  GameController* gc = GameController::Instance();
  if (!pilot || !play || !gc || pilot->goldBeforeFinish() < 0) {
    *what = "no job driven to the finish by the autopilot";
    return ScriptCheck::Fails;
  }
  const int formula = GameController::JobRewardAmount + play->StoppedAtCheckPointReward + play->OnTimeBonus -
                      play->NotStoppedAtCheckPointReward - play->RecklessDeduction;
  const int saved = gc->GetTotalCash();
  if (play->TotalJobGold != formula || saved != pilot->goldBeforeFinish() + formula) {
    *what = "paid " + std::to_string(play->TotalJobGold) + " (formula " + std::to_string(formula) + "), saved gold " +
            std::to_string(saved) + " from " + std::to_string(pilot->goldBeforeFinish());
    return ScriptCheck::Fails;
  }
  Log("payout: paid " + std::to_string(formula) + ", saved gold " + std::to_string(saved));
  return ScriptCheck::Holds;
}

// `expect fuel-stored`: the jeep of the run holds the fuel stored for it (as a
// run starts on what the last one left, or as a finished job stored it), and
// less than a full tank.
ScriptCheck FuelStored(const std::vector<ScriptWord>& args, std::string* what) {
  if (!args.empty()) {
    *what = "fuel-stored takes no words";
    return ScriptCheck::Bad;
  }
  auto* vehicles = FindObjectOfType<GamePlayVehiclesHandler>();
  auto* car = vehicles && vehicles->Vehicle ? vehicles->Vehicle->GetComponent<VehicleController>() : nullptr;
  GameController* gc = GameController::Instance();
  if (!car || !gc) {
    *what = "no jeep in a driving run";
    return ScriptCheck::Fails;
  }
  const std::string key = prefkey::VehicleFuel(gc->GetTruckData("CurrentTruck"));
  const float stored = Prefs().GetFloat(key);
  if (!Prefs().HasKey(key) || std::fabs(stored - car->fuel) > 0.01f || car->fuel >= car->fuelTankCapacity) {
    *what = "the jeep has " + std::to_string(car->fuel) + " of " + std::to_string(car->fuelTankCapacity) + ", " + key + " is " +
            (Prefs().HasKey(key) ? std::to_string(stored) : "missing");
    return ScriptCheck::Fails;
  }
  return ScriptCheck::Holds;
}

[[maybe_unused]] const bool kAutopilotStep = [] {
  RegisterScriptCondition("payout", Payout);
  RegisterScriptCondition("fuel-stored", FuelStored);
  RegisterScriptTask("autopilot", AutopilotStep);
  return true;
}();

}  // namespace
}  // namespace tr
