/*
 * Counts down driving time one second per tick and, at zero, nearly freezes the game behind a
 * panel while an interstitial runs, then begins a new countdown. The loop in AutoAdTimerCo does
 * the work. The seconds left and the warning flag live in the component, not in the routine, so a
 * countdown stopped and started again through SetCountdownStatus carries on where it was.
 */
#include "game/ads/auto_ad.h"

#include <cstdio>

#include "game/ads/interstitial_gate.h"
#include "game/services/firebase_manager.h"
#include "platform/device.h"

namespace tr {

TR_REFLECT(AutoAd) {
  t.field("AdBreakPanel", &AutoAd::AdBreakPanel);
  t.field("AdBreakAlertPopup", &AutoAd::AdBreakAlertPopup);
  t.field("AdBreakCountDownText", &AutoAd::AdBreakCountDownText);
  t.field("currentAutoAdTime", &AutoAd::currentAutoAdTime);
  t.field("starttimer", &AutoAd::starttimer);
  t.op("ResetAdTimer", &AutoAd::ResetAdTimer);
  t.op("SetCountdownStatus", &AutoAd::SetCountdownStatus);
  t.routine("AutoAdTimerCo", &AutoAd::AutoAdTimerCo);
}

void AutoAd::Start() {
  ResetAdTimer();
  StartCoroutine("AutoAdTimerCo");
}

void AutoAd::ResetAdTimer() {
  starttimer = false;
  FirebaseManager* services = FirebaseManager::Instance();
  currentAutoAdTime = static_cast<float>(services ? services->AutoAdBrakeInterval : 90);
}

void AutoAd::SetText() {
  if (!AdBreakCountDownText) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(currentAutoAdTime));
  AdBreakCountDownText->text = std::string("AD BRAKE IN ") + digits;
}

// Each "Start" begins another run of the countdown, so callers stop it first.
void AutoAd::SetCountdownStatus(std::string countdownstatus) {
  if (countdownstatus == "Start") {
    StartCoroutine("AutoAdTimerCo");
    // starttimer survives a stop, so a countdown stopped at 7 brings its pop-up back at once; the
    // text follows at the next tick, with 06.
    if (starttimer && AdBreakAlertPopup) AdBreakAlertPopup->SetActive(true);
  } else if (countdownstatus == "Stop") {
    StopCoroutine("AutoAdTimerCo");
    if (AdBreakAlertPopup && AdBreakAlertPopup->activeSelf()) AdBreakAlertPopup->SetActive(false);
  }
}

Routine AutoAd::AutoAdTimerCo() {
  for (;;) {
    co_await WaitForSeconds{1.0f};
    currentAutoAdTime -= 1.0f;
    // Small whole numbers are exact in a float, so steps of 1 from a whole interval meet 10 and 0
    // exactly.
    if (currentAutoAdTime == 10.0f) {
      if (AdBreakAlertPopup) AdBreakAlertPopup->SetActive(true);
      starttimer = true;
      SetText();
    } else if (starttimer) {
      SetText();
    }
    if (currentAutoAdTime != 0.0f) continue;
    starttimer = false;
    if (AdBreakAlertPopup) AdBreakAlertPopup->SetActive(false);
    if (!device::IsInternetReachable()) {
      ResetAdTimer();
      continue;
    }
    const float scale = Time::timeScale();
    Time::setTimeScale(0.0001f);
    if (AdBreakPanel) AdBreakPanel->SetActive(true);
    // Real time, because at scale 0.0001 a scaled second would last 10,000 real ones.
    co_await WaitForSecondsRealtime{1.0f};
    co_await ShowInterstitialAndWait(false);
    ResetAdTimer();
    if (AdBreakPanel) AdBreakPanel->SetActive(false);
    Time::setTimeScale(scale);
  }
}

}  // namespace tr
