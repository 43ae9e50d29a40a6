// The start-up scenes on the game's own content: the consent scene's
// timing, consent, connection wait and routing; the loading scene's dialogue,
// captions and routing; and the managers they bring.
#include <filesystem>

#include "game/ads/ads_manager.h"
#include "game/audio/audio_controller.h"
#include "game/services/firebase_manager.h"
#include "game/startup/game_loading.h"
#include "game/startup/privacy_check.h"
#include "game/state/game_controller.h"
#include "game/tutorial/truck_tutorial.h"
#include "platform/device.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

namespace fs = std::filesystem;

// Records the loading caption at the end of every frame's updates, so the
// caption of the frame that requests the next scene is seen too.
std::vector<std::string>& Captions() {
  // The list lives for the whole test program, so captions would carry over from one test to the
  // next if SetUp did not clear it.
  static std::vector<std::string> c;
  return c;
}
// A test adds this to an object of its own in the scene under test. It reads the caption by path,
// so it depends on the scene's object names and not on the loading code.
class CaptionProbe : public Component {
  TR_COMPONENT(CaptionProbe, Component)
  void LateUpdate() override {
    // The lookup is repeated each frame and may find nothing, because the panel belongs to the
    // scene and goes away with it.
    GameObject* g = ObjectAt("Canvas/LoadingPanel/Caption");
    // A caption is noted only while it is visible and only when it differs from the last one
    // noted. Two seconds of "STARTING GAME" therefore give one entry, and the list reads as the
    // order of captions the player saw.
    if (Text* t = g ? g->GetComponent<Text>() : nullptr; t && g->activeInHierarchy())
      if (Captions().empty() || Captions().back() != t->text) Captions().push_back(t->text);
  }
};
TR_REFLECT(CaptionProbe) {}

