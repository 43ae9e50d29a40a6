// The launch scene's controller: waits for a connection when the remote
// configuration asks for one, asks once for acceptance of the privacy policy,
// starts the ads service with that consent, shows the loading panel for a
// fixed time and routes to the tutorial or the menu.
#pragma once

#include "platform/engine.h"

namespace tr {

class PrivacyCheck : public Component {
  TR_COMPONENT(PrivacyCheck, Component)

  Ref<GameObject> PrivacyPanel;  // the consent panel with the accept button and the policy link
  Ref<GameObject> LoadingPanel;
  float TimeToLoadNextScene = 5.0f;  // seconds of real time

  // Starts StartCo.
  void Start() override;
  // Stores "IsPrivacyAccepted" = "No" when missing, waits 1 s, then holds on
  // the no-internet pop-up while offline (unless IsOffline), then StartGame.
  Routine StartCo();
  // Accepted before: straight to loading; otherwise shows the consent panel.
  void StartGame();
  // Bound to the accept button.
  void AcceptPrivacyAndProceed();
  // Bound to the policy link.
  void ShowPrivacyPolicy();
  // Loading panel, ads service start, the wait, then "GamePlay" or "PlayTutorial".
  Routine LoadNextSceneCo();
};

}  // namespace tr
