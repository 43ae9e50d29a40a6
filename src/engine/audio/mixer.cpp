/*
 * Mixes playing voices into a float buffer, keeping each one's place in its clip as a whole frame
 * plus an integer fraction. Voices live in slots reached through ids that carry a generation;
 * one-shots and fade-out copies use the same slots but are not reachable by id. Play controls
 * change this state, and the next Mix or Skip passes it to Run, which moves positions, ramps gains
 * and frees finished slots. Group levels multiply up the parent chain into one gain per block. The
 * outward methods take the one mutex, and the helpers they call, Run included, expect it to be
 * held.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace tr::audio {
namespace {

// Skipping can cover up to 1e18 frames at once, and that count times a position step does not fit
// in 64 bits.
__extension__ typedef unsigned __int128 U128;

constexpr int kPitchBits = 16;  // fraction bits of the pitch in position steps


}  // namespace

// Amplitude decibels: -20 dB gives 0.1. Levels at or below kSilentDb give exactly zero, which lets
// Run take its silent shortcut.
float DbToGain(float db) {
  if (!(db > kSilentDb)) return 0.0f;  // NaN too
  return std::pow(10.0f, std::min(db, kMaxDb) / 20.0f);
}

// The negated test sends zero, negative and NaN gains alike to kSilentDb; a gain of 0.5 gives
// about -6 dB.
float GainToDb(float gain) {
  if (!(gain > 0.0f)) return kSilentDb;
  return std::clamp(20.0f * std::log10(gain), kSilentDb, kMaxDb);
}

Mixer::Mixer(int sampleRate, int channels) : sampleRate_(48000), channels_(2) { SetOutputFormat(sampleRate, channels); }

// Half a source frame at 48000 Hz is a frac of 1572864000 and becomes 1445068800 at 44100 Hz,
// still half. The rate is clamped before use, so the next change never divides by zero here, and
// sampleRate_ is replaced after the loop because the loop divides by the old one.
void Mixer::SetOutputFormat(int sampleRate, int channels) {
  std::lock_guard lock(mutex_);
  const int rate = std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate);
  // Fractions of a source frame are counted in output frames; keep their value.
  for (VoiceState& v : voices_)
    v.frac = v.frac * static_cast<std::uint64_t>(rate) / static_cast<std::uint64_t>(sampleRate_);
  sampleRate_ = rate;
  channels_ = std::clamp(channels, 1, 2);
}

int Mixer::sampleRate() const {
  std::lock_guard lock(mutex_);
  return sampleRate_;
}

int Mixer::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}

// ---- Groups ----

GroupId Mixer::AddGroup(std::string_view name, GroupId parent) {
  std::lock_guard lock(mutex_);
  // A known name returns its existing id, and the parent passed in is then ignored.
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].name == name) return static_cast<GroupId>(i);
  // Requiring the parent to exist already is what gives it a lower index than its children, so no
  // cycle can form.
  if (parent != kNoGroup && (parent < 0 || static_cast<std::size_t>(parent) >= groups_.size())) return kNoGroup;
  groups_.push_back(GroupState{std::string(name), parent, 0.0f});
  return static_cast<GroupId>(groups_.size() - 1);
}

GroupId Mixer::FindGroup(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].name == name) return static_cast<GroupId>(i);
  return kNoGroup;
}

std::string Mixer::GroupName(GroupId group) const {
  std::lock_guard lock(mutex_);
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return {};
  return groups_[static_cast<std::size_t>(group)].name;
}

// kNoGroup comes back both for a group without a parent and for an unknown id.
GroupId Mixer::GroupParent(GroupId group) const {
  std::lock_guard lock(mutex_);
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return kNoGroup;
  return groups_[static_cast<std::size_t>(group)].parent;
}

std::size_t Mixer::groupCount() const {
  std::lock_guard lock(mutex_);
  return groups_.size();
}

bool Mixer::SetGroupVolumeDb(GroupId group, float db) {
  std::lock_guard lock(mutex_);
  // NaN is refused here because std::clamp would let it through into the gains.
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size() || std::isnan(db)) return false;
  groups_[static_cast<std::size_t>(group)].db = std::clamp(db, kSilentDb, kMaxDb);
  return true;
}

float Mixer::GroupVolumeDb(GroupId group) const {
  std::lock_guard lock(mutex_);
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return 0.0f;
  return groups_[static_cast<std::size_t>(group)].db;
}

float Mixer::EffectiveGain(GroupId group) const {
  std::lock_guard lock(mutex_);
  return EffectiveGainLocked(group);
}

// Multiplies the gains from the group up to its root: -3 dB under a parent at -6 dB gives 0.708 *
// 0.501, about 0.355. An id outside the table gives 1, so an ungrouped voice plays unchanged.
float Mixer::EffectiveGainLocked(GroupId group) const {
  float gain = 1.0f;
  // Parents always have lower indices than their children, so the walk ends.
  while (group >= 0 && static_cast<std::size_t>(group) < groups_.size()) {
    gain *= DbToGain(groups_[static_cast<std::size_t>(group)].db);
    group = groups_[static_cast<std::size_t>(group)].parent;
  }
  return gain;
}

// ---- Exposed parameters ----

int Mixer::FindParamLocked(std::string_view name) const {
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (params_[i].name == name) return static_cast<int>(i);
  return -1;
}

// A parameter stores just the group's index, so SetFloat and SetGroupVolumeDb write the same level
// and the last call wins. Several names may share a group.
bool Mixer::ExposeVolume(std::string_view name, GroupId group) {
  std::lock_guard lock(mutex_);
  if (name.empty() || FindParamLocked(name) >= 0) return false;
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return false;
  params_.push_back(ParamState{std::string(name), group});
  return true;
}

bool Mixer::SetFloat(std::string_view name, float db) {
  std::lock_guard lock(mutex_);
  const int p = FindParamLocked(name);
  if (p < 0 || std::isnan(db)) return false;
  // No bounds test is needed on the group, since ExposeVolume checked it before storing it.
  groups_[static_cast<std::size_t>(params_[static_cast<std::size_t>(p)].group)].db = std::clamp(db, kSilentDb, kMaxDb);
  return true;
}

bool Mixer::GetFloat(std::string_view name, float& db) const {
  std::lock_guard lock(mutex_);
  const int p = FindParamLocked(name);
  if (p < 0) return false;
  db = groups_[static_cast<std::size_t>(params_[static_cast<std::size_t>(p)].group)].db;
  return true;
}

std::vector<std::string> Mixer::ParameterNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const ParamState& p : params_) names.push_back(p.name);
  return names;
}

// ---- Voices ----

VoiceId Mixer::MakeId(std::uint32_t slot, std::uint32_t generation) {
  // The slot is stored plus one so the low half is never zero, which Find rejects: slot 2 of
  // generation 1 becomes 0x100000003.
  return (static_cast<VoiceId>(generation) << 32) | (static_cast<VoiceId>(slot) + 1);
}

// Rejects ids whose slot has been freed or reused, and slots holding one-shots or fade-outs. The
// pointer is good only until AllocSlot runs, which may move voices_.
Mixer::VoiceState* Mixer::Find(VoiceId id) {
  const std::uint64_t low = id & 0xFFFFFFFFu;
  if (low == 0 || low > voices_.size()) return nullptr;
  VoiceState& v = voices_[low - 1];
  if (!v.alive || v.oneShot || v.generation != static_cast<std::uint32_t>(id >> 32)) return nullptr;
  return &v;
}

const Mixer::VoiceState* Mixer::Find(VoiceId id) const { return const_cast<Mixer*>(this)->Find(id); }

std::uint32_t Mixer::AllocSlot() {
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(voices_.size());
    voices_.emplace_back();
  }
  VoiceState& v = voices_[slot];
  // The generation has to survive the reset, or an id from the slot's previous use could match
  // again.
  const std::uint32_t generation = v.generation;
  v = VoiceState{};
  v.generation = generation;
  v.alive = true;
  return slot;
}

void Mixer::FreeSlot(std::uint32_t slot) {
  VoiceState& v = voices_[slot];
  v.alive = false;
  v.playing = false;
  v.clip.reset();
  // Raising the generation makes ids already handed out for this slot stale; zero is skipped when
  // the counter wraps.
  if (++v.generation == 0) v.generation = 1;
  freeSlots_.push_back(slot);
}

void Mixer::FadeOutLocked(std::uint32_t slot) {
  // A sound cut off mid-wave clicks; a copy of it fades out over a few
  // milliseconds instead. The copy is no voice of anyone's and counts nowhere.
  const VoiceState& v = voices_[slot];
  // A voice last mixed at zero gain, or never mixed and so holding a negative lastGain, has no
  // audible wave to fade. A fade-out is not faded again.
  if (!v.alive || !v.playing || !v.clip || v.tailLeft > 0 || !(v.lastGain > 0.0f)) return;
  VoiceState copy = v;
  // A one-shot plays at its owner's pitch, and the copy is about to lose its owner, so the pitch
  // is fixed here.
  copy.pitch = v.oneShot ? voices_[v.owner].pitch : v.pitch;
  const std::uint32_t tail = AllocSlot();  // may move voices_
  const std::uint32_t generation = voices_[tail].generation;
  voices_[tail] = std::move(copy);
  VoiceState& t = voices_[tail];
  // The copied state brought the source's generation with it; the new slot must keep its own.
  t.generation = generation;
  t.alive = true;
  t.oneShot = true;
  t.owner = kNoOwner;
  t.loop = false;
  t.tailGain = t.lastGain;
  // At 48000 Hz this is 240 output frames.
  t.tailTotal = static_cast<std::uint32_t>(std::max(1, sampleRate_ / 200));  // 5 ms
  t.tailLeft = t.tailTotal;
}

VoiceId Mixer::CreateVoice() {
  std::lock_guard lock(mutex_);
  const std::uint32_t slot = AllocSlot();
  return MakeId(slot, voices_[slot].generation);
}

void Mixer::StopLocked(std::uint32_t slot) {
  FadeOutLocked(slot);
  voices_[slot].playing = false;
  voices_[slot].frame = voices_[slot].frac = 0;
  // Indexing is needed because FadeOutLocked may grow voices_ during the loop. The fade-outs it
  // adds have kNoOwner, so they are not matched here.
  for (std::uint32_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].alive && voices_[i].oneShot && voices_[i].owner == slot) {
      FadeOutLocked(i);
      FreeSlot(i);
    }
}

void Mixer::DestroyVoice(VoiceId voice) {
  std::lock_guard lock(mutex_);
  if (VoiceState* v = Find(voice)) {
    const auto slot = static_cast<std::uint32_t>(v - voices_.data());
    // The one-shots must go before the slot is freed; otherwise they would take volume and pitch
    // from whichever voice reused it.
    StopLocked(slot);
    FreeSlot(slot);
  }
}

bool Mixer::IsVoice(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  return Find(voice) != nullptr;
}

void Mixer::SetClip(VoiceId voice, ClipPtr clip) {
  std::lock_guard lock(mutex_);
  if (VoiceState* v = Find(voice)) {
    const auto slot = static_cast<std::uint32_t>(v - voices_.data());
    FadeOutLocked(slot);
    // Looked up again because the fade-out may have moved voices_, leaving `v` dangling.
    VoiceState& w = voices_[slot];
    w.playing = false;
    w.frame = w.frac = 0;
    w.clip = std::move(clip);
  }
}

ClipPtr Mixer::Clip(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v ? v->clip : nullptr;
}

void Mixer::SetLoop(VoiceId voice, bool loop) {
  std::lock_guard lock(mutex_);
  if (VoiceState* v = Find(voice)) v->loop = loop;
}

bool Mixer::Loop(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v && v->loop;
}

void Mixer::SetVolume(VoiceId voice, float volume) {
  std::lock_guard lock(mutex_);
  if (VoiceState* v = Find(voice)) v->volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

float Mixer::Volume(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v ? v->volume : 0.0f;
}

void Mixer::SetPitch(VoiceId voice, float pitch) {
  std::lock_guard lock(mutex_);
  // Run converts the pitch to an unsigned step, so it must not be negative. At 0 the voice stays
  // playing but holds its position.
  if (VoiceState* v = Find(voice)) v->pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.0f, kMaxPitch);
}

float Mixer::Pitch(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v ? v->pitch : 1.0f;
}

void Mixer::SetMute(VoiceId voice, bool mute) {
  std::lock_guard lock(mutex_);
  // A muted voice still advances, so after unmuting it is heard from where it would have been.
  if (VoiceState* v = Find(voice)) v->mute = mute;
}

bool Mixer::Mute(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v && v->mute;
}

void Mixer::SetGroup(VoiceId voice, GroupId group) {
  std::lock_guard lock(mutex_);
  if (VoiceState* v = Find(voice)) v->group = (group >= 0 && static_cast<std::size_t>(group) < groups_.size()) ? group : kNoGroup;
}

GroupId Mixer::Group(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v ? v->group : kNoGroup;
}

void Mixer::Play(VoiceId voice) {
  std::lock_guard lock(mutex_);
  VoiceState* v = Find(voice);
  if (!v) return;
  const auto slot = static_cast<std::uint32_t>(v - voices_.data());
  FadeOutLocked(slot);  // a restart cuts the sound off where it was
  VoiceState& w = voices_[slot];
  w.frame = w.frac = 0;
  // Run relies on this test: a looping clip without frames would make it take a remainder by zero.
  // A voice with nothing to play stays stopped.
  w.playing = w.clip && w.clip->frames() > 0 && w.clip->sampleRate > 0;
}

void Mixer::Stop(VoiceId voice) {
  std::lock_guard lock(mutex_);
  if (VoiceState* v = Find(voice)) StopLocked(static_cast<std::uint32_t>(v - voices_.data()));
}

bool Mixer::IsPlaying(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  return v && v->playing;
}

// Position within the clip in source seconds, so at pitch 2 it runs twice as fast as real time:
// frame 22050 of a 44100 Hz clip reads 0.5.
double Mixer::Time(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const VoiceState* v = Find(voice);
  if (!v || !v->playing || !v->clip) return 0.0;
  const double unit = static_cast<double>(static_cast<std::uint64_t>(sampleRate_) << kPitchBits);
  return (static_cast<double>(v->frame) + static_cast<double>(v->frac) / unit) / v->clip->sampleRate;
}

void Mixer::PlayOneShot(VoiceId owner, ClipPtr clip, float volumeScale) {
  std::lock_guard lock(mutex_);
  VoiceState* o = Find(owner);
  if (!o || !clip || clip->frames() == 0 || clip->sampleRate <= 0) return;
  const auto ownerSlot = static_cast<std::uint32_t>(o - voices_.data());
  const std::uint32_t slot = AllocSlot();  // may move voices_, so `o` is not used after this
  VoiceState& v = voices_[slot];
  v.oneShot = true;
  v.owner = ownerSlot;
  v.clip = std::move(clip);
  // Unlike a voice's own volume, the scale may exceed 1. The owner's volume, mute, group and pitch
  // are not copied but read in each Run, so later changes reach sounds already started.
  v.volume = std::isnan(volumeScale) ? 0.0f : std::max(volumeScale, 0.0f);
  v.playing = true;
}

std::size_t Mixer::activeVoiceCount() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // One-shots count as active; fade-out copies do not.
  for (const VoiceState& v : voices_) n += v.alive && v.playing && v.tailLeft == 0;
  return n;
}

// ---- Rendering ----

void Mixer::Mix(float* out, std::size_t frames) {
  std::lock_guard lock(mutex_);
  // Run adds to the buffer, so it has to start at zero. Limiting waits until the voices are
  // summed, so loud ones can still cancel.
  std::fill(out, out + frames * static_cast<std::size_t>(channels_), 0.0f);
  Run(out, frames);
  for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels_); ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::Skip(std::size_t frames) {
  std::lock_guard lock(mutex_);
  Run(nullptr, frames);
}

void Mixer::Run(float* out, std::size_t frames) {
  // Group gains are worked out once per block, before the voices, rather than walking the parent
  // chain for each voice.
  gainScratch_.resize(groups_.size());
  for (std::size_t g = 0; g < groups_.size(); ++g) gainScratch_[g] = EffectiveGainLocked(static_cast<GroupId>(g));
  auto groupGain = [&](GroupId g) { return g >= 0 ? gainScratch_[static_cast<std::size_t>(g)] : 1.0f; };

  for (std::uint32_t slot = 0; slot < voices_.size(); ++slot) {
    // The reference stays valid for the whole pass, since Run frees slots but never allocates one.
    VoiceState& v = voices_[slot];
    if (!v.alive || !v.playing || !v.clip) continue;
    const bool tail = v.tailLeft > 0;
    const ClipData& clip = *v.clip;
    const std::uint64_t clipFrames = clip.frames();
    // Positions count in units of 1/(outRate * 2^16) source frames; a voice
    // moves clipRate * pitch * 2^16 of them per output frame (exact at pitch 1).
    const std::uint64_t rate = static_cast<std::uint64_t>(sampleRate_) << kPitchBits;
    // A fade-out is also marked oneShot but has no owner, so it must use its own pitch rather than
    // index voices_ with kNoOwner.
    const float pitch = (v.oneShot && !tail) ? voices_[v.owner].pitch : v.pitch;
    // A 44100 Hz clip at pitch 1 into 48000 Hz output steps 2890137600 units of the 3145728000 in
    // a source frame, about 0.919 frames per output frame.
    const std::uint64_t in = static_cast<std::uint64_t>(std::llround(static_cast<double>(clip.sampleRate) * pitch *
                                                                      static_cast<double>(1u << kPitchBits)));
    const bool loop = v.loop && !v.oneShot;

    // The gain of output frame f is start + step * (f + 1): a ramp across the
    // block from the gain of the last block, so volume changes do not click.
    float target = 0.0f, start = 0.0f, step = 0.0f;
    std::size_t count = frames;
    if (tail) {
      // Picks the line up where the last block left it: from 0.6 over 240 frames, a block of 128
      // ends at 0.28, and the next starts at 0.6 * 112 / 240, again 0.28.
      start = v.tailGain * static_cast<float>(v.tailLeft) / static_cast<float>(v.tailTotal);
      step = -v.tailGain / static_cast<float>(v.tailTotal);
      count = std::min<std::size_t>(frames, v.tailLeft);
      v.tailLeft -= count;
    } else {
      if (v.oneShot) {
        const VoiceState& owner = voices_[v.owner];
        target = owner.mute ? 0.0f : v.volume * owner.volume * groupGain(owner.group);
      } else {
        target = v.mute ? 0.0f : v.volume * groupGain(v.group);
      }
      // A negative lastGain marks a voice not mixed before; it starts straight at its target, so
      // the clip's attack is not softened.
      start = v.lastGain >= 0.0f ? v.lastGain : target;
      step = frames > 0 ? (target - start) / static_cast<float>(frames) : 0.0f;
    }

    if (tail && out == nullptr) {  // nothing hears a skipped fade-out
      FreeSlot(slot);
      continue;
    }
    // A voice muted since the last block still has a positive start, so it is rendered once more
    // to ramp down, and takes this shortcut from the next block on.
    if (out == nullptr || (!tail && start <= 0.0f && target <= 0.0f)) {
      // Positions only: the same arithmetic as the rendering loop, in one step.
      const U128 moved = static_cast<U128>(v.frame) * rate + v.frac + static_cast<U128>(in) * frames;
      const U128 end = static_cast<U128>(clipFrames) * rate;
      if (moved >= end && !loop) {
        v.playing = false;
      } else {
        // In a 10-frame loop, moving 4 frames on from 8.5 gives 12.5, which wraps to frame 2 with
        // half a frame in frac.
        const U128 wrapped = loop ? moved % end : moved;
        v.frame = static_cast<std::uint64_t>(wrapped / rate);
        v.frac = static_cast<std::uint64_t>(wrapped % rate);
      }
    } else {
      const float* s = clip.samples.data();
      const float invRate = 1.0f / static_cast<float>(rate);
      float gain = start;
      for (std::size_t f = 0; f < count; ++f) {
        gain += step;
        const std::uint64_t i0 = v.frame;
        // At the last frame a loop blends towards frame 0, so the seam is smooth; otherwise the
        // last sample is held, which keeps the read inside the clip.
        const std::uint64_t i1 = i0 + 1 < clipFrames ? i0 + 1 : (loop ? 0 : i0);
        const float t = static_cast<float>(v.frac) * invRate;
        float l, r;
        if (clip.channels == 1) {
          l = r = s[i0] + (s[i1] - s[i0]) * t;
        } else {
          l = s[2 * i0] + (s[2 * i1] - s[2 * i0]) * t;
          r = s[2 * i0 + 1] + (s[2 * i1 + 1] - s[2 * i0 + 1]) * t;
        }
        if (channels_ == 1) {
          out[f] += 0.5f * (l + r) * gain;
        } else {
          out[2 * f] += l * gain;
          out[2 * f + 1] += r * gain;
        }
        v.frac += in;
        if (v.frac >= rate) {
          // Division rather than a single subtraction, because a high pitch or clip rate can cross
          // several source frames in one step.
          v.frame += v.frac / rate;
          v.frac %= rate;
          if (v.frame >= clipFrames) {
            if (loop) {
              // One step may be longer than a very short clip, so a remainder is needed here too.
              v.frame %= clipFrames;
            } else {
              v.playing = false;
              break;
            }
          }
        }
      }
    }
    if (tail) {
      // A fade-out ends when its ramp is used up or its clip runs out, whichever comes first.
      if (!v.playing || v.tailLeft == 0) FreeSlot(slot);
      continue;
    }
    // The next block ramps from this value, and FadeOutLocked starts its fade from it.
    v.lastGain = target;
    if (!v.playing) {
      // A voice's own clip ending leaves its one-shots playing.
      v.frame = v.frac = 0;
      if (v.oneShot) FreeSlot(slot);
    }
  }
}

}  // namespace tr::audio