// Shared setup for both start-up scenes. The forced connection state and
// GameController::IsFirstTime are static and outlive a scene, so they are set before each test and
// put back after it.
class StartupTest : public AppTest {
 protected:
  // Loads a scene now; a failure names the problem.
  ::testing::AssertionResult Load(const std::string& name) {
    // Returning the engine's error text inside the assertion result lets ASSERT_TRUE(Load(...))
    // print why a scene did not load.
    std::string error;
    if (engine->LoadSceneNow(name, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
  }
  void SetUp() override {
    AppTest::SetUp();
    // With the connection forced on, results do not depend on the network of the machine running
    // the tests. Tests about being offline override this before they load a scene.
    device::ForceReachability(device::ReachabilityForce::On);
    GameController::IsFirstTime = true;
    Captions().clear();
  }
  void TearDown() override {
    AppTest::TearDown();
    device::ForceReachability(device::ReachabilityForce::None);
    GameController::IsFirstTime = true;
  }
  // Steps frames until the condition holds; the real seconds that took, or
  // a negative number after the timeout.
  template <class F>
  double SecondsUntil(F condition, double timeout) {
    // Real time is used, so the measurement also holds for tests that set the time scale to zero.
    double start = Time::realtimeSinceStartup();
    // The timeout is turned into a frame count at 60 frames per second: 5 seconds allow 300
    // frames. The condition is checked before each step, so one that already holds returns without
    // running a frame.
    for (int i = 0; i < static_cast<int>(timeout * 60); ++i) {
      if (condition()) return Time::realtimeSinceStartup() - start;
      Frames(1);
    }
    // The last frame stepped in the loop has not been checked yet, so the condition gets one more
    // look before the wait counts as timed out.
    return condition() ? Time::realtimeSinceStartup() - start : -1.0;
  }
};

// ---- Consent scene ---------------------------------------------------------

TEST_F(StartupTest, FirstLaunchAsksForConsentThenLoadsTheTutorial) {
  // The key is still empty right after the load, and the first frame stores "No". That shows the
  // default is written by the running scene and not by loading it.
  ASSERT_TRUE(Load("Consent"));
  EXPECT_EQ(Prefs().GetString("IsPrivacyAccepted"), "");
  Frames(1);
  EXPECT_EQ(Prefs().GetString("IsPrivacyAccepted"), "No");

  // The two checks stand on either side of a one-second delay: the panel is hidden at about 0.9
  // seconds and shown at about 1.1.
  Seconds(0.9);
  EXPECT_FALSE(Active("Canvas/PrivacyPanel"));
  Seconds(0.2);
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));
  EXPECT_FALSE(Active("Canvas/LoadingPanel"));
  // The panel waits for the player.
  Seconds(20);
  EXPECT_EQ(ActiveSceneName(), "Consent");
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));
  // Ads must not be initialized before the player consents. The count goes to 1 only after the
  // click on AcceptButton below.
  EXPECT_EQ(AdsManager::Existing()->initializeCalls(), 0);

  ASSERT_TRUE(Click("Canvas/PrivacyPanel/AcceptButton"));
  EXPECT_EQ(Prefs().GetString("IsPrivacyAccepted"), "Yes");
  EXPECT_FALSE(Active("Canvas/PrivacyPanel"));
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  EXPECT_EQ(AdsManager::Existing()->initializeCalls(), 1);
  EXPECT_TRUE(AdsManager::Existing()->personalizationAllowed());

  // The progress bar fills over the loading time.
  Seconds(2.5);
  // The fill runs from 0 to 1 over five seconds, so 2.5 seconds after the click it should be near
  // 0.5. The tolerance of 0.05 is a quarter of a second.
  float half = std::stof(Field("Canvas/LoadingPanel/ProgressBar/Fill", "Image", "FillAmount"));
  EXPECT_NEAR(half, 0.5f, 0.05f);
  // This brings the time since the click to 4.9 seconds, just short of the five-second wait. The
  // next 0.2 seconds take it to 5.1 and into the next scene.
  Seconds(2.4);
  EXPECT_EQ(ActiveSceneName(), "Consent");
  Seconds(0.2);
  EXPECT_EQ(ActiveSceneName(), "PlayTutorial");
  EXPECT_NE(FindObjectOfType<TruckTutorial>(), nullptr);

  // The first start made the save file and the defaults.
  GameController* gc = GameController::Existing();
  ASSERT_NE(gc, nullptr);
  auto record = SaveFile(data.path(), 0).Read();
  ASSERT_TRUE(record.ok());
  // The expected record is built from the scene's own TotalCash, so changing the starting gold in
  // the content does not break the test. The next check keeps a zero from passing unnoticed.
  EXPECT_EQ(record.value(), TruckGameData::New(gc->TotalCash));
  EXPECT_GT(gc->TotalCash, 0);  // the scene sets a starting gold
  for (std::string_view key : GameController::FirstStartDefaultKeys()) EXPECT_TRUE(Prefs().HasKey(key)) << key;
  EXPECT_EQ(Prefs().GetString("IsTutorial"), "Yes");
  // The managers came along.
  EXPECT_NE(AdsManager::Existing(), nullptr);
  EXPECT_NE(FirebaseManager::Existing(), nullptr);
  EXPECT_NE(AudioController::Existing(), nullptr);
  // The popup reference was set up with the consent scene. It must still point at a live object in
  // the tutorial scene, or the manager could not show the popup there.
  EXPECT_TRUE(AdsManager::Existing()->NoInternetPopup);
}

