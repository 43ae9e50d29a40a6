#pragma once
// 3D and 2D physics as components: rigid bodies, colliders, the configurable
// joint and wheel colliders. The physics system steps them in the fixed step,
// moves the objects' transforms and delivers trigger and collision
// notifications to the components of the collider's object and of its rigid
// body's object (Component::OnTriggerEnter and friends). Notifications are per
// pair of colliders: a body with two colliders in a trigger hears two enters.
// Trigger stay comes every step; collision enter carries the other collider
// and the relative speed at first contact.
//
// Public fields are data (scene and template JSON set them by name) and may
// also be written at run time: the system applies changes before each step.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace tr {

namespace phys {
class Body;
class Collider;
class Joint;
class WheelCollider;
class Collider2D;
}  // namespace phys

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };
enum class RigidbodyInterpolation { None, Interpolate };
enum class ConfigurableJointMotion { Locked, Limited, Free };
TR_ENUM(RigidbodyInterpolation, "None", "Interpolate");
TR_ENUM(ConfigurableJointMotion, "Locked", "Limited", "Free");

class Rigidbody;

// ---- Colliders ------------------------------------------------------------------

// A collider's trigger switch, read and written as a bool. Its changes are
// counted, so that the physics system looks at its thousands of built
// colliders again only after one of them was switched.
class TriggerFlag {
 public:
  TriggerFlag(bool on = false) : on_(on) {}
  TriggerFlag(const TriggerFlag& other) : on_(other.on_) {}
  TriggerFlag& operator=(bool on) {
    if (on != on_) {
      on_ = on;
      ++changes_;
    }
    return *this;
  }
  TriggerFlag& operator=(const TriggerFlag& other) { return *this = other.on_; }
  operator bool() const { return on_; }
  // Switches of any collider so far.
  static uint64_t changes() { return changes_; }

 private:
  bool on_;
  static inline uint64_t changes_ = 0;
};

template <>
struct Codec<TriggerFlag> {
  static void Read(TriggerFlag& v, const Json& j, LoadContext& ctx) {
    bool on = false;
    Codec<bool>::Read(on, j, ctx);
    v = on;
  }
  static Json Write(const TriggerFlag& v, SaveContext& ctx) { return Codec<bool>::Write(static_cast<bool>(v), ctx); }
};

// Base of the 3D colliders. A collider belongs to the nearest Rigidbody on its
// object or a parent; without one it is static.
class Collider : public Component {
  TR_COMPONENT(Collider, Component)
  TriggerFlag isTrigger = false;
  Vec3 center{0.0f};  // shape offset in the object's local space
  float friction = 0.6f;

  // The rigid body it moves with; nullptr when static or not yet built.
  Rigidbody* attachedRigidbody() const;
  phys::Collider* handle() const { return handle_; }

  void OnEnable() override;
  void OnDisable() override;
  ~Collider() override;

 protected:
  friend class PhysicsSystem;
  // The shape in the object's local space, scaled by lossyScale.
  virtual bool Describe(const Vec3& lossyScale, void* descOut) const = 0;
  phys::Collider* handle_ = nullptr;
  Ref<Rigidbody> body_;
  bool appliedTrigger_ = false;
  bool watching_ = false;  // static: its transform is watched for moves
  int appliedLayer_ = -1;
  int builtIndex_ = -1;  // in the physics system's list of built colliders
  int listIndex_ = -1;   // in the physics system's list of registered colliders
  uint64_t poseVersion_ = ~0ull;
};

class BoxCollider : public Collider {
  TR_COMPONENT(BoxCollider, Collider)
  Vec3 size{1.0f};

 protected:
  bool Describe(const Vec3& lossyScale, void* descOut) const override;
};

class SphereCollider : public Collider {
  TR_COMPONENT(SphereCollider, Collider)
  float radius = 0.5f;

 protected:
  bool Describe(const Vec3& lossyScale, void* descOut) const override;
};

class CapsuleCollider : public Collider {
  TR_COMPONENT(CapsuleCollider, Collider)
  float radius = 0.5f;
  float height = 2.0f;  // including both caps
  int direction = 1;    // 0 x, 1 y, 2 z

 protected:
  bool Describe(const Vec3& lossyScale, void* descOut) const override;
};

// A mesh given as vertices and triangle indices. On a moving rigid body, or
// with convex set, it collides as the convex hull of its vertices.
class MeshCollider : public Collider {
  TR_COMPONENT(MeshCollider, Collider)
  bool convex = false;
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // three indices per triangle

 protected:
  bool Describe(const Vec3& lossyScale, void* descOut) const override;
};

