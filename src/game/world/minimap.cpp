/*
 * Runs three independent minimap components. MiniMapFollower places its own object over the player
 * every Update, while SetMiniMapPos moves a separate camera object to the next of three anchors.
 * MiniMapLighting recolours an image after the updates, and ToggleMiniMap gives a tile its base
 * look on Awake and its destination look on the first trigger entry.
 */
#include "game/world/minimap.h"

#include <algorithm>

#include "platform/physics.h"
#include "platform/sky.h"
#include "platform/ui.h"

namespace tr {

TR_REFLECT(MiniMapFollower) {
  t.field("FollowerHeight", &MiniMapFollower::FollowerHeight);
  t.field("Distance_Between_Player_And_Follower", &MiniMapFollower::Distance_Between_Player_And_Follower);
  t.field("MiniMapCamera", &MiniMapFollower::MiniMapCamera);
  t.field("MiniMapFar", &MiniMapFollower::MiniMapFar);
  t.field("MiniMapNear", &MiniMapFollower::MiniMapNear);
  t.field("MiniMapTop", &MiniMapFollower::MiniMapTop);
  t.field("MiniMapCameraPosition", &MiniMapFollower::MiniMapCameraPosition);
  t.field("Player", &MiniMapFollower::Player);
  t.field("IsStartFollowing", &MiniMapFollower::IsStartFollowing);
  t.op("SetPlayer", &MiniMapFollower::SetPlayer);
  t.op("SetMiniMapPos", &MiniMapFollower::SetMiniMapPos);
}

void MiniMapFollower::SetPlayer(GameObject* player) {
  SetMiniMapPos();
  Player = player;
  IsStartFollowing = true;
}

void MiniMapFollower::SetMiniMapPos() {
  struct Step {
    const char* from;
    const char* to;
    Ref<GameObject> MiniMapFollower::*anchor;
  };
  static const Step kSteps[] = {{"Far", "Top", &MiniMapFollower::MiniMapTop},
                                {"Top", "Near", &MiniMapFollower::MiniMapNear},
                                {"Near", "Far", &MiniMapFollower::MiniMapFar}};
  for (const Step& s : kSteps) {
    if (MiniMapCameraPosition != s.from) continue;
    // The name advances even when the camera or anchor is unset; the camera then keeps its pose
    // while the cycle moves on.
    MiniMapCameraPosition = s.to;
    GameObject* anchor = (this->*s.anchor).get();
    if (MiniMapCamera && anchor) {
      MiniMapCamera->transform().setPosition(anchor->transform().position());
      MiniMapCamera->transform().setRotation(anchor->transform().rotation());
    }
    // Stopping at the first match keeps this to one step: from "Far" the later rows would match in
    // turn and bring the view back to "Far".
    return;
  }
}

void MiniMapFollower::Update() {
  if (!IsStartFollowing || !Player) return;
  Vec3 p = Player->transform().position();
  // FollowerHeight is a world height, not a clearance above the player, and the distance is taken
  // along world z whatever the heading.
  transform().setPosition(Vec3(p.x, FollowerHeight, p.z - Distance_Between_Player_And_Follower));
  Vec3 own = transform().eulerAngles();
  // Only the yaw is copied, so slopes never tilt the map.
  transform().setEulerAngles(Vec3(own.x, Player->transform().eulerAngles().y, own.z));
}

TR_REFLECT(MiniMapLighting) {
  t.field("DayColor", &MiniMapLighting::DayColor);
  t.field("NightColor", &MiniMapLighting::NightColor);
}

void MiniMapLighting::LateUpdate() {
  auto* image = gameObject()->GetComponent<Image>();
  if (!image) return;
  const Sky* sky = Sky::Current();
  // Without a sky the picture gets its full day colour. Daylight 0.5 with the default colours
  // gives red 0.55 + 0.45 * 0.5 = 0.775.
  const float day = sky ? std::clamp(sky->Daylight(), 0.0f, 1.0f) : 1.0f;
  image->color = NightColor + (DayColor - NightColor) * day;
}

TR_REFLECT(ToggleMiniMap) {
  t.field("MinimapDestination", &ToggleMiniMap::MinimapDestination);
  t.field("MiniMapBase", &ToggleMiniMap::MiniMapBase);
}

void ToggleMiniMap::Apply(const MiniMapMaterial& m) {
  if (auto* r = gameObject()->GetComponent<MeshRenderer>()) {
    r->color = m.color;
    r->TexturePath = m.Texture;
  }
}

void ToggleMiniMap::Awake() { Apply(MiniMapBase); }

void ToggleMiniMap::OnTriggerEnter(Collider* other) {
  // A tile changes once: a second marker entering in the same step finds it done.
  if (lit_ || !other) return;
  lit_ = true;
  Apply(MinimapDestination);
  // No tag is checked: whatever object enters is used up. Destroy(this) then removes just this
  // component, and the tile stays.
  Destroy(other->gameObject());
  Destroy(this);
}

}  // namespace tr
