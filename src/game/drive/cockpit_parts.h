// The cockpit pieces the driving run (PlayController) and the test drive
// (TruckTutorial) share. Both controllers carry the same cockpit fields under
// the same names, so the pieces are templates over the controller; where the
// two cockpits differ (speed-limiter steps, handbrake ramp, the jeep's own
// lamps) the caller passes the difference in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace tr::cockpit {

inline const Color kRed{1, 0, 0, 1};
inline const Color kWhite{1, 1, 1, 1};
inline const Color kGreen{0, 1, 0, 1};
inline const Color kGrey{0.5f, 0.5f, 0.5f, 1};

// "BtnClick" through the audio controller.
void Click();
// Shows or hides a scene object that may be unset.
inline void Show(const Ref<GameObject>& g, bool on) {
  if (g) g->SetActive(on);
}
// Puts the clip on the source and plays it; with unlessPlaying, a source
// already playing that clip is left alone.
void PlayOn(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip, bool unlessPlaying);
// Stops the source if it plays, then plays the clip on it.
void Replay(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip);
// A random clip of the horn, unless the horn still sounds.
void Horn(const Ref<AudioSource>& source, const std::vector<std::shared_ptr<AudioClip>>& clips);
// The indicator state a button sets: its own, or off when it is already on.
IndicatorState NextIndicator(IndicatorState now, IndicatorState button);
// The jeep's indicator tick: one tick at the start of each blink, following
// the controller's indicator timer, which wraps at 1 s here.
void IndicatorTick(VehicleController* car, AudioSource* tick);
// A speed in km/h as the limiter shows it: the shortest decimal form of the
// float (45, 47.5) and "\nKm/h".
std::string SpeedLabel(float kmh);
// The next mirror state ("Off" -> "Left" -> "Right" -> "Both" -> "Off"), or
// "" for an unknown one.
std::string NextSideMirrorState(const std::string& now);
bool LeftMirrorShown(const std::string& state);
bool RightMirrorShown(const std::string& state);

// "SideMirrors": the next mirror state, with exactly its views showing: the
// cockpit's pictures and the jeep's mirror cameras that draw them (cameras
// that are off cost nothing). The jeep's cameras may be unset. An unknown
// state changes nothing.
template <class C>
void StepSideMirrors(C& c, const Ref<GameObject>& jeepLeft, const Ref<GameObject>& jeepRight) {
  const std::string next = NextSideMirrorState(c.SideMirrorState);
  if (next.empty()) return;
  c.SideMirrorState = next;
  const bool left = LeftMirrorShown(next), right = RightMirrorShown(next);
  Show(c.SideMirrorLeft, left);
  Show(c.SideMirrorRight, right);
  Show(jeepLeft, left);
  Show(jeepRight, right);
}

// Routines (run until stopped by their owner).
// The seat-belt chime: the clip, then a wait of `every` seconds of real time.
Routine SeatBeltChime(Ref<AudioSource> source, std::shared_ptr<AudioClip> clip, float every);
// The image red and white by turns, `half` seconds of real time each.
Routine BlinkRedWhite(Ref<Image> image, float half);

// The handbrake's damping ramp on the jeep's body: from 0.05 up by `step`
// each frame (game time) until it reaches 1.
Routine DampingRamp(Ref<Rigidbody> body, float step);

// Handbrake pressed: the braking sound when moving (2 km/h or more), the ramp.
template <class C>
void HandBrakeDown(C& c, VehicleController* car) {
  if (car && car->speed >= 2.0f) Replay(c.TruckBrakeAudioSource, c.HandBrakeClip);
  c.StartCoroutine("ApplyBreakCo");
}

// Handbrake released: the ramp ends, the damping drops back, the pressure hiss.
template <class C>
void HandBrakeUp(C& c, VehicleController* car) {
  c.StopCoroutine("ApplyBreakCo");
  if (Rigidbody* body = car ? car->rigid() : nullptr) body->drag = 0.05f;
  Replay(c.TruckBrakeAudioSource, c.HandBrakePressureClip);
}

// Whether a finger holds the on-screen gas pedal (a shown Throttle drive button).
bool GasPedalHeld();

// The pedals: the handbrake as the input reports it (on-screen pedal, keys,
// gamepad), its press and release are its down and up; a press of the
// on-screen gas pedal is the gas pedal's check (the engine hint, the fuel
// pop-up), the gas on keys or a gamepad is only the throttle.
template <class C>
void FollowPedals(C& c, bool& handbrakeHeld, bool& gasPedalHeld) {
  const bool held = Input::Handbrake();
  if (held != handbrakeHeld) {
    handbrakeHeld = held;
    if (held) c.OnHandBrakeDown();
    else c.OnHandBrakeUp();
  }
  const bool gas = GasPedalHeld();
  if (gas && !gasPedalHeld) c.OnGasPressedCheckIsEngineStart();
  gasPedalHeld = gas;
}

