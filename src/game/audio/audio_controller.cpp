/*
 * Sets the mixer volumes from the stored preferences at start, then plays sounds by name through
 * two sources. Clicks have a source of their own, while the other names swap the clip on one
 * shared source, so a new effect cuts off the one before it.
 */
#include "game/audio/audio_controller.h"

#include <string_view>

#include "game/state/pref_keys.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(AudioController) {
  t.field("MasterAMG", &AudioController::MasterAMG);
  t.field("MusicAMG", &AudioController::MusicAMG);
  t.field("SfxAMG", &AudioController::SfxAMG);
  t.field("SFX_AudioSource", &AudioController::SFX_AudioSource);
  t.field("BtnClick_AudioSource", &AudioController::BtnClick_AudioSource);
  t.field("TrailerAttachClip", &AudioController::TrailerAttachClip);
  t.field("AchievementClip", &AudioController::AchievementClip);
  t.field("ErrorClip", &AudioController::ErrorClip);
  t.field("TransitionClip", &AudioController::TransitionClip);
  t.field("AlertClip", &AudioController::AlertClip);
  t.op("PlaySFX", &AudioController::PlaySFX);
}

void AudioController::Awake() { ClaimInstance(); }

void AudioController::Start() {
  struct Channel {
    const AudioMixerGroup& group;
    std::string_view key;
    std::string_view parameter;
  };
  const Channel channels[] = {
      {MasterAMG, prefkey::MasterVolume, "MasterEx"},
      {MusicAMG, prefkey::MusicVolume, "MusicEx"},
      {SfxAMG, prefkey::SfxVolume, "SfxEx"},
  };
  for (const Channel& c : channels) {
    // The stored number goes to the mixer unscaled. A failure is only logged, so the channels
    // after it are still applied.
    if (!c.group.audioMixer().SetFloat(c.parameter, Prefs().GetFloat(c.key)))
      Log("AudioController: the mixer exposes no " + std::string(c.parameter));
  }
}

void AudioController::PlaySFX(std::string SfxName) {
  AudioSource* sfx = SFX_AudioSource.get();
  // This comes before the name is examined, so a button click also silences an effect that is
  // still playing.
  if (sfx && sfx->isPlaying()) sfx->Stop();
  if (SfxName == "BtnClick") {
    if (AudioSource* click = BtnClick_AudioSource.get()) click->Play();
    return;
  }
  if (!sfx) return;
  // Stays null for an unknown name, which leaves the source's Clip as it was.
  const std::shared_ptr<AudioClip>* clip = nullptr;
  if (SfxName == "Transition") clip = &TransitionClip;
  else if (SfxName == "Achievement") clip = &AchievementClip;
  else if (SfxName == "Error") clip = &ErrorClip;
  else if (SfxName == "TrailerAttach") clip = &TrailerAttachClip;
  else if (SfxName == "Alert") clip = &AlertClip;
  if (clip) sfx->Clip = *clip;
  sfx->Play();
}

}  // namespace tr
