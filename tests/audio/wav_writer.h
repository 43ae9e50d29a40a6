// Builds small WAV files in memory for the decoder tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tr::audio::test {

// Puts together the bytes of a WAV file from a WavFormat and raw sample data. The small Put
// functions append to a byte vector, low byte first for numbers, and MakeWav uses them to build
// the fmt chunk, then the body, then the file. It works from the inside out because each size is
// written ahead of the bytes it counts. Pcm16 turns samples into data for MakeWav.
inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutId(std::vector<std::uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}

struct WavFormat {
  std::uint16_t format = 1;  // 1 PCM, 3 float, 0xFFFE extensible
  std::uint16_t channels = 1;
  std::uint32_t rate = 22050;
  std::uint16_t bits = 16;
  std::uint16_t subformat = 1;  // for extensible
  // Negative means that the alignment is computed; 0 is a real override and is written as such.
  std::int32_t blockAlignOverride = -1;
};

// `data` is the raw bytes of the data chunk; extra chunks go before it.
inline std::vector<std::uint8_t> MakeWav(const WavFormat& s, const std::vector<std::uint8_t>& data,
                                         const std::vector<std::uint8_t>& extraChunks = {}) {
  std::vector<std::uint8_t> fmt;
  Put16(fmt, s.format);
  Put16(fmt, s.channels);
  Put32(fmt, s.rate);
  const std::uint16_t align = s.blockAlignOverride >= 0 ? static_cast<std::uint16_t>(s.blockAlignOverride)
                                                        : static_cast<std::uint16_t>(s.channels * s.bits / 8);
  Put32(fmt, s.rate * align);
  Put16(fmt, align);
  Put16(fmt, s.bits);
  if (s.format == 0xFFFE) {
    // The bytes that follow in this chunk: 2 + 4 + 2 + 14 = 22.
    Put16(fmt, 22);
    Put16(fmt, s.bits);
    Put32(fmt, s.channels == 1 ? 0x4 : 0x3);
    Put16(fmt, s.subformat);
    const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 14);
  }
  std::vector<std::uint8_t> body;
  PutId(body, "WAVE");
  PutId(body, "fmt ");
  Put32(body, static_cast<std::uint32_t>(fmt.size()));
  body.insert(body.end(), fmt.begin(), fmt.end());
  body.insert(body.end(), extraChunks.begin(), extraChunks.end());
  PutId(body, "data");
  Put32(body, static_cast<std::uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());
  // Chunks are padded to an even length, but the size above leaves the pad out: three data bytes
  // are recorded as 3 and take up 4.
  if (data.size() & 1u) body.push_back(0);
  std::vector<std::uint8_t> file;
  PutId(file, "RIFF");
  // Counts "WAVE" and any pad byte, but not the eight bytes of the RIFF header itself.
  Put32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

inline std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> b;
  for (std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
  return b;
}

}  // namespace tr::audio::test
