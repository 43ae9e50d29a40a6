/*
 * Drives the panel's display from three lifecycle callbacks and two private routines. Clear
 * switches the twelve indicators off and puts the placeholder in the text; Show does the same and
 * then switches on what matches the current sky. The sky is read only at the moment of enabling,
 * so a panel left open keeps that reading until it is hidden and shown again. Day and weather are
 * decided by helpers of the environment tables, the season by its name here.
 */
#include "game/environment/weather_report.h"

#include "game/audio/audio_controller.h"
#include "game/environment/environment_tables.h"
#include "platform/sky.h"

namespace tr {

TR_REFLECT(WeatherReport) {
  t.field("TimeOfDay_Day", &WeatherReport::TimeOfDay_Day);
  t.field("TimeOfDay_Night", &WeatherReport::TimeOfDay_Night);
  t.field("Weather_ClearSky", &WeatherReport::Weather_ClearSky);
  t.field("Weather_Clouds", &WeatherReport::Weather_Clouds);
  t.field("Weather_Fog", &WeatherReport::Weather_Fog);
  t.field("Weather_Snow", &WeatherReport::Weather_Snow);
  t.field("Weather_Rain", &WeatherReport::Weather_Rain);
  t.field("Weather_Storm", &WeatherReport::Weather_Storm);
  t.field("Season_Spring", &WeatherReport::Season_Spring);
  t.field("Season_Summer", &WeatherReport::Season_Summer);
  t.field("Season_Winter", &WeatherReport::Season_Winter);
  t.field("Season_Autumn", &WeatherReport::Season_Autumn);
  t.field("TemperatureText", &WeatherReport::TemperatureText);
}

namespace {

void Activate(const Ref<GameObject>& indicator) {
  SetActive(indicator, true);
}

}  // namespace

void WeatherReport::Awake() { Clear(); }

void WeatherReport::OnEnable() { Show(); }

void WeatherReport::OnDisable() { Clear(); }

void WeatherReport::Clear() {
  // An indicator added to the panel must join this list too, or it would stay lit after the panel
  // is hidden.
  for (const Ref<GameObject>* indicator :
       {&TimeOfDay_Day, &TimeOfDay_Night, &Weather_ClearSky, &Weather_Clouds, &Weather_Fog, &Weather_Snow, &Weather_Rain,
        &Weather_Storm, &Season_Spring, &Season_Summer, &Season_Winter, &Season_Autumn})
    SetActive(*indicator, false);
  if (Text* t = TemperatureText.get()) t->text = kNoTemperature;
}

void WeatherReport::Show() {
  AudioController::Instance()->PlaySFX("Transition");
  // A second show without a hide in between starts from a clean panel too.
  Clear();
  // Clear has already run, so without a sky the panel stays dark and keeps the placeholder
  // temperature.
  Sky* sky = Sky::Current();
  if (!sky) {
    Log("WeatherReport: no sky in the scene");
    return;
  }

  Activate(environment::IsDaytime(sky->TimeOfDay()) ? TimeOfDay_Day : TimeOfDay_Night);

  using environment::WeatherIndicator;
  // None lights nothing, leaving all six weather indicators off.
  switch (environment::IndicatorForPreset(sky->WeatherPresetName())) {
    case WeatherIndicator::ClearSky: Activate(Weather_ClearSky); break;
    case WeatherIndicator::Clouds: Activate(Weather_Clouds); break;
    case WeatherIndicator::Fog: Activate(Weather_Fog); break;
    case WeatherIndicator::Rain: Activate(Weather_Rain); break;
    case WeatherIndicator::Snow: Activate(Weather_Snow); break;
    case WeatherIndicator::Storm: Activate(Weather_Storm); break;
    case WeatherIndicator::None: break;
  }

  // Names are compared exactly, capitals included; any other name leaves the four season
  // indicators off.
  const std::string season = sky->CurrentSeasonName();
  if (season == "Spring") Activate(Season_Spring);
  else if (season == "Summer") Activate(Season_Summer);
  else if (season == "Autumn") Activate(Season_Autumn);
  else if (season == "Winter") Activate(Season_Winter);

  if (Text* t = TemperatureText.get()) t->text = sky->TemperatureText();
}

}  // namespace tr
