// The weather report panel of the drive and the tutorial: when shown it reads
// the sky and lights one indicator each for day or night, the weather and the
// season, and writes the temperature; created or hidden, it shows nothing.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class WeatherReport : public Component {
  TR_COMPONENT(WeatherReport, Component)

  Ref<GameObject> TimeOfDay_Day;
  Ref<GameObject> TimeOfDay_Night;
  Ref<GameObject> Weather_ClearSky;
  Ref<GameObject> Weather_Clouds;
  Ref<GameObject> Weather_Fog;
  Ref<GameObject> Weather_Snow;
  Ref<GameObject> Weather_Rain;
  Ref<GameObject> Weather_Storm;
  Ref<GameObject> Season_Spring;
  Ref<GameObject> Season_Summer;
  Ref<GameObject> Season_Winter;
  Ref<GameObject> Season_Autumn;
  Ref<Text> TemperatureText;

  static constexpr const char* kNoTemperature = "--";

  void Awake() override;      // created: all indicators off, "--"
  void OnEnable() override;   // shown: read the sky
  void OnDisable() override;  // hidden: all indicators off, "--"

 private:
  void Clear();
  void Show();
};

}  // namespace tr
