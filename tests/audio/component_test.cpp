// The component layer in a headless engine: clip assets, audio sources from
// scene data, the mixer's layout and parameters, and play time by the clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/audio_system.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

using ::testing::HasSubstr;

// Drives AudioSource components through a headless engine and reads back what is heard. Each test
// boots on its own copy of the audio folder, so it may change or delete files there. A source's
// clip, volume and group go to voices in the mixer, engine frames move the silent device forward,
// and the tests then look at isPlaying, time, the voice count or the peak of the mix. Field
// changes reach the mix with a frame, so a frame has to run between a change and a look at the
// peak.
class Audio : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A private content folder with the real sounds and mixer layout.
    std::filesystem::copy(std::filesystem::path(TR_CONTENT_DIR) / "audio", std::filesystem::path(content.path()) / "audio",
                          std::filesystem::copy_options::recursive);
    // The files must be in place first, since the mixer layout is read while the engine boots.
    Boot(content.path());
    // The device is found through the booted engine, so this cannot come before Boot.
    silent().setMetering(true);
  }
  // Looks the system up at each call, so it stays right after a test boots the engine a second
  // time.
  AudioSystem& system() { return *FindSystem<AudioSystem>(); }
  // The cast is to a reference, so a device of another type throws std::bad_cast and does not
  // yield a null pointer.
  audio::SilentDevice& silent() { return dynamic_cast<audio::SilentDevice&>(system().device()); }
  // A failed load is recorded but the test goes on with a null pointer, so tests that use the clip
  // directly assert on it first.
  std::shared_ptr<AudioClip> Clip(const char* path) {
    std::string error;
    auto clip = LoadAsset<AudioClip>(path, &error);
    EXPECT_NE(clip, nullptr) << error;
    return clip;
  }
  AudioSource* Source(const char* name, std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
    // Fields are set before the source first becomes active, as data does.
    GameObject* g = GameObject::Create(name);
    g->SetActive(false);
    auto* s = g->AddComponent<AudioSource>();
    // Written in both cases because the component has it on by default. Left alone, the source
    // would start as soon as the object is activated below.
    s->PlayOnAwake = playOnAwake;
    s->Clip = std::move(clip);
    g->SetActive(true);
    return s;
  }
};

TEST_F(Audio, TheMixerComesFromItsLayoutFile) {
  EXPECT_EQ(system().device().name(), "silent");
  AudioMixer& mixer = Mixer();
  EXPECT_EQ(mixer.exposedParameters(), (std::vector<std::string>{"MasterEx", "MusicEx", "SfxEx"}));
  const audio::Mixer& m = mixer.mixer();
  EXPECT_EQ(m.GroupParent(m.FindGroup("Music")), m.FindGroup("Master"));
  EXPECT_EQ(m.GroupParent(m.FindGroup("SFX")), m.FindGroup("Master"));
  EXPECT_EQ(mixer.FindGroup("SFX").name(), "SFX");
  EXPECT_TRUE(mixer.FindGroup("Voice").empty());

  EXPECT_TRUE(mixer.SetFloat("MusicEx", -15.0f));
  float db = 0.0f;
  EXPECT_TRUE(mixer.GetFloat("MusicEx", db));
  EXPECT_FLOAT_EQ(db, -15.0f);
  // The gain is 10^(dB / 20), and 10^(-15 / 20) is 0.17783.
  EXPECT_NEAR(mixer.EffectiveGain(mixer.FindGroup("Music")), 0.17783f, 1e-4f);
  EXPECT_TRUE(mixer.SetFloat("MasterEx", -6.0206f));
  // -6.0206 dB is a factor of one half. Gains multiply up the parent chain, so lowering Master
  // halves Music, while SFX, which has no cut of its own, ends at 0.5.
  EXPECT_NEAR(mixer.EffectiveGain(mixer.FindGroup("Music")), 0.17783f / 2, 1e-4f);
  EXPECT_NEAR(mixer.EffectiveGain(mixer.FindGroup("SFX")), 0.5f, 1e-4f);
  // A marker value, to show that GetFloat leaves its output untouched when the name is not
  // exposed.
  db = 7.0f;
  EXPECT_FALSE(mixer.SetFloat("MusicVolume", 0.0f));
  EXPECT_FALSE(mixer.GetFloat("MusicVolume", db));
  EXPECT_EQ(db, 7.0f);
  EXPECT_EQ(&Mixer(), &mixer);  // one mixer per engine
}

