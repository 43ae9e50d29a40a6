// PlayController's gold for a rewarded video: the ad manager's answer to
// the reward "PlayFreeCash" pays 25 gold and says so under the fuel pop-up.
#include "game/ads/ads_manager.h"
#include "game/audio/audio_controller.h"
#include "game/drive/play_controller.h"
#include "game/state/game_controller.h"

namespace tr {

void PlayController::FreeGoldRewardedOrNot(bool isrewarded) {
  AudioController* audio = AudioController::Instance();
  std::string message;
  if (isrewarded) {
    if (audio) audio->PlaySFX("Achievement");
    if (GameController* gc = GameController::Instance()) gc->SetTotalCash(gc->GetTotalCash() + 25);
    UpdateCash();
    message = "25 GOLD BRICKS ADDED";
  } else {
    if (audio) audio->PlaySFX("Error");
    message = "AD SKIPPED OR NOT AVAILABLE";
  }
  if (FuelRefilledOrNOtText) FuelRefilledOrNOtText->text = message;
  if (AdsManager* ads = AdsManager::Instance()) ads->RewardedAdFor = "";
  StartCoroutine("FuelRefilledOrNotCo");
}

Routine PlayController::FuelRefilledOrNotCo() {
  if (FuelRefilledOrNot) FuelRefilledOrNot->SetActive(true);
  co_await WaitForSecondsRealtime{2.0f};
  if (FuelRefilledOrNot) FuelRefilledOrNot->SetActive(false);
}

}  // namespace tr