// With both keys stored before the load, the launch has nothing to ask. The time is one second of
// delay and five of loading, six in all.
TEST_F(StartupTest, AfterTheTutorialTheLaunchGoesStraightToTheMenu) {
  Prefs().SetString("IsPrivacyAccepted", "Yes");
  Prefs().SetString("IsTutorial", "No");
  ASSERT_TRUE(Load("Consent"));
  bool panelShown = false;
  double loadingAt = -1;
  double start = Time::realtimeSinceStartup();
  // The loop is capped at 600 frames, ten seconds, so a launch that never leaves the scene ends in
  // a failed check and not in a hang.
  for (int i = 0; i < 10 * 60 && ActiveSceneName() == "Consent"; ++i) {
    Frames(1);
    // Leaving here keeps the panel checks below from looking at the objects of the scene that has
    // just replaced this one.
    if (ActiveSceneName() != "Consent") break;
    // The flag stays set once the panel has been seen, so even a single frame of it fails the
    // test.
    panelShown |= Active("Canvas/PrivacyPanel");
    if (loadingAt < 0 && Active("Canvas/LoadingPanel")) loadingAt = Time::realtimeSinceStartup() - start;
  }
  double sceneAt = Time::realtimeSinceStartup() - start;
  EXPECT_FALSE(panelShown);
  EXPECT_NEAR(loadingAt, 1.0, 0.05);
  EXPECT_EQ(ActiveSceneName(), "GamePlay");
  EXPECT_NEAR(sceneAt, 6.0, 0.05);
  EXPECT_NE(ObjectAt("MenuController"), nullptr);
  EXPECT_EQ(AdsManager::Existing()->initializeCalls(), 1);
}

TEST_F(StartupTest, ConsentWaitsCountRealTimeEvenWhenPaused) {
  Prefs().SetString("IsPrivacyAccepted", "Yes");
  Prefs().SetString("IsTutorial", "No");
  ASSERT_TRUE(Load("Consent"));
  // At time scale zero a wait on game time would never end. The limit of 6.2 seconds leaves 0.2
  // over the usual six.
  Time::setTimeScale(0.0f);
  EXPECT_TRUE(RunUntilScene("GamePlay", 6.2));
}

TEST_F(StartupTest, WithoutInternetTheLaunchHoldsOnThePopupUntilItComesBack) {
  // This replaces the On from SetUp before the scene loads, so the launch never sees a connection.
  device::ForceReachability(device::ReachabilityForce::Off);
  ASSERT_TRUE(Load("Consent"));
  // The path starts at AdsManager because the popup hangs under the manager's own canvas, not
  // under the scene's.
  const std::string popup = "AdsManager/Canvas/NoInternetPopup";
  Seconds(0.9);
  EXPECT_FALSE(Active(popup));
  Seconds(0.2);
  EXPECT_TRUE(Active(popup));
  // Thirty seconds is far longer than the launch's other waits, which shows that the popup does
  // not give up after them.
  Seconds(30);
  EXPECT_TRUE(Active(popup));
  EXPECT_FALSE(Active("Canvas/PrivacyPanel"));

  device::ForceReachability(device::ReachabilityForce::On);
  Frames(2);
  EXPECT_FALSE(Active(popup));
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));
}

TEST_F(StartupTest, WhenTheGameMayRunOfflineItDoesNotWait) {
  device::ForceReachability(device::ReachabilityForce::Off);
  ASSERT_TRUE(Load("Consent"));
  // The manager exists only once the scene is loaded, so the flag can be set no earlier. It must
  // also be set before the one-second delay ends, when the connection is looked at.
  FirebaseManager::Existing()->IsOffline = true;
  Seconds(1.1);
  EXPECT_FALSE(Active("AdsManager/Canvas/NoInternetPopup"));
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));
}

TEST_F(StartupTest, ThePolicyLinkOpensTheManagersAddress) {
  ASSERT_TRUE(Load("Consent"));
  Seconds(1.1);
  // Clearing the record first makes the check below see only what this click opens.
  device::ClearOpenedUrls();
  ASSERT_TRUE(Click("Canvas/PrivacyPanel/PrivacyPolicyButton"));
  // The expected address comes from the manager, so the content can change it. It only has to be
  // one the device layer accepts.
  const std::string link = AdsManager::Existing()->PrivacyPolicyLink;
  EXPECT_TRUE(device::IsOpenableUrl(link)) << link;
  EXPECT_THAT(device::OpenedUrls(), ::testing::ElementsAre(link));
  EXPECT_TRUE(Active("Canvas/PrivacyPanel"));  // still waiting for consent
}

