// The physics components: their lifecycle hooks, queries and reflection.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

#include "engine/physics/physics_system.h"
#include "platform/core/app.h"

namespace tr {

namespace {

// Converts by numeric value, so the two ForceMode enums must keep the same numbering.
phys::ForceMode ToPhys(ForceMode m) { return static_cast<phys::ForceMode>(static_cast<int>(m)); }

}  // namespace

// ---- Collider ------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const { return body_.get(); }

// Registration goes through the PhysicsSystem; when Get() returns null, enabling does nothing.
void Collider::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}

void Collider::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

// Covers a collider destroyed while it still has a handle. The derived part is already gone here,
// so a virtual call made on this object during Remove would no longer reach the derived Describe.
Collider::~Collider() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

// The descriptor takes half extents. The absolute value keeps them positive under a mirroring
// scale: size (2, 1, 4) with scale (-1, 2, 1) gives (1, 1, 2).
bool BoxCollider::Describe(const Vec3& scale, void* out) const {
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Box(glm::abs(size * scale) * 0.5f);
  return true;
}

bool SphereCollider::Describe(const Vec3& scale, void* out) const {
  // A sphere cannot stretch, so the largest absolute axis scale is applied to the radius: 0.5 with
  // scale (1, -3, 2) becomes 1.5.
  Vec3 s = glm::abs(scale);
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Sphere(radius * std::max({s.x, s.y, s.z}));
  return true;
}

bool CapsuleCollider::Describe(const Vec3& scale, void* out) const {
  Vec3 s = glm::abs(scale);
  // 0, 1 and 2 stand for x, y and z; a value outside that range falls back to y.
  int axis = direction < 0 || direction > 2 ? 1 : direction;
  float along = s[axis];
  // The height scales along the capsule's axis and the radius by the larger of the other two. With
  // direction 2, radius 0.5, height 2 and scale (1, 3, 2), the radius becomes 1.5 and the height
  // 4.
  float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Capsule(radius * across, height * along, axis);
  return true;
}

// Bakes the scale into a copy of the vertices, so the component's own arrays stay unscaled. False
// means that there is no usable shape and `out` was not written.
bool MeshCollider::Describe(const Vec3& scale, void* out) const {
  if (vertices.empty()) return false;
  std::vector<Vec3> v;
  v.reserve(vertices.size());
  for (const Vec3& p : vertices) v.push_back(p * scale);
  auto& d = *static_cast<phys::ColliderDesc*>(out);
  // With fewer than three indices there is no triangle to build, so the vertices become a convex
  // shape even when `convex` is off.
  if (convex || triangles.size() < 3) {
    d = phys::ColliderDesc::ConvexMesh(std::move(v));
    return true;
  }
  std::vector<uint32_t> idx;
  idx.reserve(triangles.size());
  for (int i : triangles) {
    // One bad index rejects the whole mesh, since it would refer to a vertex that does not exist.
    if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
      Log("MeshCollider on " + gameObject()->name() + ": triangle index " + std::to_string(i) + " out of range");
      return false;
    }
    idx.push_back(static_cast<uint32_t>(i));
  }
  d = phys::ColliderDesc::TriangleMesh(std::move(v), std::move(idx));
  return true;
}

namespace {
// `count` little-endian 32-bit floats from a file inside the content folder;
// empty with *why on a bad path, a short or long file or a value that is not finite.
std::vector<float> ReadHeightsFile(const std::string& rel, size_t count, std::string* why) {
  // `rel` must not be empty, because front() needs a character. The added slashes make ".." match
  // only as a whole path component: "a/../b" and ".." are refused, "a..b" is not. An embedded NUL
  // would cut the path short when the file is opened.
  if (rel.front() == '/' || rel.find('\0') != std::string::npos || ("/" + rel + "/").find("/../") != std::string::npos) {
    *why = "must be a path inside the content folder";
    return {};
  }
  std::ifstream in(App::contentPath() + "/" + rel, std::ios::binary);
  if (!in) {
    *why = "cannot open the file";
    return {};
  }
  std::vector<unsigned char> bytes(count * 4);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short file shows in gcount, a long one in peek still finding a byte after the expected end.
  // At resolution 33 the file must hold 1089 heights, exactly 4356 bytes.
  const bool full = in.gcount() == static_cast<std::streamsize>(bytes.size());
  if (!full || in.peek() != std::char_traits<char>::eof()) {
    *why = "needs " + std::to_string(count * 4) + " bytes (" + std::to_string(count) + " heights)" + (full ? ", is longer" : ", is shorter");
    return {};
  }
  std::vector<float> h(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* b = &bytes[i * 4];
    // Putting the value together from single bytes gives the same result whatever the machine's
    // byte order; memcpy then reinterprets the bits without an aliasing violation.
    const uint32_t bits = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    std::memcpy(&h[i], &bits, sizeof bits);
    if (!std::isfinite(h[i])) {
      *why = "height " + std::to_string(i) + " is not a finite number";
      return {};
    }
  }
  return h;
}
}  // namespace

