// Sky model: clock, seasons, weather presets, temperature, and the lighting,
// fog and precipitation the renderer draws from. Plain C++ and headless; the
// Sky component (platform/sky.h, which also has DateTime) drives it from the
// frame loop.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/sky.h"  // DateTime

namespace tr::sky {

// Seasons by number: spring 0, summer 1, autumn 2, winter 3.
inline constexpr int kSpring = 0, kSummer = 1, kAutumn = 2, kWinter = 3;
// "Spring", "Summer", "Autumn", "Winter"; empty for any other number.
std::string_view SeasonName(int season);

// Look and feel of one weather preset.
struct WeatherPreset {
  std::string_view name;
  float cloudCover;         // 0 clear .. 1 overcast
  float fogDensity;         // 0 clear air .. 1 thick fog (tints the sky)
  float fogDistance;        // metres at which fog hides everything
  float rain;               // 0..1 rain intensity
  float snow;               // 0..1 snow intensity
  float flashesPerMinute;   // lightning
  float temperatureOffset;  // °C relative to the season's weather-free value
  float wind;               // m/s, slants rain and drifts snow
};
// "Clear Sky", "Cloudy 1".."Cloudy 4", "Foggy 1", "Light Rain", "Heavy Rain",
// "Light Snow", "Heavy Snow", "Storm".
std::span<const WeatherPreset> Presets();
const WeatherPreset* FindPreset(std::string_view name);  // exact name; nullptr if unknown

// What the renderer needs each frame. Colours are linear RGB.
struct Lighting {
  glm::vec3 toSun{0, 1, 0};           // unit vector from the ground towards the sun
  float sunElevation = 0;             // degrees above the horizon, negative at night
  glm::vec3 lightDirection{0, -1, 0};  // direction the main light travels (sun by day, moon by night)
  glm::vec3 lightColor{1};            // main light colour with its intensity folded in
  float sunIntensity = 0;             // 0..1, after clouds, fog and rain
  glm::vec3 skyZenith{0};             // sky colour overhead
  glm::vec3 skyHorizon{0};            // sky colour at the horizon (also a good clear colour)
  glm::vec3 ambient{0};               // ambient light
  glm::vec3 fogColor{0};
  float fogStart = 0, fogEnd = 0;     // metres
  float cloudCover = 0;               // 0..1
  float rainIntensity = 0;            // 0..1
  float snowIntensity = 0;            // 0..1
  float lightningFlash = 0;           // 0..1 this frame; already added to sky and ambient
  float wind = 0;                     // m/s along +x (rain slant, snow drift)
  float daylight = 0;                 // 0 night .. 1 full day, before weather
};

// Rain and snow drops in a box that moves with the camera (or player). Drops
// wrap around inside the box, so they never need respawning.
class Precipitation {
 public:
  explicit Precipitation(int maxRain = 3000, int maxSnow = 2400);
  void Update(float dt, glm::vec3 centre, float rain, float snow, float wind, float time);

  std::span<const glm::vec3> Rain() const { return {rain_.data(), static_cast<std::size_t>(rainCount_)}; }
  std::span<const glm::vec3> Snow() const { return {snow_.data(), static_cast<std::size_t>(snowCount_)}; }
  glm::vec3 RainVelocity() const { return rainVel_; }  // for streak billboards
  glm::vec3 BoxSize() const { return size_; }
  glm::vec3 BoxMin() const { return boxMin_; }
  int MaxRain() const { return static_cast<int>(rain_.size()); }
  int MaxSnow() const { return static_cast<int>(snow_.size()); }
  void Seed(std::uint32_t seed);

 private:
  void Scatter(std::vector<glm::vec3>& drops, glm::vec3 origin);
  std::vector<glm::vec3> rain_, snow_;
  std::vector<float> snowPhase_;
  int rainCount_ = 0, snowCount_ = 0;
  glm::vec3 size_{36.0f, 22.0f, 36.0f};
  glm::vec3 boxMin_{0.0f};
  glm::vec3 rainVel_{0.0f, -11.0f, 0.0f};
  bool placed_ = false;
  std::mt19937 rng_;
};

class SkyModel {
 public:
  SkyModel();

