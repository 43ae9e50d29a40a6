// The mixer: decibel parameters, group routing, voices, loops, one-shots,
// resampling, and play time on the silent device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/audio/device.h"
#include "engine/audio/mixer.h"

namespace tr::audio {
namespace {

// Drives a Mixer with small synthetic clips whose output can be worked out by hand: constant clips
// show the gain applied, ramps show the play position. Time moves in two ways, either by calling
// Mix directly and reading the samples, or by SilentDevice::Advance, which turns seconds into
// whole output frames on the same mixer. A voice is created, given its clip and then played, in
// that order, because setting a clip stops the voice. Reading output also uses up play time, so
// clips are made long enough for the readings taken.
ClipPtr ConstantClip(float value, std::size_t frames, int rate = 48000, int channels = 1) {
  auto clip = std::make_shared<ClipData>();
  clip->sampleRate = rate;
  clip->channels = channels;
  clip->samples.assign(frames * static_cast<std::size_t>(channels), value);
  return clip;
}

// The ramp stops short of 1: four frames give 0, 0.25, 0.5 and 0.75. Each position has its own
// value, so an output sample tells which clip frames it was blended from.
ClipPtr RampClip(std::size_t frames, int rate) {  // sample i = i / frames
  auto clip = std::make_shared<ClipData>();
  clip->sampleRate = rate;
  clip->channels = 1;
  for (std::size_t i = 0; i < frames; ++i) clip->samples.push_back(static_cast<float>(i) / static_cast<float>(frames));
  return clip;
}

// The game's layout: Music and SFX route into Master.
struct GameMixer {
  // The order of these members matters: they are initialized as declared, so the mixer must exist
  // before the groups, and master must have its id before music and sfx name it as their parent.
  Mixer mixer{48000, 2};
  GroupId master = mixer.AddGroup("Master");
  GroupId music = mixer.AddGroup("Music", master);
  GroupId sfx = mixer.AddGroup("SFX", master);
  GameMixer() {
    mixer.ExposeVolume("MasterEx", master);
    mixer.ExposeVolume("MusicEx", music);
    mixer.ExposeVolume("SfxEx", sfx);
  }
  // Returns a voice that is ready but not started; the test calls Play when it wants sound.
  VoiceId Voice(GroupId group, ClipPtr clip, float volume = 1.0f) {
    const VoiceId v = mixer.CreateVoice();
    mixer.SetClip(v, std::move(clip));
    mixer.SetGroup(v, group);
    mixer.SetVolume(v, volume);
    return v;
  }
  // Renders one stereo frame, which is why two floats are enough. Each call moves the playing
  // voices on by one output frame. A gain change is spread over the mixed block and reaches its
  // target on the last frame, so with a block of one frame the new gain shows at once.
  float LeftSample() {
    float out[2];
    mixer.Mix(out, 1);
    return out[0];
  }
};

TEST(AudioDecibels, ConvertToGain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The edges of the conversion: -79.9 dB still follows 10^(dB/20), while -80 and below give
  // exactly zero. 35 dB is held at the gain of 20 dB, and NaN counts as silence.
  const struct {
    float db;
    float gain;
  } cases[] = {{0.0f, 1.0f},   {-6.0206f, 0.5f}, {-20.0f, 0.1f},  {-40.0f, 0.01f}, {20.0f, 10.0f},
               {35.0f, 10.0f}, {-79.9f, 1.0115e-4f}, {-80.0f, 0.0f}, {-120.0f, 0.0f}, {nan, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    // The tolerance is relative, 0.1 %, so tiny gains are checked as strictly as large ones; the
    // 1e-9 leaves room where the expected gain is 0.
    EXPECT_NEAR(DbToGain(c.db), c.gain, c.gain * 1e-3f + 1e-9f);
  }
  EXPECT_NEAR(GainToDb(0.5f), -6.0206f, 1e-3f);
  EXPECT_EQ(GainToDb(0.0f), kSilentDb);
  EXPECT_EQ(GainToDb(1e-9f), kSilentDb);
}

TEST(AudioMixer, ExposedParametersSetGroupVolumesAndRouteThroughMaster) {
  GameMixer m;
  const VoiceId song = m.Voice(m.music, ConstantClip(0.5f, 1000));
  const VoiceId beep = m.Voice(m.sfx, ConstantClip(0.25f, 1000));
  m.mixer.Play(song);
  EXPECT_FLOAT_EQ(m.LeftSample(), 0.5f);

  ASSERT_TRUE(m.mixer.SetFloat("MusicEx", -6.0206f));
  EXPECT_NEAR(m.LeftSample(), 0.25f, 1e-4f);
  ASSERT_TRUE(m.mixer.SetFloat("MasterEx", -6.0206f));
  EXPECT_NEAR(m.LeftSample(), 0.125f, 1e-4f);
  ASSERT_TRUE(m.mixer.SetFloat("SfxEx", -80.0f));  // another branch: no effect on music
  EXPECT_NEAR(m.LeftSample(), 0.125f, 1e-4f);

  m.mixer.Play(beep);
  ASSERT_TRUE(m.mixer.SetFloat("SfxEx", 0.0f));
  // The song gives 0.5 * 0.5 (Music) * 0.5 (Master) = 0.125, and the beep 0.25 * 1 (SFX) * 0.5
  // (Master) = 0.125.
  EXPECT_NEAR(m.LeftSample(), 0.125f + 0.125f, 1e-4f);
  EXPECT_NEAR(m.mixer.EffectiveGain(m.sfx), 0.5f, 1e-4f);

  ASSERT_TRUE(m.mixer.SetFloat("MasterEx", -80.0f));  // master silences everything under it
  EXPECT_EQ(m.LeftSample(), 0.0f);
  EXPECT_TRUE(m.mixer.IsPlaying(song));  // silent voices keep their time

  float db = 1.0f;
  // Reads back the group's own setting: Master is at -80 dB here, yet that does not show in the
  // value.
  ASSERT_TRUE(m.mixer.GetFloat("MusicEx", db));
  EXPECT_FLOAT_EQ(db, -6.0206f);
  ASSERT_TRUE(m.mixer.SetFloat("MusicEx", -15.0f));
  ASSERT_TRUE(m.mixer.GetFloat("MusicEx", db));
  EXPECT_FLOAT_EQ(db, -15.0f);
  EXPECT_FLOAT_EQ(m.mixer.GroupVolumeDb(m.music), -15.0f);
  ASSERT_TRUE(m.mixer.SetFloat("MusicEx", -200.0f));  // kept within the silent floor
  ASSERT_TRUE(m.mixer.GetFloat("MusicEx", db));
  EXPECT_FLOAT_EQ(db, kSilentDb);
}

TEST(AudioMixer, UnknownParametersAndGroupsAreRefused) {
  GameMixer m;
  // An unlikely starting value, so that the check below can tell whether a failed GetFloat wrote
  // to it.
  float db = 42.0f;
  EXPECT_FALSE(m.mixer.SetFloat("MusicVolume", -3.0f));
  EXPECT_FALSE(m.mixer.SetFloat("musicex", -3.0f));  // names are case-sensitive
  EXPECT_FALSE(m.mixer.GetFloat("Nope", db));
  EXPECT_EQ(db, 42.0f);
  // NaN is refused outright and the old value stays, unlike a number that is too low, which is
  // accepted and raised to the floor.
  EXPECT_FALSE(m.mixer.SetFloat("MusicEx", std::numeric_limits<float>::quiet_NaN()));
  ASSERT_TRUE(m.mixer.GetFloat("MusicEx", db));
  EXPECT_EQ(db, 0.0f);
  EXPECT_FALSE(m.mixer.ExposeVolume("MusicEx", m.sfx));  // taken
  EXPECT_FALSE(m.mixer.ExposeVolume("Other", 99));
  EXPECT_EQ(m.mixer.AddGroup("Orphan", 99), kNoGroup);
  EXPECT_EQ(m.mixer.AddGroup("Music", m.master), m.music);  // the existing group
  EXPECT_EQ(m.mixer.FindGroup("SFX"), m.sfx);
  EXPECT_EQ(m.mixer.FindGroup("Sfx"), kNoGroup);
  EXPECT_EQ(m.mixer.GroupParent(m.sfx), m.master);
  EXPECT_EQ(m.mixer.GroupName(m.music), "Music");
  EXPECT_EQ(m.mixer.ParameterNames(), (std::vector<std::string>{"MasterEx", "MusicEx", "SfxEx"}));
}

TEST(AudioMixer, VoiceVolumeMixAndClipping) {
  GameMixer m;
  const VoiceId a = m.Voice(m.sfx, ConstantClip(0.8f, 100), 0.5f);
  m.mixer.Play(a);
  EXPECT_NEAR(m.LeftSample(), 0.4f, 1e-6f);
  m.mixer.SetVolume(a, 7.0f);  // clamped to 1
  EXPECT_FLOAT_EQ(m.mixer.Volume(a), 1.0f);
  const VoiceId b = m.Voice(m.sfx, ConstantClip(0.8f, 100));
  m.mixer.Play(b);
  // The limit applies to the sum: each voice alone, at 0.8, is within range.
  EXPECT_FLOAT_EQ(m.LeftSample(), 1.0f);  // 1.6 is clipped
  m.mixer.SetVolume(a, -1.0f);
  EXPECT_FLOAT_EQ(m.mixer.Volume(a), 0.0f);
}

struct PlayTimeCase {
  int clipRate;
  std::size_t clipFrames;
  int deviceRate;
  double step;  // seconds per engine frame
};

TEST(AudioSilentDevice, IsPlayingLastsExactlyTheClipLength) {
  const PlayTimeCase cases[] = {
      {48000, 12000, 48000, 1.0 / 60},     // 0.25 s, 15 frames of 1/60 s
      {22050, 11025, 48000, 1.0 / 60},     // 0.5 s, resampled
      {44100, 13230, 48000, 1.0 / 30},     // 0.3 s
      {32000, 10240, 44100, 0.0071},       // 0.32 s, uneven steps
      {8000, 1, 48000, 1.0 / 120},         // one frame: 1/8000 s
  };
  for (const PlayTimeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clipRate << " Hz x " << c.clipFrames << " at " << c.deviceRate);
    Mixer mixer;
    SilentDevice device(mixer, c.deviceRate);
    const VoiceId v = mixer.CreateVoice();
    mixer.SetClip(v, ConstantClip(0.1f, c.clipFrames, c.clipRate));
    mixer.Play(v);
    const double length = static_cast<double>(c.clipFrames) / c.clipRate;
    ASSERT_TRUE(mixer.IsPlaying(v));
    double elapsed = 0.0;
    int steps = 0;
    // The step limit only keeps a voice that does not end from hanging the test; the longest case
    // needs far fewer steps.
    while (mixer.IsPlaying(v) && steps < 100000) {
      device.Advance(c.step);
      // Repeated addition gathers rounding error, so a sum may land a hair under a whole frame.
      // The 1e-6 added before the floor below keeps that from counting as one frame fewer.
      elapsed += c.step;
      ++steps;
      // Play time is whole output frames, so it may trail the clock by less than one.
      EXPECT_EQ(device.framesRendered(), static_cast<std::uint64_t>(std::floor(elapsed * c.deviceRate + 1e-6)));
      if (mixer.IsPlaying(v)) {
        EXPECT_LT(elapsed, length + 1.0 / c.deviceRate) << steps;
        EXPECT_NEAR(mixer.Time(v), elapsed, 1.0 / c.deviceRate + 1e-9);
      }
    }
    // It stopped at the first step that reached the clip's end.
    EXPECT_GE(elapsed + 1e-9, length);
    // One step earlier the clip was not yet over, so the voice did not run past its end by a whole
    // step.
    EXPECT_LT(elapsed - c.step, length);
  }
}

TEST(AudioSilentDevice, SplitStepsEndOnTheSameFrameAsOneStep) {
  Mixer mixer;
  SilentDevice device(mixer, 48000);
  device.setMetering(true);
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, ConstantClip(0.5f, 4800));  // 0.1 s
  mixer.Play(v);
  // Clip and device share one rate, so the clip is 4800 output frames. After 4799 steps of one
  // frame, exactly one frame is left, and the next single step must end the voice.
  for (int i = 0; i < 4799; ++i) device.Advance(1.0 / 48000);
  EXPECT_TRUE(mixer.IsPlaying(v));
  EXPECT_FLOAT_EQ(device.peak(), 0.5f);  // the voice is heard
  device.Advance(1.0 / 48000);
  EXPECT_FALSE(mixer.IsPlaying(v));
  device.Advance(0.01);
  EXPECT_EQ(device.peak(), 0.0f);
  // Nonsense steps do nothing.
  const auto frames = device.framesRendered();
  device.Advance(-1.0);
  device.Advance(std::numeric_limits<double>::quiet_NaN());
  device.Advance(std::numeric_limits<double>::infinity());
  EXPECT_EQ(device.framesRendered(), frames);
}

TEST(AudioMixer, LoopingVoicesWrapAndStopWhenTheLoopIsCleared) {
  Mixer mixer;
  SilentDevice device(mixer, 48000);
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, ConstantClip(0.3f, 4800));  // 0.1 s
  mixer.SetLoop(v, true);
  mixer.Play(v);
  device.Advance(1.0 + 0.025);  // a long step: ten passes and a quarter
  ASSERT_TRUE(mixer.IsPlaying(v));
  EXPECT_NEAR(mixer.Time(v), 0.025, 1e-6);
  // Sixty steps of 1/60 s add one second, which is ten whole passes, so the position within the
  // pass comes back to 0.025 s.
  for (int i = 0; i < 60; ++i) device.Advance(1.0 / 60);  // many short ones
  EXPECT_TRUE(mixer.IsPlaying(v));
  EXPECT_NEAR(mixer.Time(v), 0.025, 1e-4);
  mixer.SetLoop(v, false);  // the current pass still ends
  // The current pass has 0.1 - 0.025 = 0.075 s left. This step leaves 0.005 s of it, and the
  // following 0.006 s runs past the end.
  device.Advance(0.07);
  EXPECT_TRUE(mixer.IsPlaying(v));
  device.Advance(0.006);
  EXPECT_FALSE(mixer.IsPlaying(v));
}

