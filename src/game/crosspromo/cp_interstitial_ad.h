// The full-screen house ad: a panel with a dimmed background, the ad's
// picture (a button to the app's store page) and a close button that works
// only after a countdown. It cycles: loading, loaded (CanShowAd), shown
// (counting down, then closeable), and after a tap or a close back to
// loading with a newly picked ad.
#pragma once

#include <string>

#include "game/crosspromo/cp_manager.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class CPInterstitialAd : public Component {
  TR_COMPONENT(CPInterstitialAd, Component)

  bool UseCountdownToCloseAd = true;
  float CountdownTime = 3.0f;  // seconds of real time
  Ref<Image> BgImage;          // full-screen background
  Ref<GameObject> AdHolder;    // holds the picture and its buttons
  Ref<Image> AdImage;          // receives the picture
  Ref<Button> AdBtn;           // the picture's button
  Ref<Button> AdCloseBtn;
  Ref<GameObject> CloseIcon;
  Ref<GameObject> CountdownText;  // with a Text showing the seconds left
  std::string AdStoreLink;
  bool IsAdCloseableNow = false;
  bool IsAdLoaded = false;
  RoutineHandle CountdownCoObj;

  // Hooks the buttons and waits for the manager's first ad.
  void Start() override;
  // A panel that goes while it shows (a scene change) gives the banners back.
  void OnDisable() override;

  bool CanShowAd() const { return IsAdLoaded; }
  void ShowAd();

  void BeforeAdLoadSetup();
  Routine CheckForInterstitialAdCo();
  Routine CountdownCo();
  void OnAdClick();
  void OnAdClose();

  // The countdown's text: a number as a float prints by default ("3", "2.5").
  static std::string CountdownLabel(float seconds);

 private:
  void Hook(Button* button, const char* method);
  void LoadNext();
  // The ad network's banners draw above the game: hidden while the panel
  // shows, back when it goes.
  void CoverNetworkBanners(bool cover);
  RoutineHandle checkCo_;
  bool coveringBanners_ = false;
};

}  // namespace tr
