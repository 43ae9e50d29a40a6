#include "game/world/vehicle_parts.h"

namespace tr {

TR_REFLECT(TruckPlayer) {
  t.field("CamDistance", &TruckPlayer::CamDistance);
  t.field("CamHeight", &TruckPlayer::CamHeight);
  t.field("_TrailerCameraConfigure", &TruckPlayer::_TrailerCameraConfigure);
  t.field("OldWheelcamPos", &TruckPlayer::OldWheelcamPos);
  t.field("WheelCameraAnchor", &TruckPlayer::WheelCameraAnchor);
  t.field("TopCameraPosition", &TruckPlayer::TopCameraPosition);
  t.field("LeftSideCameraPosition", &TruckPlayer::LeftSideCameraPosition);
  t.field("RightSideCameraPoition", &TruckPlayer::RightSideCameraPoition);
  t.field("FrontCameraPosition", &TruckPlayer::FrontCameraPosition);
  t.field("SideMirrorLeft", &TruckPlayer::SideMirrorLeft);
  t.field("SideMirrorRight", &TruckPlayer::SideMirrorRight);
  t.field("carController", &TruckPlayer::carController);
  t.field("TrailersPos", &TruckPlayer::TrailersPos);
  t.field("MyEagle", &TruckPlayer::MyEagle);
}

void TruckPlayer::Awake() { carController = gameObject()->GetComponentInParent<VehicleController>(); }

TR_REFLECT(TrailerScriptUpdated) {
  t.field("ydiff", &TrailerScriptUpdated::ydiff);
  t.field("antiRoll", &TrailerScriptUpdated::antiRoll);
}

}  // namespace tr
