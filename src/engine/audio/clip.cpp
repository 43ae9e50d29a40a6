/*
 * Decodes WAV and Ogg Vorbis bytes into interleaved float samples within [-1, 1]. LoadAudioFile
 * reads a whole file under a size cap, DecodeAudio picks the decoder by the leading bytes, and
 * each decoder checks container, format and length limit before filling a local clip. That clip
 * moves to the output only after decoding succeeds, so a failure leaves the output empty and a
 * message in the error string. The Ogg path first walks the pages itself, then lets vorbisfile
 * pull the same bytes through memory callbacks.
 */
#include "engine/audio/clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>

#include <vorbis/vorbisfile.h>

namespace tr::audio {
namespace {

// Little-endian reads built byte by byte, so they work at unaligned addresses and on hosts of
// either byte order. The caller must have checked that the bytes exist.
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Clears the output along with setting the message, and returns false so that a decoder can fail
// in a single return statement.
bool Fail(std::string& error, std::string message, ClipData& out) {
  error = std::move(message);
  out = ClipData{};
  return false;
}

constexpr std::uint16_t kWavPcm = 1;
constexpr std::uint16_t kWavFloat = 3;
constexpr std::uint16_t kWavExtensible = 0xFFFE;
// The fixed tail of the KSDATAFORMAT_SUBTYPE_* GUIDs; the first two bytes carry the format tag.
constexpr std::array<std::uint8_t, 14> kSubformatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The finite test comes first because clamp would pass NaN through and turn an infinity into a
// full-scale sample; both become silence instead. Float samples beyond full scale are cut to it.
float Sanitise(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

bool DecodeWav(std::span<const std::uint8_t> bytes, ClipData& out, std::string& error) {
  out = ClipData{};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return Fail(error, "WAV: not a RIFF/WAVE file", out);

  // The RIFF size may understate (trailing junk) or overstate (a cut file);
  // chunks are read only within both it and the real data.
  std::size_t end = bytes.size();
  // The stored size leaves out the 8 bytes of tag and size. The sum is 64-bit so that a size near
  // 4 GiB cannot wrap to a small number.
  const std::uint64_t riffEnd = static_cast<std::uint64_t>(ReadU32(bytes.data() + 4)) + 8;
  // A stored size too small to hold even the 12-byte header, such as 0, is ignored and the real
  // length is used.
  if (riffEnd >= 12 && riffEnd < end) end = static_cast<std::size_t>(riffEnd);

  bool haveFmt = false;
  std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;

  std::size_t pos = 12;
  // Walks the chunks in whatever order they come; data is only noted here and decoded after the
  // loop, so it may precede fmt. Unknown chunks are skipped, and fewer than 8 trailing bytes are
  // ignored.
  while (pos + 8 <= end) {
    const std::uint8_t* chunk = bytes.data() + pos;
    const std::uint32_t size = ReadU32(chunk + 4);
    const std::size_t bodyStart = pos + 8;
    // The loop condition keeps bodyStart within end, so this subtraction cannot wrap, and
    // comparing this way avoids adding an untrusted size to a position.
    if (size > end - bodyStart) {
      if (std::memcmp(chunk, "data", 4) == 0)
        return Fail(error, "WAV: data chunk is cut short (" + std::to_string(end - bodyStart) + " of " +
                               std::to_string(size) + " bytes)", out);
      return Fail(error, "WAV: chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                             "' runs past the end of the file", out);
    }
    const std::uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (haveFmt) return Fail(error, "WAV: more than one fmt chunk", out);
      if (size < 16) return Fail(error, "WAV: fmt chunk too small", out);
      haveFmt = true;
      format = ReadU16(body);
      channels = ReadU16(body + 2);
      rate = ReadU32(body + 4);
      blockAlign = ReadU16(body + 12);
      bits = ReadU16(body + 14);
      if (format == kWavExtensible) {
        // The extension starts after the 16 basic bytes with its own length, which must cover 22
        // more bytes: 16 + 2 + 22 = 40.
        if (size < 40 || ReadU16(body + 16) < 22) return Fail(error, "WAV: extensible fmt chunk too small", out);
        const std::uint8_t* guid = body + 24;
        if (std::memcmp(guid + 2, kSubformatTail.data(), kSubformatTail.size()) != 0)
          return Fail(error, "WAV: unknown extensible sub-format", out);
        // Replaces the extensible tag with the real one, so the checks below deal only with the
        // effective encoding.
        format = ReadU16(guid);
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (data != nullptr) return Fail(error, "WAV: more than one data chunk", out);
      data = body;
      dataSize = size;
    }
    // Chunks are padded to an even length: one with a size of 5 advances 8 + 5 + 1 = 14 bytes. If
    // the last pad byte is absent, pos lands one past end and the loop simply stops.
    pos = bodyStart + size + (size & 1u);
  }

  if (!haveFmt) return Fail(error, "WAV: no fmt chunk", out);
  if (data == nullptr) return Fail(error, "WAV: no data chunk", out);
  if (format != kWavPcm && format != kWavFloat)
    return Fail(error, "WAV: unsupported encoding " + std::to_string(format) + " (only PCM and float)", out);
  if (channels < 1 || channels > 2)
    return Fail(error, "WAV: " + std::to_string(channels) + " channels (only mono and stereo)", out);
  if (rate < static_cast<std::uint32_t>(kMinSampleRate) || rate > static_cast<std::uint32_t>(kMaxSampleRate))
    return Fail(error, "WAV: sample rate " + std::to_string(rate) + " Hz out of range", out);
  const bool bitsOk = format == kWavFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!bitsOk)
    return Fail(error, "WAV: " + std::to_string(bits) + "-bit " + (format == kWavFloat ? "float" : "PCM") +
                           " samples are not supported", out);
  // Channels and bits are known to be valid by now, so a matching blockAlign cannot be zero and
  // the division below is defined. Stereo 16-bit needs 2 x 2 = 4.
  const std::size_t bytesPerSample = bits / 8u;
  if (blockAlign != channels * bytesPerSample)
    return Fail(error, "WAV: block size " + std::to_string(blockAlign) + " does not match " +
                           std::to_string(channels) + " x " + std::to_string(bits) + "-bit samples", out);

  // A partial last frame is dropped: 10 data bytes with 4-byte frames give 2 frames. An empty data
  // chunk yields a valid clip with no samples.
  const std::size_t frames = dataSize / blockAlign;
  const std::size_t maxSamples = MaxClipSamples(static_cast<int>(rate), channels);
  // The limit counts samples over all channels, so it is divided to compare with frames. This
  // comes before the resize, which would otherwise allocate whatever the header asks for.
  if (frames > maxSamples / channels)
    return Fail(error, "WAV: clip decodes to more than " + std::to_string(std::min(kMaxClipBytes, maxSamples * sizeof(float)) >> 20) +
                           " MiB (the limit for a clip of " + std::to_string(channels) + " channel(s) at " +
                           std::to_string(rate) + " Hz)", out);

  ClipData clip;
  clip.sampleRate = static_cast<int>(rate);
  clip.channels = channels;
  const std::size_t count = frames * channels;
  clip.samples.resize(count);
  const std::uint8_t* p = data;
  for (std::size_t i = 0; i < count; ++i, p += bytesPerSample) {
    float v = 0.0f;
    switch (bits) {
      // 8-bit samples are unsigned with silence at 128: 0 maps to -1, 128 to 0 and 255 to about
      // 0.992. The wider PCM sizes are signed.
      case 8: v = (static_cast<float>(p[0]) - 128.0f) / 128.0f; break;
      case 16: v = static_cast<float>(static_cast<std::int16_t>(ReadU16(p))) / 32768.0f; break;
      case 24: {
        // Places the three bytes at the top of a 32-bit word, then shifts down arithmetically to
        // extend the sign. Bytes 00 00 80 become 0x80000000, then -8388608, which scales to -1.
        std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                   static_cast<std::uint32_t>(p[1]) << 16 |
                                                   static_cast<std::uint32_t>(p[2]) << 24) >> 8;
        v = static_cast<float>(s) / 8388608.0f;
        break;
      }
      case 32:
        if (format == kWavFloat) {
          const std::uint32_t u = ReadU32(p);
          std::memcpy(&v, &u, sizeof v);
        } else {
          // Divides in double because a float cannot hold every 32-bit integer; the result is
          // rounded just once, on the final cast.
          v = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(ReadU32(p))) / 2147483648.0);
        }
        break;
    }
    clip.samples[i] = Sanitise(v);
  }
  out = std::move(clip);
  return true;
}

