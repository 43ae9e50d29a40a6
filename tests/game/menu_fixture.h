// The menu scene "GamePlay" on a headless engine with the game's content,
// a stand-in ad gate that counts interstitials, and the process-wide flags
// reset as at the start of the app process.
#pragma once

#include <string>

#include "fake_interstitials.h"
#include "game/menu/gameplay_ui_controller.h"
#include "game/state/game_controller.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "support/app_fixture.h"

namespace tr::testing {

inline constexpr const char* kMain = "Canvas/MainScreenPanel";
inline constexpr const char* kGarage = "Canvas/TruckUpgradePanel";
inline constexpr const char* kSettings = "Canvas/SettingsPanel";
inline constexpr const char* kSections = "Canvas/SettingsPanel/Content/";

class MenuScene : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetInterstitialGate(&ads);
    device::ForceReachability(device::ReachabilityForce::On);
    QualitySettings::ResetForTests();
    GameController::IsFirstTime = true;
    GameController::IsFromPlay = false;
    GamePlayUIController::miniadinterval = 0;
  }
  void TearDown() override {
    AppTest::TearDown();
    device::ForceReachability(device::ReachabilityForce::None);
    SetInterstitialGate(nullptr);
  }

  // Loads the menu (running no frame yet); a failure names the problem.
  ::testing::AssertionResult Load() {
    std::string error;
    if (!engine->LoadSceneNow("GamePlay", &error)) return ::testing::AssertionFailure() << error;
    menu = FindObjectOfType<GamePlayUIController>(true);
    if (!menu) return ::testing::AssertionFailure() << "no GamePlayUIController";
    return ::testing::AssertionSuccess();
  }
  // A later start of the app's process: the first-ever intro has been seen.
  void LaterColdStart() {
    GameController::StoreFirstStartDefaults();
    Prefs().SetString("IsOneTime", "No");
    Prefs().SetString("OneTimeDWPopUp", "No");  // the picker's first-run pop-up was seen too
  }
  // Back in the menu within the same process (from a drive, or a reload).
  void ReturnInProcess() {
    LaterColdStart();
    GameController::IsFirstTime = false;
  }
  // Loads the menu as on a return from a drive and runs until its main screen is up.
  ::testing::AssertionResult LoadToMainScreen() {
    ReturnInProcess();
    auto r = Load();
    if (r) Seconds(1.0);
    if (r && !Active(kMain)) return ::testing::AssertionFailure() << "the main screen did not come up";
    return r;
  }
  // Reloads the scene the way a player leaves and comes back.
  void Reload() {
    LoadScene("GamePlay");
    Frames(2);  // the load happens at the end of the first, the new scene starts in the second
    menu = FindObjectOfType<GamePlayUIController>(true);
  }
  std::string ClipOf(const std::string& path) {
    GameObject* g = ObjectAt(path);
    AudioSource* s = g ? g->GetComponent<AudioSource>() : nullptr;
    return s && s->Clip ? s->Clip->path() : "<none>";
  }
  bool Interactable(const std::string& path) {
    GameObject* g = ObjectAt(path);
    Button* b = g ? g->GetComponent<Button>() : nullptr;
    return b && b->Interactable;
  }
  int Gold() { return GameController::Instance()->GetTotalCash(); }

  FakeInterstitials ads;
  GamePlayUIController* menu = nullptr;
};

}  // namespace tr::testing
