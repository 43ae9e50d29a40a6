/*
 * Picks a random start or finish point from a list set in the scene and switches it on. The start
 * is chosen on request and handed back as a transform, or null without a usable point; the finish
 * is chosen once on waking.
 */
#include "game/world/location_points.h"

#include "game/state/game_controller.h"

namespace tr {

TR_REFLECT(ToggleStartingPoint) { t.field("MyStartingPoints", &ToggleStartingPoint::MyStartingPoints); }

Transform* ToggleStartingPoint::GetStartingPoint() {
  gameObject()->SetActive(true);
  if (MyStartingPoints.empty()) return nullptr;
  // The upper bound is excluded: three points give an index from 0 to 2.
  GameObject* point = MyStartingPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(MyStartingPoints.size())))].get();
  if (!point) return nullptr;
  point->SetActive(true);
  // The point's first child is shown on a fresh start and hidden on a restart.
  if (point->transform().childCount() > 0)
    point->transform().GetChild(0)->gameObject()->SetActive(!GameController::IsRestarting);
  return &point->transform();
}

TR_REFLECT(ToggleFinishPoint) { t.field("MyFinishPoints", &ToggleFinishPoint::MyFinishPoints); }

void ToggleFinishPoint::Awake() {
  if (MyFinishPoints.empty()) return;
  if (GameObject* g = MyFinishPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(MyFinishPoints.size())))].get())
    g->SetActive(true);
}

}  // namespace tr
