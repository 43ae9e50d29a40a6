// PlayController's control layout and minimap buttons.
#include "game/audio/audio_controller.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/pref_keys.h"
#include "game/world/minimap.h"
#include "platform/prefs.h"
#include "platform/vehicle.h"

namespace tr {

void PlayController::ChangeControlSide(int LeftOrRight) {
  CurrentControlSide += LeftOrRight;
  if (CurrentControlSide < 1) CurrentControlSide = 2;
  if (CurrentControlSide > 2) CurrentControlSide = 1;
  const bool left = CurrentControlSide == 1;
  if (ControlSideText) ControlSideText->text = left ? "LEFT" : "RIGHT";
  Prefs().SetString(prefkey::ControlSide, left ? "Left" : "Right");
  SetControlBtnsPositions();
  if (AudioController* audio = AudioController::Instance()) audio->PlaySFX("BtnClick");
}

// The driving controls sit on the chosen side; the other side's set is hidden.
void PlayController::SetControlBtnsPositions() {
  const bool left = CurrentControlSide == 1;
  if (LeftControls) LeftControls->SetActive(left);
  if (RightControls) RightControls->SetActive(!left);
}

void PlayController::SetControlBtns(bool arrows, bool steering, bool tilt) {
  const std::pair<Ref<Button>*, bool> buttons[] = {{&ArrowsBtn, arrows}, {&SteeringBtn, steering}, {&TiltBtn, tilt}};
  for (auto [button, chosen] : buttons) {
    if (!*button) continue;
    (*button)->Interactable = !chosen;
    if (auto* outline = (*button)->gameObject()->GetComponent<Outline>())
      outline->EffectColor = chosen ? Color(1, 0, 0, 1) : Color(1, 1, 1, 1);
  }
}

void PlayController::MiniMapNearOrFarSwitch() {
  if (!miniMapFollower) miniMapFollower = FindObjectOfType<MiniMapFollower>();
  if (miniMapFollower) miniMapFollower->SetMiniMapPos();
}

void PlayController::OnBtnClick(std::string name) {
  auto click = [] {
    if (AudioController* audio = AudioController::Instance()) audio->PlaySFX("BtnClick");
  };
  if (OnJobBtnClick(name) || OnViewBtnClick(name)) return;
  if (name == "MiniMapBig") {
    click();
    if (MiniMapBig) MiniMapBig->SetActive(!MiniMapBig->activeSelf());
  } else if (name == "EngineStartOrStop") {
    click();
    GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr;
    if (auto* car = jeep ? jeep->GetComponent<VehicleController>() : nullptr) car->KillOrStartEngine();
  } else if (name == "RefillFuelTank") {
    RefillFuelTank();
  } else if (name == "WatchVideoAd") {
    WatchVideoAd();
  } else if (name == "CloseFuelPopUp") {
    click();
    CloseFuelPopUp();
  }
}

}  // namespace tr
