// Cost of decoding the shipped clips and of mixing voices.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/audio/device.h"
#include "engine/audio/mixer.h"

namespace tr::audio {
namespace {

// Slurps the whole file in binary mode, so the encoded bytes arrive unaltered; a file that does
// not open yields an empty vector.
std::vector<std::uint8_t> ReadBytes(const char* name) {
  std::ifstream in(std::filesystem::path(TR_CONTENT_DIR) / "audio" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodeWav(benchmark::State& state) {
  // Read before the loop, so disk access stays out of the timing.
  const auto bytes = ReadBytes("achievement.wav");
  for (auto _ : state) {
    // Fresh outputs on each pass, so building and freeing the clip is part of the measured cost.
    ClipData clip;
    std::string error;
    benchmark::DoNotOptimize(DecodeAudio(bytes, clip, error));
  }
  // Counts encoded input bytes, not decoded samples.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeWav);

void BM_DecodeOggMusic(benchmark::State& state) {
  const auto bytes = ReadBytes("bg_music_1.ogg");  // 9 s of stereo
  for (auto _ : state) {
    ClipData clip;
    std::string error;
    benchmark::DoNotOptimize(DecodeAudio(bytes, clip, error));
  }
}
BENCHMARK(BM_DecodeOggMusic)->Unit(benchmark::kMillisecond);

// One SDL callback's worth (1024 frames at 48 kHz stereo) with N voices at
// mixed rates, routed through Master/Music/SFX.
void BM_Mix1024Frames(benchmark::State& state) {
  Mixer mixer(48000, 2);
  const GroupId master = mixer.AddGroup("Master");
  const GroupId sfx = mixer.AddGroup("SFX", master);
  const int rates[] = {22050, 44100, 48000, 32000};
  std::vector<ClipPtr> clips;
  for (int i = 0; i < 4; ++i) {
    auto c = std::make_shared<ClipData>();
    c->sampleRate = rates[i];
    // Alternates mono and stereo: 22050 mono, 44100 stereo, 48000 mono, 32000 stereo.
    c->channels = 1 + i % 2;
    // One second of sound per clip, e.g. 44100 * 2 = 88200 samples.
    c->samples.assign(static_cast<std::size_t>(rates[i]) * c->channels, 0.01f);
    clips.push_back(c);
  }
  for (int i = 0; i < state.range(0); ++i) {
    const VoiceId v = mixer.CreateVoice();
    // Voices take the four clips in turn: one voice plays only the 22050 Hz mono clip, 8 voices
    // put two on each.
    mixer.SetClip(v, clips[static_cast<std::size_t>(i) % 4]);
    mixer.SetGroup(v, sfx);
    // Without looping, a one-second clip would run out after about 47 mixes of 1024 frames.
    mixer.SetLoop(v, true);
    mixer.Play(v);
  }
  // 1024 frames times 2 channels; keep in step with the Mix call.
  std::vector<float> out(2048);
  for (auto _ : state) {
    mixer.Mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are output frames whatever the voice count, so items per second over 48000 gives the
  // real-time factor.
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_Mix1024Frames)->Arg(1)->Arg(8)->Arg(32);

// A headless frame: the silent device moving 16 voices on by 1/60 s.
void BM_SilentAdvanceFrame(benchmark::State& state) {
  Mixer mixer;
  SilentDevice device(mixer);
  auto c = std::make_shared<ClipData>();
  c->sampleRate = 44100;
  c->channels = 2;
  c->samples.assign(44100 * 2, 0.01f);
  for (int i = 0; i < 16; ++i) {
    const VoiceId v = mixer.CreateVoice();
    mixer.SetClip(v, c);
    // The clip lasts one second, about 60 advances, so looping keeps all 16 voices busy.
    mixer.SetLoop(v, true);
    mixer.Play(v);
  }
  for (auto _ : state) device.Advance(1.0 / 60);
}
BENCHMARK(BM_SilentAdvanceFrame);

}  // namespace
}  // namespace tr::audio
BENCHMARK_MAIN();
