// Where the picker's change routines get their ad break: the ad manager's
// normal interstitial in the game. Tests install their own gate to hold an
// ad open for as long as they like.
#pragma once

namespace tr::environment {

class InterstitialGate {
 public:
  virtual ~InterstitialGate() = default;
  // Asks for an interstitial (false: the normal slot).
  virtual void ShowInterstitial(bool special) = 0;
  // True once the ad flow of the last request is over and play may go on.
  virtual bool MoveOnAfterAd() = 0;
};

// The installed gate, else the one that forwards to AdsManager::Instance().
InterstitialGate& Interstitials();
// Installs a gate that outlives its use; nullptr goes back to the ad manager.
void SetInterstitialGate(InterstitialGate* gate);

}  // namespace tr::environment