TEST_F(Audio, AMissingOrBrokenLayoutLeavesALoneMasterGroup) {
  for (const char* text : {"", "{ \"groups\": [ { \"name\": \"Music\", \"parent\": \"Nowhere\" } ] }"}) {
    SCOPED_TRACE(text);
    // A row with text overwrites the layout and the other removes the file. The text is valid JSON
    // whose group names a parent that does not exist.
    if (*text) {
      WriteContent("audio/mixer.json", text);
    } else {
      std::filesystem::remove(std::filesystem::path(content.path()) / "audio" / "mixer.json");
    }
    // SetUp has already booted with the real layout, so the engine has to start again to read the
    // changed folder.
    Boot(content.path());
    EXPECT_TRUE(HasLog("using a lone \"Master\" group"));
    EXPECT_FALSE(Mixer().FindGroup("Master").empty());
    // The broken layout names a Music group. It must not appear, which shows that a bad layout is
    // dropped whole and not applied in part.
    EXPECT_TRUE(Mixer().FindGroup("Music").empty());
    EXPECT_TRUE(Mixer().exposedParameters().empty());
  }
}

TEST_F(Audio, ClipsLoadAsAssetsAndDamagedFilesFailWithTheirPath) {
  auto wav = Clip("audio/achievement.wav");
  ASSERT_NE(wav, nullptr);
  EXPECT_NEAR(wav->length(), 0.75f, 1e-4f);
  EXPECT_EQ(wav->frequency(), 44100);
  EXPECT_EQ(wav->channels(), 1);
  // 0.75 s at 44100 Hz is 33075 samples for the one channel.
  EXPECT_EQ(wav->samples(), 33075u);
  EXPECT_EQ(Clip("audio/achievement.wav"), wav);  // cached
  auto ogg = Clip("audio/bg_music_1.ogg");
  ASSERT_NE(ogg, nullptr);
  EXPECT_EQ(ogg->channels(), 2);

  // Both broken files begin with the right signature, so they get as far as a decoder and fail
  // there. The third path below covers a file that does not exist.
  WriteContent("audio/broken.wav", "RIFF....WAVEjunk");
  WriteContent("audio/broken.ogg", "OggS and nothing else");
  for (const char* path : {"audio/broken.wav", "audio/broken.ogg", "audio/absent.wav"}) {
    std::string error;
    EXPECT_EQ(LoadAsset<AudioClip>(path, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(path));
  }
  std::string error;
  EXPECT_EQ(LoadAsset<AudioClip>("audio/mixer.json", &error), nullptr);  // no loader for .json clips
}

TEST_F(Audio, IsPlayingLastsExactlyTheClipLengthInFrames) {
  auto clip = Clip("audio/achievement.wav");  // 0.75 s = 45 frames at 60 per second
  AudioSource* s = Source("Sfx", clip);
  Frames(1);
  EXPECT_FALSE(s->isPlaying());
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  Frames(44);
  EXPECT_TRUE(s->isPlaying());
  // 44 frames are 0.7333 s, one frame short of the clip's 0.75 s.
  EXPECT_NEAR(s->time(), 44.0f / 60.0f, 1e-4f);
  Frames(1);
  EXPECT_FALSE(s->isPlaying());
  // A source that ran to its end reports time 0, not the clip's length.
  EXPECT_EQ(s->time(), 0.0f);

  // Audio runs on unscaled time: a pause does not hold it.
  Time::setTimeScale(0.0f);
  s->Play();
  Frames(44, 1.0 / 60);
  EXPECT_TRUE(s->isPlaying());
  Frames(1);
  EXPECT_FALSE(s->isPlaying());
  Time::setTimeScale(1.0f);

  // Uneven frames: 0.3 + 0.3 + 0.1499 s is short of the end, 0.0001 more reaches it.
  s->Play();
  engine->Frame(0.3);
  engine->Frame(0.3);
  engine->Frame(0.1499);
  EXPECT_TRUE(s->isPlaying());
  engine->Frame(0.0001);
  EXPECT_FALSE(s->isPlaying());

  // Twice the pitch, half the time: 0.375 s ends in the 23rd frame.
  s->Pitch = 2.0f;
  s->Play();
  // 22 frames last 0.3667 s, read at double speed as 0.7333 s of the clip. The remaining 0.0167 s
  // takes half a frame more.
  Frames(22);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 44.0f / 60.0f, 1e-4f);  // seconds into the clip
  Frames(1);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, LoopingSourcesPlayOnAndStopWhenAsked) {
  AudioSource* s = Source("Engine", Clip("audio/engine_loop.ogg"));
  s->Loop = true;
  s->Play();
  Seconds(3.5);
  EXPECT_TRUE(s->isPlaying());
  // The loop is 1 s long, so after 3.5 s the source is halfway through its fourth pass.
  EXPECT_NEAR(s->time(), 0.5f, 1e-3f);
  s->Loop = false;  // takes effect from the next frame's sync; this pass still ends
  Frames(1);
  // The position was 0.5 s and one frame has passed, so another half second goes beyond the end of
  // the 1 s clip.
  Seconds(0.5);
  EXPECT_FALSE(s->isPlaying());
  s->Loop = true;
  s->Play();
  s->Stop();
  // No frame runs between Stop and this check: stopping shows at once, even for a looping source.
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, PlayOnAwakeFollowsEnablingAndDisablingStops) {
  AudioSource* s = Source("Music", Clip("audio/bg_music_2.ogg"), /*playOnAwake=*/true);
  EXPECT_TRUE(s->isPlaying());  // the new object was active
  // Moves the position away from zero. Without this, the check for time 0 further down could not
  // tell a restart from a resume.
  Seconds(1);
  s->gameObject()->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  s->Play();  // refused while disabled
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(HasLog("cannot play while disabled"));
  s->gameObject()->SetActive(true);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.0f, 1e-6f);  // from the start again

  AudioSource* silentSource = Source("NoClip", nullptr, /*playOnAwake=*/true);
  EXPECT_FALSE(silentSource->isPlaying());
}