TEST(AudioMixer, LoopInterpolatesAcrossTheSeam) {
  Mixer mixer(48000, 1);
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, RampClip(4, 24000));  // 0, .25, .5, .75 at half the output rate
  mixer.SetLoop(v, true);
  mixer.Play(v);
  float out[10];
  mixer.Mix(out, 10);
  // Each output frame moves half a clip frame. Output 7 is at position 3.5, halfway between the
  // last sample, 0.75, and the first, 0, which gives 0.375. Holding the last sample instead would
  // give 0.75 there.
  const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.375f, 0.0f, 0.125f};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
}

TEST(AudioMixer, ChannelLayoutsMeetTheOutput) {
  {  // mono into stereo: both sides
    Mixer mixer(48000, 2);
    const VoiceId v = mixer.CreateVoice();
    mixer.SetClip(v, ConstantClip(0.5f, 10));
    mixer.Play(v);
    float out[2];
    mixer.Mix(out, 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
  }
  {  // stereo into stereo keeps sides; into mono averages them
    auto clip = std::make_shared<ClipData>();
    clip->sampleRate = 48000;
    clip->channels = 2;
    clip->samples = {0.6f, -0.2f, 0.6f, -0.2f};
    for (int channels : {2, 1}) {
      Mixer mixer(48000, channels);
      const VoiceId v = mixer.CreateVoice();
      mixer.SetClip(v, clip);
      mixer.Play(v);
      // Both values start outside the range of real output, so an element that Mix leaves alone
      // can be recognized.
      float out[2] = {9, 9};
      mixer.Mix(out, 1);
      if (channels == 2) {
        EXPECT_FLOAT_EQ(out[0], 0.6f);
        EXPECT_FLOAT_EQ(out[1], -0.2f);
      } else {
        // The average of the two sides: (0.6 - 0.2) / 2 = 0.2.
        EXPECT_FLOAT_EQ(out[0], 0.2f);
        EXPECT_FLOAT_EQ(out[1], 9.0f);  // only one value per frame written
      }
    }
  }
}

TEST(AudioMixer, PlayStopRestartAndStaleHandles) {
  Mixer mixer;
  SilentDevice device(mixer);
  const VoiceId v = mixer.CreateVoice();
  mixer.Play(v);  // no clip: nothing plays
  EXPECT_FALSE(mixer.IsPlaying(v));
  mixer.SetClip(v, ConstantClip(0.1f, 48000));
  mixer.Play(v);
  device.Advance(0.5);
  EXPECT_NEAR(mixer.Time(v), 0.5, 1e-9);
  mixer.Play(v);  // restarts from the beginning
  EXPECT_EQ(mixer.Time(v), 0.0);
  device.Advance(0.25);
  mixer.Stop(v);
  EXPECT_FALSE(mixer.IsPlaying(v));
  EXPECT_EQ(mixer.Time(v), 0.0);
  mixer.Play(v);
  mixer.SetClip(v, ConstantClip(0.1f, 10));  // a new clip stops the voice
  EXPECT_FALSE(mixer.IsPlaying(v));
  mixer.SetClip(v, std::make_shared<ClipData>());  // an empty clip never plays
  mixer.Play(v);
  EXPECT_FALSE(mixer.IsPlaying(v));

  mixer.DestroyVoice(v);
  EXPECT_FALSE(mixer.IsVoice(v));
  const VoiceId w = mixer.CreateVoice();  // reuses the slot under a new handle
  EXPECT_NE(w, v);
  mixer.SetClip(w, ConstantClip(0.1f, 100));
  mixer.Play(w);
  // The old voice's slot now belongs to w, so a handle that carried the slot alone would stop and
  // silence w here.
  mixer.Stop(v);  // the stale handle touches nothing
  mixer.SetVolume(v, 0.0f);
  EXPECT_TRUE(mixer.IsPlaying(w));
  EXPECT_FLOAT_EQ(mixer.Volume(w), 1.0f);
  EXPECT_FALSE(mixer.IsPlaying(0));
}

TEST(AudioMixer, OneShotsFollowTheirOwner) {
  GameMixer m;
  SilentDevice device(m.mixer);
  const VoiceId owner = m.Voice(m.sfx, ConstantClip(0.2f, 48000), 0.5f);
  m.mixer.PlayOneShot(owner, ConstantClip(0.8f, 4800), 0.5f);  // 0.1 s
  EXPECT_FALSE(m.mixer.IsPlaying(owner));  // the owner's own clip is not playing
  // The count includes one-shots, although IsPlaying on the owner speaks only for the owner's own
  // clip.
  EXPECT_EQ(m.mixer.activeVoiceCount(), 1u);
  // Clip value 0.8, times the owner's volume 0.5, times the one-shot's own scale 0.5, gives 0.2.
  EXPECT_NEAR(m.LeftSample(), 0.8f * 0.5f * 0.5f, 1e-6f);
  m.mixer.SetFloat("SfxEx", -6.0206f);  // the owner's group applies
  EXPECT_NEAR(m.LeftSample(), 0.1f, 1e-4f);

  m.mixer.Play(owner);
  m.mixer.PlayOneShot(owner, ConstantClip(0.8f, 4800));  // overlapping one-shots
  // The owner, the first one-shot, which has used only the two frames read above, and the new one.
  EXPECT_EQ(m.mixer.activeVoiceCount(), 3u);
  device.Advance(0.2);  // both one-shots end by themselves; the owner plays on
  EXPECT_EQ(m.mixer.activeVoiceCount(), 1u);
  EXPECT_TRUE(m.mixer.IsPlaying(owner));

  m.mixer.PlayOneShot(owner, ConstantClip(0.8f, 48000));
  // The owner is 0.2 s into its 1 s clip and reaches the end during this step. The one-shot has
  // just begun its own 1 s and still has 0.1 s left afterwards.
  device.Advance(0.9);  // the owner's clip ends; its one-shot does not
  EXPECT_FALSE(m.mixer.IsPlaying(owner));
  EXPECT_EQ(m.mixer.activeVoiceCount(), 1u);
  m.mixer.Stop(owner);  // Stop ends one-shots too
  EXPECT_EQ(m.mixer.activeVoiceCount(), 0u);

  m.mixer.PlayOneShot(owner, ConstantClip(0.8f, 48000));
  m.mixer.DestroyVoice(owner);
  EXPECT_EQ(m.mixer.activeVoiceCount(), 0u);
  m.mixer.PlayOneShot(owner, ConstantClip(0.8f, 48000));  // a gone owner plays nothing
  m.mixer.PlayOneShot(m.mixer.CreateVoice(), nullptr);
  EXPECT_EQ(m.mixer.activeVoiceCount(), 0u);
}

TEST(AudioMixer, PitchScalesPlaySpeedExactly) {
  const struct {
    float pitch;
    std::uint64_t outputFrames;  // until the 0.5 s clip ends at 48 kHz
  } cases[] = {{1.0f, 24000}, {2.0f, 12000}, {0.5f, 48000}, {1.5f, 16000}, {4.0f, 6000}, {9.0f, 6000} /* clamped */};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pitch);
    Mixer mixer;
    SilentDevice device(mixer, 48000);
    const VoiceId v = mixer.CreateVoice();
    mixer.SetClip(v, ConstantClip(0.2f, 11025, 22050));
    mixer.SetPitch(v, c.pitch);
    mixer.Play(v);
    // The clip lasts 11025 / 22050 = 0.5 s, or 24000 output frames at pitch 1, and the pitch
    // divides that: 24000 / 1.5 = 16000. Pitch 9 is expected to end like pitch 4, the upper limit.
    // The loop plays all frames but the last, so a voice ending one frame early or late fails.
    for (std::uint64_t i = 0; i + 1 < c.outputFrames; ++i) device.Advance(1.0 / 48000);
    EXPECT_TRUE(mixer.IsPlaying(v));
    device.Advance(1.0 / 48000);
    EXPECT_FALSE(mixer.IsPlaying(v));
  }
  Mixer mixer;
  const VoiceId v = mixer.CreateVoice();
  mixer.SetPitch(v, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(mixer.Pitch(v), 1.0f);
  // A negative pitch becomes 0 and does not play the clip backwards.
  mixer.SetPitch(v, -2.0f);
  EXPECT_EQ(mixer.Pitch(v), 0.0f);
}

