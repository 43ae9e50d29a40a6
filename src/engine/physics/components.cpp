// The physics components: their lifecycle hooks, queries and reflection.
#include <cmath>
#include <limits>

#include "engine/physics/physics_system.h"

namespace tr {

namespace {

phys::ForceMode ToPhys(ForceMode m) { return static_cast<phys::ForceMode>(static_cast<int>(m)); }

}  // namespace

// ---- Collider ------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const { return body_.get(); }

void Collider::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}

void Collider::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

Collider::~Collider() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

bool BoxCollider::Describe(const Vec3& scale, void* out) const {
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Box(glm::abs(size * scale) * 0.5f);
  return true;
}

bool SphereCollider::Describe(const Vec3& scale, void* out) const {
  Vec3 s = glm::abs(scale);
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Sphere(radius * std::max({s.x, s.y, s.z}));
  return true;
}

bool CapsuleCollider::Describe(const Vec3& scale, void* out) const {
  Vec3 s = glm::abs(scale);
  int axis = direction < 0 || direction > 2 ? 1 : direction;
  float along = s[axis];
  float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Capsule(radius * across, height * along, axis);
  return true;
}

bool MeshCollider::Describe(const Vec3& scale, void* out) const {
  if (vertices.empty()) return false;
  std::vector<Vec3> v;
  v.reserve(vertices.size());
  for (const Vec3& p : vertices) v.push_back(p * scale);
  auto& d = *static_cast<phys::ColliderDesc*>(out);
  if (convex || triangles.size() < 3) {
    d = phys::ColliderDesc::ConvexMesh(std::move(v));
    return true;
  }
  std::vector<uint32_t> idx;
  idx.reserve(triangles.size());
  for (int i : triangles) {
    if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
      Log("MeshCollider on " + gameObject()->name() + ": triangle index " + std::to_string(i) + " out of range");
      return false;
    }
    idx.push_back(static_cast<uint32_t>(i));
  }
  d = phys::ColliderDesc::TriangleMesh(std::move(v), std::move(idx));
  return true;
}

bool TerrainCollider::Describe(const Vec3& scale, void* out) const {
  constexpr int kMaxResolution = 4097;
  if (resolution < 2 || resolution > kMaxResolution ||
      heights.size() != static_cast<size_t>(resolution) * static_cast<size_t>(resolution)) {
    Log("TerrainCollider on " + gameObject()->name() + ": needs resolution (2.." + std::to_string(kMaxResolution) +
        ") squared heights, has resolution " + std::to_string(resolution) + " and " + std::to_string(heights.size()) +
        " heights");
    return false;
  }
  Vec3 cell(size.x * scale.x / (resolution - 1), size.y * scale.y, size.z * scale.z / (resolution - 1));
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Heightfield(resolution, resolution, heights, cell);
  return true;
}

float TerrainCollider::SampleHeight(float x, float z) const {
  return handle_ ? handle_->SampleHeight(x, z) : std::numeric_limits<float>::quiet_NaN();
}

TR_REFLECT(Collider) {
  t.field("isTrigger", &Collider::isTrigger);
  t.field("center", &Collider::center);
  t.field("friction", &Collider::friction);
}
TR_REFLECT(BoxCollider) { t.field("size", &BoxCollider::size); }
TR_REFLECT(SphereCollider) { t.field("radius", &SphereCollider::radius); }
TR_REFLECT(CapsuleCollider) {
  t.field("radius", &CapsuleCollider::radius);
  t.field("height", &CapsuleCollider::height);
  t.field("direction", &CapsuleCollider::direction);
}
TR_REFLECT(MeshCollider) {
  t.field("convex", &MeshCollider::convex);
  t.field("vertices", &MeshCollider::vertices);
  t.field("triangles", &MeshCollider::triangles);
}
TR_REFLECT(TerrainCollider) {
  t.field("resolution", &TerrainCollider::resolution);
  t.field("size", &TerrainCollider::size);
  t.field("heights", &TerrainCollider::heights);
}

// ---- Rigidbody -----------------------------------------------------------------

void Rigidbody::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}

void Rigidbody::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

Rigidbody::~Rigidbody() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

void Rigidbody::SetKinematic(bool k) {
  isKinematic = k;
  if (handle_) handle_->setKinematic(k);
}

void Rigidbody::SetCenterOfMass(const Vec3& local) {
  automaticCenterOfMass = false;
  centerOfMass = local;
  if (handle_) handle_->setCenterOfMass(local);
}

Vec3 Rigidbody::worldCenterOfMass() const {
  return handle_ ? handle_->worldCenterOfMass() : transform().TransformPoint(centerOfMass);
}
Vec3 Rigidbody::velocity() const { return handle_ ? handle_->velocity() : Vec3(0.0f); }
void Rigidbody::setVelocity(const Vec3& v) {
  if (handle_) handle_->setVelocity(v);
}
Vec3 Rigidbody::angularVelocity() const { return handle_ ? handle_->angularVelocity() : Vec3(0.0f); }
void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (handle_) handle_->setAngularVelocity(w);
}
Vec3 Rigidbody::GetPointVelocity(const Vec3& p) const { return handle_ ? handle_->GetPointVelocity(p) : Vec3(0.0f); }
void Rigidbody::AddForce(const Vec3& f, ForceMode m) {
  if (handle_ && !isKinematic) handle_->AddForce(f, ToPhys(m));
}
void Rigidbody::AddRelativeForce(const Vec3& f, ForceMode m) { AddForce(transform().rotation() * f, m); }
void Rigidbody::AddForceAtPosition(const Vec3& f, const Vec3& p, ForceMode m) {
  if (handle_ && !isKinematic) handle_->AddForceAtPosition(f, p, ToPhys(m));
}
void Rigidbody::AddTorque(const Vec3& t, ForceMode m) {
  if (handle_ && !isKinematic) handle_->AddTorque(t, ToPhys(m));
}
bool Rigidbody::IsSleeping() const { return handle_ && handle_->isSleeping(); }
void Rigidbody::WakeUp() {
  if (handle_) handle_->WakeUp();
}
void Rigidbody::MovePosition(const Vec3& p) { transform().setPosition(p); }
void Rigidbody::MoveRotation(const Quat& q) { transform().setRotation(q); }

