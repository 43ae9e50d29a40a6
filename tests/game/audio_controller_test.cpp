// Sound effects by name and the stored volume channels, on the game's own
// audio controller template and clips, with the silent headless device.
#include "game/audio/audio_controller.h"
#include "game/state/game_controller.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

class AudioControllerTest : public AppTest {
 protected:
  // Loads a scene now; a failure names the problem.
  ::testing::AssertionResult Load(const std::string& name) {
    std::string error;
    if (engine->LoadSceneNow(name, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
  }
  // The controller from its template, in the stand-in tutorial scene (which
  // brings no sound controller of its own); its first frame has run (the
  // volumes are applied).
  AudioController* Make() {
    EXPECT_TRUE(Load("PlayTutorial"));
    GameObject* g = Instantiate("Managers/AudioController");
    EXPECT_NE(g, nullptr);
    Frames(1);
    AudioController* a = g ? g->GetComponent<AudioController>() : nullptr;
    EXPECT_EQ(AudioController::Existing(), a);
    sfx = a ? a->SFX_AudioSource.get() : nullptr;
    click = a ? a->BtnClick_AudioSource.get() : nullptr;
    EXPECT_NE(sfx, nullptr);
    EXPECT_NE(click, nullptr);
    return a;
  }
  float Param(const char* name) {
    float v = 99.0f;
    EXPECT_TRUE(Mixer().GetFloat(name, v)) << name;
    return v;
  }
  AudioSource* sfx = nullptr;
  AudioSource* click = nullptr;
};

TEST_F(AudioControllerTest, TheTemplateHasEveryClipAndGroup) {
  AudioController* a = Make();
  ASSERT_NE(a, nullptr);
  for (auto* clip : {&a->TrailerAttachClip, &a->AchievementClip, &a->ErrorClip, &a->TransitionClip, &a->AlertClip}) {
    ASSERT_TRUE(*clip);
    EXPECT_GT((*clip)->length(), 0.05f) << (*clip)->path();
  }
  ASSERT_TRUE(click->Clip);
  EXPECT_EQ(a->MasterAMG.name(), "Master");
  EXPECT_EQ(a->MusicAMG.name(), "Music");
  EXPECT_EQ(a->SfxAMG.name(), "SFX");
  EXPECT_EQ(sfx->OutputAudioMixerGroup, a->SfxAMG);
  EXPECT_EQ(click->OutputAudioMixerGroup, a->SfxAMG);
  EXPECT_FALSE(sfx->isPlaying());
  EXPECT_FALSE(click->isPlaying());
}

TEST_F(AudioControllerTest, EachNamePlaysItsClipOnTheEffectsSource) {
  AudioController* a = Make();
  ASSERT_NE(a, nullptr);
  const std::pair<const char*, std::shared_ptr<AudioClip>> table[] = {
      {"Transition", a->TransitionClip}, {"Achievement", a->AchievementClip}, {"Error", a->ErrorClip},
      {"TrailerAttach", a->TrailerAttachClip}, {"Alert", a->AlertClip}};
  for (auto& [name, clip] : table) {
    a->PlaySFX(name);
    EXPECT_EQ(sfx->Clip, clip) << name;
    EXPECT_TRUE(sfx->isPlaying()) << name;
    EXPECT_FALSE(click->isPlaying()) << name;
  }
}

TEST_F(AudioControllerTest, AClickCutsAnAchievementSound) {
  AudioController* a = Make();
  ASSERT_NE(a, nullptr);
  a->PlaySFX("Achievement");
  Seconds(0.1);
  ASSERT_TRUE(sfx->isPlaying());
  a->PlaySFX("BtnClick");
  EXPECT_FALSE(sfx->isPlaying());
  EXPECT_TRUE(click->isPlaying());
  EXPECT_EQ(sfx->Clip, a->AchievementClip);  // the effect source keeps its clip
  // The click plays out by itself.
  Seconds(click->Clip->length() + 0.1);
  EXPECT_FALSE(click->isPlaying());
}

TEST_F(AudioControllerTest, ASecondEffectRestartsTheSourceFromItsBeginning) {
  AudioController* a = Make();
  ASSERT_NE(a, nullptr);
  a->PlaySFX("Transition");
  const float length = a->TransitionClip->length();
  Seconds(length * 0.5);
  ASSERT_GT(sfx->time(), length * 0.3f);
  a->PlaySFX("Transition");
  EXPECT_TRUE(sfx->isPlaying());
  EXPECT_LT(sfx->time(), 0.05f);
  a->PlaySFX("Error");
  EXPECT_EQ(sfx->Clip, a->ErrorClip);
  EXPECT_LT(sfx->time(), 0.05f);
}

TEST_F(AudioControllerTest, AnUnknownNameReplaysTheLastEffect) {
  AudioController* a = Make();
  ASSERT_NE(a, nullptr);
  // Nothing played yet and no starting clip: nothing plays.
  a->PlaySFX("Fanfare");
  EXPECT_FALSE(sfx->isPlaying());

  a->PlaySFX("Error");
  Seconds(0.2);
  ASSERT_TRUE(sfx->isPlaying());
  float before = sfx->time();
  // Names are compared exactly: these are all unknown.
  for (const char* name : {"Fanfare", "error", "btnclick", "BtnClick ", ""}) {
    a->PlaySFX(name);
    EXPECT_EQ(sfx->Clip, a->ErrorClip) << name;
    EXPECT_TRUE(sfx->isPlaying()) << name;
    EXPECT_LT(sfx->time(), before) << name;
    EXPECT_FALSE(click->isPlaying()) << name;
  }
}

TEST_F(AudioControllerTest, StoredVolumesReachTheMixerOnTheFirstFrame) {
  Prefs().SetFloat("MasterVolume", -3.0f);
  Prefs().SetFloat("MusicVolume", -15.0f);
  Prefs().SetFloat("SfxVolume", -6.5f);
  ASSERT_NE(Make(), nullptr);
  EXPECT_FLOAT_EQ(Param("MasterEx"), -3.0f);
  EXPECT_FLOAT_EQ(Param("MusicEx"), -15.0f);
  EXPECT_FLOAT_EQ(Param("SfxEx"), -6.5f);
}

TEST_F(AudioControllerTest, FirstStartDefaultsGiveQuieterMusic) {
  ASSERT_TRUE(Load("Loading"));  // game state and sound come up together
  Frames(1);
  EXPECT_FLOAT_EQ(Param("MasterEx"), 0.0f);
  EXPECT_FLOAT_EQ(Param("MusicEx"), -15.0f);
  EXPECT_FLOAT_EQ(Param("SfxEx"), 0.0f);
}

TEST_F(AudioControllerTest, OneControllerForTheWholeRun) {
  AudioController* first = Make();
  ASSERT_NE(first, nullptr);
  // A second copy destroys itself while it is placed (the returned pointer is
  // not to be used then).
  Instantiate("Managers/AudioController");
  EXPECT_EQ(FindObjectsOfType<AudioController>(true).size(), 1u);
  ASSERT_TRUE(Load("GamePlay"));  // its own copy gives way to the first
  Frames(1);
  EXPECT_EQ(FindObjectsOfType<AudioController>(true).size(), 1u);
  EXPECT_EQ(AudioController::Instance(), first);
  first->PlaySFX("Alert");
  EXPECT_TRUE(first->SFX_AudioSource->isPlaying());
}

TEST_F(AudioControllerTest, ABareControllerIsSilentButSafe) {
  ASSERT_TRUE(Load("PlayTutorial"));
  AudioController* a = AudioController::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->gameObject()->name(), "AudioController");
  for (const char* name : {"BtnClick", "Transition", "Unknown"}) a->PlaySFX(name);
  Frames(1);
}

}  // namespace
}  // namespace tr::testing
