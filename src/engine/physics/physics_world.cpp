/*
 * Runs the rigid-body world on Bullet. A body's solid colliders become children of its one
 * compound shape, while triggers and colliders without a body are collision objects of their own.
 * Changes to shapes, mass or layers mark bodies and joints dirty; Step then rebuilds bodies,
 * builds joints, lets wheels push, applies drag and load torque, advances Bullet once, and turns
 * the contact manifolds into events. A body that rests long enough on another moving one is taken
 * out of the simulation and carried: its mass is folded into the carrier until it slips, is hit or
 * is touched by a setter. Poses here are body frames, whereas Bullet's transforms sit at the
 * centre of mass, so conversions go through com_.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btAabbUtil2.h>

#include "engine/physics/bt_convert.h"
#include "engine/physics/trigger_overlap.h"
#include "engine/physics/wheel_collider.h"

namespace tr::phys {

namespace {

// Stored as a Bullet object's user index, this tells which type its user pointer may be cast to:
// Body for this value, Collider for the next. A void pointer cast to the wrong one would go
// unnoticed, so a new cast has to test the index first.
constexpr int kTagBody = 1;
constexpr int kTagCollider = 2;
// Bullet keeps contact points while two shapes are still slightly apart. A solid pair counts as
// touching up to this separation, both for events and for resting; a trigger pair has to overlap,
// with a distance of 0 or less.
constexpr float kCollisionContactDistance = 0.01f;
constexpr int kTyreIterations = 6;

// Child shapes of compounds are filtered by their colliders' layers.
bool ChildShapePair(const btCollisionShape* s0, const btCollisionShape* s1) {
  // The user pointer is the collider that CreateCollider stored on the shape. The callback is one
  // global for the process, so the layer matrix is reached through the colliders. A shape without
  // a collider, or a pair from two worlds, has no common matrix to ask and is let through.
  auto* c0 = static_cast<const Collider*>(s0->getUserPointer());
  auto* c1 = static_cast<const Collider*>(s1->getUserPointer());
  if (!c0 || !c1 || c0->world() != c1->world()) return true;
  return c0->world()->LayersCollide(c0->layer(), c1->layer());
}

// A layer is used as a bit position in 32-bit masks and as an index into matrix_, so a number
// outside the range must be turned away before either use.
bool ValidLayer(int l) { return l >= 0 && l < kLayerCount; }

// The weight of a collider in AutoCenterOfMass. The capsule's height runs from tip to tip: with
// radius 0.5 and height 2 the cylinder is 1 long, and the volume is 0.785 + 0.524 = 1.309. A
// height below twice the radius leaves a plain sphere.
float ShapeVolume(const Collider& c) {
  const ColliderDesc& d = c.desc();
  constexpr float kPi = 3.14159265f;
  switch (d.type) {
    case ColliderType::Box: return 8.0f * d.halfExtents.x * d.halfExtents.y * d.halfExtents.z;
    case ColliderType::Sphere: return 4.0f / 3.0f * kPi * d.radius * d.radius * d.radius;
    case ColliderType::Capsule: {
      float cyl = std::max(0.0f, d.height - 2.0f * d.radius);
      return kPi * d.radius * d.radius * cyl + 4.0f / 3.0f * kPi * d.radius * d.radius * d.radius;
    }
    case ColliderType::ConvexMesh: {
      // A hull counts with the volume of its vertices' bounding box, which is more than it really
      // fills: a tetrahedron with corners at the origin and 1 along each axis has a volume of 1/6
      // but weighs 1 here.
      if (d.vertices.empty()) return 0.0f;
      Vec3 lo = d.vertices[0], hi = d.vertices[0];
      for (const Vec3& v : d.vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
      }
      Vec3 e = hi - lo;
      return e.x * e.y * e.z;
    }
    // Triangle meshes and heightfields weigh nothing, so they do not move the automatic centre of
    // mass.
    default: return 0.0f;
  }
}

// The matching point for ShapeVolume, in the body's frame. Hull vertices may lie anywhere around
// their local origin, so the middle of their bounds is taken; boxes, spheres and capsules are
// symmetric about their own pose.
Vec3 ShapeCentre(const Collider& c) {
  const ColliderDesc& d = c.desc();
  if (d.type == ColliderType::ConvexMesh && !d.vertices.empty()) {
    Vec3 lo = d.vertices[0], hi = d.vertices[0];
    for (const Vec3& v : d.vertices) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    return d.localPose.TransformPoint((lo + hi) * 0.5f);
  }
  return d.localPose.position;
}

// The index array points straight into the two vectors, so neither may grow once it is made, and
// the whole struct has to outlive the Bullet shape built on it. The collider holds it in meshData_
// for that.
struct MeshData {
  std::vector<float> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
};

// Bullet pushes a deep contact apart in a separate position pass (split
// impulse) that leaves the bodies' velocities alone, so a rigid contact that
// has sunk in does not fly apart. A soft contact (a body with contact stiffness:
// a jeep's bumpers and crumple zone) sinks in by design, and with that pass
// alone its spring would only move the body out: it would stop dead against a
// wall. The soft body's rebound share of the spring acts on the velocity, as an
// elastic spring's does; the rest (what stays crushed) still only moves it out.
class SoftSpringSolver : public btSequentialImpulseConstraintSolver {
 protected:
  void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override {
    // The base class fills the contact pool, so the shares can be moved only after it has run.
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
    for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i) {
      btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
      const auto* point = static_cast<const btManifoldPoint*>(c.m_originalContactPoint);
      // A zero m_rhsPenetration means Bullet put no depth correction of this contact into the
      // split pass, so there is nothing to share out. The stiffness flag is absent on rigid
      // contacts, including those from which SoftOnlyAgainstFixed has taken it.
      if (!point || !(point->m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) || c.m_rhsPenetration == 0) continue;
      const Body* soft = nullptr;
      for (int id : {c.m_solverBodyIdA, c.m_solverBodyIdB}) {
        const btRigidBody* rb = m_tmpSolverBodyPool[id].m_originalBody;
        // The solver's fixed body, which stands for statics, has no original body. Should both
        // sides be soft, the second one's rebound is used.
        if (!rb || rb->getUserIndex() != kTagBody) continue;
        const auto* body = static_cast<const Body*>(rb->getUserPointer());
        if (body && body->hasSoftContacts()) soft = body;
      }
      if (!soft) continue;
      // With a rebound of 0.3 and a penetration term of 10, 3 goes into the velocity part and 7
      // stays in the position pass. The sum is unchanged: 0 leaves Bullet's behaviour alone, 1
      // makes the spring fully elastic.
      const btScalar share = soft->contactRebound();
      c.m_rhs += share * c.m_rhsPenetration;
      c.m_rhsPenetration *= btScalar(1) - share;
    }
  }
};

// Bullet's pools of contact manifolds and collision algorithms, made up front
// and touched whole: 4096 of each by default (4.4 MB a world). A drive holds a
// few hundred pairs at most; past the pools Bullet takes them from the heap.
btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 1024;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
  return info;
}

}  // namespace

// Holds the Bullet world and the parts it is made from. Member order matters: dynamics takes the
// addresses of the dispatcher, broadphase, solver and configuration, so they stand before it, are
// built first and destroyed last. The struct is itself the broadphase's pair filter, set in
// World's constructor.
struct World::Impl : public btOverlapFilterCallback {
  World* world = nullptr;
  btDefaultCollisionConfiguration config{PoolSizes()};
  TriggerDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  SoftSpringSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  // Stands in for the compound while a body has no solid colliders, as Bullet needs some shape on
  // every rigid body.
  btEmptyShape emptyShape;
  // The static solids by their bounds, for the rays that pass triggers by (a
  // wheel's, the camera's). The broadphase's tree holds the scenery's huge
  // trigger volumes as well, whose bounds swell the nodes that every short
  // ray then has to walk through; the bodies are few and tried one by one.
  btDbvt raySolids;
  void PlaceForRays(Collider* c) {
    // The bounds are those of the broadphase proxy, so the proxy must exist and be up to date
    // before this is called. Moving an existing leaf is not counted as a change; only insertions
    // and removals bring a rebuild nearer.
    const btBroadphaseProxy* p = c->object_->getBroadphaseHandle();
    if (!p) return;
    btDbvtVolume v = btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax);
    if (c->rayLeaf_) {
      raySolids.update(c->rayLeaf_, v);
    } else {
      c->rayLeaf_ = raySolids.insert(v, c);
      ++rayChanges;
    }
  }
  void ForgetForRays(Collider* c) {
    if (!c->rayLeaf_) return;
    raySolids.remove(c->rayLeaf_);
    // Cleared so that a later move does not update a node that is gone and a later AddObject
    // inserts a new one. Triggers have no leaf and return above.
    c->rayLeaf_ = nullptr;
    ++rayChanges;
  }
  // Leaves put in one by one make a loose tree; once many came or went (a
  // scene, a cell of scenery) it is built again from the top before a ray.
  int rayChanges = 0;
  void TidyForRays() {
    // A rebuild waits for at least 16 changes and at least an eighth of the leaves: with 1000
    // solids it takes 125 changes, with 100 it takes 16. The rebuild keeps the leaf nodes
    // themselves, so the colliders' rayLeaf_ pointers stay good.
    if (rayChanges < 16 || rayChanges * 8 < raySolids.m_leaves) return;
    raySolids.optimizeTopDown(8);
    rayChanges = 0;
  }

  struct Info {
    Body* body = nullptr;
    uint32_t layers = 0;
    uint32_t collides = 0;
    bool trigger = false;
  };

  // For a body both masks are unions over its solid colliders, as Rebuild last gathered them; the
  // exact pairs of children are sorted out later by ChildShapePair. A trigger on a body reports
  // its own layer along with that body. An object with neither tag gets empty masks and so pairs
  // with nothing.
  Info Describe(const btCollisionObject* o) const {
    Info i;
    if (o->getUserIndex() == kTagBody) {
      i.body = static_cast<Body*>(o->getUserPointer());
      i.layers = i.body->layerBits_;
      i.collides = i.body->collideBits_;
    } else if (o->getUserIndex() == kTagCollider) {
      auto* c = static_cast<Collider*>(o->getUserPointer());
      i.body = c->body();
      i.layers = 1u << c->layer();
      i.collides = world->LayerMask(c->layer());
      i.trigger = c->isTrigger();
    }
    return i;
  }

  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    // Bullet's own filter groups first: static against static never pairs.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    Info a = Describe(o0), b = Describe(o1);
    // Keeps a body's own triggers from reporting the body they sit on.
    if (a.body && a.body == b.body) return false;
    // One direction is enough because the layer matrix is symmetric: SetLayerCollision writes both
    // halves.
    if (!(a.layers & b.collides)) return false;
    // A trigger pair needs a body on at least one side, kinematic or not, since two fixed things
    // cannot enter each other. A solid pair needs a dynamic body, as two kinematic ones could not
    // push each other anyway.
    if (a.trigger || b.trigger) return a.body || b.body;
    bool dynA = a.body && !a.body->isKinematic();
    bool dynB = b.body && !b.body->isKinematic();
    return dynA || dynB;
  }

  // A moving body high over a heightfield (a trailer's bed, cargo on it, a
  // jeep's body between its wheels) meets none of its triangles: the pair's
  // contacts are refreshed as the narrowphase would (points that have moved
  // apart are dropped) and the triangle search under the body is skipped.
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // The broadphase gives the two proxies in either order. The second is taken for the field
    // unless the first carries the collider tag.
    const btBroadphaseProxy* moving = pair.m_pProxy0;
    const btCollisionObject* field = o1;
    if (o0->getUserIndex() == kTagCollider) {
      moving = pair.m_pProxy1;
      field = o0;
    }
    const auto* fieldCollider = field->getUserIndex() == kTagCollider ? static_cast<const Collider*>(field->getUserPointer()) : nullptr;
    // The shortcut is for fixed fields against bodies alone. ClearOf reads the field's local pose
    // as its world pose, which holds only without a body, and triggers carried by bodies take the
    // normal path below.
    if (fieldCollider && fieldCollider->type() == ColliderType::Heightfield && !fieldCollider->body() &&
        static_cast<const btCollisionObject*>(moving->m_clientObject)->getUserIndex() == kTagBody &&
        fieldCollider->ClearOf(FromBt(moving->m_aabbMin), FromBt(moving->m_aabbMax), kFieldClearance)) {
      if (!dispatcher.needsCollision(o0, o1)) return;
      // A pair that never reached the narrowphase has no algorithm and no contacts to refresh. For
      // one that has, leaving the manifold as it was would keep old points with old distances
      // acting on a body that has already lifted off. The manifold's own two bodies are used,
      // since their order may differ from the pair's.
      if (pair.m_algorithm) {
        btManifoldArray manifolds;
        pair.m_algorithm->getAllContactManifolds(manifolds);
        for (int i = 0; i < manifolds.size(); ++i) {
          btPersistentManifold* m = manifolds[i];
          if (m->getNumContacts()) m->refreshContactPoints(m->getBody0()->getWorldTransform(), m->getBody1()->getWorldTransform());
        }
      }
      return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  }
  // How far over a heightfield's highest point below it a body's bounds must
  // lie to be skipped: well beyond any contact's reach.
  static constexpr float kFieldClearance = 0.1f;

  struct RayCallback;
  // Turns a Bullet object and child index into a collider. It relies on the compound's children
  // standing in the order of solids_, as Rebuild adds them. An index out of range, such as the -1
  // of a hit without a child, falls back to the first solid collider; a body without any gives
  // null.
  static Collider* ColliderOf(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kTagCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kTagBody) return nullptr;
    auto* b = static_cast<Body*>(o->getUserPointer());
    if (b->solids_.empty()) return nullptr;
    if (childIndex < 0 || childIndex >= static_cast<int>(b->solids_.size())) return b->solids_.front();
    return b->solids_[childIndex];
  }
};

// Keeps the closest accepted hit, shrinking m_closestHitFraction as it goes. Hits come in two
// ways: a box with an object of its own is answered inside needsCollision, which then tells Bullet
// not to cast; anything else is cast by Bullet and arrives in addSingleResult.
struct World::Impl::RayCallback : public btCollisionWorld::RayResultCallback {
  const World* world;
  uint32_t mask;
  bool triggers;
  const Body* ignore;
  btVector3 from, to;
  RaycastHit best;

  bool Accept(const Collider* c) const {
    // Null is refused too, so a hit that ColliderOf cannot trace to a collider is dropped.
    if (!c || !c->enabled()) return false;
    if (c->isTrigger() && !triggers) return false;
    if (ignore && c->body() == ignore) return false;
    return (mask >> c->layer()) & 1u;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() == kTagBody) {
      auto* b = static_cast<const Body*>(o->getUserPointer());
      // A built body none of whose solid shapes is on a layer of the mask is
      // passed by without casting the ray against each of its shapes.
      return b != ignore && !b->colliders().empty() && (b->dirty_ || (b->layerBits_ & mask) != 0);
    }
    if (o->getUserIndex() != kTagCollider) return false;
    auto* c = static_cast<Collider*>(o->getUserPointer());
    if (!Accept(c)) return false;
    if (c->type() != ColliderType::Box) return true;
    // A box of its own is answered here, exactly.
    float fraction = 1.0f;
    Vec3 normal(0.0f);
    if (ExactBoxHit(c, &fraction, &normal) && fraction < m_closestHitFraction) {
      // Bullet declares this method const, but the hit has to be recorded here, because returning
      // false means addSingleResult is not called for this object.
      auto* self = const_cast<RayCallback*>(this);
      self->m_closestHitFraction = fraction;
      self->m_collisionObject = o;
      self->best.normal = normal;
      self->best.point = FromBt(from.lerp(to, fraction));
      self->best.collider = c;
    }
    return false;
  }

  // Bullet casts rays against convex shapes iteratively, which loses precision on
  // large boxes (a ground slab); boxes get the exact slab intersection instead.
  bool ExactBoxHit(const Collider* c, float* fraction, Vec3* normal) const {
    // The ray is moved into the box's frame, where the faces lie at plus and minus h. Its
    // direction is left at full length, so the t values found are fractions of the whole ray and
    // compare directly with Bullet's. The least half extent matches the one CreateCollider gives
    // the Bullet shape.
    Pose w = c->worldPose();
    Vec3 o = w.InverseTransformPoint(FromBt(from));
    Vec3 d = glm::inverse(w.rotation) * FromBt(to - from);
    Vec3 h = glm::max(c->desc().halfExtents, Vec3(1e-3f));
    // The ray is inside the box between t0, the last entry into a slab, and t1, the first exit
    // from one. For a half extent of 1 and a ray from x = -3 to x = 3, a is 2/6 and b is 4/6, so
    // the hit is at 0.333 with normal (-1, 0, 0), facing the start.
    float t0 = 0.0f, t1 = 1.0f;
    int axis = -1;
    float sign = 1.0f;
    for (int i = 0; i < 3; ++i) {
      // A ray running along a slab never crosses its faces: it misses if it starts outside and is
      // not limited by it if inside. Dividing by such a small component would give infinities or
      // NaN.
      if (std::fabs(d[i]) < 1e-12f) {
        if (o[i] < -h[i] || o[i] > h[i]) return false;
        continue;
      }
      float a = (-h[i] - o[i]) / d[i], b = (h[i] - o[i]) / d[i];
      float s = -1.0f;
      if (a > b) {
        std::swap(a, b);
        s = 1.0f;
      }
      if (a > t0) {
        t0 = a;
        axis = i;
        sign = s;
      }
      t1 = std::min(t1, b);
      if (t0 > t1) return false;
    }
    // No entry was found beyond the start of the ray. The outputs are left untouched, so the
    // values the caller already holds remain.
    if (axis < 0) return false;  // starts inside: keep Bullet's answer
    Vec3 n(0.0f);
    n[axis] = sign;
    *fraction = t0;
    *normal = w.rotation * n;
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // For a body's compound Bullet passes the child number in this field. For a mesh or
    // heightfield it is a triangle number, which ColliderOf ignores on objects tagged as
    // colliders.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = ColliderOf(r.m_collisionObject, child);
    // Returning the current closest fraction leaves the search range as it is, so a refused hit
    // does not hide anything behind it.
    if (!Accept(c)) return m_closestHitFraction;
    float fraction = r.m_hitFraction;
    btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Vec3 normal = FromBt(n.normalized());
    // Box children of a body get the exact answer here. The exact fraction may differ from
    // Bullet's, which is why it is compared with the closest hit once more below.
    if (c->type() == ColliderType::Box) ExactBoxHit(c, &fraction, &normal);
    if (fraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = fraction;
    m_collisionObject = r.m_collisionObject;
    best.normal = normal;
    best.point = FromBt(from.lerp(to, fraction));
    best.collider = c;
    return fraction;
  }

};

// ---------------------------------------------------------------- ColliderDesc

ColliderDesc ColliderDesc::Box(const Vec3& halfExtents, const Pose& pose) {
  ColliderDesc d;
  d.type = ColliderType::Box;
  d.halfExtents = halfExtents;
  d.localPose = pose;
  return d;
}

ColliderDesc ColliderDesc::Sphere(float radius, const Pose& pose) {
  ColliderDesc d;
  d.type = ColliderType::Sphere;
  d.radius = radius;
  d.localPose = pose;
  return d;
}

// The height includes both round ends; CreateCollider takes them off for Bullet, which counts only
// the part between. Direction 0 lies along x and 2 along z; any other value stands along y.
ColliderDesc ColliderDesc::Capsule(float radius, float height, int direction, const Pose& pose) {
  ColliderDesc d;
  d.type = ColliderType::Capsule;
  d.radius = radius;
  d.height = height;
  d.direction = direction;
  d.localPose = pose;
  return d;
}

ColliderDesc ColliderDesc::ConvexMesh(std::vector<Vec3> points, const Pose& pose) {
  ColliderDesc d;
  d.type = ColliderType::ConvexMesh;
  d.vertices = std::move(points);
  d.localPose = pose;
  return d;
}

// Three indices make a triangle. When the shape is built, one or two left over at the end are
// dropped and an index beyond the vertices is read as vertex 0.
ColliderDesc ColliderDesc::TriangleMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices, const Pose& pose) {
  ColliderDesc d;
  d.type = ColliderType::TriangleMesh;
  d.vertices = std::move(vertices);
  d.indices = std::move(indices);
  d.localPose = pose;
  return d;
}

// Heights run along x first: sample (x, z) is at z * samplesX + x. They are multiplied by
// cellSize.y, and the pose places the corner of sample (0, 0), not the middle of the field.
ColliderDesc ColliderDesc::Heightfield(int samplesX, int samplesZ, std::vector<float> heights, const Vec3& cellSize,
                                       const Pose& pose) {
  ColliderDesc d;
  d.type = ColliderType::Heightfield;
  d.samplesX = samplesX;
  d.samplesZ = samplesZ;
  d.heights = std::move(heights);
  d.cellSize = cellSize;
  d.localPose = pose;
  return d;
}

// ---------------------------------------------------------------- Collider

void Collider::setTrigger(bool trigger) {
  if (desc_.isTrigger == trigger) return;
  // Detach and Attach both pick their path by isTrigger, so the first must see the old value and
  // the second the new one. On a body this moves the shape between the compound, rebuilt at the
  // next step, and a collision object of its own.
  world_->Detach(this);
  desc_.isTrigger = trigger;
  world_->Attach(this);
}

void Collider::setLayer(int layer) {
  if (!ValidLayer(layer) || layer == desc_.layer) return;
  // Pairs are filtered when the broadphase first finds them, so the collider is taken out and put
  // back for its pairs to be judged by the new layer. A solid one on a body marks the body dirty
  // instead, and Rebuild gathers the layer bits anew.
  world_->Detach(this);
  desc_.layer = layer;
  world_->Attach(this);
}

void Collider::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  if (!enabled) {
    // Forgetting the pairs here means that no exit events follow for a collider that is switched
    // off.
    world_->Detach(this);
    world_->ForgetCollider(this);
    enabled_ = false;
  } else {
    // Set before the call, because Attach does nothing for a disabled collider.
    enabled_ = true;
    world_->Attach(this);
  }
}

void Collider::setLocalPose(const Pose& pose) {
  // A solid collider on a body is moved by rebuilding the compound at the next step. A trigger or
  // a fixed collider has an object of its own and moves at once.
  desc_.localPose = pose;
  if (body_ && !desc_.isTrigger) {
    body_->dirty_ = true;
  } else if (object_) {
    Pose w = worldPose();
    // Bullet centres a heightfield on its bounds while the pose here marks its corner;
    // shapeOffset_ bridges the two. CreateCollider sets it for heightfields alone.
    object_->setWorldTransform(ToBt(w) * btTransform(btQuaternion::getIdentity(), ToBt(shapeOffset_)));
    if (inWorld_) {
      world_->impl_->dynamics.updateSingleAabb(object_.get());
      // A fixed collider that moves also changes the ray tree and perhaps the lowest ground, and
      // bodies asleep near it have to be tested against its new place.
      if (!body_) {
        if (rayLeaf_) world_->impl_->PlaceForRays(this);
        world_->WakeStatic(this);
        world_->floorKnown_ = false;
      }
    }
  }
}

void Collider::setWorldPose(const Pose& pose) {
  // Without a body the local pose is the world pose. On a body the call is ignored.
  if (body_) return;
  setLocalPose(pose);
}

Pose Collider::worldPose() const {
  if (!body_) return desc_.localPose;
  return body_->pose() * desc_.localPose;
}

float Collider::SampleHeight(float x, float z) const {
  if (desc_.type != ColliderType::Heightfield || desc_.samplesX < 2 || desc_.samplesZ < 2)
    return std::numeric_limits<float>::quiet_NaN();
  Pose w = worldPose();
  Vec3 local = w.InverseTransformPoint(Vec3(x, 0.0f, z));
  // Only meaningful for fields that are not tilted.
  float fx = local.x / desc_.cellSize.x, fz = local.z / desc_.cellSize.z;
  // Points outside the field give NaN, which callers have to test for. Both outer edges still
  // belong to it.
  if (fx < 0 || fz < 0 || fx > desc_.samplesX - 1 || fz > desc_.samplesZ - 1) return std::numeric_limits<float>::quiet_NaN();
  // The last row and column of samples start no cell, so a point on them is put in the cell
  // before. With 5 samples, fx = 4 gives cell 3 with u = 1.
  int ix = std::min(static_cast<int>(fx), desc_.samplesX - 2);
  int iz = std::min(static_cast<int>(fz), desc_.samplesZ - 2);
  float u = fx - ix, v = fz - iz;
  auto h = [&](int a, int b) { return desc_.heights[b * desc_.samplesX + a] * desc_.cellSize.y; };
  float y;
  // Same split as the collision shape: the diagonal runs from (x+1, z) to (x, z+1).
  if (u + v <= 1.0f) {
    // Each half of the cell is a plane through three corners. With corner heights 0 at (0,0), 1 at
    // (1,0), 2 at (0,1) and 5 at (1,1), u = v = 0.25 gives 0 + 0.25 + 0.5 = 0.75, and u = v = 0.75
    // gives 5 - 0.75 - 1 = 3.25 from the other triangle.
    y = h(ix, iz) + u * (h(ix + 1, iz) - h(ix, iz)) + v * (h(ix, iz + 1) - h(ix, iz));
  } else {
    y = h(ix + 1, iz + 1) + (1 - u) * (h(ix, iz + 1) - h(ix + 1, iz + 1)) + (1 - v) * (h(ix + 1, iz) - h(ix + 1, iz + 1));
  }
  return w.TransformPoint(Vec3(local.x, y, local.z)).y;
}

void Collider::BuildBlockTops() {
  // Stores the highest sample of each square block of cells, scaled like the shape, so that
  // ClearOf need not look at single samples. Block counts round up: were kHeightBlock 8, 17 cells
  // would make 3 blocks, and sample 8 would count for blocks 0 and 1. Missing such shared edges
  // would let a ridge between blocks go unseen.
  const int cx = desc_.samplesX - 1, cz = desc_.samplesZ - 1;
  blocksX_ = (cx + kHeightBlock - 1) / kHeightBlock;
  const int blocksZ = (cz + kHeightBlock - 1) / kHeightBlock;
  blockTops_.assign(static_cast<size_t>(blocksX_) * blocksZ, -std::numeric_limits<float>::infinity());
  for (int z = 0; z <= cz; ++z)
    for (int x = 0; x <= cx; ++x) {
      float h = desc_.heights[static_cast<size_t>(z) * desc_.samplesX + x] * desc_.cellSize.y;
      // A sample on a block's edge belongs to the blocks on both sides.
      for (int bz = std::max(0, (z - 1) / kHeightBlock); bz <= std::min(blocksZ - 1, z / kHeightBlock); ++bz)
        for (int bx = std::max(0, (x - 1) / kHeightBlock); bx <= std::min(blocksX_ - 1, x / kHeightBlock); ++bx) {
          float& top = blockTops_[static_cast<size_t>(bz) * blocksX_ + bx];
          top = std::max(top, h);
        }
    }
}

// Tells whether a world-space box lies wholly above the terrain beneath it. The answer errs
// towards false, since both the turned box and the blocks cover more than they must; a false only
// costs the normal collision test.
bool Collider::ClearOf(const Vec3& lo, const Vec3& hi, float clearance) const {
  if (desc_.type != ColliderType::Heightfield || blockTops_.empty()) return false;
  // The box in the field's frame (origin at its lowest corner, samples along +x and +z).
  const Pose& w = desc_.localPose;
  glm::mat3 toLocal = glm::mat3_cast(glm::inverse(w.rotation));
  Vec3 centre = toLocal * ((lo + hi) * 0.5f - w.position);
  Vec3 half(0.0f);
  // The half size of the box that encloses the turned one is the sum of the absolute matrix
  // entries times the old half sizes. A box with half sizes of 1 turned by 45 degrees about y
  // reaches 0.707 + 0.707 = 1.414 along x and z.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) half[i] += std::fabs(toLocal[j][i]) * (hi[j] - lo[j]) * 0.5f;
  const Vec3 l = centre - half, h = centre + half;
  const float fx0 = l.x / desc_.cellSize.x, fx1 = h.x / desc_.cellSize.x;
  const float fz0 = l.z / desc_.cellSize.z, fz1 = h.z / desc_.cellSize.z;
  const int cx = desc_.samplesX - 1, cz = desc_.samplesZ - 1;
  // Written as a negated test so that NaN bounds end up here as well. They fail isfinite and give
  // false, which sends the pair to the normal collision path.
  if (!(fx1 >= 0 && fz1 >= 0 && fx0 <= cx && fz0 <= cz)) return std::isfinite(fx0 + fx1 + fz0 + fz1);  // beside it
  // A box partly over the rim is judged by the cells it does cover. fx1 and fz1 are at least 0 by
  // now, so the plain cast rounds them down just as floor would.
  const int x0 = std::clamp(static_cast<int>(std::floor(fx0)), 0, cx - 1), x1 = std::clamp(static_cast<int>(fx1), 0, cx - 1);
  const int z0 = std::clamp(static_cast<int>(std::floor(fz0)), 0, cz - 1), z1 = std::clamp(static_cast<int>(fz1), 0, cz - 1);
  float top = -std::numeric_limits<float>::infinity();
  for (int bz = z0 / kHeightBlock; bz <= z1 / kHeightBlock; ++bz)
    for (int bx = x0 / kHeightBlock; bx <= x1 / kHeightBlock; ++bx)
      top = std::max(top, blockTops_[static_cast<size_t>(bz) * blocksX_ + bx]);
  return l.y > top + clearance;
}

// ---------------------------------------------------------------- Body

Pose Body::pose() const {
  // Converting Bullet's matrix to a pose is cached. The key is the raw bytes of the transform plus
  // com_, so nobody has to announce that Bullet moved the body. Bullet's origin is the centre of
  // mass: with com_ (0, 1, 0), no rotation and an origin of (5, 3, 0), the pose is at (5, 2, 0).
  const btTransform& t = rb_->getWorldTransform();
  static_assert(sizeof(btTransform) == sizeof(poseKey_));
  if (poseKnown_ && std::memcmp(&t, poseKey_, sizeof poseKey_) == 0 && std::memcmp(&com_, &poseCom_, sizeof com_) == 0)
    return poseCached_;
  Pose bt = FromBt(t);
  poseCached_ = {bt.TransformPoint(-com_), bt.rotation};
  std::memcpy(poseKey_, &t, sizeof poseKey_);
  poseCom_ = com_;
  poseKnown_ = true;
  return poseCached_;
}

// Called before anything that changes a body's motion or place. A carried body is out of the
// simulation and would not answer, so it is put back first, and its count of resting steps starts
// over.
void Body::Disturb() {
  if (carrier_) world_->Release(this);
  restSteps_ = 0;
}

void Body::setPose(const Pose& p) {
  // Must come first: releasing a carried body places it by its carrier, which would overwrite the
  // new pose.
  Disturb();
  btTransform t = ToBt(p) * btTransform(btQuaternion::getIdentity(), ToBt(com_));
  rb_->setWorldTransform(t);
  // With the interpolation transform moved along, Bullet derives no velocity from the jump for a
  // kinematic body, and equal previous and current poses keep interpolatedPose from sweeping
  // across the gap. The body's velocity is kept.
  rb_->setInterpolationWorldTransform(t);
  rb_->setCenterOfMassTransform(t);
  prevPose_ = currPose_ = p;
  // CatchFallen leaves the body in a disabled state that activate does not lift, so the active
  // state is forced. Giving it a new pose is the way back into play.
  if (caught_) {
    caught_ = false;
    rb_->forceActivationState(ACTIVE_TAG);
  }
  rb_->activate(true);
  // Setting the same local pose again makes the body's triggers work out their world transform now
  // instead of at the next step.
  for (Collider* c : colliders_)
    if (c->object_) c->setLocalPose(c->desc_.localPose);
}

void Body::MovePose(const Pose& p) {
  if (!kinematic_) {
    setPose(p);
    return;
  }
  // Only the world transform changes. Bullet compares it with the interpolation transform in the
  // next step to get the kinematic body's velocity, which is how it pushes what it touches;
  // setPose would leave that at zero.
  btTransform t = ToBt(p) * btTransform(btQuaternion::getIdentity(), ToBt(com_));
  rb_->setWorldTransform(t);
  rb_->activate(true);
}

// Blends from the pose at the start of the last step to the one at its end. Alpha is held to 0..1,
// so the result does not run ahead of the simulation.
Pose Body::interpolatedPose(float alpha) const {
  if (interpolation_ == Interpolation::None) return currPose_;
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  return {glm::mix(prevPose_.position, currPose_.position, alpha), glm::slerp(prevPose_.rotation, currPose_.rotation, alpha)};
}

void Body::setMass(float m) {
  // Bullet takes a mass of 0 to mean a static body, hence the small least value. A body not yet in
  // the simulation only becomes dirty, and Step adds it with the new mass.
  m = std::max(m, 1e-4f);
  if (m == mass_) return;
  mass_ = m;
  dirty_ = true;
  if (inWorld_) Rebuild();
}

void Body::setKinematic(bool k) {
  if (k == kinematic_) return;
  kinematic_ = k;
  // Motion from before the switch must not show up again when the body changes back. The rebuild
  // is needed because the kinematic state decides Bullet's flags, the mass and which pairs the
  // filter lets through.
  rb_->setLinearVelocity(btVector3(0, 0, 0));
  rb_->setAngularVelocity(btVector3(0, 0, 0));
  rb_->clearForces();
  dirty_ = true;
  if (inWorld_) Rebuild();
}

void Body::setUseGravity(bool g) {
  if (g == useGravity_) return;
  useGravity_ = g;
  dirty_ = true;
  if (inWorld_) Rebuild();
}

// The mean of the solid colliders' centres weighted by volume: a volume of 1 at x = 0 and one of 3
// at x = 2 give 1.5. If nothing has volume, it is the body's origin.
Vec3 Body::AutoCenterOfMass() const {
  float total = 0.0f;
  Vec3 sum(0.0f);
  for (Collider* c : colliders_) {
    if (!c->enabled() || c->isTrigger()) continue;
    float v = ShapeVolume(*c);
    total += v;
    sum += ShapeCentre(*c) * v;
  }
  return total > 0.0f ? sum / total : Vec3(0.0f);
}

void Body::setContactSoftness(float stiffness, float damping, float rebound) {
  stiffness = std::max(0.0f, stiffness);
  damping = std::max(0.0f, damping);
  // The rebound is read by SoftSpringSolver for each contact, not stored in Bullet, so a change to
  // it alone takes effect in spite of the early return below.
  contactRebound_ = std::clamp(rebound, 0.0f, 1.0f);
  if (stiffness == contactStiffness_ && damping == contactDamping_) return;
  contactStiffness_ = stiffness;
  contactDamping_ = damping;
  ApplyContactSoftness();
}

namespace {

// Soft contacts give only against the world's fixed shapes (walls, rocks, the
// ground): against any body, moving or kinematic (a trailer, cargo), they stay
// rigid, so soft bumpers do not loosen what is hitched or loaded.
bool SoftOnlyAgainstFixed(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                          const btCollisionObjectWrapper* b, int, int) {
  // A kinematic body is not static to Bullet once Rebuild has cleared that flag, so it counts as a
  // body here. Clearing the flag on the point makes the contact rigid for Bullet's solver and for
  // SoftSpringSolver alike.
  if ((cp.m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) &&
      !a->getCollisionObject()->isStaticObject() && !b->getCollisionObject()->isStaticObject())
    cp.m_contactPointFlags &= ~BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING;
  return false;
}

}  // namespace

void Body::ApplyContactSoftness() {
  if (!rb_) return;
  if (contactStiffness_ > 0) {
    // Bullet calls the contact callback only for objects with the custom material flag, so the two
    // settings belong together. The callback itself is a single global for the process, and
    // contacts without the stiffness flag pass through it unchanged.
    rb_->setContactStiffnessAndDamping(contactStiffness_, contactDamping_);
    rb_->setCollisionFlags(rb_->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    gContactAddedCallback = SoftOnlyAgainstFixed;
  } else {
    rb_->setCollisionFlags(rb_->getCollisionFlags() &
                           ~(btCollisionObject::CF_HAS_CONTACT_STIFFNESS_DAMPING | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK));
  }
}

void Body::setCenterOfMass(const Vec3& local) {
  // Moves the centre of mass without a rebuild: the body frame stays where it is while Bullet's
  // origin, the child shapes and the joint frames shift around it. From now on Rebuild keeps this
  // point instead of working out its own.
  comSet_ = true;
  if (glm::all(glm::equal(local, com_))) return;
  // Read before com_ changes, because pose() depends on it.
  Pose frame = pose();
  Vec3 w = angularVelocity();
  Vec3 shift = frame.rotation * (local - com_);
  // A turning body moves at a different speed at the new point. With a spin of (0, 0, 2) and a
  // shift of (1, 0, 0) the velocity there is (0, 2, 0) more; without this the body would change
  // course.
  Vec3 v = velocity() + glm::cross(w, shift);
  com_ = local;
  btTransform inv(btQuaternion::getIdentity(), ToBt(-com_));
  // Child i of the compound belongs to solids_[i]. The bounds are worked out once after the loop
  // rather than for each child.
  for (size_t i = 0; i < solids_.size(); ++i)
    compound_->updateChildTransform(static_cast<int>(i), inv * ToBt(solids_[i]->desc_.localPose) *
                                                            btTransform(btQuaternion::getIdentity(), ToBt(solids_[i]->shapeOffset_)),
                                    false);
  if (!solids_.empty()) compound_->recalculateLocalAabb();
  btTransform t = ToBt(frame) * btTransform(btQuaternion::getIdentity(), ToBt(com_));
  rb_->setCenterOfMassTransform(t);
  rb_->setInterpolationWorldTransform(t);
  if (!kinematic_) rb_->setLinearVelocity(ToBt(v));
  rb_->activate(true);  // its bounds change
  // Bullet's joint frames and the carried load's share of the inertia are both measured from the
  // centre of mass, so both are renewed.
  for (Joint* j : joints_) j->SyncFrames();
  if (!carried_.empty()) ApplyMassProps();
}

void Body::ResetCenterOfMass() {
  comSet_ = false;
  // The point changes at the next Rebuild, which then takes the volume-weighted one.
  dirty_ = true;
}

Vec3 Body::worldCenterOfMass() const { return FromBt(rb_->getWorldTransform().getOrigin()); }

Vec3 Body::velocity() const { return FromBt(rb_->getLinearVelocity()); }
void Body::setVelocity(const Vec3& v) {
  // A kinematic body's velocity follows from its poses, so setting one is ignored. Setting zero
  // releases a carried body but does not wake a sleeping one.
  if (kinematic_) return;
  Disturb();
  rb_->setLinearVelocity(ToBt(v));
  if (glm::dot(v, v) > 0) rb_->activate(true);
}
Vec3 Body::angularVelocity() const { return FromBt(rb_->getAngularVelocity()); }
void Body::setAngularVelocity(const Vec3& w) {
  if (kinematic_) return;
  Disturb();
  rb_->setAngularVelocity(ToBt(w));
  if (glm::dot(w, w) > 0) rb_->activate(true);
}
Vec3 Body::GetPointVelocity(const Vec3& p) const {
  return FromBt(rb_->getVelocityInLocalPoint(ToBt(p) - rb_->getWorldTransform().getOrigin()));
}

void Body::AddForce(const Vec3& f, ForceMode mode) {
  if (kinematic_) return;
  Disturb();
  rb_->activate(true);
  // Force and acceleration act over the next step, while an impulse or velocity change takes
  // effect at once. Acceleration and velocity change are multiplied by the mass so that Bullet's
  // division by it cancels out.
  switch (mode) {
    case ForceMode::Force: rb_->applyCentralForce(ToBt(f)); break;
    case ForceMode::Acceleration: rb_->applyCentralForce(ToBt(f * mass_)); break;
    case ForceMode::Impulse: rb_->applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: rb_->applyCentralImpulse(ToBt(f * mass_)); break;
  }
}

void Body::AddForceAtPosition(const Vec3& f, const Vec3& p, ForceMode mode) {
  if (kinematic_) return;
  Disturb();
  rb_->activate(true);
  // Bullet wants the point as an offset from the centre of mass, with world axes. Any offset
  // across the force also turns the body.
  btVector3 rel = ToBt(p) - rb_->getWorldTransform().getOrigin();
  switch (mode) {
    case ForceMode::Force: rb_->applyForce(ToBt(f), rel); break;
    case ForceMode::Acceleration: rb_->applyForce(ToBt(f * mass_), rel); break;
    case ForceMode::Impulse: rb_->applyImpulse(ToBt(f), rel); break;
    case ForceMode::VelocityChange: rb_->applyImpulse(ToBt(f * mass_), rel); break;
  }
}

void Body::AddTorque(const Vec3& t, ForceMode mode) {
  if (kinematic_) return;
  Disturb();
  rb_->activate(true);
  switch (mode) {
    case ForceMode::Force: rb_->applyTorque(ToBt(t)); break;
    case ForceMode::Impulse: rb_->applyTorqueImpulse(ToBt(t)); break;
    // The two modes that ignore inertia change the spin directly. An acceleration is worth one
    // step's gain: 10 rad/s² at a step of 0.02 s adds 0.2 rad/s at once.
    case ForceMode::Acceleration:
      rb_->setAngularVelocity(rb_->getAngularVelocity() + ToBt(t) * world_->fixedDeltaTime());
      break;
    case ForceMode::VelocityChange: rb_->setAngularVelocity(rb_->getAngularVelocity() + ToBt(t)); break;
  }
}

// Caught and carried bodies count as sleeping, so Step applies no drag to them and leaves their
// triggers asleep.
bool Body::isSleeping() const { return caught_ || carrier_ || rb_->getActivationState() == ISLAND_SLEEPING; }
void Body::WakeUp() {
  // Also puts a carried body back into the simulation. A caught one stays frozen, since activate
  // does not lift its disabled state.
  Disturb();
  rb_->activate(true);
}

// Gives Bullet the carrier's mass and inertia with its load added. Each piece adds its own inertia
// plus mass times squared distance from each axis: 100 kg at (0, 1, 2) adds (500, 400, 100). The
// centre of mass is not moved by the load; Step makes up for that with a torque.
void Body::ApplyMassProps() {
  if (kinematic_) return;
  float m = mass_;
  Vec3 inertia = baseInertia_;
  if (!carried_.empty()) {
    Quat inv = glm::inverse(rotation());
    Vec3 com = worldCenterOfMass();
    for (Body* b : carried_) {
      Vec3 r = inv * (b->worldCenterOfMass() - com);
      m += b->mass_;
      inertia += b->baseInertia_ + b->mass_ * Vec3(r.y * r.y + r.z * r.z, r.x * r.x + r.z * r.z, r.x * r.x + r.y * r.y);
    }
  }
  rb_->setMassProps(m, ToBt(inertia));
  rb_->updateInertiaTensor();
}

void Body::Rebuild() {
  // Release puts a carried body back into the Bullet world, so that the removal below finds it
  // there. A kinematic body may not carry, so its load is let go too.
  Disturb();
  if (kinematic_) world_->ReleaseAll(this);
  btDiscreteDynamicsWorld& dw = world_->impl_->dynamics;
  // Taken under the old com_. The transform set further down uses the new one, so the body frame
  // does not move when the centre of mass does.
  Pose frame = pose();
  if (inWorld_) dw.removeRigidBody(rb_.get());
  while (compound_->getNumChildShapes() > 0) compound_->removeChildShapeByIndex(compound_->getNumChildShapes() - 1);
  // Collects the enabled solid colliders afresh, with the union of their layers and of the layers
  // they meet. The order of solids_ becomes the order of the compound's children, which ColliderOf
  // depends on.
  solids_.clear();
  layerBits_ = 0;
  collideBits_ = 0;
  for (Collider* c : colliders_) {
    if (!c->enabled() || c->isTrigger()) continue;
    solids_.push_back(c);
    layerBits_ |= 1u << c->layer();
    collideBits_ |= world_->LayerMask(c->layer());
  }
  if (!comSet_) com_ = AutoCenterOfMass();
  // Bullet rotates a body about the origin of its shape, so the children are shifted until the
  // centre of mass lies there.
  btTransform inv(btQuaternion::getIdentity(), ToBt(-com_));
  for (Collider* c : solids_)
    compound_->addChildShape(inv * ToBt(c->desc_.localPose) * btTransform(btQuaternion::getIdentity(), ToBt(c->shapeOffset_)),
                             c->shape_.get());
  rb_->setCollisionShape(solids_.empty() ? static_cast<btCollisionShape*>(&world_->impl_->emptyShape) : compound_.get());
  if (!solids_.empty()) {
    // Bullet holds one friction and one restitution per object, so the first solid collider's
    // values stand for the whole body.
    rb_->setFriction(solids_.front()->desc_.friction);
    rb_->setRestitution(solids_.front()->desc_.restitution);
  }
  ApplyContactSoftness();
  int flags = rb_->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (kinematic_) {
    rb_->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb_->setMassProps(0, btVector3(0, 0, 0));
    // Zero mass marks a body static; kinematic it stays among the moving bodies,
    // whose velocity and sleep Bullet keeps track of.
    rb_->setCollisionFlags((rb_->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bullet puts a kinematic body that has not moved for a while to sleep: it then
    // makes no pairs with resting bodies and wakes none. Moving it wakes it.
    rb_->forceActivationState(ACTIVE_TAG);
    rb_->setDeactivationTime(0);
    caught_ = false;
  } else {
    rb_->setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    if (!solids_.empty()) {
      compound_->calculateLocalInertia(mass_, inertia);
    } else {
      // With no shape there is nothing to derive an inertia from. A tenth of the mass about each
      // axis (1 for a body of 10) keeps it above zero, since Bullet reads zero as an axis that
      // cannot turn.
      float i = 0.4f * mass_ * 0.25f;
      inertia = btVector3(i, i, i);
    }
    // Kept without any load, so that ApplyMassProps can start from it each time the load changes.
    baseInertia_ = FromBt(inertia);
    rb_->setMassProps(mass_, inertia);
    if (rb_->getActivationState() == DISABLE_DEACTIVATION || rb_->getActivationState() == ISLAND_SLEEPING)
      rb_->forceActivationState(ACTIVE_TAG);
    rb_->activate(true);
  }
  rb_->updateInertiaTensor();
  btTransform t = ToBt(frame) * btTransform(btQuaternion::getIdentity(), ToBt(com_));
  rb_->setCenterOfMassTransform(t);
  rb_->setInterpolationWorldTransform(t);
  if (!carried_.empty()) ApplyMassProps();
  // The flag has to be right before addRigidBody, which gives the world's gravity to bodies that
  // lack it. The explicit zero afterwards clears gravity the body had from earlier.
  int rbFlags = rb_->getFlags();
  rb_->setFlags(useGravity_ ? (rbFlags & ~BT_DISABLE_WORLD_GRAVITY) : (rbFlags | BT_DISABLE_WORLD_GRAVITY));
  dw.addRigidBody(rb_.get(), kinematic_ ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
                  btBroadphaseProxy::AllFilter);
  if (!useGravity_) rb_->setGravity(btVector3(0, 0, 0));
  inWorld_ = true;
  // Triggers of this body are filtered by its kinematic state: refresh their pairs.
  for (Collider* c : colliders_) {
    if (c->inWorld_) {
      world_->RemoveObject(c);
      world_->AddObject(c);
    }
  }
  // com_ may have changed, and the constraints hold their frames relative to it.
  for (Joint* j : joints_) j->SyncFrames();
  dirty_ = false;
}

// ---------------------------------------------------------------- Joint

void Joint::setConnectedBody(Body* b) {
  if (b == desc_.connectedBody) return;
  // The live constraint refers to the old body, so it goes before the lists are changed. Step
  // builds a new one from the pose the bodies have then.
  Remove();
  if (desc_.connectedBody) {
    auto& v = desc_.connectedBody->joints_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  desc_.connectedBody = b;
  if (b) b->joints_.push_back(this);
  dirty_ = true;
}

void Joint::setMotion(int axis, JointMotion m) {
  // Axes 0 to 2 are the linear ones and 3 to 5 the angular ones. A live constraint takes the
  // change in place; otherwise Build applies it.
  if (axis < 0 || axis > 5) return;
  desc_.motion[axis] = m;
  if (c_) ApplyLimits();
}

void Joint::Configure(const JointDesc& d) {
  Body* body = desc_.body;
  // Has to run before desc_ is overwritten, as it finds the old connected body there to strike
  // this joint from its list. The joint's own body stays whatever the new description says.
  setConnectedBody(d.connectedBody);
  desc_ = d;
  desc_.body = body;
  Remove();
  dirty_ = true;
}

void Joint::setConfiguredInWorldSpace(bool w) {
  if (w == desc_.configuredInWorldSpace) return;
  desc_.configuredInWorldSpace = w;
  Remove();
  dirty_ = true;
}

// Angles are in degrees. Those about y and z are symmetric, so their sign is dropped; the two
// about x may come in either order, as ApplyLimits sorts them.
void Joint::setLimits(float linear, float lowX, float highX, float y, float z) {
  desc_.linearLimit = std::max(0.0f, linear);
  desc_.lowAngularXLimit = lowX;
  desc_.highAngularXLimit = highX;
  desc_.angularYLimit = std::fabs(y);
  desc_.angularZLimit = std::fabs(z);
  if (c_) ApplyLimits();
}

void Joint::Remove() {
  if (c_) {
    // Bullet keeps a plain pointer to the constraint, so it has to be taken out of the world
    // before it is freed.
    world_->impl_->dynamics.removeConstraint(c_.get());
    c_.reset();
  }
}

void Joint::Build() {
  Remove();
  dirty_ = false;
  Body* a = desc_.connectedBody;
  Body* b = desc_.body;
  if (!b) return;
  Pose bp = b->pose();
  // Builds three perpendicular axes from two that may be neither unit length nor perpendicular.
  // The main axis is kept and the secondary one only chooses the plane: x = (1, 0, 0) with (0, 1,
  // 0) gives z = (0, 0, 1). If the two are parallel, a helper axis not close to x takes over; if x
  // has no length, (1, 0, 0) is used.
  Vec3 x = glm::length(desc_.axis) > 1e-6f ? glm::normalize(desc_.axis) : Vec3(1, 0, 0);
  Vec3 ySec = glm::length(desc_.secondaryAxis) > 1e-6f ? glm::normalize(desc_.secondaryAxis) : Vec3(0, 1, 0);
  Vec3 z = glm::cross(x, ySec);
  if (glm::length(z) < 1e-6f) z = glm::cross(x, std::fabs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
  z = glm::normalize(z);
  Vec3 y = glm::cross(z, x);
  Quat axes = glm::quat_cast(glm::mat3(x, y, z));
  // Axes given in world space are turned into the body's frame as it stands at this moment.
  Quat localRot = desc_.configuredInWorldSpace ? glm::inverse(bp.rotation) * axes : axes;
  frameBody_ = {desc_.anchor, localRot};
  Pose worldFrame = bp * frameBody_;
  // The bodies' present relation becomes the joint's zero, from which the limits are measured, so
  // their poses at this moment matter. A given connected anchor replaces the position alone, not
  // the rotation; without a connected body it is a point in the world.
  if (a) {
    Pose ap = a->pose();
    frameConnected_ = ap.Inverse() * worldFrame;
    if (!desc_.autoConfigureConnectedAnchor) frameConnected_.position = desc_.connectedAnchor;
  } else {
    frameConnected_ = worldFrame;
    if (!desc_.autoConfigureConnectedAnchor) frameConnected_.position = desc_.connectedAnchor;
  }
  // Bullet measures joint frames from the centre of mass, hence the shift by -com_.
  btTransform fb = btTransform(btQuaternion::getIdentity(), ToBt(-b->com_)) * ToBt(frameBody_);
  if (a) {
    btTransform fa = btTransform(btQuaternion::getIdentity(), ToBt(-a->com_)) * ToBt(frameConnected_);
    c_ = std::make_unique<btGeneric6DofSpring2Constraint>(*a->rb_, *b->rb_, fa, fb, RO_XYZ);
    a->rb_->activate(true);
  } else {
    // With nothing connected, Bullet's shared fixed body takes the place of the first one, and the
    // frame is in world coordinates.
    c_ = std::make_unique<btGeneric6DofSpring2Constraint>(btTypedConstraint::getFixedBody(), *b->rb_, ToBt(frameConnected_), fb,
                                                          RO_XYZ);
  }
  b->rb_->activate(true);
  ApplyLimits();
  // Bullet's second argument switches off collisions between the linked bodies, so it is the
  // opposite of enableCollision.
  world_->impl_->dynamics.addConstraint(c_.get(), !desc_.enableCollision);
}

void Joint::SyncFrames() {
  if (!c_) return;
  Body* a = desc_.connectedBody;
  Body* b = desc_.body;
  // Recomputes the frames from the stored ones with the present com_. The joint's zero stays as
  // Build set it, unlike after a new Build.
  btTransform fb = btTransform(btQuaternion::getIdentity(), ToBt(-b->com_)) * ToBt(frameBody_);
  btTransform fa = a ? btTransform(btQuaternion::getIdentity(), ToBt(-a->com_)) * ToBt(frameConnected_) : ToBt(frameConnected_);
  c_->setFrames(fa, fb);
}

void Joint::ApplyLimits() {
  constexpr float kDeg = 3.14159265f / 180.0f;
  // Bullet reads a lower limit above the upper one as a free axis and equal limits as a locked
  // one. Free is therefore 1 and -1, and the 0 and 0 left in place for other motions locks the
  // axis. A linear limit of 0.1 allows -0.1 to 0.1.
  for (int i = 0; i < 3; ++i) {
    float lo = 0, hi = 0;
    if (desc_.motion[i] == JointMotion::Free) {
      lo = 1;
      hi = -1;
    } else if (desc_.motion[i] == JointMotion::Limited) {
      lo = -desc_.linearLimit;
      hi = desc_.linearLimit;
    }
    c_->setLimit(i, lo, hi);
  }
  float limLo[3] = {desc_.lowAngularXLimit * kDeg, -desc_.angularYLimit * kDeg, -desc_.angularZLimit * kDeg};
  float limHi[3] = {desc_.highAngularXLimit * kDeg, desc_.angularYLimit * kDeg, desc_.angularZLimit * kDeg};
  for (int i = 0; i < 3; ++i) {
    float lo = 0, hi = 0;
    JointMotion m = desc_.motion[3 + i];
    if (m == JointMotion::Free) {
      lo = 1;
      hi = -1;
    } else if (m == JointMotion::Limited) {
      lo = std::min(limLo[i], limHi[i]);
      hi = std::max(limLo[i], limHi[i]);
    }
    c_->setLimit(3 + i, lo, hi);
  }
  // Firm correction of the locked and limited axes keeps a hitch tight under load.
  for (int i = 0; i < 6; ++i) c_->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
  // Sleeping bodies would not be moved to meet the new limits.
  if (desc_.body) desc_.body->rb_->activate(true);
  if (desc_.connectedBody) desc_.connectedBody->rb_->activate(true);
}

// ---------------------------------------------------------------- World

World::World(const WorldSettings& settings) : impl_(std::make_unique<Impl>()), settings_(settings) {
  // The pair filter and the near callback work through the Impl, so these are set before any
  // object can come in. At first each layer collides with each.
  impl_->world = this;
  impl_->dispatcher.setNearCallback(&Impl::NearCallback);
  matrix_.fill(kAllLayers);
  impl_->dynamics.setGravity(ToBt(settings_.gravity));
  impl_->dynamics.getSolverInfo().m_numIterations = std::max(1, settings_.solverIterations);
  impl_->dynamics.getPairCache()->setOverlapFilterCallback(impl_.get());
  // Only active objects get new bounds each step; the world updates the bounds of
  // the objects it moves itself.
  impl_->dynamics.setForceUpdateAllAabbs(false);
  // Both callbacks are globals of Bullet, shared by all worlds in the process, which is why
  // ChildShapePair finds its world through the colliders.
  gCompoundChildShapePairCallback = &ChildShapePair;
  gCompoundCompoundChildShapePairCallback = &ChildShapePair;
}

World::~World() {
  // Constraints leave Bullet first because they refer to bodies, then the collision objects and
  // bodies. Memory is freed only after Bullet has let go of it. Slots of colliders_ may be empty,
  // hence the null test.
  for (auto& j : joints_) j->Remove();
  for (auto& c : colliders_)
    if (c && c->inWorld_) RemoveObject(c.get());
  for (auto& b : bodies_)
    if (b->inWorld_) impl_->dynamics.removeRigidBody(b->rb_.get());
  joints_.clear();
  wheelStore_.clear();
  colliders_.clear();
  bodies_.clear();
}

btDiscreteDynamicsWorld* World::bullet() const { return &impl_->dynamics; }

void World::setGravity(const Vec3& g) {
  settings_.gravity = g;
  impl_->dynamics.setGravity(ToBt(g));
}

Body* World::CreateBody(const BodyDesc& d) {
  auto b = std::unique_ptr<Body>(new Body());
  b->world_ = this;
  b->id_ = nextId_++;
  // The body starts with an empty shape and a stand-by inertia; Rebuild supplies the real ones
  // once its colliders are known.
  b->mass_ = std::max(d.mass, 1e-4f);
  b->linearDamping_ = std::max(0.0f, d.linearDamping);
  b->angularDamping_ = std::max(0.0f, d.angularDamping);
  b->kinematic_ = d.kinematic;
  b->useGravity_ = d.useGravity;
  b->interpolation_ = d.interpolation;
  b->userData = d.userData;
  b->compound_ = std::make_unique<btCompoundShape>(false);
  btRigidBody::btRigidBodyConstructionInfo info(b->mass_, nullptr, &impl_->emptyShape, btVector3(1, 1, 1));
  info.m_startWorldTransform = ToBt(d.pose);
  // Asleep after 2 s below these: the speeds at which a body counts as at rest
  // for carrying too. Below them a box on uneven ground (a crate across a
  // cell's crease, a stack of bales) rocks on without end, never quite still.
  info.m_linearSleepingThreshold = 0.1f;
  info.m_angularSleepingThreshold = 0.2f;
  b->rb_ = std::make_unique<btRigidBody>(info);
  b->rb_->setUserPointer(b.get());
  b->rb_->setUserIndex(kTagBody);
  // Bullet's own damping is off because Step applies linearDamping_ and angularDamping_ itself;
  // both together would slow the body twice.
  b->rb_->setDamping(0, 0);
  b->prevPose_ = b->currPose_ = d.pose;
  Body* raw = b.get();
  bodies_.push_back(std::move(b));
  bodyList_.push_back(raw);
  return raw;
}

void World::DestroyBody(Body* body) {
  if (!body) return;
  // The load goes back into the simulation while the carrier still has a pose and velocity to hand
  // on.
  ReleaseAll(body);
  if (Body* s = body->carrier_) {
    // Out of the simulation already: only the carrier forgets it.
    std::erase(s->carried_, body);
    body->carrier_ = nullptr;
    // Keeps the code below from removing the body from Bullet a second time and DestroyCollider
    // from rebuilding it for each collider.
    body->inWorld_ = false;
    s->ApplyMassProps();
  }
  while (!body->wheels_.empty()) DestroyWheel(body->wheels_.back());
  for (auto it = joints_.begin(); it != joints_.end();) {
    Joint* j = it->get();
    // Joints the body owns are destroyed with it. Those that only had it as the connected body
    // live on and are built again at the next step, tied to the world instead.
    if (j->desc_.body == body) {
      j->Remove();
      if (j->desc_.connectedBody) {
        auto& v = j->desc_.connectedBody->joints_;
        v.erase(std::remove(v.begin(), v.end(), j), v.end());
      }
      it = joints_.erase(it);
      continue;
    }
    if (j->desc_.connectedBody == body) {
      j->Remove();
      j->desc_.connectedBody = nullptr;
      j->dirty_ = true;
    }
    ++it;
  }
  // Emptied before the colliders go: destroying one may rebuild the body, which calls SyncFrames
  // on each joint in this list, and some of those have just been freed.
  body->joints_.clear();
  while (!body->colliders_.empty()) DestroyCollider(body->colliders_.back());
  if (body->inWorld_) impl_->dynamics.removeRigidBody(body->rb_.get());
  bodyList_.erase(std::remove(bodyList_.begin(), bodyList_.end(), body), bodyList_.end());
  bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), [&](auto& p) { return p.get() == body; }), bodies_.end());
}

Collider* World::CreateCollider(const ColliderDesc& d, Body* body) {
  auto c = std::unique_ptr<Collider>(new Collider());
  c->world_ = this;
  c->body_ = body;
  c->id_ = nextId_++;
  c->desc_ = d;
  // An unknown layer becomes 0, so that later shifts by the layer stay in range.
  if (!ValidLayer(c->desc_.layer)) c->desc_.layer = 0;
  c->userData = d.userData;
  ColliderDesc& cd = c->desc_;
  switch (cd.type) {
    case ColliderType::Box:
      c->shape_ = std::make_unique<btBoxShape>(ToBt(glm::max(cd.halfExtents, Vec3(1e-3f))));
      break;
    case ColliderType::Sphere: c->shape_ = std::make_unique<btSphereShape>(std::max(cd.radius, 1e-3f)); break;
    case ColliderType::Capsule: {
      float r = std::max(cd.radius, 1e-3f);
      // Bullet's capsule height leaves out the round ends: radius 0.5 and height 2 give 1.
      float h = std::max(0.0f, cd.height - 2.0f * r);
      if (cd.direction == 0) c->shape_ = std::make_unique<btCapsuleShapeX>(r, h);
      else if (cd.direction == 2) c->shape_ = std::make_unique<btCapsuleShapeZ>(r, h);
      else c->shape_ = std::make_unique<btCapsuleShape>(r, h);
      break;
    }
    case ColliderType::TriangleMesh:
      // Only a fixed mesh keeps its triangles. The points are copied into plain arrays that Bullet
      // reads in place, and an index past the vertices becomes 0 so that it cannot read beyond
      // them.
      if (!body && cd.indices.size() >= 3) {
        auto mesh = std::make_shared<MeshData>();
        for (const Vec3& v : cd.vertices) {
          mesh->vertices.push_back(v.x);
          mesh->vertices.push_back(v.y);
          mesh->vertices.push_back(v.z);
        }
        size_t triCount = cd.indices.size() / 3;
        for (size_t i = 0; i < triCount * 3; ++i) {
          uint32_t idx = cd.indices[i];
          mesh->indices.push_back(idx < cd.vertices.size() ? static_cast<int>(idx) : 0);
        }
        mesh->array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(triCount), mesh->indices.data(),
                                                                   3 * sizeof(int), static_cast<int>(cd.vertices.size()),
                                                                   mesh->vertices.data(), 3 * sizeof(float));
        c->shape_ = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true);
        c->meshData_ = mesh;
        break;
      }
      [[fallthrough]];  // on a body (or without triangles) a mesh acts as its convex hull
    case ColliderType::ConvexMesh: {
      auto hull = std::make_unique<btConvexHullShape>();
      // The hull's bounds are worked out once after the last point. An empty mesh gets a single
      // point at its origin, so that Bullet has something to take bounds from.
      for (const Vec3& v : cd.vertices) hull->addPoint(ToBt(v), false);
      if (cd.vertices.empty()) hull->addPoint(btVector3(0, 0, 0), false);
      hull->recalcLocalAabb();
      c->shape_ = std::move(hull);
      break;
    }
    case ColliderType::Heightfield: {
      // Too few heights are filled up with 0, spare ones are cut, and values that are not finite
      // become 0, since the range below and the shape's bounds are derived from them.
      cd.samplesX = std::max(cd.samplesX, 2);
      cd.samplesZ = std::max(cd.samplesZ, 2);
      cd.heights.resize(static_cast<size_t>(cd.samplesX) * cd.samplesZ, 0.0f);
      for (float& h : cd.heights)
        if (!std::isfinite(h)) h = 0.0f;
      auto [lo, hi] = std::minmax_element(cd.heights.begin(), cd.heights.end());
      float minH = *lo, maxH = *hi;
      // Bullet reads the heights in place, so they must be those in the collider's own description
      // and may not be resized after this.
      auto hf = std::make_unique<btHeightfieldTerrainShape>(cd.samplesX, cd.samplesZ, cd.heights.data(), minH, maxH, 1, false);
      hf->setLocalScaling(ToBt(cd.cellSize));
      hf->buildAccelerator();
      // From the field's corner to the middle of its bounds, where Bullet has its origin. Five
      // samples with cells of 2 give 4 along x, and heights from 0 to 10 with a scale of 1 give 5
      // along y.
      c->shapeOffset_ = Vec3((cd.samplesX - 1) * 0.5f * cd.cellSize.x, (minH + maxH) * 0.5f * cd.cellSize.y,
                             (cd.samplesZ - 1) * 0.5f * cd.cellSize.z);
      c->shape_ = std::move(hf);
      c->BuildBlockTops();
      break;
    }
  }
  c->shape_->setUserPointer(c.get());
  Collider* raw = c.get();
  // Lets WakeStatic keep ids instead of pointers: Step looks them up and passes over a collider
  // destroyed in between.
  colliderById_[raw->id_] = raw;
  raw->slot_ = colliders_.size();
  colliders_.push_back(std::move(c));
  if (body) body->colliders_.push_back(raw);
  Attach(raw);
  return raw;
}

void World::Attach(Collider* c) {
  if (!c->enabled_) return;
  // A solid collider on a body gets no object of its own. Rebuild puts its shape into the compound
  // at the next step.
  if (c->body_ && !c->desc_.isTrigger) {
    c->body_->dirty_ = true;
    return;
  }
  // Made once and used again whenever the collider comes back.
  if (!c->object_) {
    c->object_ = std::make_unique<btCollisionObject>();
    c->object_->setCollisionShape(c->shape_.get());
    c->object_->setUserPointer(c);
    c->object_->setUserIndex(kTagCollider);
  }
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  // Contacts of a trigger are still found, which its events depend on, but the solver does not act
  // on them.
  if (c->desc_.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c->object_->setCollisionFlags(flags);
  c->object_->setFriction(c->desc_.friction);
  c->object_->setRestitution(c->desc_.restitution);
  c->object_->setWorldTransform(ToBt(c->worldPose()) * btTransform(btQuaternion::getIdentity(), ToBt(c->shapeOffset_)));
  AddObject(c);
  c->inWorld_ = true;
  if (!c->body_) {
    WakeStatic(c);
    floorKnown_ = false;
  }
}

void World::AddObject(Collider* c) {
  btCollisionObject* o = c->object_.get();
  if (c->body_) {
    // A trigger on a body rests and wakes with it.
    o->forceActivationState(c->body_->isSleeping() ? ISLAND_SLEEPING : ACTIVE_TAG);
    impl_->dynamics.addCollisionObject(o, btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);
  } else {
    // A static object goes into the broadphase only, not into Bullet's list of
    // collision objects: the loops of each step over that list (bounds, islands,
    // kinematic state) then pass over the moving objects alone, however many
    // thousand statics the world holds. Pairs, contacts and rays find it through
    // the broadphase as before.
    o->forceActivationState(ISLAND_SLEEPING);
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    btBroadphaseInterface* bp = impl_->dynamics.getBroadphase();
    o->setBroadphaseHandle(bp->createProxy(lo, hi, o->getCollisionShape()->getShapeType(), o,
                                           btBroadphaseProxy::StaticFilter,
                                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter,
                                           impl_->dynamics.getDispatcher()));
    // With the contact margin, as the step gives an object that has just come in.
    impl_->dynamics.updateSingleAabb(o);
    // The bounds were brought up to date just above, and the ray tree takes them over. Triggers
    // stay out of that tree, since its rays pass them by.
    if (!c->desc_.isTrigger) impl_->PlaceForRays(c);
  }
}

void World::RemoveObject(Collider* c) {
  btCollisionObject* o = c->object_.get();
  if (c->body_) {
    impl_->dynamics.removeCollisionObject(o);
    return;
  }
  // Undoes AddObject by the same two ways. Bullet's object list does not know the fixed ones, so
  // their proxy is taken down by hand: first out of the cached pairs, which would otherwise point
  // to freed memory, then out of the broadphase.
  impl_->ForgetForRays(c);
  if (btBroadphaseProxy* proxy = o->getBroadphaseHandle()) {
    btBroadphaseInterface* bp = impl_->dynamics.getBroadphase();
    bp->getOverlappingPairCache()->cleanProxyFromPairs(proxy, impl_->dynamics.getDispatcher());
    bp->destroyProxy(proxy, impl_->dynamics.getDispatcher());
    // A null handle marks the object as being outside the broadphase, which PlaceForRays checks.
    o->setBroadphaseHandle(nullptr);
  }
}

void World::WakeStatic(Collider* c) {
  if (!c->object_ || c->body_) return;
  // Bullet passes over pairs in which both sides sleep, so a fixed collider that has come in or
  // moved would go unnoticed by resting bodies. It is active for one step, after which Step puts
  // it back to sleep.
  c->object_->forceActivationState(ACTIVE_TAG);
  if (std::find(wokenStatics_.begin(), wokenStatics_.end(), c->id_) == wokenStatics_.end()) wokenStatics_.push_back(c->id_);
}

void World::Detach(Collider* c) {
  if (c->inWorld_) {
    RemoveObject(c);
    c->inWorld_ = false;
    if (!c->body_) floorKnown_ = false;
  }
  // The shape stays in the compound until the body is rebuilt.
  if (c->body_ && !c->desc_.isTrigger) c->body_->dirty_ = true;
}

void World::ForgetCollider(const Collider* c) {
  // The stored pairs hold plain pointers that CollectEvents follows, so a collider about to go
  // must be struck out. The pair then ends without an exit event.
  std::erase_if(pairs_, [c](const Contact& p) { return p.a == c || p.b == c; });
}

void World::DestroyCollider(Collider* c) {
  if (!c) return;
  Detach(c);
  ForgetCollider(c);
  if (c->body_) {
    // Taken off the list before the rebuild, or Rebuild would put the shape straight back into the
    // compound.
    auto& v = c->body_->colliders_;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    // The body must drop the shape before it is freed.
    if (!c->desc_.isTrigger && c->body_->inWorld_) c->body_->Rebuild();
  }
  colliderById_.erase(c->id_);
  // The slot is emptied rather than closed up, which keeps the other slot numbers right. Once more
  // than half are empty (the 51st of 100) the list is packed and renumbered. Loops over colliders_
  // therefore have to expect null.
  colliders_[c->slot_].reset();
  if (++emptySlots_ * 2 > colliders_.size()) {
    std::erase(colliders_, nullptr);
    for (size_t i = 0; i < colliders_.size(); ++i) colliders_[i]->slot_ = i;
    emptySlots_ = 0;
  }
}

Joint* World::CreateJoint(const JointDesc& d) {
  if (!d.body) return nullptr;
  auto j = std::unique_ptr<Joint>(new Joint());
  j->world_ = this;
  j->desc_ = d;
  // Both bodies list the joint, so either can renew its frames when its centre of mass changes.
  // Bullet's constraint is not made here but in Build.
  d.body->joints_.push_back(j.get());
  if (d.connectedBody) d.connectedBody->joints_.push_back(j.get());
  Joint* raw = j.get();
  joints_.push_back(std::move(j));
  return raw;
}

void World::DestroyJoint(Joint* j) {
  if (!j) return;
  // Out of Bullet first, then off both bodies' lists, and only then freed.
  j->Remove();
  for (Body* b : {j->desc_.body, j->desc_.connectedBody}) {
    if (!b) continue;
    b->joints_.erase(std::remove(b->joints_.begin(), b->joints_.end(), j), b->joints_.end());
  }
  joints_.erase(std::remove_if(joints_.begin(), joints_.end(), [&](auto& p) { return p.get() == j; }), joints_.end());
}

WheelCollider* World::CreateWheel(Body* body, const WheelDesc& d) {
  if (!body) return nullptr;
  auto w = std::unique_ptr<WheelCollider>(new WheelCollider());
  w->world_ = this;
  w->body_ = body;
  w->desc_ = d;
  w->setRadius(d.radius);
  w->setSuspensionDistance(d.suspensionDistance);
  w->setTargetPosition(d.targetPosition);
  w->setMass(d.mass);
  w->userData = d.userData;
  WheelCollider* raw = w.get();
  // The body lists its wheels for Step, while wheelStore_ owns them.
  body->wheels_.push_back(raw);
  wheelStore_.push_back(std::move(w));
  return raw;
}

void World::DestroyWheel(WheelCollider* w) {
  if (!w) return;
  auto& v = w->body_->wheels_;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  wheelStore_.erase(std::remove_if(wheelStore_.begin(), wheelStore_.end(), [&](auto& p) { return p.get() == w; }),
                    wheelStore_.end());
}

void World::SetLayerCollision(int a, int b, bool collide) {
  if (!ValidLayer(a) || !ValidLayer(b)) return;
  uint32_t before = matrix_[a];
  // Both halves are written to keep the matrix symmetric, which the pair filter counts on.
  if (collide) {
    matrix_[a] |= 1u << b;
    matrix_[b] |= 1u << a;
  } else {
    matrix_[a] &= ~(1u << b);
    matrix_[b] &= ~(1u << a);
  }
  // Bullet judges a pair when it first appears and keeps it, so existing pairs need another look.
  // Step does that once, however many layers changed before it.
  if (before != matrix_[a] || a != b) refilter_ = true;
}

bool World::LayersCollide(int a, int b) const {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return (matrix_[a] >> b) & 1u;
}

uint32_t World::LayerMask(int layer) const { return ValidLayer(layer) ? matrix_[layer] : 0u; }

void World::MarkAllDirty() {
  // Rebuilding gathers the bodies' layer masks again. Objects outside a compound are taken out and
  // put back, so that the broadphase finds their pairs anew.
  for (Body* b : bodyList_) b->dirty_ = true;
  for (auto& c : colliders_) {
    if (c && c->inWorld_) {
      RemoveObject(c.get());
      AddObject(c.get());
      if (!c->body_) WakeStatic(c.get());
    }
  }
}

bool World::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit* hit, uint32_t layerMask,
                    bool hitTriggers, const Body* ignore) const {
  float len = glm::length(direction);
  // Bullet needs a finite end point. The negated comparison turns away NaN along with zero and
  // negative distances.
  if (len < 1e-9f || !(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
  Vec3 dir = direction / len;
  Impl::RayCallback cb;
  cb.world = this;
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  cb.ignore = ignore;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + dir * maxDistance);
  const btTransform from(btQuaternion::getIdentity(), cb.from), to(btQuaternion::getIdentity(), cb.to);
  const btVector3 ray = cb.to - cb.from;
  // The inverse is that of the whole ray, not of a unit direction, so btRayAabb2 works in
  // fractions from 0 to 1. A component of zero gets a very large number in place of a division by
  // zero.
  const btVector3 inv(ray.x() != 0 ? 1 / ray.x() : BT_LARGE_FLOAT, ray.y() != 0 ? 1 / ray.y() : BT_LARGE_FLOAT,
                      ray.z() != 0 ? 1 / ray.z() : BT_LARGE_FLOAT);
  const unsigned sign[3] = {inv.x() < 0, inv.y() < 0, inv.z() < 0};
  auto meets = [&](const btVector3& lo, const btVector3& hi) {  // up to the closest hit so far
    const btVector3 bounds[2] = {lo, hi};
    btScalar t = 0;
    // The range ends at the closest hit so far, so each hit found makes the later boxes cheaper to
    // dismiss.
    return btRayAabb2(cb.from, inv, sign, bounds, t, 0, cb.m_closestHitFraction);
  };
  auto cast = [&](btCollisionObject* o) {  // as the broadphase's ray does for an object it meets
    // rayTestSingle does not ask the callback itself, so it is asked here. A fixed box is answered
    // in this question, and the cast is then left out.
    if (cb.needsCollision(o->getBroadphaseHandle()))
      btCollisionWorld::rayTestSingle(from, to, o, o->getCollisionShape(), o->getWorldTransform(), cb);
  };
  if (hitTriggers) {
    // The ray tree holds no triggers, so a ray that wants them goes through Bullet's broadphase.
    impl_->dynamics.rayTest(cb.from, cb.to, cb);
  } else {
    // The static solids' tree, nodes beyond the closest hit so far left out,
    // then the bodies in the simulation by their broadphase bounds.
    impl_->TidyForRays();
    // Kept between calls so that a ray does not have to allocate; emptied before each use.
    thread_local std::vector<const btDbvtNode*> stack;
    stack.clear();
    if (impl_->raySolids.m_root) stack.push_back(impl_->raySolids.m_root);
    while (!stack.empty()) {
      const btDbvtNode* n = stack.back();
      stack.pop_back();
      if (!meets(n->volume.Mins(), n->volume.Maxs())) continue;
      if (n->isinternal()) {
        stack.push_back(n->childs[0]);
        stack.push_back(n->childs[1]);
      } else {
        cast(static_cast<Collider*>(n->data)->object_.get());
      }
    }
    for (Body* b : bodyList_) {
      // A carried body has no proxy while it is out of the simulation and is left to the loop
      // below.
      const btBroadphaseProxy* p = b->rb_->getBroadphaseHandle();
      if (p && meets(p->m_aabbMin, p->m_aabbMax)) cast(b->rb_.get());
    }
  }
  // Carried bodies are out of the simulation but not out of sight. A wheel's
  // ray passes under the load: each carrier's load is tried by its bounds
  // first, then each piece by its own, before the exact test.
  for (Body* s : bodyList_) {
    if (s->carried_.empty() || !meets(ToBt(s->loadLo_), ToBt(s->loadHi_))) continue;
    for (Body* b : s->carried_) {
      // needsCollision is not asked on this path, so the ignored body is passed over here. Layers
      // are still judged by Accept when a hit comes in.
      if (b == ignore) continue;
      btVector3 lo, hi;
      b->rb_->getCollisionShape()->getAabb(b->rb_->getWorldTransform(), lo, hi);
      if (meets(lo, hi))
        btCollisionWorld::rayTestSingle(from, to, b->rb_.get(), b->rb_->getCollisionShape(), b->rb_->getWorldTransform(), cb);
    }
  }
  if (!cb.best.collider) return false;
  if (hit) {
    *hit = cb.best;
    hit->distance = cb.m_closestHitFraction * maxDistance;
  }
  return true;
}

void World::Step() {
  const float dt = settings_.fixedDeltaTime;
  // Marks the bodies dirty, so it has to come before the rebuilds.
  if (refilter_) {
    MarkAllDirty();
    refilter_ = false;
  }
  // Bodies go before joints: Build needs the final centre of mass and rigid bodies that are
  // already in the Bullet world.
  for (Body* b : bodyList_)
    if (b->dirty_) b->Rebuild();
  for (auto& j : joints_)
    if (j->dirty_) j->Build();
  for (Body* b : bodyList_) {
    b->prevPose_ = b->pose();
    SyncTriggers(b);
  }
  // Wheels push their bodies before the simulation moves them.
  for (Body* b : bodyList_) {
    if (b->wheels_.empty() || b->caught_) continue;
    // A resting vehicle sleeps until it is driven, its brakes let go or it steers.
    bool driven = false;
    // Runs over all the wheels even once one is driven, because each must remember its present
    // brake and steering values for the next comparison. A brake counts only when it is eased, so
    // holding or tightening it lets the vehicle sleep.
    for (WheelCollider* w : b->wheels_) {
      driven = driven || w->motorTorque != 0.0f || w->brakeTorque < w->lastBrake_ || w->steerAngle != w->lastSteer_;
      w->lastBrake_ = w->brakeTorque;
      w->lastSteer_ = w->steerAngle;
    }
    if (b->isSleeping() && !driven) continue;
    if (driven) b->WakeUp();
    // Each stage is finished for the whole body before the next begins. The tyre passes go round
    // the wheels in turn, since the wheels act on one shared body.
    for (WheelCollider* w : b->wheels_) w->Probe();
    for (WheelCollider* w : b->wheels_) w->Prepare(dt);
    for (int it = 0; it < kTyreIterations; ++it)
      for (WheelCollider* w : b->wheels_) w->SolveTyre(dt);
    for (WheelCollider* w : b->wheels_) w->Finish(dt);
  }
  // Damping as drag: v / (1 + c dt), stable for any coefficient.
  for (Body* b : bodyList_) {
    // With a coefficient of 0.5 and a step of 0.02 s the factor is 1 / 1.01. It stays between 0
    // and 1 for larger values too, so drag cannot turn the motion round.
    if (b->kinematic_ || b->isSleeping()) continue;
    btRigidBody* rb = b->rb_.get();
    if (b->linearDamping_ > 0) rb->setLinearVelocity(rb->getLinearVelocity() * (1.0f / (1.0f + b->linearDamping_ * dt)));
    if (b->angularDamping_ > 0)
      rb->setAngularVelocity(rb->getAngularVelocity() * (1.0f / (1.0f + b->angularDamping_ * dt)));
  }
  // Carried weight acts where it lies, not at the carrier's centre of mass.
  for (Body* s : bodyList_) {
    // Bullet already pulls the joint mass down at the carrier's centre of mass; what is missing is
    // the turning part. A load of 100 kg lying 1 m along z under a gravity of 9.81 adds a torque
    // of 981 about x.
    if (s->carried_.empty() || s->isSleeping() || !s->useGravity_) continue;
    btVector3 centre = s->rb_->getWorldTransform().getOrigin(), torque(0, 0, 0);
    for (Body* b : s->carried_)
      torque += (b->rb_->getWorldTransform().getOrigin() - centre).cross(ToBt(settings_.gravity * b->mass_));
    s->rb_->applyTorque(torque);
  }
  for (Body* b : bodyList_) {
    // Kept from before the solver acts: by the end of the step a collision has already been
    // slowed, and its impact speed could no longer be read.
    b->stepVel_ = b->velocity();
    b->stepAngVel_ = b->angularVelocity();
    b->stepCom_ = b->worldCenterOfMass();
  }
  // Zero substeps makes Bullet take exactly one step of dt, without saving up time or
  // interpolating by itself.
  impl_->dynamics.stepSimulation(dt, 0, dt);
  for (uint32_t id : wokenStatics_) {
    auto it = colliderById_.find(id);
    if (it != colliderById_.end() && it->second->object_ && !it->second->body_)
      it->second->object_->forceActivationState(ISLAND_SLEEPING);
  }
  wokenStatics_.clear();
  // The load follows its carrier before the poses are recorded, and a body caught below the kill
  // plane is already still when they are.
  UpdateCarried();
  CatchFallen();
  for (Body* b : bodyList_) {
    b->currPose_ = b->pose();
    SyncTriggers(b);
  }
  ++steps_;
  CollectEvents();
  // Last, because carrying takes a body's contacts out of Bullet, and CollectEvents has to read
  // them first.
  CarryResting();
}

void World::setKillPlaneHeight(float y) { killPlane_ = y; }

float World::killPlaneHeight() {
  // NaN stands for no height set by the caller. The plane then lies kKillMargin below the lowest
  // bounds of any fixed solid; the result is kept until such a collider is added, moved or
  // removed. Without fixed solids it is minus infinity and nothing is caught.
  if (!std::isnan(killPlane_)) return killPlane_;
  if (!floorKnown_) {
    floorKnown_ = true;
    floor_ = std::numeric_limits<float>::infinity();
    for (auto& c : colliders_) {
      if (!c || c->body_ || !c->inWorld_ || c->desc_.isTrigger) continue;
      btVector3 lo, hi;
      c->object_->getCollisionShape()->getAabb(c->object_->getWorldTransform(), lo, hi);
      floor_ = std::min(floor_, static_cast<float>(lo.y()));
    }
  }
  return std::isfinite(floor_) ? floor_ - kKillMargin : -std::numeric_limits<float>::infinity();
}

void World::CatchFallen() {
  caughtList_.clear();
  const float kill = killPlaneHeight();
  if (!(kill > -std::numeric_limits<float>::infinity())) return;
  for (Body* b : bodyList_) {
    if (b->caught_ || b->kinematic_ || !b->inWorld_ || b->carrier_) continue;
    btRigidBody* rb = b->rb_.get();
    // Bullet's origin is tested, so it is the centre of mass that has to fall below the plane.
    // Sleeping bodies are left where they lie.
    if (rb->getActivationState() == ISLAND_SLEEPING || rb->getWorldTransform().getOrigin().y() >= kill) continue;
    ReleaseAll(b);
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->clearForces();
    // Freezes the body where it is until setPose brings it back. It stays in the world and can be
    // found in caughtList_ until the next step.
    rb->forceActivationState(DISABLE_SIMULATION);
    b->caught_ = true;
    caughtList_.push_back(b);
  }
}

// ---------------------------------------------------------------- Carrying

namespace {

bool Overlap(const btVector3& lo0, const btVector3& hi0, const btVector3& lo1, const btVector3& hi1) {
  return lo0.x() <= hi1.x() && lo1.x() <= hi0.x() && lo0.y() <= hi1.y() && lo1.y() <= hi0.y() && lo0.z() <= hi1.z() &&
         lo1.z() <= hi0.z();
}

constexpr float kRestSpeed = 0.1f;         // m/s relative to the carrier
constexpr float kRestSpin = 0.2f;          // rad/s relative to the carrier
// The gap between this and the next value keeps a body from being taken up and let go in turns. If
// the contact gives 0.5, carrying starts at a ratio of 0.3 or less, slip builds up beyond 0.45,
// and beyond 0.5 the body goes at once.
constexpr float kCarryMargin = 0.6f;       // carried while the hold needs at most this share of what the contact gives
constexpr float kReleaseMargin = 0.9f;     // let go beyond this share
constexpr float kLeastPress = 0.25f;       // let go when pressed on its support with less than this share of gravity

}  // namespace

// Whether x comes into the carried body b within the next step: a point of
// theirs within reach of each other that x approaches faster than a body at
// rest moves. A loose piece bouncing or sliding along a carried one, or
// moving away from it, leaves it carried; one pushing into it or landing on
// it lets it go (b is out of the simulation and would not push back).
bool World::Near(Body* x, Body* b, float reach) const {
  struct Closest : btCollisionWorld::ContactResultCallback {
    const Body* x = nullptr;
    const Body* b = nullptr;
    float within = 0, dt = 0;
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper*, int,
                             int) override {
      // The normal points from the second object towards the first.
      Vec3 n = FromBt(p.m_normalWorldOnB);
      // Bullet may hand the two over in either order. After this the normal points from b to x, so
      // a positive closing speed means that x approaches.
      if (w0->getCollisionObject() != x->bullet()) n = -n;
      const Vec3 at = FromBt(p.getPositionWorldOnB());
      const float closing = glm::dot(b->GetPointVelocity(at) - x->GetPointVelocity(at), n);
      const float d = p.getDistance();
      // The gap allowed grows with what x covers in a step. Falling at 2 m/s with a step of 0.02
      // s, it counts as coming in from 0.02 + 0.04 = 0.06 away.
      hit = hit || (d <= within && closing > kRestSpeed && d <= 2 * kCollisionContactDistance + closing * dt);
      return 0;
    }
  } closest;
  closest.x = x;
  closest.b = b;
  closest.dt = settings_.fixedDeltaTime;
  closest.within = 2 * kCollisionContactDistance + reach;
  closest.m_closestDistanceThreshold = closest.within;
  impl_->dynamics.contactPairTest(x->rb_.get(), b->rb_.get(), closest);
  return closest.hit;
}

void World::PlaceCarried(Body* b) { PlaceCarried(b, b->carrier_->pose()); }

void World::PlaceCarried(Body* b, const Pose& carrier) {
  Body* s = b->carrier_;
  // The body is set where it lay on the carrier and given the velocity of that point, spin
  // included. Bullet does not move it meanwhile, so this keeps its contact speeds right and gives
  // it the proper motion when it is let go.
  btTransform t = ToBt(carrier * b->carriedLocal_) * btTransform(btQuaternion::getIdentity(), ToBt(b->com_));
  btRigidBody* rb = b->rb_.get();
  rb->setWorldTransform(t);
  rb->setInterpolationWorldTransform(t);
  btRigidBody* srb = s->rb_.get();
  rb->setLinearVelocity(srb->getVelocityInLocalPoint(t.getOrigin() - srb->getWorldTransform().getOrigin()));
  rb->setAngularVelocity(srb->getAngularVelocity());
}

void World::Carry(Body* b, Body* s) {
  // Measured while both poses still come from the simulation; it does not change for as long as
  // the body is carried. inWorld_ stays true, and carrier_ is what marks the body as taken out.
  b->carriedLocal_ = s->pose().Inverse() * b->pose();
  impl_->dynamics.removeRigidBody(b->rb_.get());
  b->carrier_ = s;
  s->carried_.push_back(b);
  s->ApplyMassProps();
  PlaceCarried(b);
  AddToLoadBounds(s, b);
}

void World::AddToLoadBounds(Body* s, const Body* b) {
  btVector3 lo, hi;
  b->rb_->getCollisionShape()->getAabb(b->rb_->getWorldTransform(), lo, hi);
  // The body is on the list by now, so a count of one means that it is alone and the bounds left
  // from an earlier load are ignored.
  if (s->carried_.size() > 1) {
    lo.setMin(ToBt(s->loadLo_));
    hi.setMax(ToBt(s->loadHi_));
  }
  s->loadLo_ = FromBt(lo);
  s->loadHi_ = FromBt(hi);
}

void World::Release(Body* b, bool slipped) {
  Body* s = b->carrier_;
  if (!s) return;
  PlaceCarried(b);  // it goes on with the carrier's motion
  // By now the carrier's velocity includes the jolt that broke the hold, which the body did not
  // share. It gets the speed its spot had before: the earlier velocity plus the earlier spin
  // across the distance.
  if (slipped) {
    // Its contact gave way during the step: it keeps the motion of before.
    Vec3 r = b->worldCenterOfMass() - s->worldCenterOfMass();
    b->rb_->setLinearVelocity(ToBt(s->prevVel_ + glm::cross(s->prevAngVel_, r)));
    b->rb_->setAngularVelocity(ToBt(s->prevAngVel_));
  }
  b->carrier_ = nullptr;
  b->restSteps_ = 0;
  std::erase(s->carried_, b);
  s->ApplyMassProps();
  btRigidBody* rb = b->rb_.get();
  // Bullet gives the body new pairs from here, and its mass has left the carrier just above.
  impl_->dynamics.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  if (!b->useGravity_) rb->setGravity(btVector3(0, 0, 0));
  rb->forceActivationState(ACTIVE_TAG);
  rb->setDeactivationTime(0);
  // The next UpdateCarried then measures acceleration from this moment, not from a velocity of
  // long ago.
  b->lastVel_ = b->velocity();
  b->lastAngVel_ = b->angularVelocity();
}

void World::ReleaseAll(Body* s) {
  while (!s->carried_.empty()) Release(s->carried_.back());
}

Vec3 World::SupportForce(const Body* b, const Body* s) const {
  // The push, per unit of mass, that the support must give for b to move with s: the acceleration
  // of b's spot, made up of the linear part, the change of spin and the pull towards the axis,
  // less gravity. At rest this is (0, 9.81, 0) under normal gravity.
  Vec3 r = b->worldCenterOfMass() - s->worldCenterOfMass();
  Vec3 w = s->angularVelocity();
  Vec3 a = s->accel_ + glm::cross(s->angAccel_, r) + glm::cross(w, glm::cross(w, r));
  return a - (b->useGravity_ ? settings_.gravity : Vec3(0.0f));
}

// Sideways over normal force (per unit mass) that keeps b in place on s, in
// s's up direction; infinite when b is hardly pressed onto s.
float World::HoldRatio(const Body* b, const Body* s) const {
  // On level ground, braking at 3 m/s² gives 3 / 9.81 = 0.31. Infinity exceeds any limit, so a
  // body that is barely pressed down is not taken up.
  Vec3 f = SupportForce(b, s);
  Vec3 n = s->rotation() * Vec3(0, 1, 0);
  float fn = glm::dot(f, n);
  if (fn < kLeastPress * glm::length(settings_.gravity)) return std::numeric_limits<float>::infinity();
  return glm::length(f - fn * n) / fn;
}

// Whether the carried body b lets go of s: at once when the pull on it
// passes what its contact gives (friction or tipping), or when it is hardly
// pressed onto s any more (thrown up, s falling away). Within the margin
// below that (holdLimit_ up to the full hold) the pull beyond holdLimit_
// speeds it up against s as a slide would (friction takes that back once the
// pull drops), and it goes once that would move it faster than a body at
// rest: a jolt of a step on a bump leaves it carried, a pull that lasts does not.
bool World::Slipping(Body* b, const Body* s, const Vec3& n) const {
  const Vec3 f = SupportForce(b, s);
  const float fn = glm::dot(f, n);
  if (fn < kLeastPress * glm::length(settings_.gravity)) return true;
  const float pull = glm::length(f - fn * n);
  // holdLimit_ is kReleaseMargin times the full hold, so this division gives the full hold back.
  // With holdLimit_ 0.45 and a press of 9.81 the body goes at once above 4.9. A pull of 4.8 adds
  // 0.0077 m/s in each step of 0.02 s and frees it after 13 steps.
  if (pull > b->holdLimit_ / kReleaseMargin * fn) return true;
  b->slip_ = std::max(0.0f, b->slip_ + (pull - b->holdLimit_ * fn) * settings_.fixedDeltaTime);
  return b->slip_ > kRestSpeed;
}

void World::UpdateCarried() {
  const float dt = settings_.fixedDeltaTime;
  for (Body* b : bodyList_) {
    // Accelerations come from the change of velocity since the last step, so they include what
    // contacts, joints and wheels did. The earlier velocities are kept as well, for a body that
    // slips.
    Vec3 v = b->velocity(), w = b->angularVelocity();
    b->accel_ = (v - b->lastVel_) / dt;
    b->angAccel_ = (w - b->lastAngVel_) / dt;
    b->prevVel_ = b->lastVel_;
    b->prevAngVel_ = b->lastAngVel_;
    b->lastVel_ = v;
    b->lastAngVel_ = w;
  }
  for (Body* s : bodyList_) {
    if (s->carried_.empty()) continue;
    // Let go of what its contact can no longer hold. The carrier stays where
    // it is meanwhile (a release changes only its mass).
    const Pose frame = s->pose();
    const Vec3 up = frame.rotation * Vec3(0, 1, 0);
    for (size_t i = 0; i < s->carried_.size();) {
      Body* b = s->carried_[i];
      // Placed before the test, as Slipping works from where the body lies now. The index stays
      // put after a release because the list has closed up.
      PlaceCarried(b, frame);
      if (Slipping(b, s, up)) Release(b, true);
      else ++i;
    }
    if (s->carried_.empty()) continue;
    // And of what another moving body comes near.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    // The bounds of what is left of the load, used just below and by Raycast until the next step.
    for (Body* b : s->carried_) {
      btVector3 l, h;
      b->rb_->getCollisionShape()->getAabb(b->rb_->getWorldTransform(), l, h);
      lo.setMin(l);
      hi.setMax(h);
    }
    s->loadLo_ = FromBt(lo);
    s->loadHi_ = FromBt(hi);
    for (Body* x : bodyList_) {
      if (x == s || x->carrier_ || !x->inWorld_ || x->solids_.empty() || s->carried_.empty()) continue;
      const btBroadphaseProxy* p = x->rb_->getBroadphaseHandle();
      if (!p || !Overlap(p->m_aabbMin, p->m_aabbMax, lo, hi)) continue;
      // Costs rise step by step: bounds against the whole load, speed relative to the carrier at
      // that spot, bounds against each piece, and only then the contact test in Near, reaching as
      // far as x moves in one step.
      Vec3 rel = x->velocity() - s->GetPointVelocity(x->worldCenterOfMass());
      Vec3 spin = x->angularVelocity() - s->angularVelocity();
      if (glm::length(rel) < 2 * kRestSpeed && glm::length(spin) < 2 * kRestSpin) continue;  // resting beside them
      for (size_t i = 0; i < s->carried_.size();) {
        Body* b = s->carried_[i];
        btVector3 l, h;
        b->rb_->getCollisionShape()->getAabb(b->rb_->getWorldTransform(), l, h);
        if (Overlap(p->m_aabbMin, p->m_aabbMax, l, h) && Near(x, b, glm::length(rel) * dt)) {
          Release(b);
        } else {
          ++i;
        }
      }
    }
  }
}

// A body that may ride on another: dynamic, in the simulation, neither
// carrying nor jointed nor on wheels.
bool World::Rider(const Body* b) const {
  return !b->kinematic_ && b->inWorld_ && !b->carrier_ && !b->caught_ && b->carried_.empty() && b->joints_.empty() &&
         b->wheels_.empty() && !b->solids_.empty();
}

void World::CarryResting() {
  // Riders (off static ground) touching each other form groups; a group
  // touching exactly one other body rests on that body.
  const int n = static_cast<int>(bodyList_.size());
  union_.resize(static_cast<size_t>(n));
  // Each body starts as its own group; find returns the group's root and shortens the path on its
  // way. Contacts are read into groups and touches first, because Carry takes manifolds away
  // further down.
  for (int i = 0; i < n; ++i) {
    union_[i] = i;
    Body* b = bodyList_[i];
    b->restOn_ = nullptr;
    b->restMixed_ = false;
    b->carryIndex_ = i;
  }
  auto find = [this](int i) {
    while (union_[i] != i) i = union_[i] = union_[union_[i]];
    return i;
  };
  touches_.clear();
  btDispatcher* disp = impl_->dynamics.getDispatcher();
  const int manifolds = disp->getNumManifolds();
  // The bodies of a touching pair with a contact response (nullptr: static).
  auto pairOf = [&](int m, Body** b0, Body** b1) {
    // Manifolds outlive their touch, so at least one point has to be close enough. Triggers do not
    // support anything and are left out.
    btPersistentManifold* man = disp->getManifoldByIndexInternal(m);
    bool touching = false;
    for (int k = 0; k < man->getNumContacts() && !touching; ++k)
      touching = man->getContactPoint(k).getDistance() <= kCollisionContactDistance;
    const btCollisionObject* o0 = man->getBody0();
    const btCollisionObject* o1 = man->getBody1();
    if (!touching || ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE))
      return false;
    *b0 = o0->getUserIndex() == kTagBody ? static_cast<Body*>(o0->getUserPointer()) : nullptr;
    *b1 = o1->getUserIndex() == kTagBody ? static_cast<Body*>(o1->getUserPointer()) : nullptr;
    return true;
  };
  // A body on static ground is no rider: it may carry, Bullet's sleep rests it.
  for (Body* b : bodyList_) b->grounded_ = false;
  // This pass has to finish before the next one, since whether a body is riding depends on
  // grounded_ from all its contacts.
  for (int m = 0; m < manifolds; ++m) {
    Body *b0, *b1;
    if (!pairOf(m, &b0, &b1)) continue;
    if (b0 && !b1) b0->grounded_ = true;
    if (b1 && !b0) b1->grounded_ = true;
  }
  auto riding = [this](const Body* b) { return b && !b->grounded_ && Rider(b); };
  for (int m = 0; m < manifolds; ++m) {
    Body *b0, *b1;
    if (!pairOf(m, &b0, &b1) || !b0 || !b1) continue;
    bool r0 = riding(b0), r1 = riding(b1);
    // Two riders join into one group; a rider against any other body notes what its group touches.
    // A crate on a crate on a truck forms one group that rests on the truck, though the upper
    // crate never touches it.
    if (r0 && r1) union_[find(b0->carryIndex_)] = find(b1->carryIndex_);
    else if (r0) touches_.emplace_back(b0->carryIndex_, b1);
    else if (r1) touches_.emplace_back(b1->carryIndex_, b0);
  }
  // Per group (at its root): the one body it rests on, or mixed.
  for (auto& [i, other] : touches_) {
    Body* root = bodyList_[find(i)];
    if (root->restMixed_) continue;
    if (!root->restOn_) root->restOn_ = other;
    else if (root->restOn_ != other) root->restMixed_ = true;
  }
  for (int i = 0; i < n; ++i) {
    Body* b = bodyList_[i];
    Body* root = bodyList_[find(i)];
    Body* s = root->restMixed_ ? nullptr : root->restOn_;
    // A carrier may not itself be carried and a rider may not carry, so there are no chains and
    // PlaceCarried needs to look at one carrier only.
    if (!riding(b) || !s || s->kinematic_ || s->carrier_ || s->caught_ || !s->inWorld_ ||
        b->rb_->getActivationState() == ISLAND_SLEEPING) {
      b->restSteps_ = 0;
      continue;
    }
    Vec3 rel = b->velocity() - s->GetPointVelocity(b->worldCenterOfMass());
    Vec3 spin = b->angularVelocity() - s->angularVelocity();
    if (glm::length(rel) > kRestSpeed || glm::length(spin) > kRestSpin) {
      b->restSteps_ = 0;
      continue;
    }
    // The count has to run without a break; any step of faster motion or lost support sets it back
    // to zero.
    if (++b->restSteps_ < kCarrySteps) continue;
    // What the contact gives: friction, or the tipping ratio of its footprint
    // over the height of its centre of mass, whichever is lower.
    btTransform inS = s->rb_->getWorldTransform().inverse() * b->rb_->getWorldTransform();
    btVector3 lo, hi;
    b->rb_->getCollisionShape()->getAabb(inS, lo, hi);
    btVector3 c = inS.getOrigin();
    float footprint = std::min({c.x() - lo.x(), hi.x() - c.x(), c.z() - lo.z(), hi.z() - c.z()});
    float tip = footprint / std::max(c.y() - lo.y(), 1e-3f);
    // The product of the two frictions is also how Bullet combines them by default.
    float limit = std::min(b->rb_->getFriction() * s->rb_->getFriction(), tip);
    if (HoldRatio(b, s) > kCarryMargin * limit) continue;
    b->holdLimit_ = kReleaseMargin * limit;
    b->slip_ = 0.0f;
    Carry(b, s);
  }
}

void World::SyncTriggers(Body* b) {
  bool awake = !b->isSleeping();
  for (Collider* c : b->colliders_) {
    // Among a body's colliders only triggers have this set. Step calls this before the simulation,
    // so that they are tested where the body is, and again afterwards, when it has moved.
    if (!c->inWorld_) continue;
    btCollisionObject* o = c->object_.get();
    if (awake) {
      o->forceActivationState(ACTIVE_TAG);
      o->setWorldTransform(ToBt(c->worldPose()) * btTransform(btQuaternion::getIdentity(), ToBt(c->shapeOffset_)));
      impl_->dynamics.updateSingleAabb(o);
    } else if (o->getActivationState() != ISLAND_SLEEPING) {
      o->forceActivationState(ISLAND_SLEEPING);
    }
  }
}

void World::CollectEvents() {
  triggerEvents_.clear();
  collisionEvents_.clear();
  now_.clear();
  btDispatcher* disp = impl_->dynamics.getDispatcher();
  int n = disp->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = disp->getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    uint64_t lastKey = 0;
    // Reduces the many contact points to one entry per pair of colliders, puts the lower id first,
    // and compares the sorted result with the pairs of the step before.
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      Collider* c0 = Impl::ColliderOf(o0, pt.m_index0);
      Collider* c1 = Impl::ColliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      bool trig = c0->isTrigger() || c1->isTrigger();
      if (pt.getDistance() > (trig ? 0.0f : kCollisionContactDistance)) continue;
      // Bullet may give a pair in either order, so the lower id goes into the upper half of the
      // key: ids 7 and 3 make 3 << 32 | 7 both ways round. The normal and the relative velocity
      // change sign with the swap.
      bool swap = c0->id_ > c1->id_;
      uint64_t key = swap ? (uint64_t{c1->id_} << 32 | c0->id_) : (uint64_t{c0->id_} << 32 | c1->id_);
      if (key == lastKey) continue;  // the manifold's first point of a pair stands for it
      lastKey = key;
      Contact cur;
      cur.key = key;
      cur.a = c0;
      cur.b = c1;
      cur.trigger = trig;
      cur.point = FromBt(pt.getPositionWorldOnB());
      cur.normal = FromBt(pt.m_normalWorldOnB);
      Vec3 va = c0->body_ ? c0->body_->PreStepPointVelocity(cur.point) : Vec3(0.0f);
      Vec3 vb = c1->body_ ? c1->body_->PreStepPointVelocity(cur.point) : Vec3(0.0f);
      cur.relVel = va - vb;
      if (swap) {
        std::swap(cur.a, cur.b);
        cur.normal = -cur.normal;
        cur.relVel = -cur.relVel;
      }
      now_.push_back(cur);
    }
  }
  // By pair, the first point found standing for it.
  std::stable_sort(now_.begin(), now_.end(), [](const Contact& x, const Contact& y) { return x.key < y.key; });
  now_.erase(std::unique(now_.begin(), now_.end(), [](const Contact& x, const Contact& y) { return x.key == y.key; }),
             now_.end());
  // Exits first, then enters, then stays; each in collider-id order.
  merged_.clear();
  enters_.clear();
  stays_.clear();
  collisionEnters_.clear();
  auto trig = [](ContactPhase phase, const Contact& c) {
    bool aTrig = c.a->isTrigger();
    // The trigger is named first and the visitor second; of two triggers, the one with the lower
    // id comes first.
    return TriggerEvent{phase, aTrig ? c.a : c.b, aTrig ? c.b : c.a};
  };
  size_t i = 0, j = 0;
  // Walks both sorted lists side by side. A key found only in the old one is an exit, only in the
  // new one an enter, and in both a stay: old 1, 3 and new 3, 4 give exit 1, stay 3, enter 4.
  while (i < pairs_.size() || j < now_.size()) {
    if (j == now_.size() || (i < pairs_.size() && pairs_[i].key < now_[j].key)) {
      const Contact& gone = pairs_[i++];
      // A carried body is out of the simulation, not out of touch.
      if ((gone.a->body_ && gone.a->body_->carrier_) || (gone.b->body_ && gone.b->body_->carrier_)) {
        // Kept as if still touching, so that taking a body up does not send an exit, nor letting
        // it go a second enter.
        merged_.push_back(gone);
        continue;
      }
      if (gone.trigger) triggerEvents_.push_back(trig(ContactPhase::Exit, gone));
      else collisionEvents_.push_back(CollisionEvent{ContactPhase::Exit, gone.a, gone.b});
      continue;
    }
    const Contact& cur = now_[j];
    bool entering = i == pairs_.size() || pairs_[i].key != cur.key;
    if (!entering) ++i;
    ++j;
    merged_.push_back(cur);
    // Triggers report each step they stay overlapped. Solid pairs report only the enter and the
    // exit.
    if (cur.trigger) {
      (entering ? enters_ : stays_).push_back(trig(entering ? ContactPhase::Enter : ContactPhase::Stay, cur));
    } else if (entering) {
      collisionEnters_.push_back(
          CollisionEvent{ContactPhase::Enter, cur.a, cur.b, cur.point, cur.normal, cur.relVel, glm::length(cur.relVel)});
    }
  }
  // The merged list was built in key order, which the next step's walk depends on. Swapping keeps
  // both buffers for further use.
  pairs_.swap(merged_);
  triggerEvents_.insert(triggerEvents_.end(), enters_.begin(), enters_.end());
  triggerEvents_.insert(triggerEvents_.end(), stays_.begin(), stays_.end());
  collisionEvents_.insert(collisionEvents_.end(), collisionEnters_.begin(), collisionEnters_.end());
}

}  // namespace tr::phys
