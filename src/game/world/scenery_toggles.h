// Scenery that comes and goes with the jeep: detail shown inside a volume
// (ObjectsToggle), scenery created for a volume from "GamePlay/" + its name
// (EnvToggle), and the terrain chunks' level of detail (TerrainChunkLod).
#pragma once

#include <string>
#include <vector>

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

// Creates "GamePlay/" + its name while the player is inside and destroys it
// when the player leaves. A cell holds hundreds of colliders, so its pieces
// come in and go out a batch a frame, all cells together sharing one budget of
// objects per frame: the instance is in Env at once (built but with its
// pieces not yet shown), each frame shows its next batch, and a left cell is
// taken apart batch by batch. The volumes reach 40 m past their cells, so at
// top speed the jeep needs over a second from the volume's edge to the
// cell's first tree: far more than a cell of the world takes to complete.
// Entering also reads the templates of the volumes nearby in the background.
class EnvToggle : public Component {
  TR_COMPONENT(EnvToggle, Component)
  Ref<GameObject> Env;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  void OnDisable() override;

  // Objects shown or taken apart per frame by all the volumes together.
  static constexpr int kObjectsPerFrame = 80;
  // Whether Env has every piece shown (true when there is none).
  bool complete() const { return showing_.empty(); }
  // Whether a left instance is still being taken apart.
  bool dismantling() const { return !dismantling_.empty(); }

 private:
  Routine workCo();
  void Work(int budget);
  void WorkThisFrameAndGoOn();
  void PreloadNeighbours();
  std::vector<Ref<GameObject>> showing_;      // pieces of Env still to show, in order
  std::vector<Ref<GameObject>> dismantling_;  // left instances being taken apart, oldest first
  bool working_ = false;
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
