/*
 * Seeds the tutorial step and its done flags, then activates at most one marker, the one whose
 * step name equals the stored string.
 */
#include "game/menu/main_tutorial_notification.h"

#include "game/state/pref_keys.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(MainTutorialNotification) {
  t.field("VehicleNoti", &MainTutorialNotification::VehicleNoti);
  t.field("SettingNoti", &MainTutorialNotification::SettingNoti);
  t.field("FeedbackNoti", &MainTutorialNotification::FeedbackNoti);
}

void MainTutorialNotification::Start() {
  PreferenceStore& p = Prefs();
  if (!p.HasKey(prefkey::CurrentNoti)) p.SetString(prefkey::CurrentNoti, "TruckUpgrade");
  for (auto key : {prefkey::IsTruckUpgradeDone, prefkey::IsSettingDone, prefkey::IsFeedbackDone})
    if (!p.HasKey(key)) p.SetString(key, prefkey::No);
  // Read after the seeding, so a first run gets "TruckUpgrade". A value matching none of the three
  // names activates nothing, and no marker is hidden here.
  const std::string step = p.GetString(prefkey::CurrentNoti);
  if (step == "TruckUpgrade" && VehicleNoti) VehicleNoti->SetActive(true);
  if (step == "Settings" && SettingNoti) SettingNoti->SetActive(true);
  if (step == "Feedback" && FeedbackNoti) FeedbackNoti->SetActive(true);
}

}  // namespace tr
