/*
 * Connects the game's AudioSource components to voices in the audio mixer and drives the output
 * device. A source's first Sync creates its voice and registers the source; later ones copy its
 * fields into that voice. The system repeats Sync for the registered sources after late update
 * and, when the device is not realtime, also at the start of a frame just before rendering the
 * elapsed time. A non-null mixer_ in a source marks it as registered, and both destructors rely on
 * that. Clip loading, mixer group names in content and the audio script commands are tied to the
 * same mixer here.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/audio/layout.h"
#include "engine/core/engine.h"
#include "platform/core/app.h"
#include "platform/core/object.h"

namespace tr {

namespace {

// Accepts text only if the whole of it is one finite number: "-6" gives -6, while "-6dB", "inf"
// and "nan" give nothing. The empty check is needed because strtof then stops at the terminator,
// which would look like a full parse.
std::optional<float> ParseDb(const std::string& text) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Script steps:
//   audio expect-playing PATH [CLIP]   the first AudioSource at PATH plays (that clip)
//   audio expect-stopped PATH          it does not play
//   audio expect-param NAME DB         an exposed parameter holds DB (to 0.001 dB)
//   audio set-param NAME DB            sets an exposed parameter
std::string AudioScriptStep(const std::vector<std::string>& args) {
  const std::string usage = "audio: expected expect-playing PATH [CLIP], expect-stopped PATH, "
                            "expect-param NAME DB or set-param NAME DB";
  // An empty result means the step passed; other results are the message to report.
  if (args.empty()) return usage;
  const std::string& step = args[0];
  if (step == "expect-playing" || step == "expect-stopped") {
    const bool wantPlaying = step == "expect-playing";
    // Only expect-playing may carry the third argument, so the clip comparison below can test the
    // argument count alone.
    if (args.size() != 2 && !(wantPlaying && args.size() == 3)) return usage;
    // A path names the first active object there; "@Type" the one active component of a type.
    const bool byType = args[1].starts_with('@');
    const ScriptObject found = byType ? FindScriptObject(args[1]) : ScriptObject{};
    if (byType && !found.object) return "audio " + step + ": " + found.error;
    GameObject* g = byType ? found.object : FindObject(args[1]);
    if (!g) return "audio " + step + ": no active object \"" + args[1] + "\"";
    const AudioSource* source = g->GetComponent<AudioSource>();
    if (!source) return "audio " + step + ": \"" + args[1] + "\" has no AudioSource";
    const std::string clip = source->Clip ? source->Clip->path() : "no clip";
    // Checked before the clip name, so a source in the wrong state is reported as such even when
    // its clip differs too.
    if (source->isPlaying() != wantPlaying)
      return "audio " + step + ": \"" + args[1] + "\" is " + (source->isPlaying() ? "playing " : "not playing ") + clip;
    if (args.size() == 3 && clip != args[2])
      return "audio expect-playing: \"" + args[1] + "\" plays " + clip + ", not " + args[2];
    return {};
  }
  if (step == "expect-param" || step == "set-param") {
    if (args.size() != 3) return usage;
    const auto db = ParseDb(args[2]);
    if (!db) return "audio " + step + ": expected decibels, got \"" + args[2] + "\"";
    if (step == "set-param") {
      if (!Mixer().SetFloat(args[1], *db)) return "audio set-param: the mixer exposes no \"" + args[1] + "\"";
      return {};
    }
    float value = 0.0f;
    if (!Mixer().GetFloat(args[1], value)) return "audio expect-param: the mixer exposes no \"" + args[1] + "\"";
    // The tolerance absorbs float rounding: for an expected -6, a value of -6.0005 passes and
    // -6.01 fails.
    if (std::fabs(value - *db) > 1e-3f)
      return "audio expect-param: \"" + args[1] + "\" is " + std::to_string(value) + " dB, not " + args[2];
    return {};
  }
  return "audio: unknown step \"" + step + "\"";
}

}  // namespace

// ---- The system ----

AudioSystem::AudioSystem() : mixer_(std::make_unique<audio::Mixer>()), facade_(*mixer_) {
  // The layout is loaded before the device opens, so the groups are in place by the time the
  // device is handed the mixer.
  const std::filesystem::path layout = std::filesystem::path(App::contentPath()) / "audio" / "mixer.json";
  std::string error;
  if (!audio::LoadMixerLayoutFile(layout, *mixer_, error)) {
    Log("audio: " + error + "; using a lone \"Master\" group");
    mixer_->AddGroup("Master");
  }
  device_ = audio::OpenAudioDevice(*mixer_, App::headless(), [](const std::string& line) { Log("audio: " + line); });
  // Starting from the current clock keeps the time before this system existed out of the first
  // frame's step.
  lastRealTime_ = Engine::Current().clock().realTime;
  RegisterScriptCommand("audio", &AudioScriptStep);
}

AudioSystem::~AudioSystem() {
  // Clearing mixer_ makes a source that outlives the system skip DestroyVoice and Unregister in
  // its destructor, where the pointer would dangle.
  for (AudioSource* s : sources_) {  // normally none: the world goes first
    s->voice_ = 0;
    s->mixer_ = nullptr;
  }
  device_.reset();  // stops the device thread before the mixer goes
}

void AudioSystem::BeginFrame() {
  const Clock& clock = Engine::Current().clock();
  // The unscaled frame time, from the double-precision real clock (the float
  // copy in Time would let rounding add or drop an output frame now and then).
  const double dt = std::min<double>(clock.realTime - lastRealTime_, clock.maximumDeltaTime);
  // Updated even for a realtime device and even when the step was capped. With a cap of 0.1 s, a 2
  // s stall renders 0.1 s and the other 1.9 s are dropped, not caught up later.
  lastRealTime_ = clock.realTime;
  if (device_->realtime()) return;
  // Registered sources already have a mixer, so Sync does not call Register here and the list does
  // not grow while it is walked.
  for (AudioSource* s : sources_) s->Sync();  // what the game changed since the last frame is heard now
  device_->Advance(dt);
}

void AudioSystem::AfterLateUpdate() {
  // A changed Clip stops the source here, as it would at its next Play.
  for (AudioSource* s : sources_) s->Sync();
}

void AudioSystem::Register(AudioSource* source) {
  // Holds plain pointers without owning them; a source removes itself in its destructor. Adding
  // one twice has no effect.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioSystem::Unregister(AudioSource* source) { std::erase(sources_, source); }

TR_SYSTEM(AudioSystem);

namespace {

// Null without an engine, so callers must be ready for it during startup, shutdown and in tools.
AudioSystem* CurrentSystem() { return Engine::Exists() ? FindSystem<AudioSystem>() : nullptr; }

// Clips load from .wav and .ogg files alike; the decoder goes by the content.
std::shared_ptr<Asset> LoadClip(const std::string& fullPath, std::string* error) {
  audio::ClipData data;
  std::string err;
  if (!audio::LoadAudioFile(fullPath, data, err)) {
    // The asset cache names the file itself.
    const std::string prefix = fullPath + ": ";
    // LoadAudioFile puts the path in front of its messages: "a.wav: cannot read" becomes "cannot
    // read" here, so the name does not appear twice.
    if (err.rfind(prefix, 0) == 0) err.erase(0, prefix.size());
    if (error) *error = err;
    return nullptr;
  }
  return std::make_shared<AudioClip>(std::make_shared<const audio::ClipData>(std::move(data)));
}

// The value itself is unused; initialising it runs the lambda, which registers both extensions
// during static initialisation.
[[maybe_unused]] const bool kLoadersRegistered = [] {
  RegisterAssetLoader(typeid(AudioClip), ".wav", &LoadClip);
  RegisterAssetLoader(typeid(AudioClip), ".ogg", &LoadClip);
  return true;
}();

}  // namespace

// ---- AudioClip ----

AudioClip::AudioClip(std::shared_ptr<const audio::ClipData> data) : data_(std::move(data)) {}
// A clip without data reads as zero length, rate, channels and samples.
float AudioClip::length() const { return data_ ? static_cast<float>(data_->length()) : 0.0f; }
int AudioClip::frequency() const { return data_ ? data_->sampleRate : 0; }
int AudioClip::channels() const { return data_ ? data_->channels : 0; }
std::size_t AudioClip::samples() const { return data_ ? data_->frames() : 0; }

// ---- The mixer ----

AudioMixer& Mixer() {
  // Looked up on each call and not cached, so the result follows the engine as it comes and goes.
  if (AudioSystem* s = CurrentSystem()) return s->audioMixer();
  // Only without a running engine: a mixer with no groups that nothing hears.
  static audio::Mixer orphan;
  static AudioMixer facade(orphan);
  return facade;
}

AudioMixer& AudioMixerGroup::audioMixer() const { return Mixer(); }

bool AudioMixer::SetFloat(std::string_view name, float value) { return mixer_.SetFloat(name, value); }
bool AudioMixer::GetFloat(std::string_view name, float& value) const { return mixer_.GetFloat(name, value); }
std::vector<std::string> AudioMixer::exposedParameters() const { return mixer_.ParameterNames(); }

AudioMixerGroup AudioMixer::FindGroup(std::string_view name) const {
  // An unknown name gives the empty group, so callers test empty() and need no separate error.
  return mixer_.FindGroup(name) == audio::kNoGroup ? AudioMixerGroup() : AudioMixerGroup(std::string(name));
}

float AudioMixer::EffectiveGain(const AudioMixerGroup& group) const {
  // No group means no group gain applies, hence unity.
  return group.empty() ? 1.0f : mixer_.EffectiveGain(mixer_.FindGroup(group.name()));
}

void Codec<AudioMixerGroup>::Read(AudioMixerGroup& v, const Json& j, LoadContext&) {
  // Null and "" both mean no group; Write stores null for it, so the value survives a round trip.
  if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
    v = AudioMixerGroup();
    return;
  }
  if (!j.is_string()) ThrowFieldType("a mixer group name", j);
  const std::string name = j.get<std::string>();
  // Names are checked against the live mixer, so the audio system must exist before content that
  // names a group is read.
  const audio::Mixer& m = Mixer().mixer();
  if (m.FindGroup(name) == audio::kNoGroup) {
    std::string known;
    for (std::size_t g = 0; g < m.groupCount(); ++g)
      known += (known.empty() ? "" : ", ") + m.GroupName(static_cast<audio::GroupId>(g));
    throw LoadError("no mixer group \"" + name + "\" (the mixer has " + known + ")");
  }
  v = AudioMixerGroup(name);
}

Json Codec<AudioMixerGroup>::Write(const AudioMixerGroup& v, SaveContext&) {
  return v.empty() ? Json() : Json(v.name());
}

// ---- AudioSource ----

TR_REFLECT(AudioSource) {
  t.field("Clip", &AudioSource::Clip);
  t.field("PlayOnAwake", &AudioSource::PlayOnAwake);
  t.field("Loop", &AudioSource::Loop);
  t.field("Volume", &AudioSource::Volume);
  t.field("Pitch", &AudioSource::Pitch);
  t.field("Mute", &AudioSource::Mute);
  t.field("OutputAudioMixerGroup", &AudioSource::OutputAudioMixerGroup);
  t.op("Play", &AudioSource::Play);
  t.op("Stop", &AudioSource::Stop);
}

// A source that never synced has no voice and was never registered, so there is nothing to undo.
AudioSource::~AudioSource() {
  if (mixer_) {
    mixer_->DestroyVoice(voice_);
    if (AudioSystem* s = CurrentSystem()) s->Unregister(this);
  }
}

// Creates the voice on first use, then pushes the current fields. Without an audio system it
// returns with mixer_ still null, and a later call tries again.
void AudioSource::Sync() {
  if (!mixer_) {
    AudioSystem* s = CurrentSystem();
    if (!s) return;
    mixer_ = &s->mixer();
    voice_ = mixer_->CreateVoice();
    s->Register(this);
  }
  // The conditional yields a temporary shared_ptr, which this reference keeps alive to the end of
  // the function.
  const auto& data = Clip ? Clip->data() : nullptr;
  // Compares the decoded data, not the AudioClip objects, and leaves an unchanged clip alone,
  // since a change of clip stops the source.
  if (mixer_->Clip(voice_) != data) mixer_->SetClip(voice_, data);
  mixer_->SetLoop(voice_, Loop);
  mixer_->SetVolume(voice_, Volume);
  mixer_->SetPitch(voice_, Pitch);
  mixer_->SetMute(voice_, Mute);
  // Resolved by name on each Sync, so a new group name takes effect without further calls.
  mixer_->SetGroup(voice_, OutputAudioMixerGroup.empty() ? audio::kNoGroup
                                                         : mixer_->FindGroup(OutputAudioMixerGroup.name()));
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    Log("AudioSource on " + gameObject()->path() + ": cannot play while disabled");
    return;
  }
  // Syncs first so that the voice exists and starts with the clip and settings as they are now,
  // not as of the last frame.
  Sync();
  if (mixer_) mixer_->Play(voice_);
}

void AudioSource::Stop() {
  if (mixer_) mixer_->Stop(voice_);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  if (!isActiveAndEnabled()) {
    Log("AudioSource on " + gameObject()->path() + ": cannot play while disabled");
    return;
  }
  // A null clip is ignored silently, unlike a disabled source, which is logged.
  if (!clip) return;
  Sync();
  if (mixer_) mixer_->PlayOneShot(voice_, clip->data(), volumeScale);
}

bool AudioSource::isPlaying() const {
  // Also false once Clip was reassigned but not yet synced, which matches what the next Sync will
  // do to the voice.
  return mixer_ && mixer_->IsPlaying(voice_) && mixer_->Clip(voice_) == (Clip ? Clip->data() : nullptr);
}

float AudioSource::time() const { return isPlaying() ? static_cast<float>(mixer_->Time(voice_)) : 0.0f; }

void AudioSource::OnEnable() {
  // Runs on each enable, not just the first; with OnDisable stopping the voice, switching a source
  // off and on plays its clip anew.
  if (PlayOnAwake && Clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace tr