TEST_F(StartupTest, LaterScenesKeepTheFirstManagers) {
  ASSERT_TRUE(Load("Consent"));
  Frames(2);
  // These pointers are taken while only the first scene has been loaded, so they name the managers
  // that must survive the next load.
  GameController* gc = GameController::Existing();
  AdsManager* ads = AdsManager::Existing();
  AudioController* audio = AudioController::Existing();
  FirebaseManager* services = FirebaseManager::Existing();
  ASSERT_TRUE(Load("Loading"));
  Frames(2);
  // Comparing with a one-element list checks two things at once: that no second manager remains,
  // and that the one left is the first.
  EXPECT_EQ(FindObjectsOfType<GameController>(true), std::vector<GameController*>{gc});
  EXPECT_EQ(FindObjectsOfType<AdsManager>(true), std::vector<AdsManager*>{ads});
  EXPECT_EQ(FindObjectsOfType<AudioController>(true), std::vector<AudioController*>{audio});
  EXPECT_EQ(FindObjectsOfType<FirebaseManager>(true), std::vector<FirebaseManager*>{services});
  EXPECT_TRUE(ads->NoInternetPopup);
}

// ---- Loading scene -----------------------------------------------------------

TEST_F(StartupTest, TheDialogueShowsALineEveryThreeSecondsThenLetsGo) {
  ASSERT_TRUE(Load("Loading"));
  auto* loading = FindObjectOfType<GameLoading>();
  ASSERT_NE(loading, nullptr);
  // The expected texts are taken from the scene, so rewording the dialogue does not break the
  // test. Its length must stay three, because the steps below use lines[0] to lines[2].
  const auto lines = loading->Dialogues;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Prefs().GetString("IsAboutUsTold"), "No");
  EXPECT_TRUE(Active("Canvas/AboutUsPanel"));
  EXPECT_FALSE(Active("Canvas/LoadingPanel"));

  const std::string dialogue = "Canvas/AboutUsPanel/Dialogue";
  // {seconds since the scene came up, text expected, LetsGo shown}
  struct Step {
    double at;
    std::string text;
    bool letsGo;
  };
  // Each change is sampled 0.1 seconds before and after it is due, at 3, 6 and 9 seconds. Lines
  // are added to the text and do not replace it, and LetsGo comes three seconds after the last
  // line, not together with it.
  const Step steps[] = {
      {0.0, lines[0], false},
      {2.9, lines[0], false},
      {3.1, lines[0] + lines[1], false},
      {5.9, lines[0] + lines[1], false},
      {6.1, lines[0] + lines[1] + lines[2], false},
      {8.9, lines[0] + lines[1] + lines[2], false},
      {9.1, lines[0] + lines[1] + lines[2], true},
  };
  double now = 0;
  for (const Step& s : steps) {
    // The times in the table count from the start, so only the difference is stepped: from 2.9 to
    // 3.1 is 0.2 seconds.
    Seconds(s.at - now);
    now = s.at;
    EXPECT_EQ(TextAt(dialogue), s.text) << "at " << s.at << " s";
    EXPECT_EQ(Active("Canvas/AboutUsPanel/LetsGo"), s.letsGo) << "at " << s.at << " s";
  }
  EXPECT_EQ(loading->dialoguenumber, 3);
  // Each step ends with the transition sound.
  AudioSource* sfx = AudioController::Existing()->SFX_AudioSource.get();
  ASSERT_NE(sfx, nullptr);
  EXPECT_EQ(sfx->Clip, AudioController::Existing()->TransitionClip);
  EXPECT_EQ(ActiveSceneName(), "Loading");  // waits for the player
}

