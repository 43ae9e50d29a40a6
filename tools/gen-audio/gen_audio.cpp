// Synthesises the game's small sound assets: interface effects as WAV files
// and the music and engine loops as Ogg Vorbis. Every sound is made from
// sine partials, filtered noise and envelopes with a fixed random seed, so a
// run always writes the same samples.
//
//   gen_audio <output folder>      (normally content/audio)

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Interleaved float samples in [-1, 1].
struct Sound {
  int rate;
  int channels;
  std::vector<float> samples;

  std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
  float& at(std::size_t frame, int channel) { return samples[frame * static_cast<std::size_t>(channels) + channel]; }
};

Sound MakeSound(int rate, int channels, double seconds) {
  Sound s{rate, channels, {}};
  s.samples.assign(static_cast<std::size_t>(std::lround(seconds * rate)) * static_cast<std::size_t>(channels), 0.0f);
  return s;
}

struct Noise {
  std::uint32_t state;
  float next() {  // uniform in [-1, 1)
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }
};

// Scales the sound so its loudest sample is `peak`.
void Normalise(Sound& s, float peak) {
  float m = 0.0f;
  for (float v : s.samples) m = std::max(m, std::fabs(v));
  if (m > 0.0f)
    for (float& v : s.samples) v *= peak / m;
}

// Short linear fades that keep a one-off sound from starting or ending with a click.
void Fade(Sound& s, double inSeconds, double outSeconds) {
  const std::size_t n = s.frames();
  const std::size_t fin = std::min(n, static_cast<std::size_t>(inSeconds * s.rate));
  const std::size_t fout = std::min(n, static_cast<std::size_t>(outSeconds * s.rate));
  for (std::size_t f = 0; f < n; ++f) {
    float g = 1.0f;
    if (f < fin) g = std::min(g, static_cast<float>(f) / static_cast<float>(fin));
    if (f >= n - fout) g = std::min(g, static_cast<float>(n - 1 - f) / static_cast<float>(fout));
    for (int c = 0; c < s.channels; ++c) s.at(f, c) *= g;
  }
}

// Adds a tone with a few harmonics and an attack/exponential-decay envelope,
// starting at `start` seconds. In a loop the tail wraps round to the start.
void AddTone(Sound& s, double start, double freq, double length, double amp, double decay,
             std::initializer_list<double> harmonics, double pan = 0.0, bool wrap = false) {
  const std::size_t n = s.frames();
  const std::size_t first = static_cast<std::size_t>(start * s.rate);
  const std::size_t count = static_cast<std::size_t>(length * s.rate);
  const double attack = 0.004;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t f = first + i;
    if (f >= n) {
      if (!wrap) break;
      f %= n;
    }
    const double t = static_cast<double>(i) / s.rate;
    const double env = std::min(1.0, t / attack) * std::exp(-t * decay);
    double v = 0.0;
    int k = 1;
    for (double h : harmonics) v += h * std::sin(2.0 * kPi * freq * k++ * t);
    v *= amp * env;
    if (s.channels == 1) {
      s.at(f, 0) += static_cast<float>(v);
    } else {
      s.at(f, 0) += static_cast<float>(v * std::sqrt(0.5 * (1.0 - pan)));
      s.at(f, 1) += static_cast<float>(v * std::sqrt(0.5 * (1.0 + pan)));
    }
  }
}

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A one-channel sound of `seconds` at `rate`: each frame holds `at(t)` for
// its time t in seconds. `at` is called frame by frame in order, so that it
// may keep filter state.
template <class F>
Sound Synth(int rate, double seconds, F at) {
  Sound s = MakeSound(rate, 1, seconds);
  for (std::size_t f = 0; f < s.frames(); ++f) s.at(f, 0) = static_cast<float>(at(static_cast<double>(f) / s.rate));
  return s;
}

