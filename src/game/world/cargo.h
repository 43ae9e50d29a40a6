// Cargo on the trailer and the jobs of the cargo-selection panel:
// CargoItems (the 29 kinds, travelling as their names), JobDetail (one entry
// of the panel: a cargo kind and its reward) and VehicleCargoSetup (the
// trailer's loads: previewed while the player picks, then the chosen one kept
// and, in "Easy", fixed to the trailer).
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace tr {

enum class CargoItems {
  Apple, Barriercylinder, Bricks, CableReel, CargoBox, Gabion, GasCylinder, Lemon, MilkBottle, MoneyPack,
  OilBarrel, Plywood, Pumpkin, Rice, RoundBale, SeedBag, SimpleBarrel, SquareBale, StrawBales, Tjabo,
  WaterMelon, Wheat, WoodBarrel, WoodBeam, WoodenCrate, WoodLogsOne, WoodLogsTwo, WoodLumber, WoodLumber2
};
TR_ENUM(CargoItems, "Apple", "Barriercylinder", "Bricks", "CableReel", "CargoBox", "Gabion", "GasCylinder", "Lemon",
        "MilkBottle", "MoneyPack", "OilBarrel", "Plywood", "Pumpkin", "Rice", "RoundBale", "SeedBag", "SimpleBarrel",
        "SquareBale", "StrawBales", "Tjabo", "WaterMelon", "Wheat", "WoodBarrel", "WoodBeam", "WoodenCrate",
        "WoodLogsOne", "WoodLogsTwo", "WoodLumber", "WoodLumber2");
std::string CargoName(CargoItems item);

// Fills its "JobDetails" texts (from, to, reward) once, when created.
class JobDetail : public Component {
  TR_COMPONENT(JobDetail, Component)
  CargoItems cargoItems = CargoItems::Apple;
  int JobReward = 900;
  void Awake() override;
};

class VehicleCargoSetup : public Component {
  TR_COMPONENT(VehicleCargoSetup, Component)
  std::vector<Ref<GameObject>> MyCargoItems;
  Ref<GameObject> CargoSelectionCamera;
  void ShowCargo(std::string cargoname);
  void SetupCargo(std::string cargoitemname);
  Routine ModeSetupCo(GameObject* CargoItem);
};

}  // namespace tr