// Light button: Off -> LowBeam -> HighBeam -> Off. The faces always follow;
// the jeep's low and high beams when the jeep is there and active.
template <class C>
void NextLightState(C& c, VehicleController* car) {
  bool low = false, high = false;
  if (c.LightState == "Off") {
    c.LightState = "LowBeam";
    low = true;
  } else if (c.LightState == "LowBeam") {
    c.LightState = "HighBeam";
    high = true;
  } else if (c.LightState == "HighBeam") {
    c.LightState = "Off";
  } else {
    return;
  }
  SetActive(c.LightOff, !low && !high);
  SetActive(c.LightLowBeam, low);
  SetActive(c.LightHighBeam, high);
  if (car && car->gameObject()->activeInHierarchy()) {
    SetActive(car->LowHeadLights, low);
    SetActive(car->HighHeadLights, high);
  }
}

// "SeatBelt": fastened for the rest of the run.
template <class C>
void FastenSeatBelt(C& c) {
  c.IsSeatBeltFastened = true;
  c.IsCheckingSeatBelt = false;
  c.StopCoroutine("FastenSeatBeltCo");
  c.StopCoroutine("SeatBeltBlinking");
  if (c.SeatbeltImage) c.SeatbeltImage->color = kGreen;
  PlayOn(c.SeatBeltAudioSource, c.SeatBeltFastened, false);
}

// The vehicle's seat-belt check, each physics step while the belt is open and
// the engine sound is on: above 10 km/h the chime and the blinking start, at
// 10 km/h or less they stop and leave the icon red.
template <class C>
void CheckSeatBelt(C& c, float kmh) {
  if (kmh > 10.0f) {
    if (c.IsCheckingSeatBelt) return;
    c.IsCheckingSeatBelt = true;
    c.StartCoroutine("FastenSeatBeltCo");
    c.StartCoroutine("SeatBeltBlinking");
  } else if (c.IsCheckingSeatBelt) {
    c.IsCheckingSeatBelt = false;
    c.StopCoroutine("FastenSeatBeltCo");
    c.StopCoroutine("SeatBeltBlinking");
    if (c.SeatbeltImage) c.SeatbeltImage->color = kRed;
  }
}

// The engine indicators as the vehicle reports them; a start hides the hint arrow.
template <class C>
void ShowEngine(C& c, bool running) {
  SetActive(c.EngineOff, !running);
  SetActive(c.EngineOn, running);
  c.isEngineRunning = running;
  if (running) SetActive(c.EngineArrowIndicator, false);
}

// "Drive" (+1) and "Reverse" (-1): captions, the reverse beep on ReverseText's
// object, the vehicle's direction and the follow camera's pitch.
template <class C>
void SelectGear(C& c, VehicleController* car, VehicleCamera* camera, int direction) {
  const bool reverse = direction < 0;
  if (c.DriveText) c.DriveText->color = reverse ? kWhite : kRed;
  if (c.ReverseText) {
    c.ReverseText->color = reverse ? kRed : kWhite;
    if (auto* beep = c.ReverseText->gameObject()->template GetComponent<AudioSource>()) {
      if (reverse) beep->Play();
      else beep->Stop();
    }
  }
  if (car) {
    car->canGoReverseNow = reverse;
    car->SetDirection(reverse ? -1 : 1);
  }
  if (camera) camera->TPSPitchAngle = reverse ? -10.0f : 0.0f;
}

// "SpeedChangeHolder": opens or closes the limiter; the button greys while open.
template <class C>
void ToggleSpeedLimiter(C& c, const VehicleController* car) {
  if (c.TruckMaxSpeedText && car) c.TruckMaxSpeedText->text = SpeedLabel(car->maxspeed);
  if (!c.SpeedChangeHolder) return;
  const bool shown = c.SpeedChangeHolder->activeSelf();
  c.SpeedChangeHolder->SetActive(!shown);
  const Color tint = shown ? kWhite : kGrey;
  if (c.SpeedIcon) c.SpeedIcon->color = tint;
  if (c.SpeedText) c.SpeedText->color = tint;
}

// The limiter's + (1) and - (-1): `steps` steps of `stepKmh` above the start.
template <class C>
void StepMaxSpeed(C& c, VehicleController* car, int value, int steps, float stepKmh) {
  Click();
  if (value == 1 && c.MaxSpeedStep < steps) {
    ++c.MaxSpeedStep;
    if (car) car->maxspeed += stepKmh;
  } else if (value == -1 && c.MaxSpeedStep > 0) {
    --c.MaxSpeedStep;
    if (car) car->maxspeed -= stepKmh;
  }
  if (c.TruckMaxSpeedText && car) c.TruckMaxSpeedText->text = SpeedLabel(car->maxspeed);
}

// The gas pedal's hint: the arrow at the engine button while the engine is off.
template <class C>
void ShowEngineHint(C& c) {
  if (!c.isEngineRunning && c.EngineArrowIndicator && !c.EngineArrowIndicator->activeSelf())
    c.EngineArrowIndicator->SetActive(true);
}

}  // namespace tr::cockpit