// `s` scaled to `peak`, with fades of `inSeconds` and `outSeconds`.
Sound Finished(Sound s, float peak, double inSeconds, double outSeconds) {
  Normalise(s, peak);
  Fade(s, inSeconds, outSeconds);
  return s;
}

// ---- Interface effects ----

Sound ButtonClick() {  // "BtnClick": a soft, bright tick
  Noise noise{17};
  float lp = 0.0f;
  return Finished(Synth(22050, 0.045, [&](double t) {
    lp += 0.35f * (noise.next() - lp);
    return (0.6 * std::sin(2 * kPi * 1900 * t) + 0.5 * lp) * std::exp(-t * 140);
  }), 0.7f, 0.0005, 0.005);
}

Sound Click() {  // a plain mechanical click, stored as 8-bit
  Noise noise{5};
  return Finished(Synth(22050, 0.03, [&](double t) {
    return (0.7 * std::sin(2 * kPi * 1200 * t) + 0.4 * noise.next()) * std::exp(-t * 220);
  }), 0.8f, 0.0005, 0.004);
}

Sound Transition() {  // a panel slides in: a short stereo whoosh
  Sound s = MakeSound(44100, 2, 0.4);
  Noise noise{99};
  float lp = 0.0f, lp2 = 0.0f;
  const double len = 0.4;
  for (std::size_t f = 0; f < s.frames(); ++f) {
    const double t = static_cast<double>(f) / s.rate;
    const double x = t / len;
    const float cutoff = static_cast<float>(0.02 + 0.25 * std::sin(kPi * x));
    lp += cutoff * (noise.next() - lp);
    lp2 += cutoff * (lp - lp2);
    const double env = std::sin(kPi * std::pow(x, 0.7));
    const double pan = -0.8 + 1.6 * x;
    s.at(f, 0) = static_cast<float>(lp2 * env * std::sqrt(0.5 * (1 - pan)));
    s.at(f, 1) = static_cast<float>(lp2 * env * std::sqrt(0.5 * (1 + pan)));
  }
  return Finished(std::move(s), 0.6f, 0.002, 0.01);
}

Sound Achievement() {  // success: a rising major arpeggio with a bell-like ring
  Sound s = MakeSound(44100, 1, 0.75);
  const int notes[] = {3, 7, 10, 15};  // C5 E5 G5 C6
  for (int i = 0; i < 4; ++i) AddTone(s, i * 0.08, Note(notes[i]), 0.75 - i * 0.08, 0.5, 6.0, {1.0, 0.35, 0.12, 0.05});
  return Finished(std::move(s), 0.7f, 0.001, 0.05);
}

Sound Error() {  // refusal: two low, buzzy falling tones
  Sound s = MakeSound(22050, 1, 0.36);
  AddTone(s, 0.00, 233.0, 0.16, 0.5, 8.0, {1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14});
  AddTone(s, 0.17, 175.0, 0.19, 0.5, 8.0, {1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14});
  return Finished(std::move(s), 0.7f, 0.001, 0.02);
}

Sound TrailerAttach() {  // trailer hitched: a metallic clunk with a low thump
  Noise noise{4242};
  float lp = 0.0f;
  return Finished(Synth(32000, 0.32, [&](double t) {
    lp += 0.5f * (noise.next() - lp);
    const double thump = std::sin(2 * kPi * (70 + 60 * std::exp(-t * 40)) * t) * std::exp(-t * 18);
    const double ring = (0.5 * std::sin(2 * kPi * 523 * t) + 0.35 * std::sin(2 * kPi * 1187 * t) +
                         0.25 * std::sin(2 * kPi * 2231 * t)) * std::exp(-t * 16);
    const double knock = lp * std::exp(-t * 90);
    return 0.9 * thump + 0.45 * ring + 0.6 * knock;
  }), 0.75f, 0.0005, 0.02);
}

