// PlayController's start-up: StartingCo builds the run behind the loading
// panel (world, trailer, jeep, controls, sky) and then shows the cockpit.
#include <cmath>

#include "game/ads/ads_manager.h"
#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/environment/environment_tables.h"
#include "game/services/firebase_manager.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "game/ui/control_kind.h"
#include "game/world/vehicle_parts.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "platform/tween.h"

namespace tr {

namespace {
using cockpit::Show;
}  // namespace

void PlayController::Progress(int value) {
  if (LoadingSlider) LoadingSlider->SetValue(static_cast<float>(value));
  ProgressShown.push_back(value);
}

// The trailer stands at the start's marker, raised by its ydiff and turned as
// the marker is turned within its parent. It is created in place, so that its
// body starts there.
void PlayController::PlaceTrailer() {
  const std::string path = "Trailers/Trailer" + std::to_string(GameController::CurrentTrailer);
  Transform* marker = CargoTrailerPositions ? CargoTrailerPositions->transform().Find(GameController::StartingLocation) : nullptr;
  GameObject* trailer = nullptr;
  if (marker) {
    trailer = Instantiate(path, marker->position(), marker->localRotation());
    auto* parts = trailer ? trailer->GetComponent<TrailerScriptUpdated>() : nullptr;
    if (parts) trailer->transform().setPosition(marker->position() + Vec3(0, parts->ydiff, 0));
  } else {
    trailer = Instantiate(path);
  }
  Trailer = trailer;
  if (trailer) trailer->SetActive(true);
}

void PlayController::SetSkyFromStoredValues() {
  if (Sky* sky = Sky::Current()) environment::ApplyStoredEnvironment(*sky);
}

void PlayController::ShowBigMapMarkers() {
  for (const Ref<GameObject>& marker : MiniMapBigLocations) {
    if (!marker) continue;
    const char* label = nullptr;
    if (marker->name() == GameController::StartingLocation) label = "START";
    else if (marker->name() == GameController::DestinationLocation) label = "FINISH";
    if (!label) continue;
    marker->SetActive(true);
    if (GameObject* t = marker->FindChild("Text"))
      if (auto* text = t->GetComponent<Text>()) text->text = label;
  }
}

Routine PlayController::StartingCo() {
  // 0. The world.
  Show(LoadingPanel, true);
  Progress(10);
  if (GameObject* env = Instantiate("GamePlay/Environment")) {
    env->setName("Environment");
    env->SetActive(true);
    Environment = env;
  }
  Progress(25);
  co_await WaitForSecondsRealtime{0.1f};
  // 1-3.
  Progress(40);
  co_await WaitForSecondsRealtime{0.1f};
  Progress(50);
  co_await WaitForSecondsRealtime{0.1f};
  Progress(65);
  co_await WaitForSecondsRealtime{0.1f};
  // 4. The minimap.
  Show(MiniMapBase, true);
  Progress(70);
  co_await WaitForSecondsRealtime{0.1f};
  // 5. Controls, trailer and jeep.
  if (steeringWheelController) {
    steeringWheelController->angle = 0.0f;
    steeringWheelController->pointerId = -1;
  }
  PreferenceStore& prefs = Prefs();
  CurrentControlSide = prefs.GetString(prefkey::ControlSide) == "Left" ? 1 : 2;
  ChangeControlSide(0);
  // The stored kind marks its button and, for a run started without the menu
  // (which sets it), the vehicle input mode; the controls follow the mode.
  if (auto mode = controlkind::ModeFor(prefs.GetString(prefkey::SteeringControl))) {
    SetControlBtns(*mode == InputMode::TouchButtons, *mode == InputMode::SteeringWheel, *mode == InputMode::Tilt);
    Input::setMode(*mode);
  }
  SetControlSides();
  SetControlBtnsPositions();
  PlaceTrailer();
  if (_GamePlayVehiclesHandler) _GamePlayVehiclesHandler->SetUpVehicle();
  Progress(75);
  co_await WaitForSecondsRealtime{0.1f};
  // 6. Prices, gold and the on-time bonus.
  if (RefillAmountText) RefillAmountText->text = "REFILL WITH " + std::to_string(ReFillFuelTankAmount) + " GOLD";
  UpdateCash();
  OnTimeBonus = Random::Range(10, 50);
  Progress(90);
  co_await WaitForSecondsRealtime{0.1f};
  // 7. The sky from the stored time of day, season and weather.
  Progress(100);
  SetSkyFromStoredValues();
  // What the cockpit, its panels and the world draw is loaded while the panel
  // waits, so the first frames of the drive and the panels' first showing do
  // not stop for pictures and font sizes.
  for (GameObject* root : RootObjects()) Graphics::Prewarm(root);
  co_await WaitForSecondsRealtime{2.0f};
  // 8. The cockpit.
  Show(LoadingPanel, false);
  Show(PlayPanel, true);
  ShowBigMapMarkers();
  ShowCamera360Hint();
  if (GameController::IsRestarting) {
    GameController::IsRestarting = false;
    FillJobDetails();
    Show(PlayPanel, true);
  }
  FirebaseManager* services = FirebaseManager::Instance();
  if (services && !services->IsOffline)
    if (AdsManager* ads = AdsManager::Instance()) ads->StartCoroutine("CheckInternetConnectionCo");
}

}  // namespace tr
