#include <cmath>

#include "platform/core/time.h"
#include "platform/sky.h"

namespace tr {

namespace {
Ref<Sky>& CurrentRef() {
  static Ref<Sky> current;
  return current;
}
}  // namespace

Sky* Sky::Current() {
  Sky* s = CurrentRef().get();
  return s && s->isActiveAndEnabled() ? s : nullptr;
}

void Sky::Awake() {
  model_.SetDayLengthMinutes(DayLengthMinutes);
  model_.SetWeatherTransitionSeconds(WeatherTransitionSeconds);
  model_.SetSeasonCalculation(SeasonCalculation);
  if (!SeasonCalculation) model_.SetSeason(StartSeason);
  model_.SetTime(Year, DayOfYear, Hour, Minute, 0);
  model_.SetWeatherPresetInstant(StartWeather);
  model_.SetTimeProgression(TimeProgression);
  model_.SetAutoWeather(AutoWeather);
  PushFollowers();
  model_.Update(0.0f, 0.0f);
}

void Sky::OnEnable() { CurrentRef() = this; }

void Sky::OnDisable() {
  if (CurrentRef().get() == this) CurrentRef() = nullptr;
}

void Sky::SetTimeProgression(bool running) {
  TimeProgression = running;
  model_.SetTimeProgression(running);
}

void Sky::SetSeasonCalculation(bool on) {
  SeasonCalculation = on;
  model_.SetSeasonCalculation(on);
}

void Sky::SetAutoWeather(bool on) {
  AutoWeather = on;
  model_.SetAutoWeather(on);
}

void Sky::SetTime(int year, int dayOfYear, int hour, int minute, int second) {
  model_.SetTime(year, dayOfYear, hour, minute, second);
}

void Sky::SetHour(float hours) {
  if (!std::isfinite(hours)) return;
  const sky::DateTime now = model_.Time();
  const int total = static_cast<int>(std::lround(std::clamp(hours, 0.0f, 24.0f) * 3600.0f));
  model_.SetTime(now.year, now.dayOfYear, total / 3600, (total / 60) % 60, total % 60);
}

void Sky::SetSeason(int season) { model_.SetSeason(season); }

void Sky::ChangeWeather(std::string preset) { model_.SetWeatherPreset(preset); }

void Sky::AttachPlayer(GameObject* player) {
  Player = player;
  PushFollowers();
}

void Sky::AttachCamera(GameObject* camera) {
  Camera = camera;
  PushFollowers();
}

void Sky::PushFollowers() {
  std::optional<Vec3> p, c;
  if (Player) p = Player->transform().position();
  if (Camera) c = Camera->transform().position();
  model_.SetFollowPositions(p, c);
}

void Sky::LateUpdate() {
  PushFollowers();
  model_.Update(Time::deltaTime(), Time::unscaledDeltaTime());
}

TR_REFLECT(Sky) {
  t.field("TimeProgression", &Sky::TimeProgression);
  t.field("SeasonCalculation", &Sky::SeasonCalculation);
  t.field("AutoWeather", &Sky::AutoWeather);
  t.field("DayLengthMinutes", &Sky::DayLengthMinutes);
  t.field("Year", &Sky::Year);
  t.field("DayOfYear", &Sky::DayOfYear);
  t.field("Hour", &Sky::Hour);
  t.field("Minute", &Sky::Minute);
  t.field("StartSeason", &Sky::StartSeason);
  t.field("StartWeather", &Sky::StartWeather);
  t.field("WeatherTransitionSeconds", &Sky::WeatherTransitionSeconds);
  t.field("Player", &Sky::Player);
  t.field("Camera", &Sky::Camera);
  t.op("StopClock", &Sky::StopClock);
  t.op("SetTimeProgression", &Sky::SetTimeProgression);
  t.op("SetSeasonCalculation", &Sky::SetSeasonCalculation);
  t.op("SetAutoWeather", &Sky::SetAutoWeather);
  t.op("SetHour", &Sky::SetHour);
  t.op("SetSeason", &Sky::SetSeason);
  t.op("ChangeWeather", &Sky::ChangeWeather);
  t.op("AttachPlayer", &Sky::AttachPlayer);
  t.op("AttachCamera", &Sky::AttachCamera);
}

}  // namespace tr