Sound Alert() {  // alert: two two-tone beeps
  Sound s = MakeSound(44100, 1, 0.52);
  for (int i = 0; i < 2; ++i) {
    AddTone(s, i * 0.26, 880.0, 0.11, 0.5, 3.0, {1.0, 0.2, 0.05});
    AddTone(s, i * 0.26 + 0.12, 660.0, 0.12, 0.5, 3.0, {1.0, 0.2, 0.05});
  }
  return Finished(std::move(s), 0.7f, 0.001, 0.01);
}

// ---- Horns (the menu's horn button plays them in turn) ----

// A held horn: detuned buzzy partials with a fast attack, a little wobble and a short release.
Sound Horn(double seconds, std::initializer_list<double> freqs, double buzz, double wobble) {
  return Finished(Synth(22050, seconds, [&](double t) {
    const double env = std::min(1.0, t / 0.015) * std::min(1.0, (seconds - t) / 0.06);
    double v = 0.0;
    for (double fr : freqs) {
      const double ph = 2 * kPi * fr * t + wobble * std::sin(2 * kPi * 6.0 * t);
      for (int k = 1; k <= 6; ++k) v += std::sin(k * ph) / (k * (1.0 + (1.0 - buzz) * k));
    }
    return std::tanh(1.8 * v) * env;
  }), 0.75f, 0.001, 0.01);
}

Sound HornOne() { return Horn(0.55, {415.0, 520.0}, 0.7, 0.02); }    // a jeep's two-tone horn
Sound HornTwo() { return Horn(0.9, {220.0, 277.0, 330.0}, 0.9, 0.05); }  // an air horn chord
Sound HornThree() {  // two short toots
  Sound a = Horn(0.18, {470.0}, 0.6, 0.0);
  Sound s = MakeSound(22050, 1, 0.44);
  for (std::size_t f = 0; f < a.frames(); ++f) {
    s.at(f, 0) += a.at(f, 0);
    s.at(f + static_cast<std::size_t>(0.24 * s.rate), 0) += a.at(f, 0);
  }
  return s;
}

// ---- Cockpit ----

Sound SeatBeltChime() {  // belt warning: a soft two-note chime, repeated by the cockpit every 4 s
  Sound s = MakeSound(22050, 1, 0.9);
  AddTone(s, 0.0, Note(7), 0.85, 0.5, 4.5, {1.0, 0.35, 0.12, 0.05});   // E5
  AddTone(s, 0.28, Note(3), 0.6, 0.5, 5.0, {1.0, 0.35, 0.12, 0.05});   // C5
  return Finished(std::move(s), 0.6f, 0.001, 0.02);
}

Sound SeatBeltClick() {  // belt fastened: the tongue latching, two close metallic clicks
  Noise noise{23};
  return Finished(Synth(22050, 0.12, [&](double t) {
    double v = 0.0;
    for (double at : {0.0, 0.045}) {
      if (t < at) continue;
      const double u = t - at;
      v += (0.6 * std::sin(2 * kPi * 3100 * u) + 0.5 * std::sin(2 * kPi * 1700 * u) + 0.5 * noise.next()) *
           std::exp(-u * 160);
    }
    return v;
  }), 0.75f, 0.0005, 0.005);
}

Sound IndicatorTick() {  // indicator relay: a dry tick, played once per blink
  Noise noise{31};
  float lp = 0.0f;
  return Finished(Synth(22050, 0.05, [&](double t) {
    lp += 0.5f * (noise.next() - lp);
    return (0.7 * std::sin(2 * kPi * 2400 * t) + 0.35 * std::sin(2 * kPi * 850 * t) + 0.4 * lp) *
        std::exp(-t * 180);
  }), 0.6f, 0.0005, 0.004);
}

