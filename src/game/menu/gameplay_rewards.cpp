// The menu's rewards and ad breaks: free gold and the eagle through rewarded
// videos (their result routines are started by name by the ad manager), the
// play-button break, the periodic break on back moves, and the hidden gold.
#include <string>

#include "game/ads/ads_manager.h"
#include "game/ads/interstitial_gate.h"
#include "game/menu/gameplay_ui_controller.h"
#include "game/menu/menu_internal.h"
#include "game/services/firebase_manager.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"

namespace tr {

using menu::SetActive;
using menu::SetText;

std::string GamePlayUIController::EagleOfferText(int remaining) {
  return "WATCH " + FirebaseManager::TwoDigits(remaining) +
         " VIDEO ADS TO LET\nTHE EAGLE BE YOUR COMPANION,\nFLY WITH YOUR JEEPS";
}

void GamePlayUIController::ShowEagleState() {
  // The remaining count is derived, not stored: with 5 ads needed and 2 watched, the offer names
  // 3. The unlock has its own stored flag, so raising the number of ads needed later does not take
  // the eagle away.
  const int remaining = FirebaseManager::Instance()->EagleMaxAdsToUnlock - Prefs().GetInt(prefkey::EagleAdsWatchedToUnlock);
  SetText(EagleRemainingAdsText, EagleOfferText(remaining));
  if (Prefs().GetString(prefkey::IsEagleUnlocked) == prefkey::Yes) {
    for (const Ref<GameObject>& eagle : Eagles) SetActive(eagle, true);
    SetActive(EagleBtn, false);
  }
}

// ---- Free gold ----

void GamePlayUIController::FreeCash() {
  menu::PlaySfx("BtnClick");
  AdsManager* ads = AdsManager::Instance();
  // The purpose is written before the request, so it is already in place when the ad's outcome has
  // to be routed.
  ads->RewardedAdFor = "MainFreeCash";
  ads->ShowRewardedVideoAd(true);
}

Routine GamePlayUIController::FreeGoldRewardedOrNot(bool isrewarded) {
  if (isrewarded) {
    menu::PlaySfx("Achievement");
    GameController* game = GameController::Instance();
    // The gold is credited before the wait below, so the two seconds only time the message and do
    // not delay the reward.
    game->SetTotalCash(game->GetTotalCash() + FreeGoldAmount);
    UpdateCash();
    SetText(RewardedOrNotPanelTitleText, "CONGRATULATIONS");
    SetText(RewardedOrNotPanelDesText, std::to_string(FreeGoldAmount) + " GOLD BRICKS REWARDED");
  } else {
    menu::PlaySfx("Error");
    SetText(RewardedOrNotPanelTitleText, "ERROR");
    SetText(RewardedOrNotPanelDesText, "- AD SKIPPED OR NOT AVAILABLE\n- CHECK INTERNET CONNECTION");
  }
  AdsManager::Instance()->RewardedAdFor = "";
  SetActive(RewardedOrNotPanel, true);
  co_await WaitForSecondsRealtime{2.0f};
  SetActive(RewardedOrNotPanel, false);
}

// ---- Eagle ----

void GamePlayUIController::AdForEagle() {
  menu::PlaySfx("BtnClick");
  AdsManager* ads = AdsManager::Instance();
  ads->RewardedAdFor = "Eagle";
  ads->ShowRewardedVideoAd(true);
}

void GamePlayUIController::EaglePopUpOnOff(bool OnOrOff) {
  menu::PlaySfx("BtnClick");
  SetActive(EaglePopUp, OnOrOff);
}

Routine GamePlayUIController::EagleRewardedOrNotCo(bool result) {
  SetActive(EagleAdRewardedOrNotPanel, true);
  if (result) {
    // The new count is stored before it is compared, so progress is kept between sessions. With 5
    // needed, the fourth video gives 4 and reports 1 remaining; the fifth gives 5, no longer below
    // the maximum, and unlocks.
    Prefs().SetInt(prefkey::EagleAdsWatchedToUnlock, Prefs().GetInt(prefkey::EagleAdsWatchedToUnlock) + 1);
    const int watched = Prefs().GetInt(prefkey::EagleAdsWatchedToUnlock);
    const int max = FirebaseManager::Instance()->EagleMaxAdsToUnlock;
    if (watched < max) {
      SetText(EagleRemainingAdsText, EagleOfferText(max - watched));
      SetText(EagleAdRewardedOrNotPanelText, FirebaseManager::TwoDigits(max - watched) + " ADS REMAIN TO UNLOCK EAGLE");
    } else {
      // Storing the flag is what lets ShowEagleState bring the eagle back later; the lines after
      // it make the same change on the screen already open.
      Prefs().SetString(prefkey::IsEagleUnlocked, prefkey::Yes);
      for (const Ref<GameObject>& eagle : Eagles) SetActive(eagle, true);
      SetActive(EagleBtn, false);
      SetActive(EaglePopUp, false);
      if (EagleSfx) EagleSfx->Play();
      SetText(EagleAdRewardedOrNotPanelText, "CONGRATULATIONS. EAGLE IS UNLOCKED. ENJOY DRIVING ALONG YOUR EAGLE");
    }
    co_await WaitForSecondsRealtime{3.0f};
  } else {
    menu::PlaySfx("Error");
    SetText(EagleAdRewardedOrNotPanelText, "VIDEO AD NOT AVAILABLE. TRY AGAIN!");
    co_await WaitForSecondsRealtime{2.0f};
  }
  SetActive(EagleAdRewardedOrNotPanel, false);
  AdsManager::Instance()->RewardedAdFor = "None";
}

// ---- Ad breaks ----

Routine GamePlayUIController::ShowInterCo() {
  // The connection check starts only after the ad flow has ended, and runs as a coroutine of the
  // ad manager, not of this menu.
  co_await ShowInterstitialAndWait(false);
  if (!FirebaseManager::Instance()->IsOffline) AdsManager::Instance()->StartCoroutine("CheckInternetConnectionCo");
}

Routine GamePlayUIController::ShowInterAdCo() {
  // With an interval of 3, the first two calls only count and the third shows the ad.
  ++miniadinterval;
  // Equality, not "at least": a count that has passed a lowered interval never breaks again.
  if (miniadinterval != FirebaseManager::Instance()->MiniAdBreakInterval) co_return;
  co_await ShowInterstitialAndWait(false);
  // The count is reset only after the ad. Calls made while it is open push the count past the
  // interval, so they start no second break, and this reset then drops them.
  miniadinterval = 0;
}

// ---- Hidden gold ----

void GamePlayUIController::HiddenGold() {
  ++hiddentap;
  // Equality makes this pay once: if 10 taps are needed, the tenth pays and the eleventh does not,
  // since the count is not reset here.
  if (hiddentap != HiddenGoldTaps) return;
  GameController* game = GameController::Instance();
  game->SetTotalCash(game->GetTotalCash() + HiddenGoldAmount);
  UpdateCash();
}

}  // namespace tr
