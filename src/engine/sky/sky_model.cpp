/*
 * Simulates time of day, season, weather and precipitation and turns them into one set of lighting
 * values. Update advances the clock, which may change the season and pick new weather, then blends
 * the weather, steps lightning and drops, and computes the lighting last from all of these.
 * Weather is kept as two looks and a blend position, and whatever depends on weather reads the
 * blended look. Setting the time, season or preset recomputes the lighting at once, so the output
 * is current without waiting for a frame. Random choices come from seeded generators.
 */
#include "engine/sky/sky_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tr::sky {

namespace {

constexpr float kPi = 3.14159265358979f;

// name, cloud, fog density, fog distance, rain, snow, flashes/min, temperature offset, wind
constexpr std::array<WeatherPreset, 11> kPresets{{
    {"Clear Sky", 0.00f, 0.00f, 1800.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {"Cloudy 1", 0.20f, 0.00f, 1600.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f},
    {"Cloudy 2", 0.40f, 0.05f, 1400.0f, 0.0f, 0.0f, 0.0f, -1.0f, 3.0f},
    {"Cloudy 3", 0.65f, 0.10f, 1100.0f, 0.0f, 0.0f, 0.0f, -2.0f, 4.0f},
    {"Cloudy 4", 0.85f, 0.15f, 800.0f, 0.0f, 0.0f, 0.0f, -3.0f, 5.0f},
    {"Foggy 1", 0.60f, 0.90f, 90.0f, 0.0f, 0.0f, 0.0f, -2.0f, 0.5f},
    {"Light Rain", 0.75f, 0.25f, 500.0f, 0.35f, 0.0f, 0.0f, -3.0f, 3.0f},
    {"Heavy Rain", 0.90f, 0.40f, 250.0f, 1.0f, 0.0f, 0.0f, -5.0f, 6.0f},
    {"Light Snow", 0.70f, 0.30f, 400.0f, 0.0f, 0.35f, 0.0f, -4.0f, 2.0f},
    {"Heavy Snow", 0.90f, 0.55f, 150.0f, 0.0f, 1.0f, 0.0f, -7.0f, 5.0f},
    {"Storm", 1.00f, 0.45f, 220.0f, 1.0f, 0.0f, 7.0f, -6.0f, 10.0f},
}};

constexpr std::array<std::string_view, 4> kSeasonNames{"Spring", "Summer", "Autumn", "Winter"};

// Weather-free temperature per season at its daily mean, and the day/night swing.
constexpr std::array<float, 4> kSeasonMeanC{12.0f, 22.0f, 10.0f, -1.0f};
constexpr std::array<float, 4> kSeasonSwingC{6.0f, 7.0f, 5.0f, 4.0f};
// Sunrise and sunset, hours.
constexpr float kSunrise = 7.6f, kSunset = 18.1f;
// Highest sun of the day, degrees, per season.
constexpr std::array<float, 4> kSeasonNoonElevation{50.0f, 64.0f, 38.0f, 22.0f};

// Automatic weather odds per season, in preset order.
constexpr std::array<std::array<float, 11>, 4> kAutoWeights{{
    {{4, 3, 3, 2, 1, 1, 3, 1, 0, 0, 1}},   // spring
    {{7, 4, 3, 1, 1, 0, 1, 1, 0, 0, 2}},   // summer
    {{2, 2, 3, 3, 2, 3, 3, 2, 0, 0, 1}},   // autumn
    {{2, 2, 2, 3, 2, 2, 0, 0, 4, 2, 0}},   // winter
}};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Eased step from 0 at e0 to 1 at e1, flat at both ends. Smooth(0, 0.5, 0.125) has t = 0.25 and
// gives about 0.16. The edges must differ, as their distance is the divisor.
float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
// NaN, infinity and negative steps become 0, so one bad frame time cannot spoil the accumulated
// state.
float SafeDt(float dt) { return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f; }
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y) { return IsLeap(y) ? 366 : 365; }
glm::vec3 Mix(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; }
float Luma(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

}  // namespace

std::string_view SeasonName(int season) {
  return season >= 0 && season < 4 ? kSeasonNames[static_cast<std::size_t>(season)] : std::string_view{};
}

std::span<const WeatherPreset> Presets() { return kPresets; }

const WeatherPreset* FindPreset(std::string_view name) {
  for (const auto& p : kPresets)
    if (p.name == name) return &p;
  return nullptr;
}

// ---------------- Precipitation ----------------

Precipitation::Precipitation(int maxRain, int maxSnow)
    : rain_(static_cast<std::size_t>(std::max(maxRain, 0))),
      snow_(static_cast<std::size_t>(std::max(maxSnow, 0))),
      snowPhase_(snow_.size()),
      rng_(0x5eedu) {
  std::uniform_real_distribution<float> u(0.0f, 2.0f * kPi);
  for (auto& p : snowPhase_) p = u(rng_);
}

void Precipitation::Seed(std::uint32_t seed) {
  rng_.seed(seed);
  // The next Update scatters the drops again from the new sequence. Snow phases keep the values
  // drawn in the constructor.
  placed_ = false;
}

void Precipitation::Scatter(std::vector<glm::vec3>& drops, glm::vec3 origin) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (auto& d : drops) d = origin + glm::vec3(u(rng_), u(rng_), u(rng_)) * size_;
}

