// Audio: clips (WAV, Ogg Vorbis) as assets, audio sources on objects, and
// the one mixer of groups with exposed volume parameters in decibels.
//
// The mixer's groups and parameters come from content/audio/mixer.json
// ("Master" with "Music" and "SFX" under it; "MasterEx", "MusicEx", "SfxEx").
// In the window the mix plays through SDL's audio device. Headless, or when
// no device can be opened, a silent device moves every source on by the
// engine's unscaled clock, so isPlaying() is true for exactly a clip's length.
// Like the rest of the game-facing API, everything here is main-thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/reflect.h"

namespace tr {

namespace audio {
struct ClipData;
class Mixer;
}  // namespace audio

// Decoded samples, loaded with LoadAsset<AudioClip>("audio/click.wav") or set
// on a field from data by path. A damaged file fails to load with a clear
// error.
class AudioClip final : public Asset {
 public:
  explicit AudioClip(std::shared_ptr<const audio::ClipData> data);
  float length() const;         // seconds
  int frequency() const;        // samples per second of the file
  int channels() const;         // 1 or 2
  std::size_t samples() const;  // frames
  const std::shared_ptr<const audio::ClipData>& data() const { return data_; }

 private:
  std::shared_ptr<const audio::ClipData> data_;
};

class AudioMixer;

// A group of the mixer, by name. The empty group plays straight to the output.
// In data a group is its name ("SFX"), or null.
class AudioMixerGroup {
 public:
  AudioMixerGroup() = default;
  explicit AudioMixerGroup(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  // The mixer the group belongs to (there is one).
  AudioMixer& audioMixer() const;
  bool operator==(const AudioMixerGroup& other) const = default;

 private:
  std::string name_;
};

class AudioMixer {
 public:
  explicit AudioMixer(audio::Mixer& mixer) : mixer_(mixer) {}
  // Sets an exposed parameter, in decibels (kept within -80..20; -80 and
  // below is silent). False for a name the mixer does not expose.
  bool SetFloat(std::string_view name, float value);
  // False for a name the mixer does not expose; `value` is then unchanged.
  bool GetFloat(std::string_view name, float& value) const;
  std::vector<std::string> exposedParameters() const;
  // The group of that name; empty when there is none.
  AudioMixerGroup FindGroup(std::string_view name) const;
  // The gain a group's sounds reach the output with (its and its parents' volumes).
  float EffectiveGain(const AudioMixerGroup& group) const;
  // The software mixer underneath.
  audio::Mixer& mixer() const { return mixer_; }

 private:
  audio::Mixer& mixer_;
};

// The mixer of the running engine.
AudioMixer& Mixer();

// Plays clips on an object.
class AudioSource : public Component {
  TR_COMPONENT(AudioSource, Component)
  std::shared_ptr<AudioClip> Clip;
  bool PlayOnAwake = true;  // plays Clip whenever the source is enabled
  bool Loop = false;
  float Volume = 1.0f;  // 0..1
  float Pitch = 1.0f;   // playback speed: 2 plays an octave up in half the time (0..4)
  bool Mute = false;    // silent, but the clip's time runs on
  AudioMixerGroup OutputAudioMixerGroup;

  // Plays Clip from its start (restarts it when playing). Nothing without a clip.
  void Play();
  // Stops Clip and every one-shot of this source.
  void Stop();
  // Plays a clip once over whatever the source plays, with the source's group
  // and Volume times volumeScale. It does not change Clip or isPlaying().
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
  // True while Clip plays. Changing Clip stops the source.
  bool isPlaying() const;
  // Seconds into Clip (0 when stopped).
  float time() const;

  void OnEnable() override;
  void OnDisable() override;
  ~AudioSource() override;

 private:
  friend class AudioSystem;
  // Pushes Clip, Loop, Volume, Pitch, Mute and the group to the mixer.
  void Sync();
  std::uint64_t voice_ = 0;
  audio::Mixer* mixer_ = nullptr;
};

template <>
struct Codec<AudioMixerGroup> {
  static void Read(AudioMixerGroup& v, const Json& j, LoadContext&);
  static Json Write(const AudioMixerGroup& v, SaveContext&);
};

}  // namespace tr