namespace {

const char* VorbisErrorText(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_EFAULT: return "decoder fault";
    case OV_EIMPL: return "uses an unsupported feature";
    case OV_EINVAL: return "invalid stream";
    case OV_ENOTVORBIS: return "not a Vorbis stream";
    case OV_EBADHEADER: return "invalid Vorbis header";
    case OV_EVERSION: return "unknown Vorbis version";
    case OV_EBADLINK: return "broken stream link";
    case OV_ENOSEEK: return "stream is not seekable";
    default: return "damaged stream";
  }
}

// vorbisfile reads the clip from memory through these callbacks.
struct MemoryStream {
  // Borrowed, not copied: the bytes must outlive the decoder. The callbacks keep pos within the
  // span.
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

// Follows fread: copies whole items only and returns their number, 0 at the end. With 10 bytes
// left, a request for 5 items of 4 bytes copies 8 and returns 2.
std::size_t StreamRead(void* ptr, std::size_t size, std::size_t count, void* source) {
  auto* m = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const std::size_t n = std::min(count, (m->bytes.size() - m->pos) / size);
  std::memcpy(ptr, m->bytes.data() + m->pos, n * size);
  m->pos += n * size;
  return n;
}

int StreamSeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryStream*>(source);
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(m->pos); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(m->bytes.size()); break;
    default: return -1;
  }
  // Bounding the offset on both sides first keeps base + offset from overflowing; the result is
  // then checked against the span. A refused seek leaves pos unchanged.
  if (offset > static_cast<ogg_int64_t>(m->bytes.size()) || offset < -base) return -1;
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes.size())) return -1;
  m->pos = static_cast<std::size_t>(to);
  return 0;
}

long StreamTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Ogg pages carry a CRC-32 (polynomial 0x04C11DB7, no reflection) over the
// page with its checksum field zeroed.
std::uint32_t OggCrc(const std::uint8_t* page, std::size_t size) {
  // Built once on first use: each entry is the remainder of one leading byte, so the loop below
  // handles a byte per step instead of a bit.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Bytes 22 to 25 hold the stored checksum, and count as zero just as they did when it was
    // computed.
    const std::uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFFu];
  }
  return crc;
}

// Checks the Ogg framing before the Vorbis decoder sees the data: every page
// whole, with a valid checksum, one logical stream from its first page to its
// closing one. Damage and truncation are refused here with a clear error;
// the decoder itself is not robust against damaged data.
bool CheckOggPages(std::span<const std::uint8_t> bytes, std::string& error) {
  std::size_t pos = 0;
  std::uint32_t serial = 0;
  bool closed = false;
  for (std::size_t page = 0; pos < bytes.size(); ++page) {
    const std::size_t left = bytes.size() - pos;
    const std::uint8_t* p = bytes.data() + pos;
    // The fixed page header is 27 bytes; the fields read below, up to the segment count at byte
    // 26, need all of it.
    if (left < 27) {
      error = "Ogg: file is cut short";
      return false;
    }
    if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) {
      error = "Ogg: damaged page at byte " + std::to_string(pos);
      return false;
    }
    const std::size_t segments = p[26];
    if (27 + segments > left) {
      error = "Ogg: file is cut short";
      return false;
    }
    std::size_t size = 27 + segments;
    // The table after the header gives each segment's length, and their sum is the page body. Two
    // segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
    for (std::size_t i = 0; i < segments; ++i) size += p[27 + i];
    if (size > left) {
      error = "Ogg: file is cut short";
      return false;
    }
    // Tested only after the size is known to fit, since the checksum runs over the whole page.
    if (OggCrc(p, size) != ReadU32(p + 22)) {
      error = "Ogg: damaged page at byte " + std::to_string(pos) + " (checksum mismatch)";
      return false;
    }
    const std::uint8_t flags = p[5];
    // Flag 0x02 marks the first page of a stream and 0x04 the last. The first page fixes the
    // serial number that the later ones must share.
    if (page == 0) {
      serial = ReadU32(p + 14);
      if (!(flags & 0x02)) {
        error = "Ogg: the first page does not start a stream";
        return false;
      }
    } else if (closed || ReadU32(p + 14) != serial || (flags & 0x02)) {
      error = "Ogg: more than one stream (only single Vorbis streams are supported)";
      return false;
    }
    // A page after a closing one was already refused above, so after the loop this tells whether
    // the final page closed the stream.
    closed = (flags & 0x04) != 0;
    pos += size;
  }
  if (!closed) {
    error = "Ogg: file is cut short (no closing page)";
    return false;
  }
  return true;
}

// Releases what vorbisfile allocated inside the struct, but does not delete the struct, which
// lives on the stack.
struct VorbisFileCloser {
  void operator()(OggVorbis_File* f) const { ov_clear(f); }
};

}  // namespace

