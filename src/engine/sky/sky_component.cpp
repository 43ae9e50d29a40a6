/*
 * Puts the sky model into a scene. The component copies its fields into the model when it wakes,
 * forwards later changes, and each frame passes on the followed positions and the frame times.
 * Enabled skies sit in one shared list whose last live entry is the current sky. The script
 * command works on that one, so its steps need an enabled Sky; some steps drive the sky and others
 * check its state.
 */
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/system.h"

#include "platform/core/time.h"
#include "engine/sky/sky_model.h"
#include "platform/sky.h"

namespace tr {

namespace {
// Enabled skies, oldest first; the newest is the current one.
std::vector<Ref<Sky>>& Enabled() {
  // A function-local static is built on first use, so the list exists whichever code asks for it
  // first.
  static std::vector<Ref<Sky>> list;
  return list;
}
}  // namespace

// Empty references are trimmed from the end until a live sky is found, so the one enabled before
// it takes over.
Sky* Sky::Current() {
  auto& list = Enabled();
  while (!list.empty() && !list.back()) list.pop_back();
  return list.empty() ? nullptr : list.back().get();
}

Sky::Sky() : model_(std::make_unique<sky::SkyModel>()) {}
Sky::~Sky() = default;

float Sky::TimeOfDay() const { return model_->TimeOfDay(); }
sky::DateTime Sky::DateAndTime() const { return model_->Time(); }
std::string Sky::WeatherPresetName() const { return std::string(model_->WeatherPresetName()); }
int Sky::CurrentSeason() const { return model_->CurrentSeason(); }
std::string Sky::CurrentSeasonName() const { return std::string(model_->CurrentSeasonName()); }
std::string Sky::TemperatureText() const { return model_->TemperatureText(); }
float Sky::Daylight() const { return model_->Output().daylight; }

void Sky::Awake() {
  model_->SetDayLengthMinutes(DayLengthMinutes);
  model_->SetWeatherTransitionSeconds(WeatherTransitionSeconds);
  model_->SetSeasonCalculation(SeasonCalculation);
  // The start season counts just with calculation off; with it on, the SetTime below derives the
  // season from the day.
  if (!SeasonCalculation) model_->SetSeason(StartSeason);
  model_->SetTime(Year, DayOfYear, Hour, Minute, 0);
  model_->SetWeatherPresetInstant(StartWeather);
  model_->SetTimeProgression(TimeProgression);
  model_->SetAutoWeather(AutoWeather);
  // Positions go in before the first Update, because that call scatters the drops around the
  // followed point. Its zero steps leave the clock where it was set.
  PushFollowers();
  model_->Update(0.0f, 0.0f);
}

void Sky::OnEnable() {
  // Removing any earlier entry first keeps the list free of duplicates and moves a re-enabled sky
  // to the end, which makes it current.
  OnDisable();
  Enabled().emplace_back(this);
}

void Sky::OnDisable() {
  std::erase_if(Enabled(), [this](const Ref<Sky>& s) { return !s || s.get() == this; });
}

void Sky::OnDestroy() { OnDisable(); }

void Sky::SetTimeProgression(bool running) {
  TimeProgression = running;
  model_->SetTimeProgression(running);
}

void Sky::SetSeasonCalculation(bool on) {
  SeasonCalculation = on;
  model_->SetSeasonCalculation(on);
}

void Sky::SetAutoWeather(bool on) {
  AutoWeather = on;
  model_->SetAutoWeather(on);
}

void Sky::SetTime(int year, int dayOfYear, int hour, int minute, int second) {
  model_->SetTime(year, dayOfYear, hour, minute, second);
}

void Sky::SetHour(float hours) {
  if (!std::isfinite(hours)) return;
  const sky::DateTime now = model_->Time();
  // Rounding to whole seconds first avoids a minute or second of 60. 13.5 gives 48600, which is
  // 13:30:00, and 24 gives 86400, which stays 24:00:00.
  const int total = static_cast<int>(std::lround(std::clamp(hours, 0.0f, 24.0f) * 3600.0f));
  model_->SetTime(now.year, now.dayOfYear, total / 3600, (total / 60) % 60, total % 60);
}

// With season calculation on, this holds until the clock next advances or is set, as both derive
// the season from the day again.
void Sky::SetSeason(int season) { model_->SetSeason(season); }

void Sky::ChangeWeather(std::string preset) { model_->SetWeatherPreset(preset); }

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
  model_->SetFollowPositions(p, c);
}

