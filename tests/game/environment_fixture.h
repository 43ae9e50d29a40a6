// The environment demo scene on a headless engine, with a stand-in ad gate
// (fake_interstitials.h) that a test can hold open to see what waits for the ad.
#pragma once

#include <string>

#include "game/environment/day_season_weather_system.h"
#include "fake_interstitials.h"
#include "platform/prefs.h"
#include "platform/sky.h"
#include "support/app_fixture.h"

namespace tr::testing {

// Objects of the demo scene.
inline constexpr const char* kPopUp = "Canvas/TimeOfDayAndWeatherPopUp";
inline constexpr const char* kTimePanel = "Canvas/ChangingTimeOfDayPanel";
inline constexpr const char* kWeatherPanel = "Canvas/ChangingWeatherPanel";
inline constexpr const char* kReport = "Canvas/WeatherReport";

class EnvironmentScene : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetInterstitialGate(&ads);
  }
  void TearDown() override {
    SetInterstitialGate(nullptr);
    AppTest::TearDown();
  }
  // Loads the demo scene now; a failure names the problem.
  ::testing::AssertionResult Load() {
    std::string error;
    if (!engine->LoadSceneNow("Environment", &error)) return ::testing::AssertionFailure() << error;
    picker = ObjectAt("Canvas/Controller") ? ObjectAt("Canvas/Controller")->GetComponent<DaySeasonWeatherSystem>() : nullptr;
    if (!picker) return ::testing::AssertionFailure() << "no picker at Canvas/Controller";
    return ::testing::AssertionSuccess();
  }
  // Loads the scene and runs until the picker has set up (2 s of game time).
  ::testing::AssertionResult LoadAndSetUp() {
    auto r = Load();
    if (r) Seconds(2.1);
    return r;
  }
  static std::string TimeButton(const std::string& name) { return std::string(kPopUp) + "/Window/TimeOfDayRow/" + name; }
  static std::string WeatherButton(const std::string& name) { return std::string(kPopUp) + "/Window/WeatherRow/" + name; }
  bool Interactable(const std::string& path) {
    GameObject* g = ObjectAt(path);
    Button* b = g ? g->GetComponent<Button>() : nullptr;
    EXPECT_NE(b, nullptr) << path;
    return b && b->Interactable;
  }
  // Opens the picker's pop-up through its menu entry.
  void OpenPicker() { EXPECT_TRUE(Click("Canvas/TimeOfDayEntry")); }
  Sky* sky() { return Sky::Current(); }

  FakeInterstitials ads;
  DaySeasonWeatherSystem* picker = nullptr;
};

}  // namespace tr::testing
