/*
 * Passes ad-break requests and the polling for their end to the installed gate, or to the ad
 * manager when none is installed.
 */
#include "game/ads/interstitial_gate.h"

#include "game/ads/ads_manager.h"

namespace tr {

namespace {

class AdsManagerGate final : public InterstitialGate {
 public:
  void ShowInterstitial(bool special) override { AdsManager::Instance()->ShowInterstitial(special); }
  bool MoveOnAfterAd() override { return AdsManager::Instance()->MoveOnAfterAd(); }
};

InterstitialGate*& Installed() {
  static InterstitialGate* gate = nullptr;
  return gate;
}

}  // namespace

InterstitialGate& Interstitials() {
  static AdsManagerGate adsManager;
  InterstitialGate* g = Installed();
  return g ? *g : adsManager;
}

void SetInterstitialGate(InterstitialGate* gate) { Installed() = gate; }

WaitUntil ShowInterstitialAndWait(bool special) {
  Interstitials().ShowInterstitial(special);
  // The gate is looked up again at each poll, so installing another one during a wait redirects
  // that wait.
  return WaitUntil{[] { return Interstitials().MoveOnAfterAd(); }};
}

}  // namespace tr