TEST_F(StartupTest, LetsGoShowsTheStartingCaptionAndLoadsTheTutorial) {
  ASSERT_TRUE(Load("Loading"));
  // The probe goes in before the click so that it is running when the caption first shows. Until
  // then the loading panel is hidden and nothing is recorded.
  GameObject::Create("Probe")->AddComponent<CaptionProbe>();
  Seconds(9.1);
  ASSERT_TRUE(Click("Canvas/AboutUsPanel/LetsGo"));
  EXPECT_EQ(Prefs().GetString("IsAboutUsTold"), "Yes");
  EXPECT_FALSE(Active("Canvas/AboutUsPanel"));
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  EXPECT_EQ(TextAt("Canvas/LoadingPanel/Caption"), "STARTING GAME");
  // The progress slider fills over the two seconds.
  Seconds(1.0);
  EXPECT_NEAR(std::stof(Field("Canvas/LoadingPanel/ProgressBar", "Slider", "Value")), 0.5f, 0.05f);
  // This makes 1.9 seconds since the click, just before the two-second wait ends. The next step
  // goes to 2.1.
  Seconds(0.9);
  EXPECT_EQ(ActiveSceneName(), "Loading");
  Seconds(0.2);
  EXPECT_EQ(ActiveSceneName(), "PlayTutorial");
  EXPECT_THAT(Captions(), ::testing::ElementsAre("STARTING GAME", "LOADING TUTORIAL"));
}

TEST_F(StartupTest, LaterAppearancesSkipTheDialogueAndSayLoadingGameAssets) {
  GameController::IsFirstTime = false;
  Prefs().SetString("IsAboutUsTold", "Yes");
  Prefs().SetString("IsTutorial", "No");
  // The time scale is set to zero before the load to show that the loading scene puts it back to 1
  // itself, as when the player comes from a paused game.
  Time::setTimeScale(0.0f);
  ASSERT_TRUE(Load("Loading"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(App::sleepTimeout(), App::SleepTimeoutNever);
  GameObject::Create("Probe")->AddComponent<CaptionProbe>();
  EXPECT_FALSE(Active("Canvas/AboutUsPanel"));
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  // A timeout gives -1, which is far from 2.0 and so fails the next check too.
  double at = SecondsUntil([] { return ActiveSceneName() == "GamePlay"; }, 5);
  EXPECT_NEAR(at, 2.0, 0.05);
  EXPECT_THAT(Captions(), ::testing::ElementsAre("LOADING GAME ASSETS"));
}

// Without the key the stored value is not "Yes", and the route falls to GamePlay. The tutorial
// needs an explicit "Yes".
TEST_F(StartupTest, AMissingTutorialKeyRoutesTheLoadingSceneToTheMenu) {
  Prefs().SetString("IsAboutUsTold", "Yes");
  ASSERT_TRUE(Load("Loading"));
  // The game-state object stored "Yes" when the scene came up; take it away again.
  Prefs().DeleteKey("IsTutorial");
  EXPECT_TRUE(RunUntilScene("GamePlay", 2.2));
}

// A scene of its own: an empty dialogue shows LetsGo at once.
TEST_F(StartupTest, AnEmptyDialogueShowsLetsGoAtOnce) {
  // The panels start the wrong way round, About hidden and Loading shown, so the checks below pass
  // only if the controller switches both.
  WriteContent("scenes/Dialogue.json", R"({"objects": [
    { "name": "About", "active": false, "children": [ { "name": "Text", "components": [ { "type": "Text" } ] },
                                                       { "name": "Go", "active": false } ] },
    { "name": "Loading", "children": [ { "name": "Caption", "components": [ { "type": "Text" } ] } ] },
    { "name": "Controller", "components": [ { "type": "GameLoading", "AboutUsPanel": "About", "LoadingPanel": "Loading",
        "LetsGo": "About/Go", "Dialogues": [], "Dialoguetext": "About/Text", "LoadingPanelText": "Loading/Caption" } ] }
  ]})");
  // The engine is started again on the content just written, so this must come after WriteContent
  // and before the load.
  Boot(content.path());
  ASSERT_TRUE(Load("Dialogue"));
  EXPECT_TRUE(Active("About/Go"));
  EXPECT_TRUE(Active("About"));
  EXPECT_FALSE(Active("Loading"));
  EXPECT_EQ(TextAt("About/Text"), "");
}

}  // namespace
}  // namespace tr::testing
