/*
 * Polls whether settings and progress can be saved and raises one shared panel when a failure is
 * first seen. Update runs two independent clocks on unscaled time, one closing the panel and one
 * repeating Check, so both go on while the game is paused. What has been told is kept in static
 * flags shared by all instances, so a notice in a newly loaded scene doesn't repeat it.
 */
#include "game/ui/save_notice.h"

#include "game/state/save_file.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(SaveNotice) {
  t.field("Panel", &SaveNotice::Panel);
  t.field("Label", &SaveNotice::Label);
  t.field("SettingsText", &SaveNotice::SettingsText);
  t.field("ProgressText", &SaveNotice::ProgressText);
  t.field("BothText", &SaveNotice::BothText);
  t.field("ShowSeconds", &SaveNotice::ShowSeconds);
  t.field("CheckInterval", &SaveNotice::CheckInterval);
  t.readout("IsShowing", &SaveNotice::IsShowing);
  t.op("OnClose", &SaveNotice::OnClose);
}

bool SaveNotice::SettingsNotSaved() { return !Prefs().notSavedReason().empty(); }

// The save keeps its record in memory, by path, once it finds it cannot write.
bool SaveNotice::ProgressNotSaved() { return SaveFile(App::persistentDataPath(), 0).ReadOnly(); }

void SaveNotice::ForgetTold() { settingsTold_ = progressTold_ = false; }

bool SaveNotice::IsShowing() const { return Panel && Panel->activeSelf(); }

void SaveNotice::Start() {
  if (Panel) Panel->SetActive(false);
  Check();
}

void SaveNotice::Update() {
  const float dt = Time::unscaledDeltaTime();
  if (IsShowing()) {
    shownFor_ += dt;
    if (shownFor_ >= ShowSeconds) OnClose();
  }
  sinceCheck_ += dt;
  if (sinceCheck_ >= CheckInterval) Check();
}

void SaveNotice::OnClose() {
  if (Panel) Panel->SetActive(false);
  showingSettings_ = showingProgress_ = false;
}

void SaveNotice::Check() {
  sinceCheck_ = 0.0f;
  // Once a kind has been told, the short-circuit also spares asking its store again.
  const bool settingsNew = !settingsTold_ && SettingsNotSaved();
  const bool progressNew = !progressTold_ && ProgressNotSaved();
  if (!settingsNew && !progressNew) return;
  settingsTold_ = settingsTold_ || settingsNew;
  progressTold_ = progressTold_ || progressNew;
  // A kind found while the other is still up joins it.
  const bool up = IsShowing();
  // If progress fails while the settings notice is up, both flags hold and BothText is shown; had
  // the notice already closed, only ProgressText would be.
  showingSettings_ = settingsNew || (up && showingSettings_);
  showingProgress_ = progressNew || (up && showingProgress_);
  if (Label) Label->text = showingSettings_ && showingProgress_ ? BothText : showingSettings_ ? SettingsText : ProgressText;
  if (Panel) Panel->SetActive(true);
  // A joined notice gets the full ShowSeconds again, counted from the change of text.
  shownFor_ = 0.0f;
  Log(std::string("SaveNotice: ") + (Label ? Label->text : ProgressText));
}

}  // namespace tr
