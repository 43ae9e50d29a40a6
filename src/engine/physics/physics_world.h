#pragma once
// The 3D physics world on Bullet: rigid bodies, colliders, triggers, layers,
// raycasts, configurable joints and wheel colliders. It is stepped one fixed
// step at a time and is deterministic: the same calls in the same order give
// bit-identical results.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class btCollisionObject;
class btRigidBody;
class btCollisionShape;
class btCompoundShape;
class btDiscreteDynamicsWorld;
class btGeneric6DofSpring2Constraint;
struct btDbvtNode;

namespace tr::phys {

using Vec3 = glm::vec3;
using Quat = glm::quat;

// A position and rotation; applied to a point as rotation first, then translation.
struct Pose {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

  Vec3 TransformPoint(const Vec3& p) const { return position + rotation * p; }
  Vec3 InverseTransformPoint(const Vec3& p) const { return glm::inverse(rotation) * (p - position); }
  Vec3 TransformDirection(const Vec3& d) const { return rotation * d; }
  Pose operator*(const Pose& local) const { return {TransformPoint(local.position), rotation * local.rotation}; }
  Pose Inverse() const {
    Quat inv = glm::inverse(rotation);
    return {inv * -position, inv};
  }
};

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };
enum class Interpolation { None, Interpolate };
enum class ColliderType { Box, Sphere, Capsule, ConvexMesh, TriangleMesh, Heightfield };
enum class JointMotion { Locked, Limited, Free };

constexpr int kLayerCount = 32;
constexpr uint32_t kAllLayers = 0xffffffffu;

class World;
class Body;
class Collider;
class Joint;
class WheelCollider;
struct WheelDesc;

struct ColliderDesc {
  ColliderType type = ColliderType::Box;
  Vec3 halfExtents{0.5f};  // box
  float radius = 0.5f;     // sphere, capsule
  float height = 2.0f;     // capsule: total height including both caps
  int direction = 1;       // capsule axis: 0 x, 1 y, 2 z
  std::vector<Vec3> vertices;     // convex mesh, triangle mesh
  std::vector<uint32_t> indices;  // triangle mesh, three per triangle
  // Heightfield: samplesX * samplesZ heights, row by row along z (index z * samplesX + x).
  // The field's local origin is its corner with the lowest x and z; sample (x, z)
  // sits at (x * cellSize.x, height * cellSize.y, z * cellSize.z).
  int samplesX = 0;
  int samplesZ = 0;
  std::vector<float> heights;
  Vec3 cellSize{1.0f};
  Pose localPose;  // relative to the body's frame, or to the world without a body
  bool isTrigger = false;
  int layer = 0;
  float friction = 0.6f;
  float restitution = 0.0f;
  void* userData = nullptr;

  static ColliderDesc Box(const Vec3& halfExtents, const Pose& pose = {});
  static ColliderDesc Sphere(float radius, const Pose& pose = {});
  static ColliderDesc Capsule(float radius, float height, int direction = 1, const Pose& pose = {});
  static ColliderDesc ConvexMesh(std::vector<Vec3> points, const Pose& pose = {});
  static ColliderDesc TriangleMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices, const Pose& pose = {});
  static ColliderDesc Heightfield(int samplesX, int samplesZ, std::vector<float> heights, const Vec3& cellSize,
                                  const Pose& pose = {});
};

// A shape in the world. Without a body it is static; on a body it moves with it.
class Collider {
 public:
  uint32_t id() const { return id_; }
  ColliderType type() const { return desc_.type; }
  Body* body() const { return body_; }
  World* world() const { return world_; }
  const ColliderDesc& desc() const { return desc_; }
  bool isTrigger() const { return desc_.isTrigger; }
  void setTrigger(bool trigger);
  int layer() const { return desc_.layer; }
  void setLayer(int layer);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const Pose& localPose() const { return desc_.localPose; }
  void setLocalPose(const Pose& pose);
  Pose worldPose() const;
  // Teleports a collider without a body.
  void setWorldPose(const Pose& pose);
  // Heightfield only: the height of the surface at world (x, z), NaN outside.
  float SampleHeight(float x, float z) const;
  // Its own collision object (a static collider or a trigger), nullptr for a
  // solid shape on a body, which is part of the body's.
  btCollisionObject* bullet() const { return inWorld_ ? object_.get() : nullptr; }
  void* userData = nullptr;

