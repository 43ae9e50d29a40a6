// Sky package, as the game uses it: one `Sky` component in a scene holds the
// time of day, season and weather, advances them each frame (unless its
// clock is stopped) and gives the renderer its light, sky colours, fog and
// rain/snow around the attached camera. Headless it keeps the same state and
// read-backs without drawing.
//
//   Sky* sky = Sky::Current();
//   sky->SetTimeProgression(false);            // stop the clock
//   sky->SetSeasonCalculation(false);
//   sky->SetAutoWeather(false);
//   sky->SetTime(2021, 1, 24, 0, 0);           // hour 24 stays 24
//   sky->ChangeWeather("Cloudy 2");            // unknown names change nothing
//   sky->TimeOfDay(); sky->WeatherPresetName(); sky->CurrentSeasonName(); sky->TemperatureText();
//
// In the window the sky render system (engine/sky/sky_render.cpp) writes
// the current Sky's ambient light, fog and sky colours into RenderSettings,
// sets the frame's sun and draws rain and snow around the camera. Script
// steps: "sky stop", "sky time H [M]", "sky weather NAME", "sky season N|NAME",
// "sky expect-hour H", "sky expect-weather NAME", "sky expect-season NAME".
// The headless model itself (clock, presets, lighting) is the engine's.
#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/reflect.h"

namespace tr::sky {

// A date and time of day of the sky's clock.
struct DateTime {
  int year = 2021;
  int dayOfYear = 1;  // 1-based
  int hour = 12;      // 0..24; 24 only as 24:00:00 (end of the day)
  int minute = 0;
  int second = 0;
};

class SkyModel;  // the engine's headless sky model, driven by the Sky component

}  // namespace tr::sky

namespace tr {

class Sky : public Component {
  TR_COMPONENT(Sky, Component)
  Sky();
  ~Sky() override;

  // ---- start settings (data) ----
  bool TimeProgression = true;     // the clock runs with game time
  bool SeasonCalculation = true;   // the season follows the day of the year
  bool AutoWeather = true;         // the weather changes by itself
  float DayLengthMinutes = 24.0f;  // real minutes per game day while the clock runs
  int Year = 2021;
  int DayOfYear = 100;
  int Hour = 12;
  int Minute = 0;
  int StartSeason = 0;                    // used while SeasonCalculation is off
  std::string StartWeather = "Clear Sky";  // preset name
  float WeatherTransitionSeconds = 4.0f;   // real seconds to blend into a new preset
  Ref<GameObject> Player;                  // weather effects follow these
  Ref<GameObject> Camera;

  // ---- operations ----
  void StopClock() { SetTimeProgression(false); }
  void SetTimeProgression(bool running);
  void SetSeasonCalculation(bool on);
  void SetAutoWeather(bool on);
  void SetTime(int year, int dayOfYear, int hour, int minute, int second);
  void SetHour(float hours);               // fractional hours of the current day, 0..24
  void SetSeason(int season);              // 0 spring .. 3 winter; others ignored
  void ChangeWeather(std::string preset);  // exact preset name; unknown names change nothing
  void AttachPlayer(GameObject* player);
  void AttachCamera(GameObject* camera);

  // ---- read-backs ----
  float TimeOfDay() const;
  sky::DateTime DateAndTime() const;
  std::string WeatherPresetName() const;
  int CurrentSeason() const;
  std::string CurrentSeasonName() const;
  std::string TemperatureText() const;
  // 0 in deep night .. 1 in full day, from the sun's height (before the weather dims it).
  float Daylight() const;

  // For the renderer: lighting, fog and precipitation of this frame
  // (engine/sky/sky_model.h has the model's definition).
  const sky::SkyModel& model() const { return *model_; }
  sky::SkyModel& model() { return *model_; }

  // The enabled sky (the one enabled last), or nullptr.
  static Sky* Current();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void PushFollowers();
  std::unique_ptr<sky::SkyModel> model_;
};

}  // namespace tr