TEST(AudioMixer, PitchResamplesByInterpolation) {
  Mixer mixer(48000, 1);
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, RampClip(8, 48000));  // 0, 1/8, 2/8 ...
  mixer.SetPitch(v, 1.5f);
  mixer.Play(v);
  float out[4];
  mixer.Mix(out, 4);
  // Output n reads clip position 1.5 * n. Output 3 is at 4.5, midway between 4/8 and 5/8.
  const float expected[] = {0.0f, 1.5f / 8, 3.0f / 8, 4.5f / 8};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
}

TEST(AudioMixer, MuteSilencesAVoiceAndItsOneShotsButTimeRunsOn) {
  Mixer mixer(48000, 1);
  SilentDevice device(mixer, 48000);
  device.setMetering(true);
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, ConstantClip(0.5f, 4800));
  mixer.Play(v);
  mixer.PlayOneShot(v, ConstantClip(0.25f, 48000));
  // Muting comes after the one-shot has started, so it must reach sounds already under way.
  mixer.SetMute(v, true);
  EXPECT_TRUE(mixer.Mute(v));
  device.Advance(0.05);
  EXPECT_EQ(device.peak(), 0.0f);
  EXPECT_NEAR(mixer.Time(v), 0.05, 1e-9);
  mixer.SetMute(v, false);
  device.Advance(0.01);
  EXPECT_FLOAT_EQ(device.peak(), 0.75f);
  // The clip ends 0.04 s into this step. The peak expected afterwards is 0.25 and not 0.75, so
  // peak() tells of the last audio mixed and not of the loudest moment in the step.
  device.Advance(0.045);  // the 0.1 s clip ends on time
  EXPECT_FALSE(mixer.IsPlaying(v));
  EXPECT_FLOAT_EQ(device.peak(), 0.25f);  // the one-shot goes on
}