 private:
  friend class World;
  friend class Body;
  Collider() = default;
  World* world_ = nullptr;
  Body* body_ = nullptr;
  uint32_t id_ = 0;
  ColliderDesc desc_;
  bool enabled_ = true;
  Vec3 shapeOffset_{0.0f};  // from the collider's pose to the Bullet shape's origin
  std::unique_ptr<btCollisionShape> shape_;
  std::shared_ptr<void> meshData_;              // vertex arrays the shape points into
  std::unique_ptr<btCollisionObject> object_;  // static colliders and triggers
  bool inWorld_ = false;
  size_t slot_ = 0;  // in the world's colliders_
  btDbvtNode* rayLeaf_ = nullptr;  // a static solid's place in the world's tree for rays
  // Heightfield: the highest sample of each block of kHeightBlock x kHeightBlock
  // cells (its edge samples included), row by row along z.
  static constexpr int kHeightBlock = 8;
  std::vector<float> blockTops_;
  int blocksX_ = 0;
  void BuildBlockTops();
  // Heightfield: whether no part of its surface comes within `clearance` of
  // the world box lo..hi (the box lies above it, or beside it).
  bool ClearOf(const Vec3& lo, const Vec3& hi, float clearance) const;
};

struct BodyDesc {
  float mass = 1.0f;
  Pose pose;
  bool kinematic = false;
  bool useGravity = true;
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;
  Interpolation interpolation = Interpolation::None;
  void* userData = nullptr;
};

class Body {
 public:
  uint32_t id() const { return id_; }
  World* world() const { return world_; }

  // The body's frame (the pose of the object it drives) after the last step.
  Pose pose() const;
  Vec3 position() const { return pose().position; }
  Quat rotation() const { return pose().rotation; }
  // Teleports: no velocity results from the move.
  void setPose(const Pose& pose);
  // Kinematic bodies: moves to the pose during the next step, pushing dynamic bodies on the way.
  void MovePose(const Pose& pose);
  // For rendering between fixed steps: alpha 0 is the previous step, 1 the last one.
  Pose interpolatedPose(float alpha) const;