  // Advances the clock by gameDt (if it runs), seasons and automatic weather
  // with it, lightning and precipitation by gameDt, and preset transitions
  // by realDt (so a change made while the game is paused still shows).
  // Negative or non-finite steps count as 0.
  void Update(float gameDt, float realDt);

  // ---- clock ----
  void SetTimeProgression(bool running);
  bool TimeProgression() const { return running_; }
  // Real minutes for one full game day while the clock runs (default 24).
  void SetDayLengthMinutes(float minutes);
  // Out-of-range parts are clamped; 24:00:00 is kept as hour 24 (not 0).
  void SetTime(int year, int dayOfYear, int hour, int minute, int second);
  DateTime Time() const;
  float TimeOfDay() const;  // fractional hours, 0..24

  // ---- seasons ----
  // On: the season follows the day of the year. Off: only SetSeason changes it.
  void SetSeasonCalculation(bool on);
  bool SeasonCalculation() const { return seasonCalc_; }
  void SetSeason(int season);  // 0..3; anything else is ignored
  int CurrentSeason() const { return season_; }
  std::string_view CurrentSeasonName() const { return SeasonName(season_); }

  // ---- weather ----
  // On: the weather changes by itself every few game hours, by season.
  void SetAutoWeather(bool on);
  bool AutoWeather() const { return autoWeather_; }
  void SetAutoWeatherIntervalHours(float hours);
  // Selects a preset by exact name; an unknown name changes nothing and returns false.
  // The name reads back at once; the look blends over the transition time.
  bool SetWeatherPreset(std::string_view name);
  bool SetWeatherPresetInstant(std::string_view name);
  std::string_view WeatherPresetName() const { return preset_->name; }
  void SetWeatherTransitionSeconds(float seconds);  // default 4

  // ---- temperature ----
  float Temperature() const;        // °C from season, hour and (blended) weather
  std::string TemperatureText() const;  // e.g. "12 °C", "-3 °C"

  // ---- followers ----
  // Weather particles centre on the camera, or on the player without a camera.
  void SetFollowPositions(std::optional<glm::vec3> player, std::optional<glm::vec3> camera);

  // ---- output ----
  const Lighting& Output() const { return out_; }
  const Precipitation& Particles() const { return precip_; }
  // Where weather particles centre: the camera, else the player, else the origin.
  glm::vec3 FollowCentre() const;
  void Seed(std::uint32_t seed);

 private:
  struct Look {
    float cloud = 0, fogDensity = 0, fogDistance = 0, rain = 0, snow = 0, flashes = 0, tempOffset = 0, wind = 0;
  };
  static Look LookOf(const WeatherPreset& p);
  Look CurrentLook() const;
  void AdvanceClock(float gameDt);
  void UpdateSeasonFromDay();
  void UpdateAutoWeather(float gameHours);
  void UpdateLightning(float dt, const Look& look);
  void ComputeLighting(const Look& look);
  bool Select(std::string_view name, bool instant);

  // clock
  int year_ = 2021;
  int day_ = 100;
  double secondsOfDay_ = 12.0 * 3600.0;
  bool running_ = true;
  float dayLengthMinutes_ = 24.0f;
  // seasons and weather
  bool seasonCalc_ = true;
  int season_ = kSpring;
  bool autoWeather_ = true;
  float autoIntervalHours_ = 3.0f;
  float hoursSinceChange_ = 0.0f;
  const WeatherPreset* preset_;
  Look from_, to_;
  float transitionSeconds_ = 4.0f;
  float transitionT_ = 1.0f;  // 0..1
  // effects
  float flash_ = 0.0f, nextFlash_ = 5.0f, secondFlash_ = -1.0f;
  float effectTime_ = 0.0f;
  std::optional<glm::vec3> player_, camera_;
  Precipitation precip_;
  Lighting out_;
  std::mt19937 rng_;
};

}  // namespace tr::sky
