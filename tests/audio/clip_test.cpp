// Decoding of WAV and Ogg Vorbis clips, the shipped assets, and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/wav_writer.h"
#include "engine/audio/clip.h"

namespace tr::audio {
namespace {

using test::MakeWav;
using test::Pcm16;
using test::Put16;
using test::Put32;
using test::PutId;
using test::WavFormat;

// Feeds sound files to the decoders and checks three results together: the returned flag, the
// decoded ClipData and the error text. WAV input is mostly built in memory with MakeWav, Ogg input
// starts from a shipped loop, and damaged input is a good file with some bytes cut, moved or
// overwritten. Many tests walk a table of cases, where SCOPED_TRACE puts the row's name into a
// failure message. The random tests use fixed seeds, so a failing input comes back on the next
// run.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kAudioDir = std::filesystem::path(TR_CONTENT_DIR) / "audio";

// Copies each float's bit pattern through memcpy, so a NaN or an out-of-range value reaches the
// decoder unchanged. For example 0.25f is appended as the word 0x3E800000.
std::vector<std::uint8_t> FloatBytes(const std::vector<float>& v) {
  std::vector<std::uint8_t> b;
  for (float f : v) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
  }
  return b;
}

// The expected channels and rate are written out beside the format instead of being read from it,
// so a row states its result independently of the header. The expected samples are interleaved:
// left, right, left, right for stereo.
struct WavCase {
  const char* name;
  WavFormat format;
  std::vector<std::uint8_t> data;
  int channels;
  int rate;
  std::vector<float> expected;
};

TEST(AudioWav, DecodesEverySupportedLayout) {
  std::vector<std::uint8_t> odd;  // an odd-sized chunk before the data, with its pad byte
  PutId(odd, "LIST");
  // The size says 3 although four bytes follow, because RIFF pads a chunk to an even length
  // without counting the pad. A reader that skipped just 3 bytes would take the pad for the first
  // letter of the next chunk id.
  Put32(odd, 3);
  odd.insert(odd.end(), {'a', 'b', 'c', 0});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Integer samples are divided by half their range. 8-bit data is unsigned with 128 as zero, so
  // 255 gives (255 - 128) / 128 and 64 gives -0.5; the 24-bit bytes 00 00 40 are 0x400000 /
  // 8388608 = 0.5. Float data is clamped, so 2.0 becomes 1.0, and a NaN becomes 0.
  const std::vector<WavCase> cases = {
      {"8-bit mono", {1, 1, 11025, 8}, {0, 128, 255, 64}, 1, 11025, {-1.0f, 0.0f, 127.0f / 128, -0.5f}},
      {"16-bit mono", {1, 1, 22050, 16}, Pcm16({-32768, 0, 16384, 32767}), 1, 22050, {-1.0f, 0.0f, 0.5f, 32767.0f / 32768}},
      {"16-bit stereo", {1, 2, 44100, 16}, Pcm16({100, -100, 8192, -8192}), 2, 44100,
       {100.0f / 32768, -100.0f / 32768, 0.25f, -0.25f}},
      {"24-bit mono", {1, 1, 48000, 24}, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0xFF}, 1, 48000,
       {0.5f, -0.5f, -1.0f / 8388608}},
      {"32-bit PCM", {1, 1, 96000, 32}, {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80}, 1, 96000, {0.5f, -1.0f}},
      {"float stereo, bad values cleaned", {3, 2, 32000, 32}, FloatBytes({0.25f, -0.75f, 2.0f, nan}), 2, 32000,
       {0.25f, -0.75f, 1.0f, 0.0f}},
      {"extensible 16-bit stereo", {0xFFFE, 2, 44100, 16, 1}, Pcm16({16384, -16384}), 2, 44100, {0.5f, -0.5f}},
      {"extensible float mono", {0xFFFE, 1, 8000, 32, 3}, FloatBytes({-0.125f}), 1, 8000, {-0.125f}},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each layout is decoded with and without the extra chunk and must give the same samples,
    // which shows that unknown chunks are skipped and do not shift the data.
    for (bool withOddChunk : {false, true}) {
      ClipData clip;
      std::string error;
      ASSERT_TRUE(DecodeWav(MakeWav(c.format, c.data, withOddChunk ? odd : std::vector<std::uint8_t>{}), clip, error))
          << error;
      EXPECT_EQ(clip.channels, c.channels);
      EXPECT_EQ(clip.sampleRate, c.rate);
      // The sizes must match before the loop below may index both vectors, hence an assertion that
      // ends the test.
      ASSERT_EQ(clip.samples.size(), c.expected.size());
      for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(clip.samples[i], c.expected[i], 1e-6f) << i;
      EXPECT_EQ(clip.frames(), c.expected.size() / static_cast<std::size_t>(c.channels));
    }
  }
}