Sound ReverseBeep() {  // reversing alarm: one beep and a pause, 1 s long, looped while in reverse
  Sound s = Synth(22050, 1.0, [&](double t) {
    if (t >= 0.5) return 0.0;  // the pause
    const double env = std::min(1.0, t / 0.01) * std::min(1.0, (0.5 - t) / 0.01);
    return env * (std::sin(2 * kPi * 1250 * t) + 0.25 * std::sin(2 * kPi * 3750 * t));
  });
  Normalise(s, 0.55f);
  return s;
}

Sound HandBrake() {  // handbrake pulled while moving: a ratchet, then the tyres scrubbing
  Noise noise{57};
  float lp = 0.0f;
  return Finished(Synth(22050, 0.8, [&](double t) {
    double v = 0.0;
    for (int k = 0; k < 5; ++k) {  // ratchet teeth
      const double u = t - k * 0.028;
      if (u >= 0) v += 0.5 * std::sin(2 * kPi * 2600 * u) * std::exp(-u * 260);
    }
    lp += 0.12f * (noise.next() - lp);  // low rumble of the scrub
    const double scrub = t < 0.1 ? 0.0 : std::min(1.0, (t - 0.1) / 0.08) * std::exp(-(t - 0.1) * 3.5);
    v += 2.2 * lp * scrub + 0.18 * scrub * std::sin(2 * kPi * 620 * t + 3 * std::sin(2 * kPi * 9 * t));
    return v;
  }), 0.7f, 0.001, 0.05);
}

Sound PressureHiss() {  // handbrake released: the air brake's pressure hiss
  Noise noise{63};
  float hp = 0.0f, prev = 0.0f;
  return Finished(Synth(22050, 0.7, [&](double t) {
    const float n = noise.next();
    hp = 0.85f * (hp + n - prev);  // high-passed: a bright hiss
    prev = n;
    const double env = std::min(1.0, t / 0.02) * std::exp(-t * 4.0);
    return hp * env;
  }), 0.6f, 0.001, 0.05);
}

Sound EagleCry() {  // the eagle's call on unlock: two falling, rasping screeches
  Sound s = MakeSound(22050, 1, 1.1);
  Noise noise{41};
  double phase = 0.0;
  for (int call = 0; call < 2; ++call) {
    const double start = call * 0.5, len = call ? 0.6 : 0.4;
    for (std::size_t i = 0; i < static_cast<std::size_t>(len * s.rate); ++i) {
      const std::size_t f = static_cast<std::size_t>(start * s.rate) + i;
      if (f >= s.frames()) break;
      const double t = static_cast<double>(i) / s.rate, x = t / len;
      const double freq = 2600.0 - 900.0 * x + 120.0 * std::sin(2 * kPi * 28.0 * t);
      phase += 2 * kPi * freq / s.rate;
      const double env = std::min(1.0, t / 0.02) * std::pow(1.0 - x, 1.5);
      s.at(f, 0) += static_cast<float>(env * (0.8 * std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * noise.next()));
    }
  }
  return Finished(std::move(s), 0.7f, 0.001, 0.02);
}

// ---- Loops (the tails of notes wrap round, so the files loop seamlessly) ----

Sound MusicOne() {  // first menu track: a modal plucked tune over a drone, stereo
  const double beat = 0.375;  // 160 bpm
  Sound s = MakeSound(44100, 2, beat * 24);
  const int tune[] = {0, 3, 7, 5, 3, 2, 0, -2, 0, 3, 5, 7, 10, 7, 5, 3, 2, 3, 5, 2, 0, -2, -5, 0};
  for (int i = 0; i < 24; ++i)
    AddTone(s, i * beat, Note(tune[i]), 1.4, 0.32, 4.0, {1.0, 0.5, 0.25, 0.12}, (i % 2) ? 0.35 : -0.35, true);
  for (int bar = 0; bar < 6; ++bar) {
    const int root = (bar % 3 == 2) ? -7 : -12;
    AddTone(s, bar * 4 * beat, Note(root - 12), 4 * beat + 0.6, 0.22, 0.8, {1.0, 0.4, 0.2}, 0.0, true);
    AddTone(s, bar * 4 * beat, Note(root - 5), 4 * beat + 0.6, 0.12, 0.8, {1.0, 0.3}, 0.0, true);
  }
  Normalise(s, 0.6f);
  return s;
}

