// TruckTutorial while driving: the handbrake ramp, the gas-pedal hint, the
// seat-belt warning routines and the indicator's ticking.
#include "game/tutorial/truck_tutorial.h"
#include "platform/physics.h"

namespace tr {

namespace {
void Replay(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip) {
  if (!source) return;
  if (source->isPlaying()) source->Stop();
  if (!clip) return;
  source->Clip = clip;
  source->Play();
}
}  // namespace

void TruckTutorial::OnGasPressedCheckIsEngineStart() {
  if (!isEngineRunning && EngineArrowIndicator && !EngineArrowIndicator->activeSelf())
    EngineArrowIndicator->SetActive(true);
}

void TruckTutorial::OnHandBrakeDown() {
  VehicleController* c = car();
  if (c && c->speed >= 2.0f) Replay(TruckBrakeAudioSource, HandBrakeClip);
  StartCoroutine("ApplyBreakCo");
}

// The damping climbs by dragvalue each frame from 0.05 until it reaches 1.
Routine TruckTutorial::ApplyBreakCo() {
  float d = 0.05f;
  while (true) {
    d += dragvalue;
    if (VehicleController* c = car())
      if (Rigidbody* body = c->rigid()) body->drag = d;
    co_await WaitForSeconds{0.0001f};
    if (d >= 1.0f || dragvalue <= 0.0f) break;
  }
}

void TruckTutorial::OnHandBrakeUp() {
  StopCoroutine("ApplyBreakCo");
  if (VehicleController* c = car())
    if (Rigidbody* body = c->rigid()) body->drag = 0.05f;
  Replay(TruckBrakeAudioSource, HandBrakePressureClip);
}

Routine TruckTutorial::FastenSeatBeltCo() {
  while (true) {
    if (SeatBeltAudioSource && SeatBeltWarning) {
      SeatBeltAudioSource->Clip = SeatBeltWarning;
      SeatBeltAudioSource->Play();
    }
    co_await WaitForSecondsRealtime{4.0f};
  }
}

Routine TruckTutorial::SeatBeltBlinking() {
  while (true) {
    if (SeatbeltImage) SeatbeltImage->color = Color(1, 0, 0, 1);
    co_await WaitForSecondsRealtime{0.5f};
    if (SeatbeltImage) SeatbeltImage->color = Color(1, 1, 1, 1);
    co_await WaitForSecondsRealtime{0.5f};
  }
}

// Each blink of the indicators starts one tick of the sound; the timer is the
// vehicle's, wrapped here at 1 s.
void TruckTutorial::IndicatorSound() {
  VehicleController* c = car();
  if (!c || !c->gameObject()->activeInHierarchy() || !IndicatorAudioSource) return;
  if (c->indicatorsOn != IndicatorState::Off) {
    if (c->indicatorTimer >= 0.5f) {
      if (IndicatorAudioSource->isPlaying()) IndicatorAudioSource->Stop();
    } else if (!IndicatorAudioSource->isPlaying() && c->indicatorTimer <= 0.05f) {
      IndicatorAudioSource->Play();
    }
    if (c->indicatorTimer >= 1.0f) c->indicatorTimer = 0.0f;
  } else {
    c->indicatorTimer = 0.0f;
    if (IndicatorAudioSource->isPlaying()) IndicatorAudioSource->Stop();
  }
}

}  // namespace tr