  float mass() const { return mass_; }
  void setMass(float mass);
  float linearDamping() const { return linearDamping_; }
  void setLinearDamping(float d) { linearDamping_ = d < 0 ? 0 : d; }
  float angularDamping() const { return angularDamping_; }
  void setAngularDamping(float d) { angularDamping_ = d < 0 ? 0 : d; }
  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool kinematic);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool g);
  Interpolation interpolation() const { return interpolation_; }
  void setInterpolation(Interpolation i) { interpolation_ = i; }
  // Centre of mass in the body's local space. Until set, it is the volume-weighted
  // centre of the body's solid colliders.
  Vec3 centerOfMass() const { return com_; }
  void setCenterOfMass(const Vec3& local);
  // Soft contacts: stiffness (N/m) and damping (N s/m) of the body's shapes where
  // they touch anything; a stiffness of 0 keeps them rigid. Rebound: the share of
  // the spring that acts on the speed (1: elastic, it bounces back; less: a
  // crumple zone that mostly stays crushed, only pushed out of what it hit).
  void setContactSoftness(float stiffness, float damping, float rebound = 1.0f);
  float contactRebound() const { return contactRebound_; }
  bool hasSoftContacts() const { return contactStiffness_ > 0; }
  void ResetCenterOfMass();
  Vec3 worldCenterOfMass() const;

  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // radians per second, world space
  void setAngularVelocity(const Vec3& w);
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  // Ignored by kinematic bodies. Forces last for the next step only.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

  // Asleep: not simulated (at rest, carried at rest by the body it lies on, or
  // caught below the world).
  bool isSleeping() const;
  // Wakes it; a carried body is let go and counts as disturbed.
  void WakeUp();
  // Carried: at rest on another body (the carrier) and moved with it, out of
  // the simulation until disturbed (see World).
  bool isCarried() const { return carrier_ != nullptr; }
  Body* carrier() const { return carrier_; }
  // Caught by the world's kill plane: stopped and out of the simulation until setPose.
  bool isCaught() const { return caught_; }

  const std::vector<Collider*>& colliders() const { return colliders_; }
  const std::vector<WheelCollider*>& wheels() const { return wheels_; }
  void* userData = nullptr;

  btRigidBody* bullet() const { return rb_.get(); }

 private:
  friend class World;
  friend class Collider;
  friend class Joint;
  friend class WheelCollider;
  Body() = default;
  void Rebuild();
  void ApplyMassProps();
  // Lets go of it when carried and restarts its count of steps at rest.
  void Disturb();
  Vec3 AutoCenterOfMass() const;
  World* world_ = nullptr;
  uint32_t id_ = 0;
  float mass_ = 1.0f;
  float linearDamping_ = 0.0f;
  float angularDamping_ = 0.05f;
  bool kinematic_ = false;
  bool useGravity_ = true;
  Interpolation interpolation_ = Interpolation::None;
  Vec3 com_{0.0f};
  bool comSet_ = false;
  void ApplyContactSoftness();
  float contactStiffness_ = 0.0f;
  float contactDamping_ = 0.0f;
  float contactRebound_ = 1.0f;
  // The last pose() and the bits of the Bullet transform and centre of mass
  // it came from: asked many times a step, it is worked out again only after
  // either changed.
  mutable float poseKey_[16] = {};
  mutable Vec3 poseCom_{0.0f};
  mutable Pose poseCached_;
  mutable bool poseKnown_ = false;
  Pose prevPose_;
  Pose currPose_;
  // Motion at the start of the last step, for the relative speed of new contacts.
  Vec3 stepVel_{0.0f};
  Vec3 stepAngVel_{0.0f};
  Vec3 stepCom_{0.0f};
  Vec3 PreStepPointVelocity(const Vec3& p) const { return stepVel_ + glm::cross(stepAngVel_, p - stepCom_); }
  std::unique_ptr<btRigidBody> rb_;
  std::unique_ptr<btCompoundShape> compound_;
  std::vector<Collider*> colliders_;
  std::vector<Collider*> solids_;  // the compound's children, in child order
  std::vector<WheelCollider*> wheels_;
  std::vector<Joint*> joints_;
  uint32_t layerBits_ = 0;    // layers of the solid colliders
  uint32_t collideBits_ = 0;  // layers those collide with
  bool inWorld_ = false;
  bool dirty_ = true;
  bool caught_ = false;
  // Carrying: a body at rest on this one leaves the simulation and rides on it
  // (its mass and inertia added to this body's, its weight's torque applied).
  Body* carrier_ = nullptr;
  Pose carriedLocal_;           // its frame in the carrier's frame
  float holdLimit_ = 0.0f;      // the friction or tipping ratio at which it starts to slide
  float slip_ = 0.0f;           // how fast it would slide on its carrier by now (m/s)
  std::vector<Body*> carried_;  // what this body carries
  Vec3 loadLo_{0.0f}, loadHi_{0.0f};  // world bounds round what it carries, where they were last placed
  Vec3 baseInertia_{0.0f};      // of its own colliders
  // This step's support (kept at the root of the body's group of riders): the
  // single other body the group touches, unless it touches several or static
  // ground (restMixed_).
  Body* restOn_ = nullptr;
  bool restMixed_ = false;
  bool grounded_ = false;       // touches static ground this step
  int restSteps_ = 0;           // consecutive steps at rest on restOn_
  int carryIndex_ = 0;          // in the world's body list, for CarryResting
  Vec3 lastVel_{0.0f}, lastAngVel_{0.0f};  // after the last step
  Vec3 prevVel_{0.0f}, prevAngVel_{0.0f};  // after the one before
  Vec3 accel_{0.0f}, angAccel_{0.0f};  // over the last step
};

// Configurable joint: constrains a body to a connected body or to the world,
// with a motion setting per linear and angular axis.
struct JointDesc {
  Body* body = nullptr;
  Body* connectedBody = nullptr;  // nullptr: the world
  Vec3 anchor{0.0f};              // in the body's local space
  Vec3 axis{1.0f, 0.0f, 0.0f};    // primary axis (joint x)
  Vec3 secondaryAxis{0.0f, 1.0f, 0.0f};  // joint y
  bool autoConfigureConnectedAnchor = true;
  Vec3 connectedAnchor{0.0f};  // in the connected body's space (world space without one)
  // With configuredInWorldSpace the axes are world directions, read when the joint is built.
  bool configuredInWorldSpace = false;
  std::array<JointMotion, 6> motion{JointMotion::Locked, JointMotion::Locked, JointMotion::Locked,
                                     JointMotion::Locked, JointMotion::Locked, JointMotion::Locked};
  float linearLimit = 0.0f;            // metres, symmetric
  float lowAngularXLimit = -45.0f;     // degrees
  float highAngularXLimit = 45.0f;
  float angularYLimit = 45.0f;         // degrees, symmetric
  float angularZLimit = 45.0f;
  bool enableCollision = false;
};