TEST(AudioMixer, GainChangesRampAcrossABlock) {
  Mixer mixer(48000, 1);
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, ConstantClip(1.0f, 48000));
  mixer.Play(v);
  float out[4];
  mixer.Mix(out, 4);  // the first block starts at its gain
  for (float x : out) EXPECT_FLOAT_EQ(x, 1.0f);
  mixer.SetVolume(v, 0.0f);
  mixer.Mix(out, 4);
  // The gain goes from 1 to 0 in four equal parts, and the first part is already applied to the
  // first frame: 1 - 1/4 = 0.75. The last frame reaches the target, so the next block is exactly
  // silent.
  const float down[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], down[i], 1e-6f) << i;
  mixer.Mix(out, 4);
  for (float x : out) EXPECT_EQ(x, 0.0f);
}

TEST(AudioMixer, SoundsCutOffFadeOutInFiveMilliseconds) {
  for (const char* how : {"Stop", "Play", "SetClip", "DestroyVoice"}) {
    SCOPED_TRACE(how);
    Mixer mixer(48000, 1);
    const VoiceId v = mixer.CreateVoice();
    // With Play, the restarted sound and the fading copy overlap. At 0.45 each they add up to at
    // most 0.9, below the clipping limit of 1, so the subtraction further down stays exact.
    mixer.SetClip(v, ConstantClip(0.45f, 48000));
    mixer.Play(v);
    std::vector<float> out(480);
    // Some of the sound must have been mixed before the cut; a voice that was not heard yet has
    // nothing to fade, as the last block shows.
    mixer.Mix(out.data(), 10);
    // As a std::string, it is compared by its text; comparing the char pointers would compare
    // addresses.
    const std::string cut = how;
    if (cut == "Stop") mixer.Stop(v);
    if (cut == "Play") mixer.Play(v);
    if (cut == "SetClip") mixer.SetClip(v, ConstantClip(0.0f, 10));
    if (cut == "DestroyVoice") mixer.DestroyVoice(v);
    // The fading remainder is not counted as an active voice, though it can still be heard.
    EXPECT_EQ(mixer.activeVoiceCount(), cut == "Play" ? 1u : 0u);
    mixer.Mix(out.data(), out.size());
    if (cut == "Play")  // the restarted sound plays on at 0.45; the rest is the fading copy
      for (float& x : out) x -= 0.45f;
    EXPECT_GT(out[0], 0.4f);  // starts where the sound was
    // 5 ms at 48 kHz is 240 frames. Up to there the sound may only fall, and the second half of
    // the buffer must stay silent.
    for (std::size_t i = 1; i < 240; ++i) EXPECT_LE(out[i], out[i - 1] + 1e-6f) << i;
    for (std::size_t i = 240; i < out.size(); ++i) EXPECT_NEAR(out[i], 0.0f, 1e-6f) << i;
  }
  {  // a voice that was never heard just stops
    Mixer mixer(48000, 1);
    const VoiceId v = mixer.CreateVoice();
    mixer.SetClip(v, ConstantClip(0.8f, 48000));
    mixer.Play(v);
    mixer.Stop(v);
    float out[8];
    mixer.Mix(out, 8);
    for (float x : out) EXPECT_EQ(x, 0.0f);
  }
}

}  // namespace
}  // namespace tr::audio
