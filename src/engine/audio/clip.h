// Decoded audio clips: PCM samples in memory, decoded from WAV or Ogg Vorbis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tr::audio {

// A clip decoded to 32-bit float samples in [-1, 1], interleaved by channel,
// at the file's own rate. The mixer resamples to the device rate as it plays.
struct ClipData {
  int sampleRate = 0;
  int channels = 0;             // 1 (mono) or 2 (stereo)
  std::vector<float> samples;   // frames() * channels values

  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  // Length in seconds.
  double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};

// Limits that keep a damaged or hostile file from asking for unbounded work.
inline constexpr int kMinSampleRate = 1000;
inline constexpr int kMaxSampleRate = 384000;
inline constexpr double kMaxClipSeconds = 30.0 * 60.0;        // 30 minutes
inline constexpr std::size_t kMaxFileBytes = 256u << 20;      // 256 MiB
// Decoded samples a clip may hold (float bytes): a compressed file of a few
// kilobytes can claim or really hold hours of audio, so the bound is on what
// decoding would allocate, checked before and while decoding.
inline constexpr std::size_t kMaxClipBytes = 128u << 20;      // 128 MiB, ~5.8 minutes of 48 kHz stereo

// The most samples (all channels) a clip of this format may decode to: the
// smaller of kMaxClipBytes and kMaxClipSeconds.
inline std::size_t MaxClipSamples(int sampleRate, int channels) {
  const auto bySeconds = static_cast<std::size_t>(kMaxClipSeconds * sampleRate) * static_cast<std::size_t>(channels);
  const std::size_t byBytes = kMaxClipBytes / sizeof(float);
  return bySeconds < byBytes ? bySeconds : byBytes;
}

// Each decoder returns true and fills `out`, or returns false with a message
// in `error` ("WAV: ..." / "Ogg: ...") and leaves `out` empty.
//
// WAV: RIFF/WAVE with PCM 8-bit unsigned, 16/24/32-bit signed, or 32-bit float
// (plain or WAVE_FORMAT_EXTENSIBLE), one or two channels.
bool DecodeWav(std::span<const std::uint8_t> bytes, ClipData& out, std::string& error);
// Ogg Vorbis, one or two channels.
bool DecodeOgg(std::span<const std::uint8_t> bytes, ClipData& out, std::string& error);
// Picks the decoder by the data's signature ("RIFF....WAVE" or "OggS").
bool DecodeAudio(std::span<const std::uint8_t> bytes, ClipData& out, std::string& error);
// Reads and decodes a file; the error names the file.
bool LoadAudioFile(const std::filesystem::path& path, ClipData& out, std::string& error);

}  // namespace tr::audio