Sound MusicTwo() {  // second menu track: soft sustained chords, mono
  Sound s = MakeSound(32000, 1, 9.6);
  const int chords[4][3] = {{-9, -5, -2}, {-14, -10, -7}, {-12, -9, -5}, {-7, -3, 0}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k) AddTone(s, c * 2.4, Note(chords[c][k]), 3.6, 0.25, 0.9, {1.0, 0.15, 0.05}, 0.0, true);
  for (int i = 0; i < 16; ++i)
    AddTone(s, i * 0.6 + 0.3, Note(chords[i / 4][i % 3] + 12), 1.5, 0.12, 3.0, {1.0, 0.2}, 0.0, true);
  Normalise(s, 0.55f);
  return s;
}

Sound EngineLoop() {  // engine idle: a rumble at 30 Hz firing rate, exactly 30 cycles long
  Sound s = MakeSound(22050, 1, 1.0);
  const std::size_t n = s.frames();
  const std::size_t blend = static_cast<std::size_t>(0.05 * s.rate);
  // Filtered noise, `blend` frames longer than the loop: its start is
  // cross-faded with what follows its end, so the loop has no seam.
  Noise noise{7};
  std::vector<float> raw(n + blend);
  float lp = 0.0f;
  for (float& g : raw) {
    lp += 0.08f * (noise.next() - lp);
    g = lp;
  }
  std::vector<float> grit(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t f = 0; f < blend; ++f) {
    const float w = static_cast<float>(f) / static_cast<float>(blend);
    grit[f] = w * raw[f] + (1 - w) * raw[f + n];
  }
  const double amps[] = {1.0, 0.7, 0.45, 0.3, 0.2, 0.12};
  for (std::size_t f = 0; f < n; ++f) {
    const double t = static_cast<double>(f) / s.rate;
    const double firing = 0.55 + 0.45 * std::pow(0.5 + 0.5 * std::cos(2 * kPi * 30 * t), 3.0);
    double v = 0.0;
    for (int h = 0; h < 6; ++h) v += amps[h] * std::sin(2 * kPi * 30 * (h + 1) * t + h * 0.7);
    s.at(f, 0) = static_cast<float>(firing * (v + 2.5 * grit[f]));
  }
  Normalise(s, 0.6f);
  return s;
}

// ---- Writers ----

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "gen_audio: cannot write %s\n", path.string().c_str());
    return false;
  }
  std::printf("%-20s %7zu bytes\n", path.filename().string().c_str(), bytes.size());
  return true;
}

// Effects are normalised by their peak, so a dense sound (a buzzing horn, a square-ish beep) comes out
// far louder than a sparse one with the same peak. Caps the sound's RMS at `rmsDb` dBFS so no effect
// drowns the others and the spoken clips.
constexpr float kEffectRmsDb = -11.0f;

Sound CapLoudness(Sound s, float rmsDb) {
  double sum = 0.0;
  for (float v : s.samples) sum += static_cast<double>(v) * v;
  if (s.samples.empty() || sum <= 0.0) return s;
  const double rms = std::sqrt(sum / static_cast<double>(s.samples.size()));
  const double cap = std::pow(10.0, rmsDb / 20.0);
  if (rms > cap)
    for (float& v : s.samples) v = static_cast<float>(v * (cap / rms));
  return s;
}

