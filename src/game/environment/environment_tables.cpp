/*
 * Translates the strings kept in the preferences into sky settings, using fixed tables. Each Apply
 * function looks its value up first and calls the sky only on a match, so its result tells the
 * caller whether the value was known. ApplyStoredEnvironment chains them after freezing the sky.
 * The preset table serves the opposite direction: it starts from the sky's own preset name and
 * gives the indicator to report.
 */
#include "game/environment/environment_tables.h"

#include <algorithm>
#include <array>

#include "game/state/pref_keys.h"
#include "platform/prefs.h"
#include "platform/sky.h"

namespace tr::environment {

namespace {

constexpr std::array kTimesOfDay{
    TimeOfDayEntry{"Noon", 12, 0, LightsChange::Keep},
    TimeOfDayEntry{"Sunset", 17, 45, LightsChange::Keep},
    TimeOfDayEntry{"Night", 24, 0, LightsChange::On},
    TimeOfDayEntry{"Sunrise", 8, 0, LightsChange::Off},
};

// The stored names and the preset numbers do not run in parallel: "LightClouds" is "Cloudy 2", not
// "Cloudy 1". Stored names must be unique, since a look-up stops at the first match.
constexpr std::array kWeathers{
    WeatherEntry{"Clear", "Clear Sky"},       WeatherEntry{"LightClouds", "Cloudy 2"},
    WeatherEntry{"MediumClouds", "Cloudy 3"}, WeatherEntry{"HeavyClouds", "Cloudy 4"},
    WeatherEntry{"Foggy", "Foggy 1"},         WeatherEntry{"LightRain", "Light Rain"},
    WeatherEntry{"HeavyRain", "Heavy Rain"},  WeatherEntry{"RainStorm", "Storm"},
};

// Only these two stored seasons are recognised; no part of the game writes one.
constexpr std::array kSeasons{
    SeasonEntry{"Spring", 0},
    SeasonEntry{"Winter", 3},
};

// Every preset the sky has, including the three no stored weather selects.
constexpr std::array kPresetIndicators{
    PresetIndicator{"Clear Sky", WeatherIndicator::ClearSky}, PresetIndicator{"Cloudy 1", WeatherIndicator::Clouds},
    PresetIndicator{"Cloudy 2", WeatherIndicator::Clouds},    PresetIndicator{"Cloudy 3", WeatherIndicator::Clouds},
    PresetIndicator{"Cloudy 4", WeatherIndicator::Clouds},    PresetIndicator{"Foggy 1", WeatherIndicator::Fog},
    PresetIndicator{"Light Rain", WeatherIndicator::Rain},    PresetIndicator{"Heavy Rain", WeatherIndicator::Rain},
    PresetIndicator{"Light Snow", WeatherIndicator::Snow},    PresetIndicator{"Heavy Snow", WeatherIndicator::Snow},
    PresetIndicator{"Storm", WeatherIndicator::Storm},
};

// Works for a table whose entries have a stored member. The pointer it returns leads into a
// constant table that lives as long as the program, so callers may keep it.
template <class Table>
auto* FindStored(const Table& table, std::string_view stored) {
  auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.stored == stored; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

// These spans view the constant arrays without copying them and stay valid for the whole program.
std::span<const TimeOfDayEntry> TimeOfDayTable() { return kTimesOfDay; }
std::span<const WeatherEntry> WeatherTable() { return kWeathers; }
std::span<const SeasonEntry> SeasonTable() { return kSeasons; }
std::span<const PresetIndicator> PresetIndicatorTable() { return kPresetIndicators; }

const TimeOfDayEntry* FindTimeOfDay(std::string_view stored) { return FindStored(kTimesOfDay, stored); }
const WeatherEntry* FindWeather(std::string_view stored) { return FindStored(kWeathers, stored); }

// An optional is needed because 0 is a real result, the number of "Spring", and could not also
// mean "not found".
std::optional<int> SeasonNumber(std::string_view stored) {
  const SeasonEntry* e = FindStored(kSeasons, stored);
  return e ? std::optional<int>(e->season) : std::nullopt;
}

// Searches by preset name, which FindStored cannot do because it compares the stored member.
WeatherIndicator IndicatorForPreset(std::string_view preset) {
  for (const PresetIndicator& p : kPresetIndicators)
    if (p.preset == preset) return p.indicator;
  return WeatherIndicator::None;
}

// Sunset's 17:45 is 17.75 hours and still counts as day; Night's hour 24 does not.
bool IsDaytime(float hours) { return hours >= kDayStartHour && hours <= kDayEndHour; }

void FreezeSky(Sky& sky) {
  sky.StopClock();
  sky.SetSeasonCalculation(false);
  sky.SetAutoWeather(false);
}

bool ApplyTimeOfDay(Sky& sky, std::string_view stored) {
  const TimeOfDayEntry* e = FindTimeOfDay(stored);
  if (!e) return false;
  // "Sunset" becomes SetTime(2021, 1, 17, 45, 0).
  sky.SetTime(kSkyYear, kSkyDayOfYear, e->hour, e->minute, kSkySecond);
  return true;
}

bool ApplyWeather(Sky& sky, std::string_view stored) {
  const WeatherEntry* e = FindWeather(stored);
  if (!e) return false;
  sky.ChangeWeather(std::string(e->preset));
  return true;
}

bool ApplySeason(Sky& sky, std::string_view stored) {
  std::optional<int> season = SeasonNumber(stored);
  if (!season) return false;
  sky.SetSeason(*season);
  return true;
}

void ApplyStoredEnvironment(Sky& sky) {
  // Freezing comes first so that the sky's own clock and weather do not override what follows. The
  // results below are ignored on purpose of independence: a season in no table is skipped and the
  // weather is still applied.
  FreezeSky(sky);
  ApplyTimeOfDay(sky, Prefs().GetString(prefkey::TimeOfDay));
  ApplySeason(sky, Prefs().GetString(prefkey::Season));
  ApplyWeather(sky, Prefs().GetString(prefkey::Weather));
}

}  // namespace tr::environment