// Builds the grid row by row, z outside and x inside, as fractions of size.y. The base is the
// height array, the file or flat ground, and the features are added on top. An empty result means
// failure, which is unambiguous because a valid grid has at least 2 x 2 values; the reason goes to
// `error` if it is not null.
std::vector<float> TerrainCollider::BuildHeights(std::string* error) const {
  constexpr int kMaxResolution = 4097;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::vector<float>{};
  };
  if (resolution < 2 || resolution > kMaxResolution)
    return fail("resolution must be 2.." + std::to_string(kMaxResolution) + ", is " + std::to_string(resolution));
  size_t n = static_cast<size_t>(resolution) * static_cast<size_t>(resolution);
  if (!heights.empty() && heights.size() != n)
    return fail("needs " + std::to_string(n) + " heights for resolution " + std::to_string(resolution) + ", has " +
                std::to_string(heights.size()));
  if (!heights.empty() && !heightsFile.empty()) return fail("has both heights and a heights file");
  // The negated comparisons also reject NaN. A negative size.y is allowed, but zero is not,
  // because feature heights are divided by it below.
  if (!(size.x > 0) || !(size.z > 0) || !std::isfinite(size.y) || size.y == 0)
    return fail("size must be positive in x and z and non-zero in y");
  std::vector<float> h;
  if (!heightsFile.empty()) {
    std::string why;
    h = ReadHeightsFile(heightsFile, n, &why);
    if (h.empty()) return fail("heights file \"" + heightsFile + "\": " + why);
  } else {
    h = heights.empty() ? std::vector<float>(n, 0.0f) : heights;
  }
  constexpr float kPi = 3.14159265f;
  for (const TerrainFeature& f : features) {
    // A feature that cannot be applied fails the whole terrain instead of being skipped, so a
    // misspelt kind shows up in the error.
    if (f.kind != "hill" && f.kind != "ramp" && f.kind != "bumps") return fail("unknown feature kind \"" + f.kind + "\"");
    Vec2 axis = f.to - f.from;
    float len = glm::length(axis);
    // The ramp divides by this length below, so its two ends must not coincide.
    if (f.kind == "ramp" && len < 1e-3f) return fail("a ramp needs distinct from and to");
    Vec2 dir = len > 0 ? axis / len : Vec2(1, 0);
    Vec2 lo = glm::min(f.from, f.to), hi = glm::max(f.from, f.to);
    for (int z = 0; z < resolution; ++z) {
      for (int x = 0; x < resolution; ++x) {
        // The samples run from corner to corner, so there is one interval fewer than samples: with
        // size.x 100 and resolution 5, x = 1 lies at 25 and x = 4 at 100. The y of this 2D point
        // is the terrain's z.
        Vec2 p(size.x * x / (resolution - 1), size.z * z / (resolution - 1));
        float add = 0.0f;
        if (f.kind == "hill") {
          float d = glm::length(p - f.center);
          // A raised cosine that is flat at the centre and meets the ground smoothly at the
          // radius. With height 4 and radius 10 it adds 4 at the centre, 2 at distance 5 and
          // nothing from 10 on.
          if (d < f.radius) add = f.height * 0.5f * (1.0f + std::cos(kPi * d / f.radius));
        } else if (f.kind == "ramp") {
          float along = glm::dot(p - f.from, dir);
          float across = std::fabs(dir.x * (p.y - f.from.y) - dir.y * (p.x - f.from.x));
          float half = f.width * 0.5f;
          // Full height across the ramp's width, then a linear fall to zero over another half
          // width on each side. With width 4 the factor is 1 up to 2 from the centre line, 0.5 at
          // 3 and 0 at 4. The lower bound on the divisor avoids dividing by zero for a ramp of no
          // width.
          float side = across <= half ? 1.0f : std::max(0.0f, 1.0f - (across - half) / std::max(half, 1e-3f));
          // Rises linearly from `from` to `to` and then stays at full height beyond `to`; nothing
          // is added behind `from`. With length 10 and height 3, the point 5 along gets 1.5.
          if (along > 0) add = f.height * std::min(along / len, 1.0f) * side;
        } else if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && f.spacing > 0) {
          // Bumps fill the axis-aligned rectangle between the two points. The waves are measured
          // from the terrain's corner, not from the rectangle's, so neighbouring areas with equal
          // spacing line up. With spacing 8 the point (2, 2) is a peak and (6, 2) a hollow.
          add = f.height * std::sin(2 * kPi * p.x / f.spacing) * std::sin(2 * kPi * p.y / f.spacing);
        }
        // Feature heights are in the units of size.y, the grid in fractions of it: 3 with size.y
        // 30 adds 0.1. Overlapping features add up.
        h[static_cast<size_t>(z) * resolution + x] += add / size.y;
      }
    }
  }
  return h;
}

bool TerrainCollider::Describe(const Vec3& scale, void* out) const {
  std::string err;
  std::vector<float> h = BuildHeights(&err);
  if (h.empty()) {
    Log("TerrainCollider on " + gameObject()->name() + ": " + err);
    return false;
  }
  // The grid holds fractions, so the y scale is the full height, while x and z are the distance
  // between samples. Size (100, 20, 100) at resolution 5 and scale 1 gives (25, 20, 25).
  Vec3 cell(size.x * scale.x / (resolution - 1), size.y * scale.y, size.z * scale.z / (resolution - 1));
  *static_cast<phys::ColliderDesc*>(out) = phys::ColliderDesc::Heightfield(resolution, resolution, std::move(h), cell);
  return true;
}

