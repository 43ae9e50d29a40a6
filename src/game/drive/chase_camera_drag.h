// Turns the chase view around the jeep by a drag: one finger (or the mouse)
// that goes down on open screen, not on a control or under an ad, turns the
// view all round the jeep and raises or lowers it within limits, while other
// fingers keep the pedals, arrows and buttons. The jeep's near side goes
// with the finger, as on a turntable: a drag to the right swings its back to
// the right and shows its left side, a drag down shows it more from above. The turned view stays while the jeep stands or
// creeps (looking round it, backing onto a trailer); once it drives on and
// no finger has turned the view for ReturnAfter seconds, the view eases back
// behind it. Any other view (first person, the fixed ones) starts from
// behind again when the chase view comes back.
#pragma once

#include "platform/engine.h"
#include "platform/vehicle.h"

namespace tr {

class ChaseCameraDrag : public Component {
  TR_COMPONENT(ChaseCameraDrag, Component)
  float DegreesPerScreenHeight = 180.0f;  // a drag the screen's height turns half round
  float MinPitch = -5.0f;                 // degrees below the usual view (clear of a side slope)
  float MaxPitch = 50.0f;                 // degrees above it
  float ReturnAfter = 3.0f;               // seconds of real time without a drag
  float ReturnAboveKmh = 8.0f;            // only while the jeep drives faster
  float ReturnSharpness = 2.0f;           // 1/s, how fast the view eases back

  // The VehicleCamera on this object.
  VehicleCamera* camera();
  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  bool dragging() const { return pointer_ >= 0; }
  // A point where a finger going down would turn the view: on screen, under
  // no control, panel or ad.
  static bool OpenScreenAt(Vec2 screenPoint);

  void Update() override;

 private:
  void Reset();
  Ref<VehicleCamera> camera_;
  int pointer_ = -1;
  Vec2 last_{0.0f};
  float idle_ = 0.0f;
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
};

}  // namespace tr
