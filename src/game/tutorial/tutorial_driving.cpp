// TruckTutorial while driving: the handbrake ramp, the gas-pedal hint, the
// seat-belt warning routines and the indicator's ticking.
#include "game/drive/cockpit_parts.h"
#include "game/tutorial/truck_tutorial.h"

namespace tr {


void TruckTutorial::OnGasPressedCheckIsEngineStart() { cockpit::ShowEngineHint(*this); }

void TruckTutorial::OnHandBrakeDown() { cockpit::HandBrakeDown(*this, car()); }

// The damping climbs by dragvalue each frame from 0.05 until it reaches 1.
Routine TruckTutorial::ApplyBreakCo() {
  VehicleController* c = car();
  return cockpit::DampingRamp(c ? c->rigid() : nullptr, dragvalue);
}

void TruckTutorial::OnHandBrakeUp() { cockpit::HandBrakeUp(*this, car()); }

Routine TruckTutorial::FastenSeatBeltCo() { return cockpit::SeatBeltChime(SeatBeltAudioSource, SeatBeltWarning, 4.0f); }

Routine TruckTutorial::SeatBeltBlinking() { return cockpit::BlinkRedWhite(SeatbeltImage, 0.5f); }

void TruckTutorial::IndicatorSound() { cockpit::IndicatorTick(car(), IndicatorAudioSource.get()); }

}  // namespace tr
