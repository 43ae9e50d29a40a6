/*
 * Lets the player change the sky's time of day and weather, keeping the choice in the preferences
 * and the buttons in step with it. SetUp and the menu's buttons take the same path: ChangeDayNight
 * or ChangeWeather starts its routine, and both routines end up in ChangeCo. There the aspect's
 * CanShowAd flag decides between a quiet application and one wrapped in panel, ad and waits. Apply
 * then checks, stores and shows the value, and GreyOutCurrent updates the buttons. The flags,
 * panels and running_ counts are kept per aspect, so a time-of-day change and a weather change can
 * overlap.
 */
#include "game/environment/day_season_weather_system.h"

#include "game/audio/audio_controller.h"
#include "game/environment/environment_tables.h"
#include "game/ads/interstitial_gate.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"
#include "platform/sky.h"

namespace tr {

TR_REFLECT(DaySeasonWeatherSystem) {
  t.field("VehicleLights", &DaySeasonWeatherSystem::VehicleLights);
  t.field("ChangingTimeOfDayPanel", &DaySeasonWeatherSystem::ChangingTimeOfDayPanel);
  t.field("ChangingWeatherPanel", &DaySeasonWeatherSystem::ChangingWeatherPanel);
  t.field("TimeOfDayImg", &DaySeasonWeatherSystem::TimeOfDayImg);
  t.field("WeatherImg", &DaySeasonWeatherSystem::WeatherImg);
  t.field("TimeOfDayBtns", &DaySeasonWeatherSystem::TimeOfDayBtns);
  t.field("WeatherBtns", &DaySeasonWeatherSystem::WeatherBtns);
  t.field("TimeOfDayAndWeatherPopUp", &DaySeasonWeatherSystem::TimeOfDayAndWeatherPopUp);
  t.field("CanShowAdTimeOfDay", &DaySeasonWeatherSystem::CanShowAdTimeOfDay);
  t.field("CanShowAdWeather", &DaySeasonWeatherSystem::CanShowAdWeather);
  t.op("ChangeDayNight", &DaySeasonWeatherSystem::ChangeDayNight);
  t.op("ChangeWeather", &DaySeasonWeatherSystem::ChangeWeather);
  t.op("PlayBtnSfx", &DaySeasonWeatherSystem::PlayBtnSfx);
  t.op("OpenClosePopUp", &DaySeasonWeatherSystem::OpenClosePopUp);
  t.op("TimeOfDayImageSet", &DaySeasonWeatherSystem::TimeOfDayImageSet);
  t.op("WeatherImageSet", &DaySeasonWeatherSystem::WeatherImageSet);
  t.op("SetUp", &DaySeasonWeatherSystem::SetUp);
  // StartCoroutine finds the routines by these strings, so a renamed routine needs its string
  // changed here and in the call that starts it.
  t.routine("ChangeDayNightCo", &DaySeasonWeatherSystem::ChangeDayNightCo);
  t.routine("ChangeWeatherCo", &DaySeasonWeatherSystem::ChangeWeatherCo);
}

namespace {

constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

void DaySeasonWeatherSystem::Start() { Invoke("SetUp", kSetUpDelaySeconds); }

void DaySeasonWeatherSystem::OnDisable() {
  // Disabling ends the change routines; their panels must not stay up.
  for (Aspect a : {kTimeOfDay, kWeather}) {
    if (running_[a] > 0)
      if (GameObject* panel = Panel(a)) panel->SetActive(false);
    // A routine that was ended halfway never reaches its own decrement, so the count is cleared
    // here; otherwise it would stay above zero.
    running_[a] = 0;
  }
}

void DaySeasonWeatherSystem::SetUp() {
  // The sky is frozen before any choice is applied, because a running clock or automatic weather
  // would carry it away from the chosen values.
  if (Sky* sky = Sky::Current()) environment::FreezeSky(*sky);
  else Log("DaySeasonWeatherSystem: no sky in the scene; the choices are stored only");

  // Only a missing key gets the default. A stored value that is in no table stays as it is here,
  // and Apply turns it down later.
  if (!Prefs().HasKey(prefkey::TimeOfDay)) Prefs().SetString(prefkey::TimeOfDay, environment::kDefaultTimeOfDay);
  if (!Prefs().HasKey(prefkey::Weather)) Prefs().SetString(prefkey::Weather, environment::kDefaultWeather);
  // The first application of each shows no panel and no ad; a choice the player
  // made before this runs through panel and ad like any later change.
  ChangeDayNight(Prefs().GetString(prefkey::TimeOfDay));
  ChangeWeather(Prefs().GetString(prefkey::Weather));

  if (!Prefs().HasKey(prefkey::OneTimeDWPopUp)) Prefs().SetString(prefkey::OneTimeDWPopUp, prefkey::Yes);
  if (Prefs().GetString(prefkey::OneTimeDWPopUp) == prefkey::Yes) {
    // On a first run the key is missing, becomes Yes above and is turned to No here before the
    // pop-up opens, so the next SetUp finds No and leaves the pop-up alone.
    Prefs().SetString(prefkey::OneTimeDWPopUp, prefkey::No);
    SetActive(TimeOfDayAndWeatherPopUp, true);
  }
}

void DaySeasonWeatherSystem::ChangeDayNight(std::string timeofday) { StartCoroutine("ChangeDayNightCo", Arg(std::move(timeofday))); }

void DaySeasonWeatherSystem::ChangeWeather(std::string weather) { StartCoroutine("ChangeWeatherCo", Arg(std::move(weather))); }

Routine DaySeasonWeatherSystem::ChangeDayNightCo(std::string timeofday) { return ChangeCo(kTimeOfDay, std::move(timeofday)); }

Routine DaySeasonWeatherSystem::ChangeWeatherCo(std::string weather) { return ChangeCo(kWeather, std::move(weather)); }

// The value is taken by copy because the routine goes on after its caller has returned; a
// reference could point to a dead string after the first co_await. A later change keeps its panel
// up for 1 s, the ad, and another 0.5 s after the application.
Routine DaySeasonWeatherSystem::ChangeCo(Aspect aspect, std::string value) {
  const bool later = CanShowAd(aspect);
  if (later) {
    ++running_[aspect];
    if (GameObject* panel = Panel(aspect)) panel->SetActive(true);
    // The waits use real time, so they pass at the same rate whatever the game's time scale is.
    co_await WaitForSecondsRealtime{kPanelBeforeAdSeconds};
    co_await ShowInterstitialAndWait(false);
  }

  // Applied after the ad but before the panel is hidden, so the sky changes behind the panel.
  Apply(aspect, value);
  GreyOutCurrent(aspect, value);

  if (!later) {
    // Set for this aspect alone: the first weather is still quiet when a time of day has already
    // been applied.
    CanShowAd(aspect) = true;
    co_return;
  }
  co_await WaitForSecondsRealtime{kPanelAfterApplySeconds};
  // Each change hides the panel when it ends, even if another is still waiting.
  --running_[aspect];
  if (GameObject* panel = Panel(aspect)) panel->SetActive(false);
}

void DaySeasonWeatherSystem::Apply(Aspect aspect, const std::string& value) {
  Sky* sky = Sky::Current();
  if (aspect == kWeather) {
    // Checked before storing, so an unknown name never replaces the last good choice in the
    // preferences.
    if (!environment::FindWeather(value)) {
      Log("DaySeasonWeatherSystem: no weather named '" + value + "'; nothing changes");
      return;
    }
    Prefs().SetString(prefkey::Weather, value);
    if (sky) environment::ApplyWeather(*sky, value);
    return;
  }
  const environment::TimeOfDayEntry* entry = environment::FindTimeOfDay(value);
  if (!entry) {
    Log("DaySeasonWeatherSystem: no time of day named '" + value + "'; nothing changes");
    return;
  }
  Prefs().SetString(prefkey::TimeOfDay, value);
  // Without a sky the choice is still stored and the lights below still follow it.
  if (sky) environment::ApplyTimeOfDay(*sky, value);
  // Noon and Sunset keep the lights as they are: after Night has switched them on, choosing Noon
  // leaves them on, and Sunrise switches them off.
  if (entry->lights == environment::LightsChange::Keep) return;
  for (const Ref<GameObject>& light : VehicleLights)
    SetActive(light, entry->lights == environment::LightsChange::On);
}

// Goes through the whole row, so the button of the previous choice becomes usable again in the
// same pass that disables the new one. The match is on the button object's exact name; a value
// that no button carries leaves the whole row enabled.
void DaySeasonWeatherSystem::GreyOutCurrent(Aspect aspect, const std::string& value) {
  for (const Ref<Button>& button : aspect == kTimeOfDay ? TimeOfDayBtns : WeatherBtns)
    if (Button* b = button.get()) b->Interactable = b->name() != value;
}

GameObject* DaySeasonWeatherSystem::Panel(Aspect aspect) const {
  return (aspect == kTimeOfDay ? ChangingTimeOfDayPanel : ChangingWeatherPanel).get();
}

void DaySeasonWeatherSystem::PlayBtnSfx() { AudioController::Instance()->PlaySFX("BtnClick"); }

void DaySeasonWeatherSystem::OpenClosePopUp(bool IsOpen) {
  SetActive(TimeOfDayAndWeatherPopUp, IsOpen);
  // Closing clears the red mark from both entries, whichever one was being edited; opening leaves
  // the colours alone.
  if (IsOpen) return;
  if (Image* img = TimeOfDayImg.get()) img->color = kWhite;
  if (Image* img = WeatherImg.get()) img->color = kWhite;
}

void DaySeasonWeatherSystem::TimeOfDayImageSet() {
  if (Image* img = TimeOfDayImg.get()) img->color = kRed;
}

void DaySeasonWeatherSystem::WeatherImageSet() {
  if (Image* img = WeatherImg.get()) img->color = kRed;
}

}  // namespace tr
