// Audio clips: WAV and Ogg Vorbis bytes, as a clip file holds them.
#include <cstdint>
#include <span>
#include <string>

#include "engine/audio/clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tr::audio::ClipData clip;
  std::string error;
  if (tr::audio::DecodeAudio(std::span<const std::uint8_t>(data, size), clip, error)) {
    // A decoded clip holds whole frames of samples in [-1, 1].
    if (clip.channels < 1 || clip.channels > 2 || clip.samples.size() % static_cast<size_t>(clip.channels) != 0) __builtin_trap();
    for (float s : clip.samples)
      if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