void Precipitation::Update(float dt, glm::vec3 centre, float rain, float snow, float wind, float time) {
  // A zero step still wraps the drops into the box, so they stay around a camera that moves while
  // the game is paused.
  dt = SafeDt(dt);
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) centre = glm::vec3(0.0f);
  // The box sits mostly above the camera so drops fall into view.
  boxMin_ = centre - glm::vec3(size_.x * 0.5f, size_.y * 0.3f, size_.z * 0.5f);
  if (!placed_) {
    Scatter(rain_, boxMin_);
    Scatter(snow_, boxMin_);
    placed_ = true;
  }
  // Intensity sets how many drops are active: 0.35 of 3000 is 1050. The rest keep their last
  // position and are wrapped into the current box once they become active again.
  rainCount_ = static_cast<int>(std::lround(Clamp01(rain) * static_cast<float>(rain_.size())));
  snowCount_ = static_cast<int>(std::lround(Clamp01(snow) * static_cast<float>(snow_.size())));
  const float w = std::isfinite(wind) ? std::clamp(wind, -30.0f, 30.0f) : 0.0f;
  rainVel_ = glm::vec3(w * 0.6f, -11.0f, w * 0.25f);
  const glm::vec3 inv = 1.0f / size_;
  auto wrap = [&](glm::vec3& p) {
    // Subtracting whole box sizes works for any distance, even after the camera jumps. In the 36 m
    // wide box an offset of -1 becomes 35, and 80 becomes 8.
    glm::vec3 l = p - boxMin_;
    l -= glm::floor(l * inv) * size_;
    p = boxMin_ + l;
  };
  const glm::vec3 rainStep = rainVel_ * dt;
  for (int i = 0; i < rainCount_; ++i) {
    auto& p = rain_[static_cast<std::size_t>(i)];
    p += rainStep;
    wrap(p);
  }
  const float fall = -1.3f * dt;
  const float drift = w * 0.3f * dt;
  for (int i = 0; i < snowCount_; ++i) {
    auto& p = snow_[static_cast<std::size_t>(i)];
    // Each flake has its own phase, so the flakes do not sway in step.
    const float ph = snowPhase_[static_cast<std::size_t>(i)];
    const float sway = std::sin(time * 1.7f + ph) * 0.6f * dt;
    p += glm::vec3(drift + sway, fall, sway * 0.7f);
    wrap(p);
  }
}

// ---------------- SkyModel ----------------

SkyModel::SkyModel() : preset_(&kPresets[0]), rng_(0x736b79u) {
  // Both ends of the blend start out equal, so the first look is exactly the initial preset.
  from_ = to_ = LookOf(*preset_);
  ComputeLighting(CurrentLook());
}

void SkyModel::Seed(std::uint32_t seed) {
  rng_.seed(seed);
  // The changed seed gives the drops a different random sequence from the one that picks weather
  // and lightning.
  precip_.Seed(seed ^ 0x9e3779b9u);
}

SkyModel::Look SkyModel::LookOf(const WeatherPreset& p) {
  return Look{p.cloudCover, p.fogDensity, p.fogDistance, p.rain, p.snow, p.flashesPerMinute, p.temperatureOffset,
              p.wind};
}

