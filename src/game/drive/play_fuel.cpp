// PlayController's fuel: the low-fuel warning, the empty-tank pop-up, the
// fuel stations' pop-up, refuelling with gold and gold for a rewarded video
// ("PlayFreeCash"). The jeep's VehicleFuel shows the gauge and fills the tank.
// The routines here wait in real time, so they run on while the game is paused.
#include "game/ads/ads_manager.h"
#include "game/audio/audio_controller.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicle_fuel.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/game_controller.h"
#include "platform/audio.h"
#include "platform/vehicle.h"

namespace tr {

namespace {

const Color kFuelRed{1, 0, 0, 1};
const Color kFuelWhite{1, 1, 1, 1};

void PlaySfx(const char* name) {
  if (AudioController* audio = AudioController::Instance()) audio->PlaySFX(name);
}

}  // namespace

void PlayController::Update() {
  UpdateCockpit();
  CheckEmptyTank();
}

// An empty tank opens the pop-up once; only a refill lets it open again. A
// run that starts on an empty tank opens it when the cockpit shows, not
// behind the loading panel.
void PlayController::CheckEmptyTank() {
  if (!PlayPanel || !PlayPanel->activeInHierarchy()) return;
  GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr;
  auto* car = jeep && jeep->activeInHierarchy() ? jeep->GetComponent<VehicleController>() : nullptr;
  if (!car || car->fuel != 0.0f || IsFuelPopUpCoCalled) return;
  IsFuelPopUpCoCalled = true;
  StartCoroutine("FuelPopUpCo");
}

void PlayController::SetFuelAlarm(bool playing) {
  AudioSource* alarm = FuelImage ? FuelImage->gameObject()->GetComponent<AudioSource>() : nullptr;
  if (!alarm) return;
  if (playing)
    alarm->Play();
  else
    alarm->Stop();
}

Routine PlayController::FuelWarningCo() {
  SetFuelAlarm(true);
  for (;;) {
    if (FuelImage) FuelImage->color = kFuelRed;
    co_await WaitForSecondsRealtime{0.5f};
    if (FuelImage) FuelImage->color = kFuelWhite;
    co_await WaitForSecondsRealtime{0.5f};
  }
}

Routine PlayController::FuelPopUpCo() {
  UpdateCash();
  SetFuelAlarm(true);
  // An empty tank leaves only the refill and the video: a close button left
  // over from a fuel station would hide the pop-up for good.
  if (FuelPopUpCloseBtn) FuelPopUpCloseBtn->SetActive(false);
  if (FuelPopUp) FuelPopUp->SetActive(true);
  for (int i = 0; i < 2; ++i) {
    if (FuelImage) FuelImage->color = kFuelRed;
    co_await WaitForSecondsRealtime{0.5f};
    if (FuelImage) FuelImage->color = kFuelWhite;
    co_await WaitForSecondsRealtime{0.5f};
  }
  // The icon stays red until a refill.
  if (FuelImage) FuelImage->color = kFuelRed;
  SetFuelAlarm(false);
}

void PlayController::OpenFuelStation() {
  if (FuelPopUpCloseBtn) FuelPopUpCloseBtn->SetActive(true);
  if (FuelPopUp) FuelPopUp->SetActive(true);
}

void PlayController::CloseFuelPopUp() {
  if (FuelPopUp) FuelPopUp->SetActive(false);
  if (FuelPopUpCloseBtn) FuelPopUpCloseBtn->SetActive(false);
}

void PlayController::RefillFuelTank() {
  PlaySfx("BtnClick");
  GameController* gc = GameController::Instance();
  const int gold = gc ? gc->GetTotalCash() : 0;
  if (!gc || gold < ReFillFuelTankAmount) {
    PlaySfx("Error");
    if (FuelRefilledOrNOtText) FuelRefilledOrNOtText->text = "NOT ENOUGH GOLD.\nWatch a video ad to earn gold.";
  } else {
    gc->SetTotalCash(gold - ReFillFuelTankAmount);
    UpdateCash();
    GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr;
    if (auto* fuel = jeep ? jeep->GetComponent<VehicleFuel>() : nullptr) fuel->RefillFuelTank();
    if (FuelRefilledOrNOtText) FuelRefilledOrNOtText->text = "FUEL TANK REFILLED";
    PlaySfx("Achievement");
    if (FuelPopUp) FuelPopUp->SetActive(false);
    if (FuelImage) FuelImage->color = kFuelWhite;
    SetFuelAlarm(false);
    IsFuelPopUpCoCalled = false;
    StopCoroutine("FuelWarningCo");
  }
  ShowFuelStatus();
}

void PlayController::WatchVideoAd() {
  PlaySfx("BtnClick");
  PlaySfx("BtnClick");
  if (AdsManager* ads = AdsManager::Instance()) {
    ads->RewardedAdFor = "PlayFreeCash";
    ads->ShowRewardedVideoAd(true);
  } else {
    FreeGoldRewardedOrNot(false);
  }
}

void PlayController::FreeGoldRewardedOrNot(bool isrewarded) {
  std::string message;
  if (isrewarded) {
    PlaySfx("Achievement");
    if (GameController* gc = GameController::Instance()) gc->SetTotalCash(gc->GetTotalCash() + 25);
    UpdateCash();
    message = "25 GOLD BRICKS ADDED";
  } else {
    PlaySfx("Error");
    message = "AD SKIPPED OR NOT AVAILABLE";
  }
  if (FuelRefilledOrNOtText) FuelRefilledOrNOtText->text = message;
  if (AdsManager* ads = AdsManager::Instance()) ads->RewardedAdFor = "";
  ShowFuelStatus();
}

// A new message gets its full 2 s: an earlier status routine would hide it early.
void PlayController::ShowFuelStatus() {
  StopCoroutine("FuelRefilledOrNotCo");
  StartCoroutine("FuelRefilledOrNotCo");
}

Routine PlayController::FuelRefilledOrNotCo() {
  if (FuelRefilledOrNot) FuelRefilledOrNot->SetActive(true);
  co_await WaitForSecondsRealtime{2.0f};
  if (FuelRefilledOrNot) FuelRefilledOrNot->SetActive(false);
}

}  // namespace tr