class Joint {
 public:
  enum Axis { X = 0, Y, Z, AngularX, AngularY, AngularZ };
  Body* body() const { return desc_.body; }
  Body* connectedBody() const { return desc_.connectedBody; }
  void setConnectedBody(Body* b);
  JointMotion motion(int axis) const { return desc_.motion[axis]; }
  void setMotion(int axis, JointMotion m);
  const JointDesc& desc() const { return desc_; }
  // Replaces the whole configuration; the joint rebuilds from the bodies' current poses.
  void Configure(const JointDesc& d);
  bool configuredInWorldSpace() const { return desc_.configuredInWorldSpace; }
  void setConfiguredInWorldSpace(bool w);
  void setLimits(float linear, float lowX, float highX, float y, float z);
  void* userData = nullptr;

 private:
  friend class World;
  friend class Body;
  Joint() = default;
  void Build();
  void ApplyLimits();
  void SyncFrames();
  void Remove();
  World* world_ = nullptr;
  JointDesc desc_;
  Pose frameBody_;       // joint frame in the body's frame
  Pose frameConnected_;  // in the connected body's frame, or the world
  std::unique_ptr<btGeneric6DofSpring2Constraint> c_;
  bool dirty_ = true;
};

struct WorldSettings {
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  float fixedDeltaTime = 0.02f;
  int solverIterations = 10;
};

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
  Body* body() const { return collider ? collider->body() : nullptr; }
};

enum class ContactPhase { Enter, Stay, Exit };

struct TriggerEvent {
  ContactPhase phase;
  Collider* trigger;
  Collider* other;
};

struct CollisionEvent {
  ContactPhase phase;  // Enter or Exit
  Collider* a;
  Collider* b;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};            // pointing from b towards a
  Vec3 relativeVelocity{0.0f};  // velocity of a minus velocity of b at the contact
  float relativeSpeed = 0.0f;
};

// A body at rest on another moving body (cargo on a trailer) is carried: for
// kCarrySteps steps it touched only that body (or bodies resting on it) and
// moved with it, and the friction and tipping it rests with hold it with a
// margin. It then leaves the simulation and rides on the carrier, costing
// next to nothing. It is let go, with the carrier's motion, when the force
// that holds it in place would pass what its contact can give (a hard stop,
// a steep slope, a bump that throws it up), when another body comes near it,
// or when it is woken, pushed, moved or changed.
class World {
 public:
  static constexpr int kCarrySteps = 15;
  explicit World(const WorldSettings& settings = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Body* CreateBody(const BodyDesc& desc);
  void DestroyBody(Body* body);  // with its colliders, wheels and joints
  Collider* CreateCollider(const ColliderDesc& desc, Body* body = nullptr);
  void DestroyCollider(Collider* c);
  Joint* CreateJoint(const JointDesc& desc);
  void DestroyJoint(Joint* j);
  WheelCollider* CreateWheel(Body* body, const WheelDesc& desc);
  void DestroyWheel(WheelCollider* w);

  // One fixed step: wheels, damping, simulation, then contact events.
  void Step();
  float fixedDeltaTime() const { return settings_.fixedDeltaTime; }
  void setFixedDeltaTime(float dt) { settings_.fixedDeltaTime = dt > 0 ? dt : settings_.fixedDeltaTime; }
  Vec3 gravity() const { return settings_.gravity; }
  void setGravity(const Vec3& g);
  uint64_t stepCount() const { return steps_; }

  // Closest hit along a ray; triggers are skipped unless hitTriggers. `ignore`'s colliders are skipped.
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit* hit,
               uint32_t layerMask = kAllLayers, bool hitTriggers = false, const Body* ignore = nullptr) const;