TEST(AudioWav, LengthIsFramesOverRate) {
  ClipData clip;
  std::string error;
  // 22050 samples in stereo are 11025 frames, and 11025 / 22050 Hz is 0.5 s. Dividing the sample
  // count by the rate would give 1.0 instead.
  ASSERT_TRUE(DecodeWav(MakeWav({1, 2, 22050, 16}, Pcm16(std::vector<std::int16_t>(2 * 11025, 7))), clip, error));
  EXPECT_EQ(clip.frames(), 11025u);
  EXPECT_DOUBLE_EQ(clip.length(), 0.5);
}

// The message is a fragment that the error must contain, not the full text. The Ogg test further
// down uses the same type.
struct BadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* message;
};

// Takes the vector by value, so the caller's bytes stay whole. n must not exceed the size. Cutting
// 3 bytes from the good file leaves 5 of the 8 data bytes that its header still promises.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t n) {
  b.erase(b.end() - static_cast<std::ptrdiff_t>(n), b.end());
  return b;
}

TEST(AudioWav, RejectsDamagedFilesWithAClearError) {
  // The offsets used below follow from this layout: 12 bytes of RIFF header, then a 24-byte fmt
  // chunk from 12 to 36 with its size field at 16, then the data chunk.
  const auto good = MakeWav({1, 1, 22050, 16}, Pcm16({1, 2, 3, 4}));
  std::vector<std::uint8_t> noFmt;
  PutId(noFmt, "RIFF");
  // The RIFF size counts what follows it: 4 bytes of WAVE and the 8-byte header of an empty data
  // chunk.
  Put32(noFmt, 12);
  PutId(noFmt, "WAVE");
  PutId(noFmt, "data");
  Put32(noFmt, 0);
  std::vector<std::uint8_t> hugeChunk = good;
  // The bytes are little-endian, so the chunk claims 0x7FFFFFFF bytes, the largest signed 32-bit
  // value. The decoder has to compare that with the bytes left instead of trusting it.
  hugeChunk[16] = 0xFF, hugeChunk[17] = 0xFF, hugeChunk[18] = 0xFF, hugeChunk[19] = 0x7F;  // fmt size
  std::vector<std::uint8_t> smallFmt;
  PutId(smallFmt, "RIFF");
  Put32(smallFmt, 20);
  PutId(smallFmt, "WAVE");
  PutId(smallFmt, "fmt ");
  // The body holds just the format tag 1 and one channel, 4 bytes where a PCM fmt chunk has 16.
  Put32(smallFmt, 4);
  Put32(smallFmt, 0x00010001);
  std::vector<std::uint8_t> fmtOnly(good.begin(), good.begin() + 36);
  std::vector<std::uint8_t> twoFmt = good;
  // The range comes from good and not from twoFmt, since a vector may not insert a range of its
  // own elements. The copy lands between the first fmt chunk and the data.
  twoFmt.insert(twoFmt.begin() + 36, good.begin() + 12, good.begin() + 36);
  // The RIFF size leaves out the first 8 bytes of the file. Rewriting the low byte is enough
  // because the whole file is well below 256 bytes.
  twoFmt[4] = static_cast<std::uint8_t>(twoFmt.size() - 8);

  // Where a format has six values, the last is the block size. It is given so that the intended
  // check is the one that fails: 2 bytes are right for one 16-bit channel but not for two, which
  // need 4.
  const std::vector<BadCase> cases = {
      {"empty", {}, "not a RIFF/WAVE"},
      {"RIFF only", {'R', 'I', 'F', 'F'}, "not a RIFF/WAVE"},
      {"AVI, not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF/WAVE"},
      {"no fmt chunk", noFmt, "no fmt chunk"},
      {"no data chunk", fmtOnly, "no data chunk"},
      {"fmt chunk too small", smallFmt, "fmt chunk too small"},
      {"two fmt chunks", twoFmt, "more than one fmt"},
      {"chunk past the end", hugeChunk, "runs past the end"},
      {"data cut short", Cut(good, 3), "cut short"},
      {"ADPCM", MakeWav({2, 1, 22050, 4}, {1, 2}), "unsupported encoding 2"},
      {"three channels", MakeWav({1, 3, 22050, 16}, Pcm16({1, 2, 3})), "3 channels"},
      {"no channels", MakeWav({1, 0, 22050, 16, 1, 2}, Pcm16({1})), "0 channels"},
      {"rate zero", MakeWav({1, 1, 0, 16}, Pcm16({1})), "sample rate 0"},
      {"rate absurd", MakeWav({1, 1, 4000000, 16}, Pcm16({1})), "out of range"},
      {"12-bit", MakeWav({1, 1, 22050, 12, 1, 2}, Pcm16({1})), "12-bit PCM"},
      {"64-bit float", MakeWav({3, 1, 22050, 64}, std::vector<std::uint8_t>(8)), "64-bit float"},
      {"block size mismatch", MakeWav({1, 2, 22050, 16, 1, 2}, Pcm16({1, 2})), "block size 2"},
      {"unknown extensible GUID", [&] {
         auto b = MakeWav({0xFFFE, 1, 22050, 16, 1}, Pcm16({1}));
         // The fmt body starts at 20 and its GUID 24 bytes further on. Byte 5 lies past the two
         // bytes that hold the format code, so the code still reads as PCM and just the fixed tail
         // is wrong.
         b[20 + 24 + 5] ^= 0xFF;
         return b;
       }(), "unknown extensible sub-format"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClipData clip;
    // The clip starts with old content so that the checks below can tell a decoder that clears it
    // on failure from one that leaves it alone.
    clip.channels = 1;
    clip.samples = {1.0f};
    std::string error;
    EXPECT_FALSE(DecodeWav(c.bytes, clip, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Searching backwards from position 0 can match at the very start only, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind("WAV: ", 0), 0u) << error;
    EXPECT_TRUE(clip.samples.empty());
    EXPECT_EQ(clip.channels, 0);
  }
}

TEST(AudioWav, EveryTruncationAndBitFlipIsHandled) {
  const auto good = MakeWav({0xFFFE, 2, 44100, 16, 1}, Pcm16({1, 2, 3, 4, 5, 6, 7, 8}));
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The prefix is a separate vector of exactly n bytes, so a read beyond the cut also leaves the
    // buffer, where a memory checker can notice it.
    std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ClipData clip;
    std::string error;
    // Either outcome is accepted here, but a refusal must come with a message.
    if (!DecodeWav(prefix, clip, error)) {
      EXPECT_FALSE(error.empty()) << n;
    }
  }
  std::mt19937 rng(1234);
  for (int i = 0; i < 5000; ++i) {
    auto bytes = good;
    // The three positions may coincide and a new value may equal the old one, so some of these
    // files are still valid. That is why success is allowed below.
    for (int k = 0; k < 3; ++k) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    ClipData clip;
    std::string error;
    if (DecodeWav(bytes, clip, error)) {
      // A decoded clip must hold whole frames, even when the damage changed the channel count or
      // the data size.
      EXPECT_EQ(clip.samples.size(), clip.frames() * static_cast<std::size_t>(clip.channels));
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

struct AssetCase {
  const char* file;
  int channels;
  int rate;
  double seconds;
};

// The generated assets, with the layout tools/gen-audio gives each.
const AssetCase kAssets[] = {
    {"btn_click.wav", 1, 22050, 0.045}, {"click.wav", 1, 22050, 0.03},
    {"transition.wav", 2, 44100, 0.4},  {"achievement.wav", 1, 44100, 0.75},
    {"error.wav", 1, 22050, 0.36},      {"trailer_attach.wav", 1, 32000, 0.32},
    {"alert.wav", 1, 44100, 0.52},      {"bg_music_1.ogg", 2, 44100, 9.0},
    {"bg_music_2.ogg", 1, 32000, 9.6},  {"engine_loop.ogg", 1, 22050, 1.0},
};

TEST(AudioAssets, EveryShippedClipDecodes) {
  for (const AssetCase& a : kAssets) {
    SCOPED_TRACE(a.file);
    ClipData clip;
    std::string error;
    ASSERT_TRUE(LoadAudioFile(kAudioDir / a.file, clip, error)) << error;
    EXPECT_EQ(clip.channels, a.channels);
    EXPECT_EQ(clip.sampleRate, a.rate);
    // The tolerance is one frame, as a length need not be a whole number of them: 0.045 s at 22050
    // Hz is 992.25 frames.
    EXPECT_NEAR(clip.length(), a.seconds, 1.0 / a.rate);
    float peak = 0.0f;
    for (float s : clip.samples) peak = std::max(peak, std::fabs(s));
    // The lower bound catches an asset that decodes without error but is silent or nearly so.
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_LT(std::filesystem::file_size(kAudioDir / a.file), 100u * 1024u);
  }
}

// The sound effects play through one channel at one volume, so none may be
// much louder than the rest: every effect's RMS stays at or under -11 dBFS
// (a horn normalised by its peak alone came out at -4 dBFS, 15 dB over the
// spoken clips).
TEST(AudioAssets, NoEffectIsFarLouderThanTheOthers) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kAudioDir)) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ClipData clip;
    std::string error;
    ASSERT_TRUE(LoadAudioFile(entry.path(), clip, error)) << error;
    // An empty clip would make the mean below 0 / 0.
    ASSERT_FALSE(clip.samples.empty());
    double sum = 0.0;
    for (float v : clip.samples) sum += static_cast<double>(v) * v;
    // Ten times the logarithm of the mean square equals twenty times that of the RMS, so no square
    // root is needed. A mean square of 0.0794 gives -11 dB.
    const double rmsDb = 10.0 * std::log10(sum / static_cast<double>(clip.samples.size()));
    EXPECT_LE(rmsDb, -10.9);
    ++checked;
  }
  // Without a minimum count, an empty folder would pass because the loop had nothing to check.
  EXPECT_GE(checked, 15);
}

