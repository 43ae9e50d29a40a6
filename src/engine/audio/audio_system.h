// The engine's audio system: owns the mixer (laid out from
// content/audio/mixer.json) and the output device, moves the silent device on
// by the engine clock, and pushes audio sources' settings to the mixer.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/device.h"
#include "engine/audio/mixer.h"
#include "platform/audio.h"
#include "platform/core/system.h"

namespace tr {

class AudioSystem final : public EngineSystem {
 public:
  AudioSystem();
  ~AudioSystem() override;

  // Headless (or without a device): pushes the sources' settings and renders
  // the frame's unscaled time.
  void BeginFrame() override;
  // Sources' changes of their fields reach the mixer.
  void AfterLateUpdate() override;

  audio::Mixer& mixer() { return *mixer_; }
  AudioMixer& audioMixer() { return facade_; }
  audio::AudioDevice& device() { return *device_; }

  void Register(AudioSource* source);
  void Unregister(AudioSource* source);

 private:
  std::unique_ptr<audio::Mixer> mixer_;
  AudioMixer facade_;
  std::unique_ptr<audio::AudioDevice> device_;
  std::vector<AudioSource*> sources_;
  double lastRealTime_ = 0.0;
};

}  // namespace tr