  // Layer collision matrix (all pairs collide at first).
  void SetLayerCollision(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;
  uint32_t LayerMask(int layer) const;

  // Events of the last step, in a stable order (by collider ids; exits first, then enters, then stays).
  const std::vector<TriggerEvent>& triggerEvents() const { return triggerEvents_; }
  const std::vector<CollisionEvent>& collisionEvents() const { return collisionEvents_; }

  // The kill plane: a dynamic body whose centre of mass falls below it is
  // caught there (stopped, out of the simulation until moved) and listed in
  // caughtBodies() for that step. NaN (the default) puts it kKillMargin below
  // the lowest static collider; without static colliders there is none.
  static constexpr float kKillMargin = 50.0f;
  void setKillPlaneHeight(float y);
  float killPlaneHeight();  // the plane in effect; -infinity when there is none
  const std::vector<Body*>& caughtBodies() const { return caughtList_; }

  const std::vector<Body*>& bodies() const { return bodyList_; }
  btDiscreteDynamicsWorld* bullet() const;

 private:
  friend class Body;
  friend class Collider;
  friend class Joint;
  friend class WheelCollider;
  struct Impl;
  void Attach(Collider* c);
  void Detach(Collider* c);
  // Adds a collider's own collision object (static colliders, triggers) in its
  // filter group; RemoveObject takes it out again.
  void AddObject(Collider* c);
  void RemoveObject(Collider* c);
  // Static objects rest (no pairs with resting bodies, no bounds updates); one that
  // appears or moves is active for the next step, so resting bodies notice it.
  void WakeStatic(Collider* c);
  // Moves a body's triggers with it while it is awake; they rest while it sleeps.
  void SyncTriggers(Body* b);
  void MarkAllDirty();
  void CatchFallen();
  // Carrying (see the class comment).
  Vec3 SupportForce(const Body* b, const Body* carrier) const;
  float HoldRatio(const Body* b, const Body* carrier) const;
  // up: the carrier's up direction.
  bool Slipping(Body* b, const Body* carrier, const Vec3& up) const;
  void Carry(Body* b, Body* carrier);
  // With `slipped`, its support gave way during the last step: it keeps the
  // carrier's motion from before that step.
  void Release(Body* b, bool slipped = false);
  void ReleaseAll(Body* carrier);
  void PlaceCarried(Body* b);
  void PlaceCarried(Body* b, const Pose& carrier);  // the carrier's pose() given
  bool Near(Body* x, Body* b, float reach) const;
  void UpdateCarried();
  // Grows the carrier's load bounds by what b's shapes cover now.
  void AddToLoadBounds(Body* s, const Body* b);
  void CarryResting();
  bool Rider(const Body* b) const;
  std::vector<int> union_;               // CarryResting's scratch: riders' sets
  std::vector<std::pair<int, Body*>> touches_;  // a rider and a non-rider body it touches
  void CollectEvents();
  void ForgetCollider(const Collider* c);
  std::unique_ptr<Impl> impl_;
  WorldSettings settings_;
  std::array<uint32_t, kLayerCount> matrix_;
  uint64_t steps_ = 0;
  bool refilter_ = false;
  uint32_t nextId_ = 1;
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<Body*> bodyList_;
  // Destroyed colliders leave an empty slot (the others keep their order),
  // closed up once the empty ones are half of the list.
  std::vector<std::unique_ptr<Collider>> colliders_;
  size_t emptySlots_ = 0;
  std::vector<std::unique_ptr<WheelCollider>> wheelStore_;
  std::vector<std::unique_ptr<Joint>> joints_;
  float killPlane_ = std::numeric_limits<float>::quiet_NaN();
  float floor_ = 0.0f;  // lowest static collider, while floorKnown_
  bool floorKnown_ = false;
  std::vector<Body*> caughtList_;
  std::vector<uint32_t> wokenStatics_;  // collider ids, put back to rest after the next step
  std::vector<TriggerEvent> triggerEvents_;
  std::vector<CollisionEvent> collisionEvents_;
  // Touching pairs of colliders, sorted by key (lower id << 32 | higher id);
  // the last step's are merged with this step's to find enters and exits.
  struct Contact {
    uint64_t key = 0;
    Collider* a = nullptr;  // the lower id
    Collider* b = nullptr;
    bool trigger = false;
    Vec3 point{0.0f}, normal{0.0f}, relVel{0.0f};
  };
  std::vector<Contact> pairs_;
  std::vector<Contact> now_, merged_;
  std::vector<TriggerEvent> enters_, stays_;
  std::vector<CollisionEvent> collisionEnters_;
  std::map<uint32_t, Collider*> colliderById_;
};

}  // namespace tr::phys