SkyModel::Look SkyModel::CurrentLook() const {
  // Eases the blend, so changes start and end softly. Halfway from "Clear Sky" to "Foggy 1" the
  // inverse blend gives a fog distance of about 171 m, where a plain average of 1800 and 90 would
  // give 945. It divides by both distances, so a preset's fog distance must be above zero.
  const float t = Smooth(0.0f, 1.0f, transitionT_);
  auto m = [t](float a, float b) { return a + (b - a) * t; };
  Look l;
  l.cloud = m(from_.cloud, to_.cloud);
  l.fogDensity = m(from_.fogDensity, to_.fogDensity);
  // Fog distance blends in the inverse so a clearing fog lifts gradually.
  l.fogDistance = 1.0f / m(1.0f / from_.fogDistance, 1.0f / to_.fogDistance);
  l.rain = m(from_.rain, to_.rain);
  l.snow = m(from_.snow, to_.snow);
  l.flashes = m(from_.flashes, to_.flashes);
  l.tempOffset = m(from_.tempOffset, to_.tempOffset);
  l.wind = m(from_.wind, to_.wind);
  return l;
}

void SkyModel::SetTimeProgression(bool running) { running_ = running; }

void SkyModel::SetDayLengthMinutes(float minutes) {
  if (std::isfinite(minutes) && minutes > 0.0f) dayLengthMinutes_ = minutes;
}

void SkyModel::SetTime(int year, int dayOfYear, int hour, int minute, int second) {
  // The year is settled first because it decides whether day 366 exists.
  year_ = std::clamp(year, 1, 9999);
  day_ = std::clamp(dayOfYear, 1, DaysIn(year_));
  const double s = std::clamp(hour, 0, 24) * 3600.0 + std::clamp(minute, 0, 59) * 60.0 + std::clamp(second, 0, 59);
  // Hour 24 with minutes would pass the end of the day, so 24:30 is cut to 24:00:00.
  secondsOfDay_ = std::min(s, 86400.0);
  if (seasonCalc_) UpdateSeasonFromDay();
  ComputeLighting(CurrentLook());
}

DateTime SkyModel::Time() const {
  const int total = static_cast<int>(std::floor(secondsOfDay_));
  return DateTime{year_, day_, total / 3600, (total / 60) % 60, total % 60};
}

float SkyModel::TimeOfDay() const { return static_cast<float>(secondsOfDay_ / 3600.0); }

void SkyModel::SetSeasonCalculation(bool on) {
  seasonCalc_ = on;
  if (on) UpdateSeasonFromDay();
}

void SkyModel::SetSeason(int season) {
  if (season < 0 || season > 3) return;
  season_ = season;
  ComputeLighting(CurrentLook());
}

void SkyModel::UpdateSeasonFromDay() {
  // Meteorological seasons: March-May spring, June-August summer, September-November autumn.
  const int leap = IsLeap(year_) ? 1 : 0;
  // Day 60 is March 1 in a common year; a leap year moves each boundary one day later, so its day
  // 60 is still winter. Winter spans the turn of the year and is therefore the remaining case.
  if (day_ >= 60 + leap && day_ < 152 + leap) season_ = kSpring;
  else if (day_ >= 152 + leap && day_ < 244 + leap) season_ = kSummer;
  else if (day_ >= 244 + leap && day_ < 335 + leap) season_ = kAutumn;
  else season_ = kWinter;
}

void SkyModel::SetAutoWeather(bool on) {
  autoWeather_ = on;
  // Restarts the wait, so the first automatic change comes a full interval after switching on.
  hoursSinceChange_ = 0.0f;
}

void SkyModel::SetAutoWeatherIntervalHours(float hours) {
  if (std::isfinite(hours) && hours > 0.0f) autoIntervalHours_ = hours;
}

void SkyModel::SetWeatherTransitionSeconds(float seconds) {
  if (std::isfinite(seconds) && seconds >= 0.0f) transitionSeconds_ = seconds;
}

bool SkyModel::Select(std::string_view name, bool instant) {
  const WeatherPreset* p = FindPreset(name);
  if (!p) return false;
  // The look on screen becomes the new starting point, so a change in the middle of a blend does
  // not jump. This must be read before to_ and transitionT_ are overwritten.
  from_ = CurrentLook();
  to_ = LookOf(*p);
  preset_ = p;
  transitionT_ = instant || transitionSeconds_ <= 0.0f ? 1.0f : 0.0f;
  // A preset chosen by hand also postpones the next automatic change by a full interval.
  hoursSinceChange_ = 0.0f;
  ComputeLighting(CurrentLook());
  return true;
}

