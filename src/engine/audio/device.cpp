#include "engine/audio/device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tr::audio {
namespace {

// Frames of each headless step that are really mixed when metering (for the
// peak level); anything before them only moves the play positions on.
constexpr std::size_t kMeterFrames = 128;

}  // namespace

SilentDevice::SilentDevice(Mixer& mixer, int sampleRate) : mixer_(mixer) { mixer_.SetOutputFormat(sampleRate, 2); }

void SilentDevice::Advance(double seconds) {
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  const double wanted = carry_ + seconds * mixer_.sampleRate();
  // A hair of tolerance so that summed frame times (1/60 + 1/60 + ...) land on
  // the frame they mean rather than one short of it.
  const double whole = std::floor(wanted + 1e-6);
  carry_ = wanted - whole;
  if (whole < 1.0) return;
  const auto n = static_cast<std::uint64_t>(std::min(whole, 1e18));
  frames_ += n;
  if (!metering_) {
    mixer_.Skip(static_cast<std::size_t>(n));
    return;
  }
  const std::size_t mixed = static_cast<std::size_t>(std::min<std::uint64_t>(n, kMeterFrames));
  if (n > mixed) mixer_.Skip(static_cast<std::size_t>(n - mixed));
  scratch_.resize(mixed * static_cast<std::size_t>(mixer_.channels()));
  mixer_.Mix(scratch_.data(), mixed);
  peak_ = 0.0f;
  for (float s : scratch_) peak_ = std::max(peak_, std::fabs(s));
}

std::unique_ptr<SdlDevice> SdlDevice::Open(Mixer& mixer, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("SDL audio: ") + SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlDevice::Callback;
  want.userdata = &mixer;  // the mixer outlives the device
  SDL_AudioSpec have{};
  // Only the rate may differ from what is asked; SDL converts format and channels.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    error = std::string("SDL audio: cannot open a device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  // The device starts paused, so the callback cannot run before the format is set.
  mixer.SetOutputFormat(have.freq, have.channels);
  std::unique_ptr<SdlDevice> device(new SdlDevice(id, driver ? driver : "unknown"));
  SDL_PauseAudioDevice(id, 0);
  return device;
}

SdlDevice::~SdlDevice() {
  SDL_CloseAudioDevice(id_);  // waits for a running callback to return
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlDevice::Callback(void* userdata, std::uint8_t* stream, int len) {
  // Runs on SDL's audio thread, called from C: nothing may unwind out of it.
  try {
    auto& mixer = *static_cast<Mixer*>(userdata);
    const std::size_t frames = static_cast<std::size_t>(len) / (sizeof(float) * static_cast<std::size_t>(mixer.channels()));
    mixer.Mix(reinterpret_cast<float*>(stream), frames);
  } catch (...) {
    std::memset(stream, 0, static_cast<std::size_t>(len));  // silence for this buffer
  }
}

std::unique_ptr<AudioDevice> OpenAudioDevice(Mixer& mixer, bool headless, const AudioLog& log) {
  if (headless) return std::make_unique<SilentDevice>(mixer);
  std::string error;
  if (auto device = SdlDevice::Open(mixer, error)) return device;
  const std::string line = error + "; playing silently";
  if (log) log(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
  return std::make_unique<SilentDevice>(mixer);
}

}  // namespace tr::audio
