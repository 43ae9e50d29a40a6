#pragma once
// Scene-level tests: boots the headless engine on a temporary data folder
// with the game's content, loads scenes, clicks buttons by object path
// through the same path a pointer click takes, and reads fields.
#include <string>

#include "game/ads/ads_manager.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace tr::testing {

// An object by path from any root, active or not ("Canvas/Panel/Button").
inline GameObject* ObjectAt(const std::string& path) { return FindObjectAtPath(path); }

class AppTest : public EngineTest {
 protected:
  // Each test starts with an empty in-memory preference store.
  void SetUp() override {
    SetPrefsStore(MakeMemoryPrefsStore());
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetPrefsStore(nullptr);
  }
  // Clicks the button at the path as a pointer at its centre would; false
  // (with the reason in the log) when there is no such button or the click
  // does not reach it (inactive, not interactable, covered).
  bool Click(const std::string& path) {
    GameObject* g = ObjectAt(path);
    Button* b = g ? g->GetComponent<Button>() : nullptr;
    std::string why = b ? ClickButton(b) : "no button";
    if (!why.empty()) Log("Click " + path + ": " + why);
    return why.empty();
  }
  bool Active(const std::string& path) {
    GameObject* g = ObjectAt(path);
    return g && g->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) {
    GameObject* g = ObjectAt(path);
    Text* t = g ? g->GetComponent<Text>() : nullptr;
    return t ? t->text : "<no text at " + path + ">";
  }
  std::string Field(const std::string& path, const std::string& component, const std::string& field) {
    GameObject* g = ObjectAt(path);
    Component* c = g ? g->GetComponent(component) : nullptr;
    return c ? FieldText(*c, field) : "<no " + component + " at " + path + ">";
  }
  // The ad manager up with its banners loaded, as the consent scene leaves
  // it, so that the scene shows its top and bottom banners; null (with a test
  // failure) when the manager's template does not make one.
  AdsManager* ShowAdBanners() {
    device::ForceReachability(device::ReachabilityForce::On);
    AdNetworkSettings& net = AdNetworkSimulator::Settings();
    net.loadLatency = 0.0;
    net.initLatency = 0.0;
    GameObject* g = Instantiate("Managers/AdsManager");
    AdsManager* ads = g ? g->GetComponent<AdsManager>() : nullptr;
    if (!ads) {
      ADD_FAILURE() << "Managers/AdsManager makes no AdsManager";
      return nullptr;
    }
    ads->InitializeAdSdk(true);
    Seconds(0.5 * static_cast<double>(ads->bannerAd.size()) + 0.5);
    return ads;
  }
  // Steps frames until the scene is active or the timeout passes.
  bool RunUntilScene(const std::string& name, double timeoutSeconds) {
    for (int i = 0; i < static_cast<int>(timeoutSeconds * 60) && ActiveSceneName() != name; ++i) Frames(1);
    return ActiveSceneName() == name;
  }
};

}  // namespace tr::testing
