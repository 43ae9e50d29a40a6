// A small notice across the top of the screen that tells the player when
// settings or progress cannot be saved (a read-only data folder, a settings
// store that cannot be opened): the game then keeps changes only until it
// quits, which a line in the log alone never tells a player. The texts are
// scene data. Each kind is told once per run of the game; the notice stays
// up for ShowSeconds of real time or until tapped. It looks again every
// CheckInterval seconds, since the save can turn read-only during play.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class SaveNotice : public Component {
  TR_COMPONENT(SaveNotice, Component)

  Ref<GameObject> Panel;     // shown while the notice is up; a tap on it closes it
  Ref<Text> Label;           // receives the text
  std::string SettingsText;  // settings cannot be saved
  std::string ProgressText;  // progress cannot be saved
  std::string BothText;      // neither can
  float ShowSeconds = 8.0f;
  float CheckInterval = 1.0f;

  // Hides the panel, then looks at once.
  void Start() override;
  void Update() override;
  // The panel's button.
  void OnClose();

  bool IsShowing() const;

  // What cannot be saved now.
  static bool SettingsNotSaved();
  static bool ProgressNotSaved();
  // Forgets what this run has told (tests).
  static void ForgetTold();

 private:
  void Check();
  static inline bool settingsTold_ = false;
  static inline bool progressTold_ = false;
  bool showingSettings_ = false;
  bool showingProgress_ = false;
  float shownFor_ = 0.0f;
  float sinceCheck_ = 0.0f;
};

}  // namespace tr
