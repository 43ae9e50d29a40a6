/*
 * StartCo settles the connection, StartGame the consent, and LoadNextSceneCo the ads start and the
 * scene change. Consent is stored as a preference, so later launches pass from StartGame directly
 * to the loading step.
 */
#include "game/startup/privacy_check.h"

#include "game/ads/ads_manager.h"
#include "game/services/firebase_manager.h"
#include "game/state/pref_keys.h"
#include "platform/device.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(PrivacyCheck) {
  t.field("PrivacyPanel", &PrivacyCheck::PrivacyPanel);
  t.field("LoadingPanel", &PrivacyCheck::LoadingPanel);
  t.field("TimeToLoadNextScene", &PrivacyCheck::TimeToLoadNextScene);
  t.op("StartGame", &PrivacyCheck::StartGame);
  t.op("AcceptPrivacyAndProceed", &PrivacyCheck::AcceptPrivacyAndProceed);
  t.op("ShowPrivacyPolicy", &PrivacyCheck::ShowPrivacyPolicy);
  t.routine("StartCo", &PrivacyCheck::StartCo);
  t.routine("LoadNextSceneCo", &PrivacyCheck::LoadNextSceneCo);
}

void PrivacyCheck::Start() { StartCoroutine("StartCo"); }

Routine PrivacyCheck::StartCo() {
  if (!Prefs().HasKey(prefkey::IsPrivacyAccepted)) Prefs().SetString(prefkey::IsPrivacyAccepted, prefkey::No);
  co_await WaitForSecondsRealtime{1.0f};
  // Decided once, with whatever IsOffline holds after the one-second wait. A remote value arriving
  // later does not end the wait below; only a connection does.
  if (!FirebaseManager::Instance()->IsOffline && !device::IsInternetReachable()) {
    Ref<GameObject> popup = AdsManager::Instance()->NoInternetPopup;
    SetActive(popup, true);
    co_await WaitUntil{[] { return device::IsInternetReachable(); }};
    SetActive(popup, false);
  }
  StartGame();
}

void PrivacyCheck::StartGame() {
  if (Prefs().GetString(prefkey::IsPrivacyAccepted) == prefkey::Yes) {
    StartCoroutine("LoadNextSceneCo");
  } else {
    SetActive(PrivacyPanel, true);
  }
}

void PrivacyCheck::AcceptPrivacyAndProceed() {
  Prefs().SetString(prefkey::IsPrivacyAccepted, prefkey::Yes);
  StartCoroutine("LoadNextSceneCo");
}

void PrivacyCheck::ShowPrivacyPolicy() { AdsManager::Instance()->ShowPrivacyPolicy(); }

Routine PrivacyCheck::LoadNextSceneCo() {
  SetActive(PrivacyPanel, false);
  SetActive(LoadingPanel, true);
  // Passing true is right because both callers get here only with the acceptance stored as "Yes";
  // a new caller must keep that order.
  AdsManager::Instance()->InitializeAdSdk(true);
  co_await WaitForSecondsRealtime{TimeToLoadNextScene};
  // Only an exact "No" skips the tutorial; any other value leads to it.
  LoadScene(Prefs().GetString(prefkey::IsTutorial) == prefkey::No ? "GamePlay" : "PlayTutorial");
}

}  // namespace tr