// NaN marks a terrain without a physics shape; since NaN compares unequal to itself, callers must
// test it with isnan.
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
  t.field("heightsFile", &TerrainCollider::heightsFile);
  t.field("features", &TerrainCollider::features);
}

// ---- Rigidbody -----------------------------------------------------------------

void Rigidbody::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Add(this);
}

void Rigidbody::OnDisable() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

// Only a body that still has a handle needs removing here.
Rigidbody::~Rigidbody() {
  if (handle_)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Remove(this);
}

// Updates the field as well as the live body, because the force methods below decide by the field.
void Rigidbody::SetKinematic(bool k) {
  isKinematic = k;
  if (handle_) handle_->setKinematic(k);
}

// Setting a centre by hand also turns the automatic one off, so that the flag and the stored value
// agree.
void Rigidbody::SetCenterOfMass(const Vec3& local) {
  automaticCenterOfMass = false;
  centerOfMass = local;
  if (handle_) handle_->setCenterOfMass(local);
}

// Without a handle this uses the stored centerOfMass, even while automaticCenterOfMass is set.
Vec3 Rigidbody::worldCenterOfMass() const {
  return handle_ ? handle_->worldCenterOfMass() : transform().TransformPoint(centerOfMass);
}
// While there is a handle the pose comes from the simulated body, which may differ from the
// transform; without one the transform is the only source.
Vec3 Rigidbody::position() const { return handle_ ? handle_->position() : transform().position(); }
Quat Rigidbody::rotation() const { return handle_ ? handle_->rotation() : transform().rotation(); }
Vec3 Rigidbody::velocity() const { return handle_ ? handle_->velocity() : Vec3(0.0f); }
void Rigidbody::setVelocity(const Vec3& v) {
  if (handle_) handle_->setVelocity(v);
}
Vec3 Rigidbody::angularVelocity() const { return handle_ ? handle_->angularVelocity() : Vec3(0.0f); }
void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (handle_) handle_->setAngularVelocity(w);
}
Vec3 Rigidbody::GetPointVelocity(const Vec3& p) const { return handle_ ? handle_->GetPointVelocity(p) : Vec3(0.0f); }
// Forces are dropped, not queued, while the body has no handle or is kinematic. The same holds for
// the other force and torque methods.
void Rigidbody::AddForce(const Vec3& f, ForceMode m) {
  if (handle_ && !isKinematic) handle_->AddForce(f, ToPhys(m));
}
// Only the transform's rotation is applied, so the object's scale does not change the strength of
// the force.
void Rigidbody::AddRelativeForce(const Vec3& f, ForceMode m) { AddForce(transform().rotation() * f, m); }
void Rigidbody::AddForceAtPosition(const Vec3& f, const Vec3& p, ForceMode m) {
  if (handle_ && !isKinematic) handle_->AddForceAtPosition(f, p, ToPhys(m));
}
void Rigidbody::AddTorque(const Vec3& t, ForceMode m) {
  if (handle_ && !isKinematic) handle_->AddTorque(t, ToPhys(m));
}
bool Rigidbody::IsSleeping() const { return handle_ && handle_->isSleeping(); }
bool Rigidbody::IsCaught() const { return handle_ && handle_->isCaught(); }
void Rigidbody::WakeUp() {
  if (handle_) handle_->WakeUp();
}
// Writes the transform and leaves the handle alone, whereas position() reads the handle when there
// is one.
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
  t.field("contactStiffness", &Rigidbody::contactStiffness);
  t.field("contactDamping", &Rigidbody::contactDamping);
  t.field("contactRebound", &Rigidbody::contactRebound);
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
  // The reflected name differs from the member's: data and tools that go through reflection must
  // say "anchor".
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

// On false `hit` keeps its old contents, so the result must be checked before it is read.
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
  // userData is untyped, so this cast is valid only if a Collider* was stored there, not a pointer
  // of a derived type.
  hit.collider = h.collider ? static_cast<Collider*>(h.collider->userData) : nullptr;
  return true;
}

// Without a handle the wheel is placed at its configured centre with the object's rotation, so
// neither suspension travel nor steering nor spin shows.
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
  t.field("rollInfluence", &WheelCollider::rollInfluence);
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

// Each shape hands over only its own geometry; the offset and trigger flag shared by both are not
// set here.
void BoxCollider2D::Shape(phys::Collider2D& c) const { c.size = size; }
void PolygonCollider2D::Shape(phys::Collider2D& c) const { c.points = points; }

TR_REFLECT(Collider2D) {
  t.field("isTrigger", &Collider2D::isTrigger);
  t.field("offset", &Collider2D::offset);
}
TR_REFLECT(BoxCollider2D) { t.field("size", &BoxCollider2D::size); }
TR_REFLECT(PolygonCollider2D) { t.field("points", &PolygonCollider2D::points); }

}  // namespace tr
