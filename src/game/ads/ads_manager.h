// The game's point of contact with the ads SDK. For now it holds what the
// start-up scenes use: the no-internet pop-up, the SDK start with the
// player's consent, and the privacy policy page. Banners, interstitials and
// rewarded videos join it later.
#pragma once

#include <string>

#include "platform/engine.h"

namespace tr {

class AdsManager : public Component, public SingleInstance<AdsManager> {
  TR_COMPONENT(AdsManager, Component)

  // Address of the privacy policy page (a scene setting).
  std::string PrivacyPolicyLink;
  // The no-internet pop-up; a child of the manager's own object so it lives
  // as long as the manager.
  Ref<GameObject> NoInternetPopup;

  // Claims the single instance and keeps the screen awake.
  void Awake() override;

  // Starts the ads service with the player's consent to personalised ads.
  void InitializeAdSdk(bool IsAdsPersonalizationAllowed);
  // Opens PrivacyPolicyLink in the system browser.
  void ShowPrivacyPolicy();

  // How often InitializeAdSdk ran, and the consent of its last call.
  int initializeCalls() const { return initializeCalls_; }
  bool personalizationAllowed() const { return personalizationAllowed_; }

 private:
  int initializeCalls_ = 0;
  bool personalizationAllowed_ = false;
};

}  // namespace tr