// A shape that a terrain adds to its heights, in metres and terrain-local x, z:
//  "hill": a round hill of `height` at `center` with `radius`;
//  "ramp": rises by `height` from `from` to `to` across `width`, level beyond `to`;
//  "bumps": bumps of amplitude `height`, `spacing` apart, inside the box from..to.
struct TerrainFeature {
  std::string kind;
  Vec2 center{0.0f};
  float radius = 10.0f;
  Vec2 from{0.0f};
  Vec2 to{0.0f};
  float width = 10.0f;
  float spacing = 4.0f;
  float height = 1.0f;
};
template <>
struct StructFields<TerrainFeature> {
  static auto fields() {
    return std::make_tuple(StructField("kind", &TerrainFeature::kind), StructField("center", &TerrainFeature::center),
                           StructField("radius", &TerrainFeature::radius), StructField("from", &TerrainFeature::from),
                           StructField("to", &TerrainFeature::to), StructField("width", &TerrainFeature::width),
                           StructField("spacing", &TerrainFeature::spacing), StructField("height", &TerrainFeature::height));
  }
};

// Terrain heights: resolution x resolution samples, row by row along z, in
// units of size.y; the terrain spans size.x by size.z from the object's
// position towards +x and +z. Features are added on top of the heights (of
// zero heights when `heights` is empty and no `heightsFile` is named).
// `heightsFile` names a content file of the samples instead of listing them:
// resolution x resolution little-endian 32-bit floats in the same order, read
// when the collider is built (large terrains stay out of the scene text).
class TerrainCollider : public Collider {
  TR_COMPONENT(TerrainCollider, Collider)
  int resolution = 0;
  Vec3 size{100.0f, 1.0f, 100.0f};
  std::vector<float> heights;
  std::string heightsFile;
  std::vector<TerrainFeature> features;

  // Height of the surface at world (x, z); NaN outside the terrain or before it is built.
  float SampleHeight(float x, float z) const;
  // The samples the collider uses (heights plus features), in units of size.y;
  // empty when the data is inconsistent.
  std::vector<float> BuildHeights(std::string* error = nullptr) const;

 protected:
  bool Describe(const Vec3& lossyScale, void* descOut) const override;
};

// ---- Rigid body -----------------------------------------------------------------

class Rigidbody : public Component {
  TR_COMPONENT(Rigidbody, Component)
  float mass = 1.0f;
  float drag = 0.0f;          // linear damping
  float angularDrag = 0.05f;  // angular damping
  bool useGravity = true;
  bool isKinematic = false;
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  // Centre of mass in local space; used once automaticCenterOfMass is false.
  bool automaticCenterOfMass = true;
  Vec3 centerOfMass{0.0f};
  // Soft contacts (0: rigid): the body's shapes give like a spring of this
  // stiffness (N/m) and damping (N s/m) where they touch, so a crash stops it
  // over a distance and bounces it back instead of stopping it in one step.
  float contactStiffness = 0.0f;
  float contactDamping = 0.0f;
  // Share of the soft contact's spring that throws the body back (1: elastic,
  // like rubber; a crumple zone keeps most of its crush).
  float contactRebound = 1.0f;

  // Applied at once (the fields above also work, from the next step).
  void SetKinematic(bool kinematic);
  void SetCenterOfMass(const Vec3& local);
  Vec3 worldCenterOfMass() const;
  // The body's own pose in the simulation. With interpolation on, the transform
  // shows it during FixedUpdate, and a pose blended between the last two steps
  // from Update to drawing.
  Vec3 position() const;
  Quat rotation() const;

  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(const Vec3& w);
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;
  // Ignored while kinematic. Forces act during the next step.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  bool IsSleeping() const;
  void WakeUp();
  // Caught below the world's kill plane (see Physics::killPlaneHeight): at rest
  // there, out of the simulation, until it is moved (MovePosition, or a change
  // of its transform).
  bool IsCaught() const;
  // Teleports body and transform.
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

  phys::Body* handle() const { return handle_; }

  void OnEnable() override;
  void OnDisable() override;
  ~Rigidbody() override;

 private:
  friend class PhysicsSystem;
  phys::Body* handle_ = nullptr;
  uint64_t poseVersion_ = ~0ull;
  int depth_ = 0;
  bool rodeInHierarchy_ = false;  // carried by a body its transform hangs under, at the last step
  bool showsBlend_ = false;       // the transform shows an interpolated pose, not the simulated one
};

// ---- Configurable joint ------------------------------------------------------------

// Binds the Rigidbody of its object to connectedBody (or to the world when empty).
// Axes and anchors are in the object's local space, or world directions with
// configuredInWorldSpace. A change of connectedBody rebuilds the joint from the
// bodies' poses at that moment.
class ConfigurableJoint : public Component {
  TR_COMPONENT(ConfigurableJoint, Component)
  Ref<Rigidbody> connectedBody;
  Vec3 localAnchor{0.0f};  // "anchor" in data
  Vec3 axis{1.0f, 0.0f, 0.0f};
  Vec3 secondaryAxis{0.0f, 1.0f, 0.0f};
  bool autoConfigureConnectedAnchor = true;
  Vec3 connectedAnchor{0.0f};
  bool configuredInWorldSpace = false;
  bool enableCollision = false;
  ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
  float linearLimit = 0.0f;  // metres
  float lowAngularXLimit = -45.0f;  // degrees
  float highAngularXLimit = 45.0f;
  float angularYLimit = 45.0f;
  float angularZLimit = 45.0f;

