// The software mixer: voices that play clips, routed through a tree of groups
// whose volumes are exposed as named parameters in decibels.
//
// All members are safe to call from the main thread while an audio device
// thread renders the mix; one internal lock guards the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/clip.h"

namespace tr::audio {

using ClipPtr = std::shared_ptr<const ClipData>;

// A handle to a voice; 0 is never a valid voice. A handle of a destroyed voice
// is simply ignored by every call.
using VoiceId = std::uint64_t;
// Index of a group; -1 means "no group" (the voice plays straight to the output).
using GroupId = int;
inline constexpr GroupId kNoGroup = -1;

// Levels at or below this many decibels are silent.
inline constexpr float kSilentDb = -80.0f;
inline constexpr float kMaxDb = 20.0f;
inline constexpr float kMaxPitch = 4.0f;
// 10^(dB/20), and 0 at or below kSilentDb.
float DbToGain(float db);
// 20*log10(gain), and kSilentDb for a gain of 0 or below (or below kSilentDb's gain).
float GainToDb(float gain);

class Mixer {
 public:
  explicit Mixer(int sampleRate = 48000, int channels = 2);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // ---- Output format (set by the device that renders the mix) ----
  void SetOutputFormat(int sampleRate, int channels);
  int sampleRate() const;
  int channels() const;

  // ---- Groups ----
  // Adds a group under `parent` (kNoGroup for a root). Returns the existing
  // group when one of that name exists, or kNoGroup if `parent` is unknown.
  GroupId AddGroup(std::string_view name, GroupId parent = kNoGroup);
  GroupId FindGroup(std::string_view name) const;
  std::string GroupName(GroupId group) const;   // "" when unknown
  GroupId GroupParent(GroupId group) const;     // kNoGroup when a root or unknown
  std::size_t groupCount() const;
  // The group's own volume in decibels (0 dB by default).
  bool SetGroupVolumeDb(GroupId group, float db);
  float GroupVolumeDb(GroupId group) const;
  // The gain that reaches the output: the product of the group's and all its
  // ancestors' gains.
  float EffectiveGain(GroupId group) const;

  // ---- Exposed parameters ----
  // Exposes the volume of `group` under `name`. False if the name is taken or
  // the group is unknown.
  bool ExposeVolume(std::string_view name, GroupId group);
  // Sets or reads an exposed parameter in decibels. False for an unknown name
  // (and for a value that is not a number), leaving everything unchanged.
  // Values are kept within [kSilentDb, kMaxDb].
  bool SetFloat(std::string_view name, float db);
  bool GetFloat(std::string_view name, float& db) const;
  std::vector<std::string> ParameterNames() const;

  // ---- Voices ----
  VoiceId CreateVoice();
  void DestroyVoice(VoiceId voice);   // also ends its one-shots
  bool IsVoice(VoiceId voice) const;
  void SetClip(VoiceId voice, ClipPtr clip);   // stops the voice
  ClipPtr Clip(VoiceId voice) const;
  void SetLoop(VoiceId voice, bool loop);
  bool Loop(VoiceId voice) const;
  void SetVolume(VoiceId voice, float volume);   // linear, clamped to [0, 1]
  float Volume(VoiceId voice) const;
  // Playback speed (and so pitch): 1 as recorded, 2 an octave up and twice as
  // fast. Clamped to [0, kMaxPitch]; at 0 the voice holds its place.
  void SetPitch(VoiceId voice, float pitch);
  float Pitch(VoiceId voice) const;
  // A muted voice (and its one-shots) is silent but keeps its time.
  void SetMute(VoiceId voice, bool mute);
  bool Mute(VoiceId voice) const;
  void SetGroup(VoiceId voice, GroupId group);
  GroupId Group(VoiceId voice) const;
  // Starts the voice's clip from its beginning (restarts it if playing).
  // Does nothing without a clip.
  void Play(VoiceId voice);
  // Stops the voice and every one-shot it started.
  void Stop(VoiceId voice);
  // True while the voice's own clip plays (one-shots are not counted).
  bool IsPlaying(VoiceId voice) const;
  // Play position in seconds of the voice's own clip (0 when stopped).
  double Time(VoiceId voice) const;
  // Plays `clip` once on a voice of its own that follows `owner`'s group and
  // volume (times `volumeScale`) and ends with `owner`. Does not disturb the
  // owner's own clip.
  void PlayOneShot(VoiceId owner, ClipPtr clip, float volumeScale = 1.0f);
  // Voices currently sounding, one-shots included (not the few-millisecond
  // fade-outs that replace sounds cut off by Stop, Play or SetClip).
  std::size_t activeVoiceCount() const;

  // ---- Rendering ----
  // Mixes `frames` frames into `out` (interleaved, channels() values per
  // frame, overwritten) and moves every playing voice on by that much. Gain
  // changes ramp across the block, and sounds cut off fade out over 5 ms.
  void Mix(float* out, std::size_t frames);
  // Moves every playing voice on by `frames` output frames without rendering.
  void Skip(std::size_t frames);

 private:
  struct GroupState {
    std::string name;
    GroupId parent = kNoGroup;
    float db = 0.0f;
  };
  struct ParamState {
    std::string name;
    GroupId group = kNoGroup;
  };
  struct VoiceState {
    std::uint32_t generation = 1;
    bool alive = false;
    bool oneShot = false;
    std::uint32_t owner = 0;    // slot index of the owner, for one-shots
    ClipPtr clip;
    bool loop = false;
    float volume = 1.0f;        // for one-shots: the volume scale
    float pitch = 1.0f;         // one-shots follow their owner's
    bool mute = false;
    GroupId group = kNoGroup;
    bool playing = false;
    float lastGain = -1.0f;        // gain of the last block rendered; -1 before the first
    // A fade-out copy of a sound that was cut off (tailLeft > 0 output frames to go).
    std::uint32_t tailLeft = 0;
    std::uint32_t tailTotal = 0;
    float tailGain = 0.0f;
    // Play position: `frame` whole source frames plus `frac` / (output rate
    // x 2^16) of one. Kept in exact integers so a clip ends on the very output
    // frame where its length is reached, at any pair of rates.
    std::uint64_t frame = 0;
    std::uint64_t frac = 0;
  };

  VoiceState* Find(VoiceId id);
  const VoiceState* Find(VoiceId id) const;
  static VoiceId MakeId(std::uint32_t slot, std::uint32_t generation);
  std::uint32_t AllocSlot();
  void FreeSlot(std::uint32_t slot);
  void StopLocked(std::uint32_t slot);
  void FadeOutLocked(std::uint32_t slot);
  static constexpr std::uint32_t kNoOwner = 0xFFFFFFFFu;
  float EffectiveGainLocked(GroupId group) const;
  int FindParamLocked(std::string_view name) const;
  // Renders (out != nullptr) or skips `frames` frames.
  void Run(float* out, std::size_t frames);

  mutable std::mutex mutex_;
  int sampleRate_;
  int channels_;
  std::vector<GroupState> groups_;
  std::vector<ParamState> params_;
  std::vector<VoiceState> voices_;
  std::vector<std::uint32_t> freeSlots_;
  std::vector<float> gainScratch_;
};

}  // namespace tr::audio
