// The script step "job": the job selections a run of "PlayMode" starts with
// when no menu chose them (tests, developers; the game's --job option runs
// the same step):
//   job start=Quarry,destination=Mine,trailer=2,jeep=3
// Keys left out keep their defaults: Farmstead to Village, trailer 1, jeep 1.
// The jeep's tank capacity and top speed come from its template, and its
// tank is filled once when no fuel is stored for it, as the menu does. Such a
// run counts as one after the tutorial ("IsTutorial" becomes "No").
#include <array>
#include <fstream>
#include <sstream>

#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace tr {

namespace {

constexpr std::array<std::string_view, 6> kLocations = {"Farmstead", "Quarry", "Sawmill", "Harbour", "Village", "Mine"};
constexpr int kJeeps = 6;
constexpr int kTrailers = 3;

bool IsLocation(std::string_view n) {
  for (std::string_view l : kLocations)
    if (l == n) return true;
  return false;
}

bool ParseNumber(const std::string& text, int lo, int hi, int* out) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::stoi(text);
  return *out >= lo && *out <= hi;
}

// Tank capacity and top speed set on the jeep template's vehicle controller.
bool JeepSpecs(int number, float* tank, float* top, std::string* error) {
  const std::string path = App::contentPath() + "/resources/Vehicles/Vehicle (" + std::to_string(number) + ").json";
  std::ifstream in(path);
  if (!in) {
    *error = "no jeep template " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Json doc = Json::parse(text.str(), nullptr, false, true);
  if (doc.is_discarded() || !doc.contains("objects") || !doc["objects"].is_array() || doc["objects"].empty()) {
    *error = "damaged jeep template " + path;
    return false;
  }
  for (const Json& c : doc["objects"][0].value("components", Json::array())) {
    if (!c.is_object() || c.value("type", "") != "VehicleController") continue;
    const Json& cap = c.contains("fuelTankCapacity") ? c["fuelTankCapacity"] : Json(60.0);
    const Json& speed = c.contains("maxspeed") ? c["maxspeed"] : Json(80.0);
    if (!cap.is_number() || !speed.is_number()) break;
    *tank = cap.get<float>();
    *top = speed.get<float>();
    return true;
  }
  *error = "jeep template " + path + " has no usable VehicleController";
  return false;
}

std::string ApplyJob(const std::vector<std::string>& args) {
  std::string start = "Farmstead", destination = "Village";
  int trailer = 1, jeep = 1;
  std::string all;
  for (const std::string& a : args) all += (all.empty() ? "" : ",") + a;
  std::stringstream items(all);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos) return "job: expected key=value, got '" + item + "'";
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "start" || key == "destination") {
      if (!IsLocation(value)) return "job: unknown location '" + value + "'";
      (key == "start" ? start : destination) = value;
    } else if (key == "trailer") {
      if (!ParseNumber(value, 1, kTrailers, &trailer)) return "job: trailer must be 1 to 3, got '" + value + "'";
    } else if (key == "jeep") {
      if (!ParseNumber(value, 1, kJeeps, &jeep)) return "job: jeep must be 1 to 6, got '" + value + "'";
    } else {
      return "job: unknown key '" + key + "' (start, destination, trailer, jeep)";
    }
  }
  if (start == destination) return "job: start and destination are both " + start;
  float tank = 0, top = 0;
  std::string error;
  if (!JeepSpecs(jeep, &tank, &top, &error)) return "job: " + error;
  GameController* gc = GameController::Instance();
  if (!gc) return "job: no game state";
  std::vector<bool> unlocked(kJeeps, false);
  unlocked[0] = true;
  try {
    gc->PopulateTrucksData(kJeeps, unlocked);
    gc->SetCurrentTruck(jeep - 1);
  } catch (const SaveFileError& e) {
    return std::string("job: ") + e.what();
  }
  GameController::StartingLocation = start;
  GameController::DestinationLocation = destination;
  GameController::CurrentTrailer = trailer;
  GameController::ThisTruckTotalFuel = tank;
  GameController::TruckMaxSpeed = top;
  // A run started without the menu is one after the tutorial, as every run from the menu is.
  if (Prefs().GetString(prefkey::IsTutorial) != prefkey::No) Prefs().SetString(prefkey::IsTutorial, prefkey::No);
  const std::string fuelKey = prefkey::VehicleFuel(jeep - 1);
  if (!Prefs().HasKey(fuelKey)) Prefs().SetFloat(fuelKey, tank);
  Log("job: " + start + " to " + destination + ", trailer " + std::to_string(trailer) + ", jeep " + std::to_string(jeep));
  return "";
}

[[maybe_unused]] const bool kJobCommand = [] {
  RegisterScriptCommand("job", ApplyJob);
  return true;
}();

}  // namespace
}  // namespace tr
