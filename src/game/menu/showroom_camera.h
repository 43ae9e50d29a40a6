// The menu showroom's cameras: the main screen's camera slowly circling the
// jeep on display, and the intro's cuts between its cameras (animation events
// call CutTo with the camera's index).
#pragma once

#include <vector>

#include "platform/engine.h"

namespace tr {

class OrbitCamera : public Component {
  TR_COMPONENT(OrbitCamera, Component)

  Vec3 Target{0.0f, 1.0f, 0.0f};  // the point it looks at
  float Radius = 9.0f;            // metres from the target, in the ground plane
  float Height = 2.5f;            // metres above the target
  float DegreesPerSecond = 6.0f;  // game time; 0 holds still
  float Angle = 30.0f;            // degrees round the target, 0 looking along -z

  void Start() override;
  void Update() override;
  // Puts the camera at Angle on its circle, looking at Target.
  void Place();
};

class CameraCut : public Component {
  TR_COMPONENT(CameraCut, Component)

  std::vector<Ref<GameObject>> Cameras;

  // Shows camera `index` and hides the others; an index out of range hides all.
  void CutTo(int index);
};

}  // namespace tr
