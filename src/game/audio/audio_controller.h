// Interface and event sounds by name, and the three stored volume levels
// applied to the mixer when the app starts. One for the whole run of the app.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/engine.h"

namespace tr {

class AudioController : public Component, public SingleInstance<AudioController> {
  TR_COMPONENT(AudioController, Component)

  AudioMixerGroup MasterAMG;  // its mixer exposes "MasterEx"
  AudioMixerGroup MusicAMG;   // "MusicEx"
  AudioMixerGroup SfxAMG;     // "SfxEx"
  Ref<AudioSource> SFX_AudioSource;       // one named effect at a time
  Ref<AudioSource> BtnClick_AudioSource;  // the button click, with its own clip
  std::shared_ptr<AudioClip> TrailerAttachClip;
  std::shared_ptr<AudioClip> AchievementClip;
  std::shared_ptr<AudioClip> ErrorClip;
  std::shared_ptr<AudioClip> TransitionClip;
  std::shared_ptr<AudioClip> AlertClip;

  // A later copy destroys its object at once; the first survives scene loads.
  void Awake() override;
  // Applies "MasterVolume", "MusicVolume" and "SfxVolume" to the mixer.
  void Start() override;

  // "BtnClick", "Transition", "Achievement", "Error", "TrailerAttach" or
  // "Alert" (exact case). Any other name replays the effect source's last clip.
  void PlaySFX(std::string SfxName);
};

}  // namespace tr
