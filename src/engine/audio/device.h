// Output devices that render a Mixer: SDL's audio device for the window
// build, and a silent device for headless runs that moves the voices on by
// the engine clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/mixer.h"

namespace tr::audio {

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // "silent", or "sdl:" plus SDL's driver name.
  virtual std::string name() const = 0;
  // True when the device renders on its own clock (SDL); false when Advance drives it.
  virtual bool realtime() const = 0;
  // Headless clock: renders `seconds` of the mix. Ignored by real-time devices.
  virtual void Advance(double seconds) = 0;
};

class SilentDevice final : public AudioDevice {
 public:
  explicit SilentDevice(Mixer& mixer, int sampleRate = 48000);
  std::string name() const override { return "silent"; }
  bool realtime() const override { return false; }
  // Moves every voice on by `seconds` (ignored when negative or not a
  // number). Time is kept to the output frame, so a clip plays for exactly
  // its length however the seconds are cut up.
  void Advance(double seconds) override;
  std::uint64_t framesRendered() const { return frames_; }
  // Off by default: the voices are only moved on, nothing is mixed. On, the
  // last few milliseconds of each Advance are mixed to measure peak().
  void setMetering(bool on) { metering_ = on; }
  // With metering on, the largest absolute sample of the last few milliseconds rendered.
  float peak() const { return peak_; }

 private:
  Mixer& mixer_;
  double carry_ = 0.0;  // fraction of an output frame not yet rendered
  std::uint64_t frames_ = 0;
  float peak_ = 0.0f;
  bool metering_ = false;
  std::vector<float> scratch_;
};

class SdlDevice final : public AudioDevice {
 public:
  // Opens SDL's default output (48 kHz stereo float wanted; SDL converts
  // what the hardware needs) and starts it. Null with `error` set on failure.
  static std::unique_ptr<SdlDevice> Open(Mixer& mixer, std::string& error);
  ~SdlDevice() override;
  std::string name() const override { return "sdl:" + driver_; }
  bool realtime() const override { return true; }
  void Advance(double) override {}

 private:
  SdlDevice(std::uint32_t id, std::string driver) : id_(id), driver_(std::move(driver)) {}
  static void Callback(void* mixer, std::uint8_t* stream, int len);
  std::uint32_t id_;
  std::string driver_;
};

using AudioLog = std::function<void(const std::string&)>;

// Headless: the silent device. Otherwise SDL's device, or, when SDL cannot
// open one, the silent device after logging the reason through `log`
// (stderr when empty).
std::unique_ptr<AudioDevice> OpenAudioDevice(Mixer& mixer, bool headless, const AudioLog& log = {});

}  // namespace tr::audio
