/*
 * Fills the job entries' texts and manages the loads on the trailer, which are matched by object
 * name. ShowCargo only switches loads on and off and can be called repeatedly while choosing;
 * SetupCargo is final, since it destroys the loads that were not picked. In "Easy" it also starts
 * the routine that removes the kept load's bodies.
 */
#include "game/world/cargo.h"

#include "game/state/game_controller.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace tr {

std::string CargoName(CargoItems item) {
  const auto& names = EnumNames<CargoItems>::names;
  // A negative value turns into a huge index, so the size check below covers both ends; Bricks,
  // with value 2, gives "Bricks".
  const auto i = static_cast<size_t>(item);
  return i < names.size() ? std::string(names[i]) : std::string();
}

TR_REFLECT(JobDetail) {
  t.field("cargoItems", &JobDetail::cargoItems);
  t.field("JobReward", &JobDetail::JobReward);
}

void JobDetail::Awake() {
  GameObject* details = gameObject()->FindChild("JobDetails");
  if (!details) return;
  // A missing child or one without a Text is skipped, so a panel may leave out some of these
  // texts.
  auto set = [details](const char* child, const std::string& value) {
    if (GameObject* g = details->FindChild(child))
      if (auto* text = g->GetComponent<Text>()) text->text = value;
  };
  set("LocationFromText", GameController::StartingLocation);
  set("LocationToText", GameController::DestinationLocation);
  set("RewardText", std::to_string(JobReward));
}

TR_REFLECT(VehicleCargoSetup) {
  t.field("MyCargoItems", &VehicleCargoSetup::MyCargoItems);
  t.field("CargoSelectionCamera", &VehicleCargoSetup::CargoSelectionCamera);
  t.op("ShowCargo", &VehicleCargoSetup::ShowCargo);
  t.op("SetupCargo", &VehicleCargoSetup::SetupCargo);
  t.routine("ModeSetupCo", &VehicleCargoSetup::ModeSetupCo);
}

void VehicleCargoSetup::ShowCargo(std::string cargoname) {
  // Everything is hidden first, so a name that matches no load leaves the trailer empty.
  for (const Ref<GameObject>& g : MyCargoItems)
    if (g) g->SetActive(false);
  for (const Ref<GameObject>& g : MyCargoItems)
    if (g && g->name() == cargoname) g->SetActive(true);
}

// The chosen load stays, every other one is destroyed; in "Easy" its pieces
// lose their bodies 2 s later and ride as fixed parts of the trailer.
void VehicleCargoSetup::SetupCargo(std::string cargoitemname) {
  for (const Ref<GameObject>& g : MyCargoItems) {
    if (!g) continue;
    if (g->name() == cargoitemname) {
      g->SetActive(true);
      if (GameController::ToughOrEasyMode == "Easy") StartCoroutine(ModeSetupCo(g.get()));
    } else {
      Destroy(g.get());
    }
  }
}

Routine VehicleCargoSetup::ModeSetupCo(GameObject* CargoItem) {
  // The reference is tested again after the wait, because the load may be destroyed during those 2
  // seconds.
  Ref<GameObject> item = CargoItem;
  co_await WaitForSecondsRealtime{2.0f};
  if (!item) co_return;
  for (Rigidbody* body : item->GetComponentsInChildren<Rigidbody>()) Destroy(body);
}

}  // namespace tr