  phys::Joint* handle() const { return handle_; }
  void OnEnable() override;
  void OnDisable() override;
  ~ConfigurableJoint() override;

 private:
  friend class PhysicsSystem;
  phys::Joint* handle_ = nullptr;
  Rigidbody* builtConnected_ = nullptr;
  bool builtWorldSpace_ = false;
};

// ---- Wheel collider ---------------------------------------------------------------

struct JointSpring {
  float spring = 35000.0f;
  float damper = 4500.0f;
  float targetPosition = 0.5f;
};

struct WheelFrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  float stiffness = 1.0f;
};

template <>
struct StructFields<JointSpring> {
  static auto fields() {
    return std::make_tuple(StructField("spring", &JointSpring::spring), StructField("damper", &JointSpring::damper),
                           StructField("targetPosition", &JointSpring::targetPosition));
  }
};
template <>
struct StructFields<WheelFrictionCurve> {
  static auto fields() {
    return std::make_tuple(StructField("extremumSlip", &WheelFrictionCurve::extremumSlip),
                           StructField("extremumValue", &WheelFrictionCurve::extremumValue),
                           StructField("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip),
                           StructField("asymptoteValue", &WheelFrictionCurve::asymptoteValue),
                           StructField("stiffness", &WheelFrictionCurve::stiffness));
  }
};

struct WheelHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  Vec3 forwardDir{0.0f};
  Vec3 sidewaysDir{0.0f};
  float force = 0.0f;
  float forwardSlip = 0.0f;
  float sidewaysSlip = 0.0f;
  Collider* collider = nullptr;
};

// A suspended wheel of the nearest Rigidbody on its object or a parent. The
// suspension runs along the object's -y from its position (+ center): fully
// compressed there, fully extended suspensionDistance lower.
class WheelCollider : public Component {
  TR_COMPONENT(WheelCollider, Component)
  Vec3 center{0.0f};
  float radius = 0.5f;
  float suspensionDistance = 0.3f;
  JointSpring suspensionSpring;
  float mass = 20.0f;
  float forceAppPointDistance = 0.0f;
  // Share of the tyre forces' lever about the centre of mass kept for body roll
  // and pitch (1: all of it, as the contact really is; 0: none).
  float rollInfluence = 0.1f;
  WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  float motorTorque = 0.0f;
  float brakeTorque = 0.0f;
  float steerAngle = 0.0f;  // degrees, positive to the right

  float rpm() const;
  bool isGrounded() const;
  bool GetGroundHit(WheelHit& hit) const;
  // Centre and rotation of the visible wheel.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  Rigidbody* attachedRigidbody() const { return body_.get(); }
  phys::WheelCollider* handle() const { return handle_; }

  void OnEnable() override;
  void OnDisable() override;
  ~WheelCollider() override;

 private:
  friend class PhysicsSystem;
  phys::WheelCollider* handle_ = nullptr;
  Ref<Rigidbody> body_;
};

// ---- Queries and settings -------------------------------------------------------

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
};

struct Physics {
  static constexpr int AllLayers = -1;
  // The kill plane: a dynamic body whose centre of mass falls below this height
  // is caught there (IsCaught), logged, and reported to the caught listeners,
  // so nothing falls for ever. By default (NaN) it lies 50 m below the lowest
  // static collider; "killPlaneHeight" in content "physics.json" or
  // setKillPlaneHeight sets it. -infinity when there is none (no static collider).
  static float killPlaneHeight();
  static void setKillPlaneHeight(float y);
  // Listeners hear of each body caught, in the step that catches it, after the
  // contact notifications. Returns an id for RemoveCaughtListener.
  static int AddCaughtListener(std::function<void(Rigidbody*)> listener);
  static void RemoveCaughtListener(int id);
  static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit = nullptr, float maxDistance = 1e6f,
                      int layerMask = AllLayers, bool hitTriggers = false);
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  static Vec3 gravity();
  static void setGravity(const Vec3& g);
};

// ---- 2D colliders --------------------------------------------------------------

// Base of the 2D colliders; they live in the plane of their objects' x and y
// (user-interface objects use their laid-out rectangle's centre). Only triggers
// report: OnTriggerEnter2D on both objects when outlines start to overlap.
class Collider2D : public Component {
  TR_COMPONENT(Collider2D, Component)
  bool isTrigger = false;
  Vec2 offset{0.0f};

  phys::Collider2D* handle() const { return handle_; }
  void OnEnable() override;
  void OnDisable() override;
  ~Collider2D() override;

 protected:
  friend class PhysicsSystem;
  virtual void Shape(phys::Collider2D& c) const = 0;
  phys::Collider2D* handle_ = nullptr;
};

class BoxCollider2D : public Collider2D {
  TR_COMPONENT(BoxCollider2D, Collider2D)
  Vec2 size{1.0f};

 protected:
  void Shape(phys::Collider2D& c) const override;
};

class PolygonCollider2D : public Collider2D {
  TR_COMPONENT(PolygonCollider2D, Collider2D)
  std::vector<Vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};

 protected:
  void Shape(phys::Collider2D& c) const override;
};

}  // namespace tr