TEST_F(Audio, ChangingTheClipStopsTheSourceAndVolumeAndGroupReachTheMix) {
  // A constant signal makes the peak equal to 0.5 times the gains on its way, so each check below
  // reads the product directly.
  auto level = std::make_shared<audio::ClipData>();  // a steady 0.5 for a second
  level->sampleRate = 48000;
  level->channels = 1;
  level->samples.assign(48000, 0.5f);
  AudioSource* s = Source("Sfx", std::make_shared<AudioClip>(level));
  // The test runs many frames and must not reach the end of the clip, which would also read as
  // silence.
  s->Loop = true;
  s->OutputAudioMixerGroup = Mixer().FindGroup("SFX");
  s->Play();
  Frames(1);
  EXPECT_FLOAT_EQ(silent().peak(), 0.5f);

  s->Volume = 0.5f;
  Frames(1);
  EXPECT_FLOAT_EQ(silent().peak(), 0.25f);
  Mixer().SetFloat("SfxEx", -6.0206f);
  Frames(1);
  // The clip's 0.5, the volume's 0.5 and the group's 0.5 multiply to 0.125.
  EXPECT_NEAR(silent().peak(), 0.125f, 1e-4f);
  Mixer().SetFloat("MasterEx", -80.0f);
  Frames(1);
  // -80 dB has to count as full silence. Taken as a plain gain of 0.0001 it would leave a peak of
  // about 0.0000125, not an exact zero.
  EXPECT_EQ(silent().peak(), 0.0f);
  EXPECT_TRUE(s->isPlaying());  // silent, not stopped
  Mixer().SetFloat("MasterEx", 0.0f);
  // Master is open again and just Music is muted, so silence after the next frame proves that the
  // playing source moved to its new group.
  Mixer().SetFloat("MusicEx", -80.0f);
  s->OutputAudioMixerGroup = Mixer().FindGroup("Music");
  Frames(1);
  EXPECT_EQ(silent().peak(), 0.0f);
  s->OutputAudioMixerGroup = AudioMixerGroup();  // straight to the output
  Frames(1);
  // With no group the cut on SFX no longer applies either, leaving 0.5 times the volume of 0.5.
  EXPECT_FLOAT_EQ(silent().peak(), 0.25f);

  s->Clip = Clip("audio/error.wav");
  EXPECT_FALSE(s->isPlaying());  // at once
  Frames(1);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(silent().peak(), 0.0f);  // and no longer heard
  s->Play();
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(Audio, OneShotsPlayOverTheSourceWithoutChangingIt) {
  auto click = Clip("audio/btn_click.wav");  // 0.045 s: three frames
  AudioSource* s = Source("Ui", Clip("audio/alert.wav"));
  s->PlayOneShot(click);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->Clip->path(), "audio/alert.wav");
  // The one-shot has a voice of its own, which is why the source itself does not count as playing.
  EXPECT_EQ(system().mixer().activeVoiceCount(), 1u);
  // Two frames cover 0.0333 s of the 0.045 s, so the click is still heard. The third reaches 0.05
  // s and frees the voice.
  Frames(2);
  EXPECT_GT(silent().peak(), 0.0f);
  Frames(1);
  EXPECT_EQ(system().mixer().activeVoiceCount(), 0u);

  s->Play();
  s->PlayOneShot(click);
  s->PlayOneShot(click);
  // One voice for the source and one for each click: playing the same clip twice overlaps it and
  // does not restart it.
  EXPECT_EQ(system().mixer().activeVoiceCount(), 3u);
  s->Stop();  // ends the one-shots as well
  EXPECT_EQ(system().mixer().activeVoiceCount(), 0u);
  // A null clip is ignored and takes no voice.
  s->PlayOneShot(nullptr);
  EXPECT_EQ(system().mixer().activeVoiceCount(), 0u);
}

