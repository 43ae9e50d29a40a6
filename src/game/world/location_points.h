// Where a job starts and ends: one spawn group and one finish group per
// location, each choosing one of its alternatives at random.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace tr {

// On the spawn group of a location (a child of the world's starting point
// named like the location).
class ToggleStartingPoint : public Component {
  TR_COMPONENT(ToggleStartingPoint, Component)
  std::vector<Ref<GameObject>> MyStartingPoints;

  // Shows the group and one spawn point picked at random, with its first
  // child (the cargo-selection zone) unless the job is being restarted;
  // nullptr when the group has no spawn points.
  Transform* GetStartingPoint();
};

// On the finish group of a destination: shows one finish point at random
// when it is created.
class ToggleFinishPoint : public Component {
  TR_COMPONENT(ToggleFinishPoint, Component)
  std::vector<Ref<GameObject>> MyFinishPoints;
  void Awake() override;
};

}  // namespace tr
