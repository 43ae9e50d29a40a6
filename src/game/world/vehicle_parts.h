// What the jeep and trailer models carry for the drive: the jeep's hitch
// point and camera settings per trailer model and its camera poses
// (TruckPlayer), and the trailer's placement height (TrailerScriptUpdated).
// The drive's start-up reads these; hitching, cargo and the trailer's
// physics build on the same components.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "game/world/trailer.h"

namespace tr {

// Follow-camera distance and height while trailer model n is hitched (entry n - 1).
struct TrailerCameraConfigure {
  float TrolleyCamDistance = 16.0f;
  float TrolleyCamHeight = 3.0f;
};
template <>
struct StructFields<TrailerCameraConfigure> {
  static auto fields() {
    return std::make_tuple(StructField("TrolleyCamDistance", &TrailerCameraConfigure::TrolleyCamDistance),
                           StructField("TrolleyCamHeight", &TrailerCameraConfigure::TrolleyCamHeight));
  }
};

class TruckPlayer : public Component {
  TR_COMPONENT(TruckPlayer, Component)
  float CamDistance = 6.0f;
  float CamHeight = 0.9f;
  std::vector<TrailerCameraConfigure> _TrailerCameraConfigure;
  Ref<GameObject> OldWheelcamPos, WheelCameraAnchor, TopCameraPosition, LeftSideCameraPosition, RightSideCameraPoition,
      FrontCameraPosition;
  Ref<GameObject> SideMirrorLeft, SideMirrorRight;
  Ref<VehicleController> carController;
  std::vector<Ref<GameObject>> TrailersPos;
  Ref<GameObject> MyEagle;
  // Spray thrown up behind the wheels in mud and water, more the faster the jeep goes.
  std::vector<Ref<ParticleSystem>> WheelSpray;
  // Hard hits: a crash costs the driving controller's RecklessDeduction 5 gold,
  // at most once a second of game time.
  bool collisionReady = true;

  void CameraConfig(float distance, float height);
  void CameraConfig();
  void SetFixedCameraPos(int number);
  void CollisionReadyAgain();

  void Awake() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  void OnCollisionEnter(const Collision& collision) override;

 private:
  Component* playController_ = nullptr;
  Component* PlayControllerComponent();
};


}  // namespace tr
