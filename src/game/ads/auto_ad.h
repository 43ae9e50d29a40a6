// Ad breaks in a drive: a countdown of driving time (the remote
// AutoAdBrakeInterval), a warning pop-up for the last ten seconds, then the
// game nearly frozen behind the ad-break panel while a normal interstitial
// shows. The driving controller stops the countdown when it pauses or ends
// and starts it again on resume; the seconds left are kept.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class AutoAd : public Component {
  TR_COMPONENT(AutoAd, Component)
  Ref<GameObject> AdBreakPanel;
  Ref<GameObject> AdBreakAlertPopup;
  Ref<Text> AdBreakCountDownText;
  float currentAutoAdTime = 0.0f;
  bool starttimer = false;

  void ResetAdTimer();
  void SetCountdownStatus(std::string countdownstatus);
  Routine AutoAdTimerCo();

  void Start() override;

 private:
  void SetText();
};

}  // namespace tr
