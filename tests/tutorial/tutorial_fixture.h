#pragma once
// "PlayTutorial" headless on a first launch ("IsTutorial" is "Yes"), with the
// interstitials answered by a stand-in the test controls.
#include <cmath>
#include <string>

#include "game/ads/interstitial_gate.h"
#include "game/fake_interstitials.h"
#include "game/state/pref_keys.h"
#include "game/tutorial/truck_tutorial.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "support/app_fixture.h"

namespace tr::testing {

class TutorialTest : public AppTest {
 protected:
  static constexpr const char* kPanel = "Canvas/PlayPanel";
  void SetUp() override {
    AppTest::SetUp();
    SetInterstitialGate(&ads);
    Prefs().SetString(prefkey::IsTutorial, prefkey::Yes);
  }
  void TearDown() override {
    SetInterstitialGate(nullptr);
    AppTest::TearDown();
  }
  void Start() {
    std::string error;
    ASSERT_TRUE(engine->LoadSceneNow("PlayTutorial", &error)) << error;
    Frames(1);
    tut = FindObjectOfType<TruckTutorial>();
    ASSERT_NE(tut, nullptr);
    car = tut->car();
    ASSERT_NE(car, nullptr);
  }
  // Through the loading sequence (about 1.8 s) to the cockpit.
  void StartToCockpit() {
    Start();
    Seconds(2.0);
    ASSERT_TRUE(Active(kPanel));
  }
  static std::string P(const std::string& rel) { return std::string(kPanel) + "/" + rel; }
  void Press(const std::string& name) { tut->OnBtnClick(name); }
  Color ColorOf(const Ref<Text>& t) const { return t ? t->color : Color(-1); }

  FakeInterstitials ads;
  TruckTutorial* tut = nullptr;
  VehicleController* car = nullptr;
};

}  // namespace tr::testing
