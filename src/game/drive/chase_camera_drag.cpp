/*
 * Each frame turns pointer movement into a yaw and pitch offset and hands both to the
 * VehicleCamera on the same object. Update first lets go of a pointer that has ended, then claims
 * a new one or applies the held one's movement, and last eases an idle offset out. The steps share
 * pointer_, where -1 means no drag.
 */
#include "game/drive/chase_camera_drag.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/ui.h"

namespace tr {

TR_REFLECT(ChaseCameraDrag) {
  t.field("DegreesPerScreenHeight", &ChaseCameraDrag::DegreesPerScreenHeight);
  t.field("MinPitch", &ChaseCameraDrag::MinPitch);
  t.field("MaxPitch", &ChaseCameraDrag::MaxPitch);
  t.field("ReturnAfter", &ChaseCameraDrag::ReturnAfter);
  t.field("ReturnAboveKmh", &ChaseCameraDrag::ReturnAboveKmh);
  t.field("ReturnSharpness", &ChaseCameraDrag::ReturnSharpness);
}

VehicleCamera* ChaseCameraDrag::camera() {
  if (!camera_) camera_ = gameObject()->GetComponent<VehicleCamera>();
  return camera_.get();
}

bool ChaseCameraDrag::OpenScreenAt(Vec2 p) {
  const Vec2 screen = UiScreenSize();
  if (p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y) return false;
  if (!Input::PointerCoverAt(p).empty()) return false;
  return HitTestGraphic(p) == nullptr;
}

// Clears only the state kept here; the camera's orbit values get the zeros at the next Update in
// the chase view.
void ChaseCameraDrag::Reset() {
  pointer_ = -1;
  idle_ = 0.0f;
  yaw_ = pitch_ = 0.0f;
}

void ChaseCameraDrag::Update() {
  VehicleCamera* cam = camera();
  if (!cam) return;
  if (cam->cameraMode != VehicleCameraMode::Chase || !cam->enabled()) {
    Reset();
    return;
  }
  // Something drawn over the game (a full-screen ad) took the pointer: the drag ends.
  const std::vector<Input::Pointer> pointers =
      Input::pointerConsumed() ? std::vector<Input::Pointer>{} : Input::pointers();
  const Input::Pointer* mine = nullptr;
  for (const Input::Pointer& p : pointers)
    if (p.id == pointer_) mine = &p;
  if (pointer_ >= 0 && (!mine || !mine->held)) pointer_ = -1;
  if (pointer_ < 0) {
    for (const Input::Pointer& p : pointers) {
      if (p.down && p.held && OpenScreenAt(p.position)) {
        pointer_ = p.id;
        last_ = p.position;
        break;
      }
    }
  } else {
    const Vec2 moved = mine->position - last_;
    last_ = mine->position;
    // On a screen 1080 high, 180 / 1080 gives 1/6 degree per pixel, so 300 pixels turn 50 degrees.
    // The floor of 1 avoids dividing by zero.
    const float perPixel = DegreesPerScreenHeight / std::max(1.0f, UiScreenSize().y);
    // The jeep's near side goes with the finger: right shows its left side.
    yaw_ += moved.x * perPixel;
    pitch_ = std::clamp(pitch_ - moved.y * perPixel, MinPitch, MaxPitch);
    // Wrapped to -180..180 so that easing back takes the short way: 190 becomes -170.
    yaw_ = std::remainder(yaw_, 360.0f);
  }

  if (pointer_ >= 0) {
    idle_ = 0.0f;
  } else if (yaw_ != 0.0f || pitch_ != 0.0f) {
    idle_ += Time::unscaledDeltaTime();
    const GameObject* jeep = cam->playerVehicle.get();
    const auto* car = jeep ? jeep->GetComponent<VehicleController>() : nullptr;
    if (idle_ >= ReturnAfter && car && car->speed > ReturnAboveKmh) {
      // The exponential makes the easing independent of frame rate: at sharpness 2 about 13.5 % of
      // the angle is left after one second.
      const float keep = std::exp(-ReturnSharpness * Time::unscaledDeltaTime());
      yaw_ *= keep;
      pitch_ *= keep;
      // The decay alone only approaches zero, so small angles are snapped to it, which also ends
      // this branch.
      if (std::abs(yaw_) < 0.05f && std::abs(pitch_) < 0.05f) yaw_ = pitch_ = 0.0f;
    }
  }
  cam->orbitYaw = yaw_;
  cam->orbitPitch = pitch_;
}

}  // namespace tr
