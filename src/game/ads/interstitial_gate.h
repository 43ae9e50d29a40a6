// "Show an interstitial and wait until the ad flow is over", the one way
// every screen takes an ad break:
//
//   co_await ShowInterstitialAndWait(false);   // false: the normal slot, true: the special one
//
// The wait polls MoveOnAfterAd() once per frame from the next frame on; the
// ad manager turns it true also when no ad could be shown, so the caller
// always goes on. In the game the gate is the ad manager; tests install their
// own to hold an ad open for as long as they like.
#pragma once

#include "platform/engine.h"

namespace tr {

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

// Asks the gate for an interstitial now and returns the wait for its end.
WaitUntil ShowInterstitialAndWait(bool special);

}  // namespace tr