bool WriteWav(const std::filesystem::path& path, const Sound& s, int bits) {
  const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bits / 8);
  const std::uint32_t dataSize = static_cast<std::uint32_t>(s.samples.size()) * bytesPerSample;
  std::vector<std::uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, 36 + dataSize + (dataSize & 1u));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, static_cast<std::uint32_t>(s.channels));
  Put32(b, static_cast<std::uint32_t>(s.rate));
  Put32(b, static_cast<std::uint32_t>(s.rate * s.channels) * bytesPerSample);
  Put16(b, static_cast<std::uint32_t>(s.channels) * bytesPerSample);
  Put16(b, static_cast<std::uint32_t>(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, dataSize);
  for (float v : s.samples) {
    const float c = std::clamp(v, -1.0f, 1.0f);
    if (bits == 8) b.push_back(static_cast<std::uint8_t>(std::lround(c * 127.0f) + 128));
    else Put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
  }
  if (dataSize & 1u) b.push_back(0);
  return WriteFile(path, b);
}

bool WriteOgg(const std::filesystem::path& path, const Sound& s, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, s.channels, s.rate, quality) != 0) {
    std::fprintf(stderr, "gen_audio: the Vorbis encoder refused %d Hz x %d at quality %.2f\n", s.rate, s.channels,
                 static_cast<double>(quality));
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "tumbleridge gen_audio");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7442);  // a fixed serial keeps the output reproducible

  std::vector<std::uint8_t> bytes;
  ogg_page og;
  auto takePage = [&] {
    bytes.insert(bytes.end(), og.header, og.header + og.header_len);
    bytes.insert(bytes.end(), og.body, og.body + og.body_len);
  };

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og) != 0) takePage();

  const std::size_t frames = s.frames();
  const std::size_t block = 1024;
  bool eos = false;
  for (std::size_t done = 0; !eos;) {
    const std::size_t n = std::min(block, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t f = 0; f < n; ++f)
        for (int c = 0; c < s.channels; ++c) buffer[c][f] = s.samples[(done + f) * static_cast<std::size_t>(s.channels) + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          takePage();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return WriteFile(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_audio <output folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gen_audio: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  ok &= WriteWav(dir / "btn_click.wav", ButtonClick(), 16);
  ok &= WriteWav(dir / "click.wav", Click(), 8);
  ok &= WriteWav(dir / "transition.wav", Transition(), 16);
  ok &= WriteWav(dir / "achievement.wav", Achievement(), 16);
  ok &= WriteWav(dir / "error.wav", CapLoudness(Error(), kEffectRmsDb), 16);
  ok &= WriteWav(dir / "trailer_attach.wav", TrailerAttach(), 16);
  ok &= WriteWav(dir / "alert.wav", CapLoudness(Alert(), kEffectRmsDb), 16);
  ok &= WriteWav(dir / "horn_1.wav", CapLoudness(HornOne(), kEffectRmsDb), 16);
  ok &= WriteWav(dir / "horn_2.wav", CapLoudness(HornTwo(), kEffectRmsDb), 16);
  ok &= WriteWav(dir / "horn_3.wav", CapLoudness(HornThree(), kEffectRmsDb), 16);
  ok &= WriteWav(dir / "eagle.wav", EagleCry(), 16);
  ok &= WriteWav(dir / "seatbelt_chime.wav", SeatBeltChime(), 16);
  ok &= WriteWav(dir / "seatbelt_click.wav", SeatBeltClick(), 16);
  ok &= WriteWav(dir / "indicator_tick.wav", IndicatorTick(), 16);
  ok &= WriteWav(dir / "reverse_beep.wav", CapLoudness(ReverseBeep(), kEffectRmsDb), 16);
  ok &= WriteWav(dir / "handbrake.wav", HandBrake(), 16);
  ok &= WriteWav(dir / "brake_hiss.wav", PressureHiss(), 16);
  ok &= WriteOgg(dir / "bg_music_1.ogg", MusicOne(), 0.0f);
  ok &= WriteOgg(dir / "bg_music_2.ogg", MusicTwo(), 0.0f);
  ok &= WriteOgg(dir / "engine_loop.ogg", EngineLoop(), 0.1f);
  return ok ? 0 : 1;
}