TR_REFLECT(Rigidbody) {
  t.field("mass", &Rigidbody::mass);
  t.field("drag", &Rigidbody::drag);
  t.field("angularDrag", &Rigidbody::angularDrag);
  t.field("useGravity", &Rigidbody::useGravity);
  t.field("isKinematic", &Rigidbody::isKinematic);
  t.field("interpolation", &Rigidbody::interpolation);
  t.field("automaticCenterOfMass", &Rigidbody::automaticCenterOfMass);
  t.field("centerOfMass", &Rigidbody::centerOfMass);
  t.op("WakeUp", &Rigidbody::WakeUp);
}

// ---- ConfigurableJoint -----------------------------------------------------------

void ConfigurableJoint::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}
void ConfigurableJoint::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}
ConfigurableJoint::~ConfigurableJoint() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

TR_REFLECT(ConfigurableJoint) {
  t.field("connectedBody", &ConfigurableJoint::connectedBody);
  t.field("anchor", &ConfigurableJoint::localAnchor);
  t.field("axis", &ConfigurableJoint::axis);
  t.field("secondaryAxis", &ConfigurableJoint::secondaryAxis);
  t.field("autoConfigureConnectedAnchor", &ConfigurableJoint::autoConfigureConnectedAnchor);
  t.field("connectedAnchor", &ConfigurableJoint::connectedAnchor);
  t.field("configuredInWorldSpace", &ConfigurableJoint::configuredInWorldSpace);
  t.field("enableCollision", &ConfigurableJoint::enableCollision);
  t.field("xMotion", &ConfigurableJoint::xMotion);
  t.field("yMotion", &ConfigurableJoint::yMotion);
  t.field("zMotion", &ConfigurableJoint::zMotion);
  t.field("angularXMotion", &ConfigurableJoint::angularXMotion);
  t.field("angularYMotion", &ConfigurableJoint::angularYMotion);
  t.field("angularZMotion", &ConfigurableJoint::angularZMotion);
  t.field("linearLimit", &ConfigurableJoint::linearLimit);
  t.field("lowAngularXLimit", &ConfigurableJoint::lowAngularXLimit);
  t.field("highAngularXLimit", &ConfigurableJoint::highAngularXLimit);
  t.field("angularYLimit", &ConfigurableJoint::angularYLimit);
  t.field("angularZLimit", &ConfigurableJoint::angularZLimit);
}

// ---- WheelCollider --------------------------------------------------------------

void WheelCollider::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}
void WheelCollider::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}
WheelCollider::~WheelCollider() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

float WheelCollider::rpm() const { return handle_ ? handle_->rpm() : 0.0f; }
bool WheelCollider::isGrounded() const { return handle_ && handle_->isGrounded(); }

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  phys::WheelHit h;
  if (!handle_ || !handle_->GetGroundHit(&h)) return false;
  hit.point = h.point;
  hit.normal = h.normal;
  hit.forwardDir = h.forwardDir;
  hit.sidewaysDir = h.sidewaysDir;
  hit.force = h.force;
  hit.forwardSlip = h.forwardSlip;
  hit.sidewaysSlip = h.sidewaysSlip;
  hit.collider = h.collider ? static_cast<Collider*>(h.collider->userData) : nullptr;
  return true;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  if (!handle_) {
    position = transform().TransformPoint(center);
    rotation = transform().rotation();
    return;
  }
  handle_->GetWorldPose(&position, &rotation);
}

TR_REFLECT(WheelCollider) {
  t.field("center", &WheelCollider::center);
  t.field("radius", &WheelCollider::radius);
  t.field("suspensionDistance", &WheelCollider::suspensionDistance);
  t.field("suspensionSpring", &WheelCollider::suspensionSpring);
  t.field("mass", &WheelCollider::mass);
  t.field("forceAppPointDistance", &WheelCollider::forceAppPointDistance);
  t.field("forwardFriction", &WheelCollider::forwardFriction);
  t.field("sidewaysFriction", &WheelCollider::sidewaysFriction);
  t.field("motorTorque", &WheelCollider::motorTorque);
  t.field("brakeTorque", &WheelCollider::brakeTorque);
  t.field("steerAngle", &WheelCollider::steerAngle);
}

// ---- 2D -----------------------------------------------------------------------

void Collider2D::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}
void Collider2D::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}
Collider2D::~Collider2D() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

void BoxCollider2D::Shape(phys::Collider2D& c) const { c.size = size; }
void PolygonCollider2D::Shape(phys::Collider2D& c) const { c.points = points; }

TR_REFLECT(Collider2D) {
  t.field("isTrigger", &Collider2D::isTrigger);
  t.field("offset", &Collider2D::offset);
}
TR_REFLECT(BoxCollider2D) { t.field("size", &BoxCollider2D::size); }
TR_REFLECT(PolygonCollider2D) { t.field("points", &PolygonCollider2D::points); }

}  // namespace tr
