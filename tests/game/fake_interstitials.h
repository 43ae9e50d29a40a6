// A stand-in for the ad manager's interstitials: counts the requests, and a
// test can hold a requested ad open to see what waits for it.
#pragma once

#include "game/ads/interstitial_gate.h"

namespace tr::testing {

class FakeInterstitials : public InterstitialGate {
 public:
  void ShowInterstitial(bool special) override {
    ++requests;
    if (special) ++specialRequests;
    moveOn = !holdAds;
  }
  bool MoveOnAfterAd() override { return moveOn; }
  void FinishAd() { moveOn = true; }

  int requests = 0;
  int specialRequests = 0;
  bool holdAds = false;  // a requested ad stays up until FinishAd()
  bool moveOn = false;
};

}  // namespace tr::testing
