#pragma once
// Basic math and colour types shared by every platform header.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#define TR_CONCAT_INNER(a, b) a##b
#define TR_CONCAT(a, b) TR_CONCAT_INNER(a, b)

namespace tr {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;  // r, g, b, a in 0..1

// Euler angles are in degrees. The rotation is applied roll (z) first, then
// pitch (x), then yaw (y): q = yaw(y) * pitch(x) * roll(z). Positive y turns
// from +z towards +x; the world is y-up with +z forward.
Quat QuatFromEuler(const Vec3& degrees);
Vec3 EulerFromQuat(const Quat& q);

}  // namespace tr
