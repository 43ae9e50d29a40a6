/*
 * Derives the orbiting camera's whole pose from Angle each frame, and switches between camera
 * objects by index.
 */
#include "game/menu/showroom_camera.h"

#include <cmath>

namespace tr {

TR_REFLECT(OrbitCamera) {
  t.field("Target", &OrbitCamera::Target);
  t.field("Radius", &OrbitCamera::Radius);
  t.field("Height", &OrbitCamera::Height);
  t.field("DegreesPerSecond", &OrbitCamera::DegreesPerSecond);
  t.field("Angle", &OrbitCamera::Angle);
}

TR_REFLECT(CameraCut) {
  t.field("Cameras", &CameraCut::Cameras);
  t.op("CutTo", &CameraCut::CutTo);
}

void OrbitCamera::Start() { Place(); }

void OrbitCamera::Update() {
  // The remainder keeps Angle within one turn, so float precision does not fade over a long stay:
  // 359.9 + 0.2 becomes 0.1.
  Angle = std::fmod(Angle + DegreesPerSecond * Time::deltaTime(), 360.0f);
  Place();
}

void OrbitCamera::Place() {
  const float a = glm::radians(Angle);
  // At Angle 0 the eye is at Target.z - Radius, at 90 at Target.x + Radius.
  const Vec3 eye = Target + Vec3(Radius * std::sin(a), Height, -Radius * std::cos(a));
  transform().setPosition(eye);
  const Vec3 to = Target - eye;
  const float yaw = glm::degrees(std::atan2(to.x, to.z));
  // Negated because positive pitch looks down: 2.5 above and 9 away gives about 15.5.
  const float pitch = -glm::degrees(std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)));
  transform().setRotation(QuatFromEuler(Vec3(pitch, yaw, 0.0f)));
}

void CameraCut::CutTo(int index) {
  for (size_t i = 0; i < Cameras.size(); ++i)
    if (Cameras[i]) Cameras[i]->SetActive(static_cast<int>(i) == index);
}

}  // namespace tr
