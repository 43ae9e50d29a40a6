// Opening output devices: SDL's (the dummy driver in tests), the silent one
// for headless runs, and the fall-back when SDL has no device to give.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/audio/device.h"

namespace tr::audio {
namespace {

ClipPtr Tone(std::size_t frames, int rate) {
  auto clip = std::make_shared<ClipData>();
  clip->sampleRate = rate;
  clip->channels = 1;
  clip->samples.assign(frames, 0.25f);
  return clip;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(AudioDevice, HeadlessGetsTheSilentDevice) {
  Mixer mixer;
  auto device = OpenAudioDevice(mixer, /*headless=*/true);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name(), "silent");
  EXPECT_FALSE(device->realtime());
  EXPECT_EQ(mixer.sampleRate(), 48000);
}

TEST(AudioDevice, SdlDevicePlaysTheMixOnItsOwnClock) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  Mixer mixer;
  std::string log;
  auto device = OpenAudioDevice(mixer, /*headless=*/false, [&](const std::string& line) { log += line; });
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->name(), "sdl:dummy") << log;
  EXPECT_TRUE(device->realtime());
  EXPECT_TRUE(log.empty()) << log;
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, Tone(static_cast<std::size_t>(mixer.sampleRate() / 20), mixer.sampleRate()));  // 50 ms
  mixer.Play(v);
  device->Advance(10.0);  // ignored: the device keeps its own time
  EXPECT_TRUE(mixer.IsPlaying(v));
  // The device's thread renders the clip to its end (waits for a condition, not a duration).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mixer.IsPlaying(v) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(mixer.IsPlaying(v));
  device.reset();
}

TEST(AudioDevice, FallsBackToSilenceWhenSdlCannotOpenADevice) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  Mixer mixer;
  std::string log;
  auto device = OpenAudioDevice(mixer, /*headless=*/false, [&](const std::string& line) { log += line; });
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name(), "silent");
  EXPECT_NE(log.find("SDL audio"), std::string::npos) << log;
  EXPECT_NE(log.find("playing silently"), std::string::npos) << log;
  // The silent device works as in headless runs.
  const VoiceId v = mixer.CreateVoice();
  mixer.SetClip(v, Tone(4800, 48000));
  mixer.Play(v);
  device->Advance(0.1);
  EXPECT_FALSE(mixer.IsPlaying(v));
}

}  // namespace
}  // namespace tr::audio
