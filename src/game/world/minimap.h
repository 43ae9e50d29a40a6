// The minimap: a camera that hovers over the jeep and turns with its heading,
// switching between three views, and the tiles under it that light up where
// a route drawing drops its markers.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/render.h"

namespace tr {

// The look of a minimap tile: a tint and a texture.
struct MiniMapMaterial {
  Color color{1.0f};  // "Color"
  std::string Texture;
};
template <>
struct StructFields<MiniMapMaterial> {
  static auto fields() {
    return std::make_tuple(StructField("Color", &MiniMapMaterial::color), StructField("Texture", &MiniMapMaterial::Texture));
  }
};

class MiniMapFollower : public Component {
  TR_COMPONENT(MiniMapFollower, Component)
  float FollowerHeight = 46.1f;
  float Distance_Between_Player_And_Follower = 0.0f;
  Ref<GameObject> MiniMapCamera;
  Ref<GameObject> MiniMapFar, MiniMapNear, MiniMapTop;
  std::string MiniMapCameraPosition = "Far";
  Ref<GameObject> Player;
  bool IsStartFollowing = false;

  // Advances the view once, follows `player` from now on.
  void SetPlayer(GameObject* player);
  // "Far" -> "Top" -> "Near" -> "Far"; another text changes nothing.
  void SetMiniMapPos();
  void Update() override;
};

// On the cockpit's picture of the minimap: tints it by the daylight, from
// DayColor in full day to NightColor in deep night, so that at night the map
// dims with the world instead of glaring in daylight colours, its roads,
// route and arrow still plain to see.
class MiniMapLighting : public Component {
  TR_COMPONENT(MiniMapLighting, Component)
  Color DayColor{1.0f};
  Color NightColor{0.55f, 0.6f, 0.8f, 1.0f};

  void LateUpdate() override;
};

// On a tile with a mesh renderer and a trigger collider.
class ToggleMiniMap : public Component {
  TR_COMPONENT(ToggleMiniMap, Component)
  MiniMapMaterial MinimapDestination;
  MiniMapMaterial MiniMapBase;

  void Awake() override;
  void OnTriggerEnter(Collider* other) override;

 private:
  void Apply(const MiniMapMaterial& m);
  bool lit_ = false;
};

}  // namespace tr