TEST_F(Audio, DestroyingTheObjectEndsItsSounds) {
  AudioSource* s = Source("Gone", Clip("audio/bg_music_1.ogg"));
  s->PlayOneShot(Clip("audio/achievement.wav"));
  s->Play();
  EXPECT_EQ(system().mixer().activeVoiceCount(), 2u);
  Destroy(s->gameObject());
  Frames(1);
  // Both clips are far longer than the one frame that ran, so the voices ended because the object
  // was destroyed and not because the sounds ran out.
  EXPECT_EQ(system().mixer().activeVoiceCount(), 0u);
}

TEST_F(Audio, SourcesComeFromSceneData) {
  // Clips are given by content path and groups by name, so loading must resolve both. A null group
  // is valid and means that the source has none.
  WriteContent("scenes/Sound.json", R"({
    "objects": [
      { "name": "Menu", "components": [
        { "type": "AudioSource", "Clip": "audio/bg_music_1.ogg", "Loop": true, "Volume": 0.8, "Pitch": 1.25, "Mute": true,
          "OutputAudioMixerGroup": "Music" } ] },
      { "name": "Click", "components": [
        { "type": "AudioSource", "Clip": "audio/click.wav", "PlayOnAwake": false, "OutputAudioMixerGroup": "SFX" } ] },
      { "name": "Plain", "components": [ { "type": "AudioSource", "OutputAudioMixerGroup": null } ] }
    ]
  })");
  ASSERT_TRUE(engine->LoadSceneNow("Sound"));
  auto* music = FindObject("Menu")->GetComponent<AudioSource>();
  auto* click = FindObject("Click")->GetComponent<AudioSource>();
  ASSERT_NE(music, nullptr);
  ASSERT_NE(click, nullptr);
  EXPECT_TRUE(music->isPlaying());  // PlayOnAwake is on by default
  EXPECT_TRUE(music->Loop);
  EXPECT_FLOAT_EQ(music->Volume, 0.8f);
  EXPECT_FLOAT_EQ(music->Pitch, 1.25f);
  EXPECT_TRUE(music->Mute);
  EXPECT_EQ(music->OutputAudioMixerGroup.name(), "Music");
  EXPECT_EQ(music->Clip->path(), "audio/bg_music_1.ogg");
  EXPECT_FALSE(click->isPlaying());
  // Starts the source by the operation's name, the way data can, instead of calling Play directly.
  EXPECT_TRUE(click->CallOperation("Play"));
  EXPECT_TRUE(click->isPlaying());
  // As text the group is its name again, the same form the scene data uses.
  EXPECT_EQ(FieldText(*click, "OutputAudioMixerGroup"), "SFX");
  EXPECT_TRUE(FindObject("Plain")->GetComponent<AudioSource>()->OutputAudioMixerGroup.empty());

  // A copy gets a voice of its own.
  GameObject* copy = Instantiate(FindObject("Click"));
  auto* copied = copy->GetComponent<AudioSource>();
  copied->Play();
  // Both sources are playing here. Had the copy shared the original's voice, this Stop would
  // silence it too. No frame runs in between, so the short clip cannot end by itself.
  click->Stop();
  EXPECT_TRUE(copied->isPlaying());
  EXPECT_FALSE(click->isPlaying());
}

