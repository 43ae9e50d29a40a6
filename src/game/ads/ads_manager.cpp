#include "game/ads/ads_manager.h"

#include "platform/device.h"

namespace tr {

TR_REFLECT(AdsManager) {
  t.field("PrivacyPolicyLink", &AdsManager::PrivacyPolicyLink);
  t.field("NoInternetPopup", &AdsManager::NoInternetPopup);
  t.op("InitializeAdSdk", &AdsManager::InitializeAdSdk);
  t.op("ShowPrivacyPolicy", &AdsManager::ShowPrivacyPolicy);
}

void AdsManager::Awake() {
  if (!ClaimInstance()) return;
  App::setSleepTimeout(App::SleepTimeoutNever);
}

void AdsManager::InitializeAdSdk(bool IsAdsPersonalizationAllowed) {
  ++initializeCalls_;
  personalizationAllowed_ = IsAdsPersonalizationAllowed;
  Log(std::string("AdsManager: initialising the ads SDK, personalised ads ") +
      (IsAdsPersonalizationAllowed ? "allowed" : "not allowed"));
}

void AdsManager::ShowPrivacyPolicy() { device::OpenUrl(PrivacyPolicyLink); }

}  // namespace tr
