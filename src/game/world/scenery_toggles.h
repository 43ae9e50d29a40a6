// Scenery that comes and goes with the jeep: detail shown inside a volume
// (ObjectsToggle), scenery created for a volume from "GamePlay/" + its name
// (EnvToggle), and the terrain chunks' level of detail (TerrainChunkLod).
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/render.h"

namespace tr {

// On a trigger volume whose first child holds the scenery.
class ObjectsToggle : public Component {
  TR_COMPONENT(ObjectsToggle, Component)
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  Routine delayCo(GameObject* child);
};

class EnvToggle : public Component {
  TR_COMPONENT(EnvToggle, Component)
  Ref<GameObject> Env;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
};

// Draws a terrain chunk with its full mesh near the main camera and with its
// coarser one beyond FarDistance (measured to the chunk's nearest edge).
class TerrainChunkLod : public Component {
  TR_COMPONENT(TerrainChunkLod, Component)
  std::string NearMesh;
  std::string FarMesh;
  float FarDistance = 320.0f;
  float ChunkSize = 256.0f;
  void LateUpdate() override;
  // Which mesh it chose last ("" before the first frame with a camera).
  const std::string& current() const { return current_; }

 private:
  std::string current_;
  Ref<MeshRenderer> renderer_;
};

}  // namespace tr