TEST(AudioOgg, RejectsDamagedStreamsWithAClearError) {
  const auto good = ReadBytes(kAudioDir / "engine_loop.ogg");
  // ReadBytes gives an empty vector when the file cannot be opened. Stopping here keeps the fixed
  // offsets below inside the data.
  ASSERT_GT(good.size(), 4000u);
  std::vector<std::uint8_t> garbage = {'O', 'g', 'g', 'S'};
  for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37));
  // The first page of a Vorbis stream takes 58 bytes: a 27-byte page header, one segment length
  // and the 30-byte identification header. The cut thus falls two bytes into the next page.
  std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 60);
  std::vector<std::uint8_t> setupBroken = good;
  // The page checksum is not recomputed, so the expected error is the mismatch and not a complaint
  // about the Vorbis header inside.
  for (std::size_t i = 200; i < 1200 && i < setupBroken.size(); ++i) setupBroken[i] = 0;
  const std::vector<BadCase> cases = {
      {"empty", {}, "not an Ogg file"},
      {"a WAV file", MakeWav({1, 1, 22050, 16}, Pcm16({1})), "not an Ogg file"},
      {"marker and garbage", garbage, "Ogg: "},
      {"first page only", headerOnly, "cut short"},
      {"two streams", [&] {
         auto b = good;
         // Ogg allows streams to be chained end to end, but the decoder takes a single one.
         b.insert(b.end(), good.begin(), good.end());
         return b;
       }(), "more than one stream"},
      {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
       "cut short"},
      {"setup header zeroed", setupBroken, "checksum mismatch"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClipData clip;
    std::string error;
    EXPECT_FALSE(DecodeOgg(c.bytes, clip, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(clip.samples.empty());
  }
}

TEST(AudioOgg, EveryTruncationAndDamagedByteIsRefused) {
  const auto good = ReadBytes(kAudioDir / "engine_loop.ogg");
  for (std::size_t n = 0; n < good.size(); n += 97) {
    std::vector<std::uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ClipData clip;
    std::string error;
    // Stricter than the WAV test: no shortened stream may decode, not even one cut at a page
    // boundary.
    EXPECT_FALSE(DecodeOgg(prefix, clip, error)) << n;
    EXPECT_FALSE(error.empty());
  }
  std::mt19937 rng(99);
  for (int i = 0; i < 300; ++i) {
    auto bytes = good;
    for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    ClipData clip;
    std::string error;
    // The four writes can happen to put back the bytes that were there. Such a file is undamaged
    // and would rightly decode, so it is skipped.
    if (bytes == good) continue;
    EXPECT_FALSE(DecodeOgg(bytes, clip, error));
    EXPECT_NE(error.find("Ogg: "), std::string::npos);
  }
}

// Clips found by fuzzing: each is refused with a clear error, or decodes to
// a clip within the limits, never a crash or gigabytes of samples.
TEST(AudioOgg, HostileClipsAreRefusedOrDecodedWithinTheLimits) {
  const std::filesystem::path dir = std::filesystem::path(TR_SOURCE_DIR) / "tests/fuzz/regressions/audio";
  struct Case {
    const char* file;
    bool decodes;
    const char* message;
  };
  // The messages begin with the file name, so they also check what LoadAudioFile adds to the
  // decoder's error. The silent clip is refused for its decoded size: 1790 s at 48000 Hz in stereo
  // floats is about 655 MiB.
  const Case cases[] = {
      {"ogg_segv_release.ogg", false, "ogg_segv_release.ogg: Ogg: invalid Vorbis header"},
      {"ogg_setup_hang_crc.ogg", false, "ogg_setup_hang_crc.ogg: Ogg: invalid Vorbis header"},
      {"ogg_claim_384k.ogg", true, ""},
      {"silence_1790s_48k_stereo.ogg", false,
       "silence_1790s_48k_stereo.ogg: Ogg: clip decodes to more than 128 MiB: it claims 1790 s (the limit for a clip of "
       "2 channel(s) at 48000 Hz)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ClipData clip;
    std::string error;
    EXPECT_EQ(LoadAudioFile(dir / c.file, clip, error), c.decodes) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_LE(clip.samples.size() * sizeof(float), kMaxClipBytes);
    if (c.decodes) {
      EXPECT_GT(clip.frames(), 0u);
      // A NaN fails both comparisons, so this rejects it along with values out of range.
      for (float v : clip.samples) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
    }
  }
}

TEST(AudioWav, AClipOverTheDecodedLimitIsRefusedBeforeDecoding) {
  // 1000 Hz mono: 30 minutes is 1.8 million samples, one more is refused.
  const std::size_t frames = MaxClipSamples(1000, 1) + 1;
  // In 8-bit data 128 is silence, and each sample takes one byte, so the input stays near 1.8 MB.
  const auto wav = MakeWav({1, 1, 1000, 8}, std::vector<std::uint8_t>(frames, 128));
  ClipData clip;
  std::string error;
  EXPECT_FALSE(DecodeWav(wav, clip, error));
  // 1.8 million floats take 7.2 million bytes, about 6.87 MiB, which the message gives as 6.
  EXPECT_NE(error.find("WAV: clip decodes to more than 6 MiB (the limit for a clip of 1 channel(s) at 1000 Hz)"),
            std::string::npos) << error;
  // One frame fewer is exactly the limit and must be accepted, so the limit itself is inclusive.
  const auto fits = MakeWav({1, 1, 1000, 8}, std::vector<std::uint8_t>(frames - 1, 128));
  EXPECT_TRUE(DecodeWav(fits, clip, error)) << error;
}

TEST(AudioFile, PicksTheDecoderBySignatureAndNamesTheFileInErrors) {
  ClipData clip;
  std::string error;
  // These bytes open an MP3 tag and match neither signature, RIFF or OggS.
  EXPECT_FALSE(DecodeAudio(std::vector<std::uint8_t>{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0}, clip, error));
  EXPECT_NE(error.find("unknown audio format"), std::string::npos) << error;

  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("tr_audio_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Content decides, not the name: a WAV named .ogg still loads.
  {
    const auto wav = MakeWav({1, 1, 8000, 16}, Pcm16({1000, 2000}));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is loaded.
    std::ofstream(dir / "misnamed.ogg", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                                static_cast<std::streamsize>(wav.size()));
  }
  EXPECT_TRUE(LoadAudioFile(dir / "misnamed.ogg", clip, error)) << error;
  EXPECT_EQ(clip.frames(), 2u);
  { std::ofstream(dir / "text.wav") << "hello"; }
  EXPECT_FALSE(LoadAudioFile(dir / "text.wav", clip, error));
  EXPECT_NE(error.find("text.wav"), std::string::npos) << error;
  EXPECT_FALSE(LoadAudioFile(dir / "missing.wav", clip, error));
  EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
  // The clip held two frames after the load that worked, so this shows that a failed load empties
  // it.
  EXPECT_TRUE(clip.samples.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tr::audio