void Sky::LateUpdate() {
  // The fields are read again each frame, so the weather follows a moving object and a changed
  // Player or Camera.
  PushFollowers();
  model_->Update(Time::deltaTime(), Time::unscaledDeltaTime());
}

namespace {

// Script steps: "sky stop", "sky time H [M]", "sky weather NAME", "sky season N|NAME",
// "sky expect-hour H", "sky expect-weather NAME", "sky expect-season NAME".
std::string SkyCommand(const std::vector<std::string>& args) {
  Sky* sky = Sky::Current();
  if (!sky) return "sky: no enabled Sky in the scene";
  if (args.empty()) return "sky: missing step";
  const std::string& step = args[0];
  std::string rest;
  // Joins the remaining words again, so the arguments "Heavy" and "Rain" become the preset name
  // "Heavy Rain".
  for (std::size_t i = 1; i < args.size(); ++i) rest += (i > 1 ? " " : "") + args[i];
  auto number = [](const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // The whole text must be used up: "12x" stops at the x and fails, and "inf" parses but is not
    // finite.
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
  };
  float a = 0, b = 0;
  if (step == "stop") {
    sky->SetTimeProgression(false);
    sky->SetSeasonCalculation(false);
    sky->SetAutoWeather(false);
    return {};
  }
  if (step == "time") {
    if (args.size() < 2 || args.size() > 3 || !number(args[1], a) || (args.size() == 3 && !number(args[2], b)))
      return "usage: sky time HOUR [MINUTE]";
    // Checked before the conversion to whole hours and minutes.
    if (a < 0.0f || a >= 25.0f) return "sky time: the hour must be 0 to 24, not " + args[1];
    // Without a third argument b is still 0, so args[2] is read here just when it exists.
    if (b < 0.0f || b >= 60.0f) return "sky time: the minute must be 0 to 59, not " + args[2];
    const sky::DateTime now = sky->DateAndTime();
    // The casts drop fractions: "13.9" means hour 13, not 13:54. For 24 with minutes, the model
    // stops at 24:00:00.
    sky->SetTime(now.year, now.dayOfYear, static_cast<int>(a), static_cast<int>(b), 0);
    return {};
  }
  if (step == "weather") {
    // Looked up here because ChangeWeather returns nothing and could not report an unknown name.
    if (!sky::FindPreset(rest)) return "sky weather: no preset \"" + rest + "\"";
    sky->ChangeWeather(rest);
    return {};
  }
  if (step == "season") {
    for (int i = 0; i < 4; ++i)
      if (rest == sky::SeasonName(i) || rest == std::to_string(i)) {
        sky->SetSeason(i);
        return {};
      }
    return "sky season: no season \"" + rest + "\"";
  }
  if (step == "expect-hour") {
    if (!number(rest, a)) return "usage: sky expect-hour HOURS";
    // The tolerance of 0.01 hours is 36 game seconds.
    if (std::fabs(sky->TimeOfDay() - a) > 0.01f)
      return "sky expect-hour: the hour is " + std::to_string(sky->TimeOfDay()) + ", not " + rest;
    return {};
  }
  if (step == "expect-weather") {
    if (sky->WeatherPresetName() != rest)
      return "sky expect-weather: the preset is \"" + sky->WeatherPresetName() + "\", not \"" + rest + "\"";
    return {};
  }
  if (step == "expect-season") {
    if (sky->CurrentSeasonName() != rest)
      return "sky expect-season: the season is " + sky->CurrentSeasonName() + ", not " + rest;
    return {};
  }
  return "sky: unknown step \"" + step + "\"";
}

// The constant exists so that its initialiser registers the command during static initialisation.
[[maybe_unused]] const bool kSkyCommand = [] {
  RegisterScriptCommand("sky", &SkyCommand);
  return true;
}();

}  // namespace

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
