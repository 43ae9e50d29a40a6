// Spawns the player's jeep at a spawn point of the starting location, and
// puts it (and an unhitched trailer) back there when it falls off the world.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace tr {

class GamePlayVehiclesHandler : public Component {
  TR_COMPONENT(GamePlayVehiclesHandler, Component)
  Ref<GameObject> StartingPoint;
  Ref<GameObject> Vehicle;
  int CurrentVehicle = 1;
  std::vector<float> Vehicle_Y_Diff;
  // Below this height anything has fallen through or off the world.
  float FallLimit = -40.0f;
  // The spawn point the jeep started from; where it is put back after a fall.
  Ref<GameObject> SpawnPoint;
  int Respawns = 0;

  void SetUpVehicle();
  void FixedUpdate() override;

 private:
  float YDiff(int jeepIndex) const;
  void PlaceAtSpawn(GameObject* jeep);
};

}  // namespace tr