TEST_F(Audio, BadSourceDataIsRefusedWithTheReason) {
  // The rows cover a group that does not exist, a value of the wrong type, a missing clip file and
  // text where a number belongs. Each message names the bad value or what was expected.
  const struct {
    const char* component;
    const char* message;
  } cases[] = {
      {R"({ "type": "AudioSource", "OutputAudioMixerGroup": "Voices" })", "no mixer group \"Voices\""},
      {R"({ "type": "AudioSource", "OutputAudioMixerGroup": 3 })", "a mixer group name"},
      {R"({ "type": "AudioSource", "Clip": "audio/missing.ogg" })", "audio/missing.ogg"},
      {R"({ "type": "AudioSource", "Volume": "loud" })", "a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component);
    // Each row overwrites the same scene file, so the load below must read it afresh.
    WriteContent("scenes/Bad.json", std::string(R"({ "objects": [ { "name": "S", "components": [ )") + c.component + "] } ] }");
    std::string error;
    EXPECT_FALSE(engine->LoadSceneNow("Bad", &error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST_F(Audio, ScriptStepsCheckSourcesAndParameters) {
  const ScriptCommand* audio = FindScriptCommand("audio");
  ASSERT_NE(audio, nullptr);
  // A step reports through the text it returns, so the checks below compare that text and do not
  // look for a flag.
  auto run = [&](std::vector<std::string> args) { return (*audio)(args); };
  AudioSource* s = Source("Ui", Clip("audio/alert.wav"));
  // An object without an AudioSource, to tell that error apart from the one for an object that
  // does not exist.
  GameObject::Create("Bare");

  EXPECT_EQ(run({"expect-stopped", "Ui"}), "");
  EXPECT_THAT(run({"expect-playing", "Ui"}), HasSubstr("is not playing audio/alert.wav"));
  s->Play();
  EXPECT_EQ(run({"expect-playing", "Ui"}), "");
  EXPECT_EQ(run({"expect-playing", "Ui", "audio/alert.wav"}), "");
  // Naming a clip makes the step stricter: the source must be playing that one, and the error
  // gives both paths.
  EXPECT_THAT(run({"expect-playing", "Ui", "audio/error.wav"}), HasSubstr("plays audio/alert.wav, not audio/error.wav"));
  EXPECT_THAT(run({"expect-stopped", "Ui"}), HasSubstr("is playing"));
  EXPECT_THAT(run({"expect-stopped", "Nowhere"}), HasSubstr("no active object"));
  EXPECT_THAT(run({"expect-stopped", "Bare"}), HasSubstr("has no AudioSource"));

  EXPECT_EQ(run({"set-param", "MusicEx", "-15"}), "");
  EXPECT_EQ(run({"expect-param", "MusicEx", "-15"}), "");
  EXPECT_THAT(run({"expect-param", "MusicEx", "0"}), HasSubstr("not 0"));
  EXPECT_THAT(run({"set-param", "Volume", "0"}), HasSubstr("exposes no \"Volume\""));
  EXPECT_THAT(run({"set-param", "MusicEx", "loud"}), HasSubstr("expected decibels"));
  EXPECT_THAT(run({"play", "Ui"}), HasSubstr("unknown step"));
  // With no step, or a step without its object, the command answers with its usage text and does
  // not read past the arguments.
  EXPECT_THAT(run({}), HasSubstr("expected expect-playing"));
  EXPECT_THAT(run({"expect-stopped"}), HasSubstr("expected expect-playing"));
}

}  // namespace
}  // namespace tr::testing