bool DecodeOgg(std::span<const std::uint8_t> bytes, ClipData& out, std::string& error) {
  out = ClipData{};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) return Fail(error, "Ogg: not an Ogg file", out);
  if (bytes.size() > kMaxFileBytes) return Fail(error, "Ogg: file too large", out);

  if (!CheckOggPages(bytes, error)) {
    out = ClipData{};
    return false;
  }

  MemoryStream stream{bytes, 0};
  // The null entry is the close callback: the bytes belong to the caller, so there is nothing to
  // close.
  const ov_callbacks callbacks{&StreamRead, &StreamSeek, nullptr, &StreamTell};
  OggVorbis_File file;
  const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
  if (opened != 0) return Fail(error, std::string("Ogg: ") + VorbisErrorText(opened), out);
  // Takes charge only after a successful open, because a failed one leaves nothing to clear.
  // Declared after the stream and the struct, it is destroyed before them on every return path.
  std::unique_ptr<OggVorbis_File, VorbisFileCloser> vorbis(&file);

  const vorbis_info* info = ov_info(vorbis.get(), -1);
  if (!info) return Fail(error, "Ogg: invalid stream", out);
  if (info->channels < 1 || info->channels > 2)
    return Fail(error, "Ogg: " + std::to_string(info->channels) + " channels (only mono and stereo)", out);
  if (info->rate < kMinSampleRate || info->rate > kMaxSampleRate)
    return Fail(error, "Ogg: sample rate " + std::to_string(info->rate) + " Hz out of range", out);

  ClipData clip;
  clip.sampleRate = static_cast<int>(info->rate);
  clip.channels = info->channels;
  const std::size_t maxSamples = MaxClipSamples(clip.sampleRate, clip.channels);
  auto tooLong = [&](const std::string& claim) {
    return Fail(error, "Ogg: clip decodes to more than " + MiB(std::min(kMaxClipBytes, maxSamples * sizeof(float))) +
                           claim + " (the limit for a clip of " + std::to_string(clip.channels) + " channel(s) at " +
                           std::to_string(clip.sampleRate) + " Hz)", out);
  };
  // The stream's own length claim (from its last page) is checked before any
  // samples are kept; the decoded count is checked again as it grows.
  const ogg_int64_t claimed = ov_pcm_total(vorbis.get(), -1);
  // A claim counts frames per channel, so it is held against the limit divided by channels. An
  // error or zero claim is passed over, leaving the check in the loop to bound the clip.
  if (claimed > 0) {
    if (static_cast<std::uint64_t>(claimed) > maxSamples / static_cast<std::size_t>(clip.channels))
      return tooLong(": it claims " + std::to_string(claimed / clip.sampleRate) + " s");
    clip.samples.reserve(static_cast<std::size_t>(claimed) * clip.channels);
  }

  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    // Returns at most 4096 frames, as one array per channel owned by the decoder; they are copied
    // out before the next call.
    const long got = ov_read_float(vorbis.get(), &pcm, 4096, &section);
    if (got == OV_HOLE) continue;  // a gap in the data: decoding carries on after it
    if (got < 0) {
      if (clip.samples.empty()) return Fail(error, std::string("Ogg: ") + VorbisErrorText(static_cast<int>(got)), out);
      break;  // keep what decoded before the damage
    }
    if (got == 0) break;
    // Checked before appending, so the clip does not grow past the limit even if the stream holds
    // more than it claimed.
    if (clip.samples.size() + static_cast<std::size_t>(got) * clip.channels > maxSamples) return tooLong("");
    for (long i = 0; i < got; ++i)
      for (int c = 0; c < clip.channels; ++c) clip.samples.push_back(Sanitise(pcm[c][i]));
  }
  if (clip.samples.empty()) return Fail(error, "Ogg: stream has no audio", out);
  out = std::move(clip);
  return true;
}

bool DecodeAudio(std::span<const std::uint8_t> bytes, ClipData& out, std::string& error) {
  // Goes by content, so a file with the wrong extension still decodes. The length tests keep the
  // comparisons inside the span.
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
    return DecodeWav(bytes, out, error);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return DecodeOgg(bytes, out, error);
  return Fail(error, "unknown audio format (expected WAV or Ogg Vorbis)", out);
}

bool LoadAudioFile(const std::filesystem::path& path, ClipData& out, std::string& error) {
  out = ClipData{};
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Fail(error, path.string() + ": cannot read (" + ec.message() + ")", out);
  // The size is tested before the buffer is allocated, so a huge file costs no memory.
  if (size > kMaxFileBytes) return Fail(error, path.string() + ": file too large for an audio clip", out);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A file that shrank since its size was taken fails here, since read must deliver the full
  // count. An empty file reads fine and is refused by DecodeAudio as an unknown format.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return Fail(error, path.string() + ": cannot read", out);
  if (!DecodeAudio(bytes, out, error)) {
    error = path.string() + ": " + error;
    return false;
  }
  return true;
}

}  // namespace tr::audio