bool SkyModel::SetWeatherPreset(std::string_view name) { return Select(name, false); }
bool SkyModel::SetWeatherPresetInstant(std::string_view name) { return Select(name, true); }

// Works on the blended look, so the temperature moves along with a weather change. From a snow
// strength of one third upwards the result is held at -1 or below: "Light Snow" reads -1 even on a
// summer afternoon.
float SkyModel::Temperature() const {
  const Look l = CurrentLook();
  const auto s = static_cast<std::size_t>(season_);
  const float hour = TimeOfDay();
  // Warmest at 15:00, coldest at 03:00; clouds flatten the swing.
  const float swing = kSeasonSwingC[s] * (1.0f - 0.6f * l.cloud);
  // In summer under "Clear Sky" this gives 22 + 7 + 1 = 30 at 15:00 and 22 - 7 + 1 = 16 at 03:00.
  float t = kSeasonMeanC[s] + swing * std::cos((hour - 15.0f) / 24.0f * 2.0f * kPi) + l.tempOffset;
  // Snow only falls around freezing.
  t += (std::min(t, -1.0f) - t) * Clamp01(l.snow * 3.0f);
  return t;
}

std::string SkyModel::TemperatureText() const {
  long v = std::lround(Temperature());
  if (v == 0) v = 0;  // never "-0"
  // The bytes are the UTF-8 degree sign. The literal is split because a C straight after \xB0
  // would be read as another hex digit.
  return std::to_string(v) + " \xC2\xB0" "C";
}

void SkyModel::SetFollowPositions(std::optional<glm::vec3> player, std::optional<glm::vec3> camera) {
  player_ = player;
  camera_ = camera;
}

glm::vec3 SkyModel::FollowCentre() const { return camera_ ? *camera_ : player_ ? *player_ : glm::vec3(0.0f); }

void SkyModel::AdvanceClock(float gameDt) {
  // With a 24-minute day, one second of game time moves the clock by 60 seconds. The setter admits
  // just positive lengths, so the divisor is never zero.
  const double gameSeconds = static_cast<double>(gameDt) * 86400.0 / (dayLengthMinutes_ * 60.0);
  secondsOfDay_ += gameSeconds;
  // The strict comparison leaves exactly 86400 as hour 24 of the same day. The loop also carries a
  // step that spans several days.
  while (secondsOfDay_ > 86400.0) {
    secondsOfDay_ -= 86400.0;
    if (++day_ > DaysIn(year_)) {
      day_ = 1;
      year_ = std::min(year_ + 1, 9999);
    }
  }
  // The season is brought up to date first because it selects the weights for automatic weather.
  if (seasonCalc_) UpdateSeasonFromDay();
  if (autoWeather_) UpdateAutoWeather(static_cast<float>(gameSeconds / 3600.0));
}

void SkyModel::UpdateAutoWeather(float gameHours) {
  hoursSinceChange_ += gameHours;
  if (hoursSinceChange_ < autoIntervalHours_) return;
  // Columns match kPresets by position, so adding or moving a preset means changing each season's
  // row too.
  const auto& w = kAutoWeights[static_cast<std::size_t>(season_)];
  // Weights are relative, not percentages. Summer's add up to 20, so "Clear Sky" with 7 has a 35%
  // chance. The current preset can be drawn again.
  std::discrete_distribution<int> pick(w.begin(), w.end());
  const auto& next = kPresets[static_cast<std::size_t>(pick(rng_))];
  // Select also sets hoursSinceChange_ back to 0, so even a very long step makes one change at
  // most.
  Select(next.name, false);
}

void SkyModel::UpdateLightning(float dt, const Look& look) {
  // Exponential decay fades equally at any frame rate: about 41% is left after 0.1 s. The cut-off
  // below then ends the flash at exactly 0.
  flash_ *= std::exp(-dt * 9.0f);
  if (flash_ < 0.01f) flash_ = 0.0f;
  // A negative secondFlash_ means that no second flash is pending.
  if (secondFlash_ >= 0.0f) {
    secondFlash_ -= dt;
    if (secondFlash_ < 0.0f) flash_ = std::max(flash_, 0.7f);
  }
  if (look.flashes <= 0.05f) {
    // In calm weather the timer is kept at 2 units or more, so a storm does not strike the moment
    // it arrives.
    nextFlash_ = std::max(nextFlash_, 2.0f);
    return;
  }
  nextFlash_ -= dt * look.flashes / 6.0f;  // the timer counts in units of a 6-per-minute storm
  if (nextFlash_ <= 0.0f) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    flash_ = 0.75f + 0.25f * u(rng_);
    // About half of the strikes flicker again 0.08 to 0.18 s later.
    secondFlash_ = u(rng_) < 0.5f ? 0.08f + 0.1f * u(rng_) : -1.0f;
    // The wait averages 10 units. "Storm" has 7 flashes a minute and counts 7/6 units per second,
    // so a strike comes about every 8.6 s.
    nextFlash_ = 4.0f + 12.0f * u(rng_);
  }
}

