/*
 * Plays the cockpit's sounds, times the indicator tick, steps the mirror states and runs the timed
 * loops for chime, blinking and damping. Nothing is stored between calls here: the state lives in
 * the audio sources, the vehicle and the caller. The routines outlast a single call, so their
 * targets are tested again before each use.
 */
#include "game/drive/cockpit_parts.h"

#include <charconv>

#include "game/audio/audio_controller.h"

namespace tr::cockpit {

void Click() {
  if (AudioController* audio = AudioController::Instance()) audio->PlaySFX("BtnClick");
}

bool GasPedalHeld() {
  for (DriveButton* b : FindObjectsOfType<DriveButton>())
    if (b->Action == DriveAction::Throttle && b->held && b->enabled()) return true;
  return false;
}

void PlayOn(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip, bool unlessPlaying) {
  if (!source || !clip) return;
  if (unlessPlaying && source->isPlaying() && source->Clip == clip) return;
  source->Clip = clip;
  source->Play();
}

void Replay(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip) {
  if (!source) return;
  if (source->isPlaying()) source->Stop();
  // Tested after the stop, so a missing clip still silences the source.
  if (!clip) return;
  source->Clip = clip;
  source->Play();
}

void Horn(const Ref<AudioSource>& source, const std::vector<std::shared_ptr<AudioClip>>& clips) {
  if (!source || clips.empty() || source->isPlaying()) return;
  source->Clip = clips[static_cast<size_t>(Random::Range(0, static_cast<int>(clips.size())))];
  source->Play();
}

IndicatorState NextIndicator(IndicatorState now, IndicatorState button) {
  return now == button ? IndicatorState::Off : button;
}

void IndicatorTick(VehicleController* car, AudioSource* tick) {
  if (!car || !car->gameObject()->activeInHierarchy() || !tick) return;
  if (car->indicatorsOn != IndicatorState::Off) {
    if (car->indicatorTimer >= 0.5f) {
      if (tick->isPlaying()) tick->Stop();
    } else if (!tick->isPlaying() && car->indicatorTimer <= 0.05f) {
      tick->Play();
    }
    if (car->indicatorTimer >= 1.0f) car->indicatorTimer = 0.0f;
  } else {
    car->indicatorTimer = 0.0f;
    if (tick->isPlaying()) tick->Stop();
  }
}

std::string SpeedLabel(float kmh) {
  char buf[32];
  // to_chars writes no terminating zero, so the string is built from the range up to end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, kmh);
  std::string out = ec == std::errc() ? std::string(buf, end) : std::string("0");
  return out + "\nKm/h";
}

std::string NextSideMirrorState(const std::string& now) {
  static constexpr const char* kNext[][2] = {{"Off", "Left"}, {"Left", "Right"}, {"Right", "Both"}, {"Both", "Off"}};
  for (auto& [from, to] : kNext)
    if (now == from) return to;
  return "";
}

bool LeftMirrorShown(const std::string& state) { return state == "Left" || state == "Both"; }
bool RightMirrorShown(const std::string& state) { return state == "Right" || state == "Both"; }

Routine SeatBeltChime(Ref<AudioSource> source, std::shared_ptr<AudioClip> clip, float every) {
  while (true) {
    PlayOn(source, clip, false);
    co_await WaitForSecondsRealtime{every};
  }
}

Routine DampingRamp(Ref<Rigidbody> body, float step) {
  float d = 0.05f;
  while (true) {
    // With a step of 0.1 the drag runs 0.15, 0.25 and so on to 0.95, then 1.05: the last value may
    // pass 1.
    d += step;
    if (body) body->drag = d;
    co_await WaitForSeconds{0.0001f};
    // Tested after the write, so at least one step is applied; a step of zero or less could never
    // reach 1 and ends here.
    if (d >= 1.0f || step <= 0.0f) break;
  }
}

// Stopping this leaves whichever colour was set last, so CheckSeatBelt and FastenSeatBelt set the
// icon's colour themselves after stopping the blinking.
Routine BlinkRedWhite(Ref<Image> image, float half) {
  while (true) {
    if (image) image->color = kRed;
    co_await WaitForSecondsRealtime{half};
    if (image) image->color = kWhite;
    co_await WaitForSecondsRealtime{half};
  }
}

}  // namespace tr::cockpit
