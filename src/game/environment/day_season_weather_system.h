// The menu's time-of-day and weather picker. Two seconds (game time) after it
// starts it freezes the sky and applies the stored choices; the first
// application of each kind is quiet, every later change covers the screen with its "changing" panel, shows an
// interstitial, and is applied only once the ad flow is over. The current
// choice's button is greyed out.
//
// Buttons call PlayBtnSfx and then ChangeDayNight / ChangeWeather with their
// own name ("Noon", "LightRain", ...) as the argument.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class Sky;

class DaySeasonWeatherSystem : public Component {
  TR_COMPONENT(DaySeasonWeatherSystem, Component)

  // ---- scene references ----
  std::vector<Ref<GameObject>> VehicleLights;  // the menu jeeps' light objects
  Ref<GameObject> ChangingTimeOfDayPanel;      // up while a time-of-day change and its ad run
  Ref<GameObject> ChangingWeatherPanel;        // up while a weather change and its ad run
  Ref<Image> TimeOfDayImg;                     // the menu entries, marked red while edited
  Ref<Image> WeatherImg;
  std::vector<Ref<Button>> TimeOfDayBtns;  // each named exactly like its stored value
  std::vector<Ref<Button>> WeatherBtns;
  Ref<GameObject> TimeOfDayAndWeatherPopUp;  // holds both button rows
  // Set by the first application of each; from then on changes show an ad.
  bool CanShowAdTimeOfDay = false;
  bool CanShowAdWeather = false;

  // ---- timing ----
  static constexpr float kSetUpDelaySeconds = 2.0f;      // game time after Start
  static constexpr float kPanelBeforeAdSeconds = 1.0f;   // real time
  static constexpr float kPanelAfterApplySeconds = 0.5f;  // real time

  // ---- operations (bound to the menu's buttons) ----
  void ChangeDayNight(std::string timeofday);  // starts ChangeDayNightCo
  void ChangeWeather(std::string weather);     // starts ChangeWeatherCo
  void PlayBtnSfx();                           // "BtnClick"
  void OpenClosePopUp(bool IsOpen);            // closing also turns both entry images white
  void TimeOfDayImageSet();                    // TimeOfDayImg red
  void WeatherImageSet();                      // WeatherImg red
  // Freezes the sky, fills in missing choices and applies them; opens the
  // pop-up on the game's first run. Called by Start after kSetUpDelaySeconds.
  void SetUp();

  // ---- routines ----
  Routine ChangeDayNightCo(std::string timeofday);
  Routine ChangeWeatherCo(std::string weather);

  void Start() override;
  void OnDisable() override;

  // Changes of each kind now between showing their panel and hiding it.
  int timeOfDayChangesRunning() const { return running_[0]; }
  int weatherChangesRunning() const { return running_[1]; }

 private:
  enum Aspect { kTimeOfDay = 0, kWeather = 1 };
  // One change: the first of its kind is applied at once; later ones run
  // the panel, the ad and the waits around the application.
  Routine ChangeCo(Aspect aspect, std::string value);
  // Stores and applies a value of its table; any other value changes nothing.
  void Apply(Aspect aspect, const std::string& value);
  void GreyOutCurrent(Aspect aspect, const std::string& value);
  bool& CanShowAd(Aspect aspect) { return aspect == kTimeOfDay ? CanShowAdTimeOfDay : CanShowAdWeather; }
  GameObject* Panel(Aspect aspect) const;
  // A stored value of the aspect, replaced by the default when missing or unknown.

  int running_[2] = {0, 0};
};

}  // namespace tr
