/*
 * Creates the chosen jeep at the starting location's spawn point, hands it to the camera, the sky
 * and the minimap, and later catches it when it falls. SetUpVehicle must run first: it fills
 * Vehicle and SpawnPoint, and FixedUpdate returns early while either is unset. A fallen jeep goes
 * back through PlaceAtSpawn, which raises it by the same per-jeep height as the first placement.
 * CurrentVehicle counts from 1 while Vehicle_Y_Diff is indexed from 0, so code that goes between
 * them must shift by one.
 */
#include "game/drive/vehicles_handler.h"

#include "game/state/game_controller.h"
#include "game/world/location_points.h"
#include "game/world/minimap.h"
#include "game/world/vehicle_parts.h"
#include "platform/physics.h"
#include "platform/sky.h"
#include "platform/vehicle.h"

namespace tr {

TR_REFLECT(GamePlayVehiclesHandler) {
  t.field("StartingPoint", &GamePlayVehiclesHandler::StartingPoint);
  t.field("Vehicle", &GamePlayVehiclesHandler::Vehicle);
  t.field("CurrentVehicle", &GamePlayVehiclesHandler::CurrentVehicle);
  t.field("Vehicle_Y_Diff", &GamePlayVehiclesHandler::Vehicle_Y_Diff);
  t.field("FallLimit", &GamePlayVehiclesHandler::FallLimit);
  t.field("SpawnPoint", &GamePlayVehiclesHandler::SpawnPoint);
  t.field("Respawns", &GamePlayVehiclesHandler::Respawns);
  t.op("SetUpVehicle", &GamePlayVehiclesHandler::SetUpVehicle);
}

float GamePlayVehiclesHandler::YDiff(int jeepIndex) const {
  // An index outside the list, negative or past its end, gives no height offset instead of reading
  // out of bounds.
  return jeepIndex >= 0 && jeepIndex < static_cast<int>(Vehicle_Y_Diff.size()) ? Vehicle_Y_Diff[static_cast<size_t>(jeepIndex)] : 0.0f;
}

void GamePlayVehiclesHandler::PlaceAtSpawn(GameObject* jeep) {
  Transform& spawn = SpawnPoint->transform();
  const Vec3 at = spawn.position() + Vec3(0, YDiff(CurrentVehicle - 1), 0);
  jeep->transform().SetPositionAndRotation(at, spawn.localRotation());
  // The body gets the same position as the transform, so that the two agree on where the jeep is.
  if (auto* body = jeep->GetComponent<Rigidbody>()) body->MovePosition(at);
}

void GamePlayVehiclesHandler::SetUpVehicle() {
  // Stays null when any link of the look-up is missing; the jeep is then created without a
  // position.
  Transform* spawn = nullptr;
  if (StartingPoint)
    if (Transform* group = StartingPoint->transform().Find(GameController::StartingLocation))
      if (auto* toggle = group->gameObject()->GetComponent<ToggleStartingPoint>()) spawn = toggle->GetStartingPoint();
  GameController* gc = GameController::Instance();
  const int jeepIndex = gc ? gc->GetTruckData("CurrentTruck") : 0;
  // Index 2 gives CurrentVehicle 3 and the path "Vehicles/Vehicle (3)"; without a game controller,
  // index 0 gives "Vehicles/Vehicle (1)".
  CurrentVehicle = jeepIndex + 1;
  // Created at the spawn point, raised by this jeep's height, turned as the point is.
  const std::string path = "Vehicles/Vehicle (" + std::to_string(CurrentVehicle) + ")";
  GameObject* jeep = spawn ? Instantiate(path, spawn->position() + Vec3(0, YDiff(jeepIndex), 0), spawn->localRotation())
                           : Instantiate(path);
  Vehicle = jeep;
  if (!jeep) return;
  if (spawn) SpawnPoint = spawn->gameObject();
  jeep->SetActive(true);
  VehicleCamera* camera = FindObjectOfType<VehicleCamera>();
  if (camera) {
    camera->SetTarget(jeep);
    // The first-person seat and the wheel-camera mount that the camera positions move.
    if (GameObject* seat = jeep->FindChild("CameraPoses/FirstPersonCamera")) camera->firstPersonAnchor = seat;
    if (auto* truck = jeep->GetComponent<TruckPlayer>()) camera->wheelCameraAnchor = truck->WheelCameraAnchor;
  }
  if (Sky* sky = Sky::Current()) {
    sky->AttachPlayer(jeep);
    if (camera) sky->AttachCamera(camera->gameObject());
  }
  if (MiniMapFollower* follower = FindObjectOfType<MiniMapFollower>()) {
    follower->SetMiniMapPos();
    follower->Player = jeep;
    follower->IsStartFollowing = true;
  }
}

// A jeep below the world is put back on its spawn point, standing still. In the
// physics step, so that the move reaches the body before it is stepped.
void GamePlayVehiclesHandler::FixedUpdate() {
  if (!Vehicle || !SpawnPoint) return;
  // The limit itself still counts as inside the world: at -40 a jeep stays, at -40.1 it is put
  // back.
  if (Vehicle->transform().position().y >= FallLimit) return;
  PlaceAtSpawn(Vehicle.get());
  if (auto* body = Vehicle->GetComponent<Rigidbody>()) {
    // Without this the jeep would arrive at the spawn point with the speed and spin of its fall.
    body->setVelocity(Vec3(0.0f));
    body->setAngularVelocity(Vec3(0.0f));
  }
  ++Respawns;
  Log("GamePlayVehiclesHandler: the jeep fell off the world and is back at " + SpawnPoint->path());
}

}  // namespace tr
