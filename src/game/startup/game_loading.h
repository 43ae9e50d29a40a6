// The second entry scene's controller: a one-time about-us dialogue whose
// lines appear one by one, then a short loading panel, then the tutorial or
// the menu.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class GameLoading : public Component {
  TR_COMPONENT(GameLoading, Component)

  Ref<GameObject> AboutUsPanel;
  Ref<GameObject> LoadingPanel;
  Ref<GameObject> LetsGo;  // hidden until the last line
  std::vector<std::string> Dialogues;  // appended as they are; each line carries its own spacing
  Ref<Text> Dialoguetext;
  Ref<Text> LoadingPanelText;
  int dialoguenumber = 0;  // index of the line shown last

  // No screen sleep, time scale 1; the dialogue once, otherwise straight to loading.
  void Awake() override;
  // Bound to LetsGo.
  void LetsGoOn();
  // One line every 3 s of real time, then LetsGo.
  Routine TellAboutUs();
  // The loading panel for 2 s of real time, then "PlayTutorial" or "GamePlay".
  Routine LoadSceneCo();
};

}  // namespace tr
