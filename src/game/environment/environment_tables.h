// The environment tables: what each stored time of day, weather and season
// gives the sky, and what the weather report shows for each sky preset. The
// menu's picker and the drive's start-up both apply the stored values
// through these, so the two always agree.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tr {
class Sky;
}

namespace tr::environment {

// Defaults the picker stores when "TimeOfDay" or "Weather" is missing (the
// keys themselves are in game/state/pref_keys.h).
inline constexpr std::string_view kDefaultTimeOfDay = "Noon";
inline constexpr std::string_view kDefaultWeather = "LightClouds";

// The sky's date is fixed: every time of day is set on day 1 of 2021, second 0.
inline constexpr int kSkyYear = 2021;
inline constexpr int kSkyDayOfYear = 1;
inline constexpr int kSkySecond = 0;

// What a time of day does to the vehicle lights shown in the menu.
enum class LightsChange { Keep, On, Off };

struct TimeOfDayEntry {
  std::string_view stored;  // value of "TimeOfDay"
  int hour;                 // "Night" is hour 24 of the day, not hour 0
  int minute;
  LightsChange lights;
};

// The report's weather indicators.
enum class WeatherIndicator { None, ClearSky, Clouds, Fog, Rain, Snow, Storm };

struct WeatherEntry {
  std::string_view stored;  // value of "Weather"
  std::string_view preset;  // the sky's preset name
};

struct SeasonEntry {
  std::string_view stored;  // value of "Season"
  int season;               // the sky's season number
};

struct PresetIndicator {
  std::string_view preset;
  WeatherIndicator indicator;
};

std::span<const TimeOfDayEntry> TimeOfDayTable();
std::span<const WeatherEntry> WeatherTable();
std::span<const SeasonEntry> SeasonTable();
std::span<const PresetIndicator> PresetIndicatorTable();

// Exact, case-sensitive look-ups; nullptr / none for a value in no table.
const TimeOfDayEntry* FindTimeOfDay(std::string_view stored);
const WeatherEntry* FindWeather(std::string_view stored);
std::optional<int> SeasonNumber(std::string_view stored);
// The report's indicator for a sky preset; None for an unknown name.
WeatherIndicator IndicatorForPreset(std::string_view preset);

// The report's day: from 6 to 18 hours, both included.
inline constexpr float kDayStartHour = 6.0f;
inline constexpr float kDayEndHour = 18.0f;
bool IsDaytime(float hours);

// ---- applying to the sky ----
// Stops the sky's clock, season calculation and automatic weather, so that
// it changes only when the game sets it.
void FreezeSky(Sky& sky);
// Each returns false and leaves the sky as it was for a value in no table.
bool ApplyTimeOfDay(Sky& sky, std::string_view stored);
bool ApplyWeather(Sky& sky, std::string_view stored);
bool ApplySeason(Sky& sky, std::string_view stored);
// The drive's start-up: freezes the sky, then applies the stored
// "TimeOfDay", "Season" and "Weather"; a missing or unknown value leaves that
// aspect as the sky has it. Vehicle lights are not touched.
void ApplyStoredEnvironment(Sky& sky);

}  // namespace tr::environment