// Writes each output field from the look, clock, season and flash_, so calling it again adds
// nothing up.
void SkyModel::ComputeLighting(const Look& look) {
  Lighting& o = out_;
  const auto s = static_cast<std::size_t>(season_);
  const float hour = TimeOfDay();
  // The sun rises in the east (+x) at kSunrise, stands in the south (-z) halfway
  // and sets in the west at kSunset; the rest of the day it goes round below the
  // horizon. The game's "Sunrise" (8:00) and "Sunset" (17:45) are then both the low,
  // warm light just after the sun rises and just before it sets.
  float theta;
  if (hour >= kSunrise && hour <= kSunset) {
    // Runs from 0 at sunrise to pi at sunset, with pi/2 at 12.85 hours.
    theta = (hour - kSunrise) / (kSunset - kSunrise) * kPi;
  } else {
    // Hours after midnight count from the previous sunset: at 2:00 this is -16.1 + 24 = 7.9 of the
    // 13.5 night hours. The angle goes on from pi to 2 pi, so the sun does not jump at sunset or
    // sunrise.
    float sinceSet = hour - kSunset;
    if (sinceSet < 0.0f) sinceSet += 24.0f;
    theta = kPi + sinceSet / (24.0f - (kSunset - kSunrise)) * kPi;
  }
  const float tilt = glm::radians(kSeasonNoonElevation[s]);
  // The arc vector is the sun's direction at its highest point, so in summer the sun peaks at 64
  // degrees.
  const glm::vec3 east(1, 0, 0), arc = glm::normalize(glm::vec3(0.0f, std::sin(tilt), -std::cos(tilt)));
  o.toSun = glm::normalize(east * std::cos(theta) + arc * std::sin(theta));
  const float e = o.toSun.y;
  o.sunElevation = glm::degrees(std::asin(std::clamp(e, -1.0f, 1.0f)));

  // e is the sine of the elevation, so full day colours need 30 degrees. The winter sun peaks at
  // 22 degrees and reaches about 0.84.
  const float day = Smooth(0.0f, 0.5f, e);        // full day colours
  const float twilight = Smooth(-0.18f, 0.03f, e);  // anything but deep night
  o.daylight = twilight * (0.35f + 0.65f * day);

  const glm::vec3 nightZ(0.010f, 0.016f, 0.045f), nightH(0.040f, 0.052f, 0.095f);
  const glm::vec3 goldZ(0.22f, 0.28f, 0.50f), goldH(0.95f, 0.52f, 0.28f);
  const glm::vec3 dayZ(0.20f, 0.42f, 0.85f), dayH(0.62f, 0.76f, 0.92f);
  glm::vec3 zen = Mix(nightZ, Mix(goldZ, dayZ, day), twilight);
  glm::vec3 hor = Mix(nightH, Mix(goldH, dayH, day), twilight);

  // Clouds grey and darken the sky; fog washes the horizon out. Scattered clouds leave most of the
  // sky blue and the sun out most of the time, so the effect grows with the square of the cover: light
  // clouds take little away, an overcast sky a lot.
  const float cloud = Clamp01(look.cloud);
  // A cover of 0.2 counts as 0.04, and 0.9 as 0.81.
  const float cover = cloud * cloud;
  const float storm = Clamp01(look.flashes / 6.0f);
  auto overcast = [&](glm::vec3 c) {
    const glm::vec3 grey = glm::vec3(Luma(c)) * glm::vec3(0.92f, 0.95f, 1.0f);
    return Mix(c, grey, cover * 0.85f) * (1.0f - 0.45f * cover) * (1.0f - 0.35f * storm);
  };
  zen = overcast(zen);
  hor = overcast(hor);
  const glm::vec3 fogTint = glm::vec3(0.55f, 0.58f, 0.62f) * (0.04f + 0.96f * o.daylight) * (1.0f - 0.4f * cloud);
  // Takes the horizon colour before fog is mixed into it; the horizon and zenith are then drawn
  // towards this result.
  o.fogColor = Mix(hor, fogTint, Clamp01(look.fogDensity));
  hor = Mix(hor, o.fogColor, Clamp01(look.fogDensity) * 0.8f);
  zen = Mix(zen, o.fogColor, Clamp01(look.fogDensity) * 0.5f);

  // Main light: the sun by day, a faint moon opposite it at night.
  const glm::vec3 warm(1.0f, 0.45f, 0.18f), white(1.0f, 0.96f, 0.90f);
  const glm::vec3 sunCol = Mix(warm, white, Smooth(0.0f, 0.4f, e));
  const float dim = (1.0f - 0.75f * cover) * (1.0f - 0.6f * Clamp01(look.fogDensity)) *
                    (1.0f - 0.3f * Clamp01(look.rain + look.snow));
  o.sunIntensity = Smooth(-0.02f, 0.12f, e) * (0.8f + 0.2f * Smooth(0.1f, 0.8f, e)) * dim;
  // Bright enough that roads, hills and tree lines read by moonlight.
  const float moon = 0.16f * (1.0f - Smooth(-0.1f, 0.0f, e)) * (1.0f - 0.8f * cloud);
  const glm::vec3 moonCol(0.55f, 0.65f, 0.95f);
  // The two parts overlap just slightly around the horizon, where both are weak.
  o.lightColor = sunCol * o.sunIntensity + moonCol * moon;
  // Sunlight has already faded to zero at -0.02, so the direction can switch to the moon here
  // without a visible swing of the sun's light.
  if (e > -0.05f) {
    o.lightDirection = -o.toSun;
  } else {
    glm::vec3 toMoon = -o.toSun;
    // Keeps moonlight coming from above even when the moon is close to the horizon.
    toMoon.y = std::max(toMoon.y, 0.2f);
    o.lightDirection = -glm::normalize(toMoon);
  }

  // A floor of blue night light, dimmer under cloud.
  o.ambient = (zen * 0.5f + hor * 0.5f) * 0.65f + glm::vec3(0.04f, 0.05f, 0.08f) * (1.0f - 0.5f * cloud);
  o.fogEnd = std::max(look.fogDistance, 10.0f);
  // Dense fog starts almost at the viewer: "Foggy 1" begins at 1.8 m of its 90 m, while "Clear
  // Sky" begins at 270 m of 1800 m.
  o.fogStart = o.fogEnd * (look.fogDensity > 0.5f ? 0.02f : 0.15f);
  o.cloudCover = cloud;
  o.rainIntensity = Clamp01(look.rain);
  o.snowIntensity = Clamp01(look.snow);
  o.wind = look.wind;

  o.lightningFlash = flash_;
  // The flash is added after the fog colour and base ambient are worked out, so it brightens sky
  // and ambient but leaves the fog colour alone.
  if (flash_ > 0.0f) {
    const glm::vec3 bolt = glm::vec3(0.75f, 0.80f, 1.0f) * flash_;
    zen += bolt * 0.5f;
    hor += bolt * 0.7f;
    o.ambient += bolt * 0.6f;
  }
  o.skyZenith = zen;
  o.skyHorizon = hor;
}

void SkyModel::Update(float gameDt, float realDt) {
  gameDt = SafeDt(gameDt);
  realDt = SafeDt(realDt);
  if (running_ && gameDt > 0.0f) AdvanceClock(gameDt);
  // Comes after the clock step, so weather picked in this frame starts blending in the same frame.
  // A transition time of 0 finishes at once.
  if (transitionT_ < 1.0f)
    transitionT_ = transitionSeconds_ > 0.0f ? std::min(1.0f, transitionT_ + realDt / transitionSeconds_) : 1.0f;
  const Look look = CurrentLook();
  // Must run before ComputeLighting, which reads flash_.
  UpdateLightning(gameDt, look);
  // Wrapping keeps the value small enough for a float to go on resolving single frames; the snow's
  // sway is computed from it.
  effectTime_ = std::fmod(effectTime_ + gameDt, 10000.0f);
  precip_.Update(gameDt, FollowCentre(), look.rain, look.snow, look.wind, effectTime_);
  ComputeLighting(look);
}

}  // namespace tr::sky
