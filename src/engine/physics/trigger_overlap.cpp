/*
 * Tests boxes and spheres for overlap in closed form and hands Bullet at most one contact for a
 * pair in which either side has no contact response. The dispatcher picks the algorithm object for
 * such a pair, and that object's step call goes through Test, which reads the shapes and chooses
 * the matching geometric function. Those functions share one convention: the normal points from b
 * towards a, and depth is zero or negative. The algorithm owns a manifold for its lifetime and
 * empties it before each test, so no contact survives from the step before.
 */
#include "engine/physics/trigger_overlap.h"

#include <cmath>

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

namespace tr::phys {

// Tries a cheap containment check both ways round, then falls back to the full separating axis
// search. With a null out it only answers yes or no. Boxes that just touch count as overlapping.
bool BoxesOverlap(const btTransform& a, const btVector3& halfA, const btTransform& b, const btVector3& halfB,
                  ShapeOverlap* out) {
  const btMatrix3x3& ra = a.getBasis();
  const btMatrix3x3& rb = b.getBasis();
  const btVector3 axesA[3] = {ra.getColumn(0), ra.getColumn(1), ra.getColumn(2)};
  const btVector3 axesB[3] = {rb.getColumn(0), rb.getColumn(1), rb.getColumn(2)};
  // Points from b to a, and both branches below turn their normal to agree with it.
  const btVector3 d = a.getOrigin() - b.getOrigin();
  // Half the length of a box's shadow on l. It is a distance only if l has unit length: half
  // extents (1, 2, 3) on unrotated axes give 2 along y.
  auto extent = [](const btVector3 axes[3], const btVector3& half, const btVector3& l) {
    return half.x() * btFabs(axes[0].dot(l)) + half.y() * btFabs(axes[1].dot(l)) + half.z() * btFabs(axes[2].dot(l));
  };
  // The usual case first: one box wholly inside the other (a part of a vehicle
  // deep in a scenery cell), found from its bounding sphere; the way out is
  // through the outer box's nearest face.
  for (int inner = 0; inner < 2; ++inner) {
    const btVector3* outerAxes = inner == 0 ? axesB : axesA;
    const btVector3& outerHalf = inner == 0 ? halfB : halfA;
    // The half diagonal bounds the inner box at any rotation, so passing is proof of containment.
    // Failing proves nothing and leaves the pair to the axis search.
    const btScalar r = (inner == 0 ? halfA : halfB).length();
    const btVector3 rel = inner == 0 ? d : -d;  // inner centre from the outer one
    int axis = -1;
    btScalar room = SIMD_INFINITY;
    for (int i = 0; i < 3; ++i) {
      // Gap between the bounding sphere and the nearer face on this axis: half extent 10, offset 4
      // and radius 2 leave 4. As r is the same on all three axes, the smallest gap marks the face
      // nearest the inner centre.
      const btScalar left = outerHalf[i] - btFabs(outerAxes[i].dot(rel)) - r;
      if (left < 0) {
        axis = -1;
        break;
      }
      if (left < room) {
        room = left;
        axis = i;
      }
    }
    if (axis < 0) continue;
    if (out) {
      btVector3 n = outerAxes[axis];
      if (n.dot(d) < 0) n = -n;
      // Measured with the real extents, not the sphere. With a of half extent 1 inside b of 10 at
      // offset 4, it is 1 + 10 - 4 = 7, which moves a's centre to 11, just outside.
      const btScalar overlap = extent(axesA, halfA, n) + extent(axesB, halfB, n) - btFabs(d.dot(n));
      out->normalOnB = n;
      out->pointOnB = a.getOrigin() + n * (b.getOrigin().dot(n) + extent(axesB, halfB, n) - a.getOrigin().dot(n));
      out->depth = -overlap;
    }
    return true;
  }
  btScalar best = SIMD_INFINITY;
  btVector3 bestAxis(0, 1, 0);
  // Separating axes: the faces of each box and the cross products of their
  // edges. Near-parallel edges give no axis of their own (the faces cover them).
  auto test = [&](btVector3 l) {
    const btScalar len2 = l.length2();
    if (len2 < btScalar(1e-10)) return true;
    // Cross products are not unit length; without this, overlaps on different axes could not be
    // compared.
    l /= btSqrt(len2);
    const btScalar dist = d.dot(l);
    const btScalar overlap = extent(axesA, halfA, l) + extent(axesB, halfB, l) - btFabs(dist);
    if (overlap < 0) return false;
    // Strictly less, so on a tie the axis tested first stays, which favours face normals over edge
    // pairs.
    if (overlap < best) {
      best = overlap;
      bestAxis = dist < 0 ? -l : l;
    }
    return true;
  };
  for (const btVector3& l : axesA)
    if (!test(l)) return false;
  for (const btVector3& l : axesB)
    if (!test(l)) return false;
  for (const btVector3& ea : axesA)
    for (const btVector3& eb : axesB)
      if (!test(ea.cross(eb))) return false;
  if (out) {
    const btVector3& n = bestAxis;
    out->normalOnB = n;
    // Where the line through a's centre along the normal meets b's extent.
    out->pointOnB = a.getOrigin() + n * (b.getOrigin().dot(n) + extent(axesB, halfB, n) - a.getOrigin().dot(n));
    out->depth = -best;
  }
  return true;
}

// Clamps the sphere's centre to the core box in the box's own frame, then compares the remaining
// distance with radius plus rounding.
bool SphereBoxOverlap(const btVector3& centre, btScalar radius, const btTransform& box, const btVector3& coreHalf,
                      btScalar rounding, ShapeOverlap* out) {
  const btVector3 local = box.invXform(centre);
  btVector3 nearest = local;
  nearest.setMax(-coreHalf);
  nearest.setMin(coreHalf);
  const btVector3 diff = local - nearest;
  const btScalar dist2 = diff.length2();
  const btScalar reach = radius + rounding;
  if (dist2 > reach * reach) return false;
  if (!out) return true;
  btVector3 normal, point;
  btScalar depth;
  // Below a distance of about 1e-6 the difference gives no usable direction to divide out.
  if (dist2 > btScalar(1e-12)) {
    const btScalar dist = btSqrt(dist2);
    normal = diff / dist;
    point = nearest;
    depth = dist - reach;
  } else {
    // The centre is inside the core: out through the nearest face.
    int axis = 0;
    btScalar inside = coreHalf[0] - btFabs(local[0]);
    for (int i = 1; i < 3; ++i)
      if (coreHalf[i] - btFabs(local[i]) < inside) {
        inside = coreHalf[i] - btFabs(local[i]);
        axis = i;
      }
    // A centre exactly in the middle leaves by the positive face, so the normal is never zero.
    const btScalar sign = local[axis] < 0 ? btScalar(-1) : btScalar(1);
    normal = btVector3(0, 0, 0);
    normal[axis] = sign;
    point = local;
    point[axis] = sign * coreHalf[axis];
    // The centre must first reach the core's face and then clear the full reach: 0.3 inside with a
    // reach of 0.5 gives -0.8.
    depth = -inside - reach;
  }
  out->normalOnB = box.getBasis() * normal;
  // Moves the point from the core out to the rounded surface before going to world space.
  out->pointOnB = box * (point + normal * rounding);
  out->depth = depth;
  return true;
}

bool SpheresOverlap(const btVector3& a, btScalar ra, const btVector3& b, btScalar rb, ShapeOverlap* out) {
  const btVector3 d = a - b;
  const btScalar dist2 = d.length2();
  if (dist2 > (ra + rb) * (ra + rb)) return false;
  if (out) {
    const btScalar dist = btSqrt(dist2);
    // Coincident centres have no direction between them, so up stands in.
    out->normalOnB = dist > btScalar(1e-6) ? d / dist : btVector3(0, 1, 0);
    out->pointOnB = b + out->normalOnB * rb;
    out->depth = dist - ra - rb;
  }
  return true;
}

namespace {

// Guards the casts in Test, which treats whatever is not a box as a sphere.
bool Simple(const btCollisionShape* s) {
  return s->getShapeType() == BOX_SHAPE_PROXYTYPE || s->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

bool Test(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, ShapeOverlap* o) {
  const btCollisionShape* sa = a->getCollisionShape();
  const btCollisionShape* sb = b->getCollisionShape();
  const btTransform& ta = a->getWorldTransform();
  const btTransform& tb = b->getWorldTransform();
  const bool boxA = sa->getShapeType() == BOX_SHAPE_PROXYTYPE;
  const bool boxB = sb->getShapeType() == BOX_SHAPE_PROXYTYPE;
  if (boxA && boxB)
    return BoxesOverlap(ta, static_cast<const btBoxShape*>(sa)->getHalfExtentsWithMargin(), tb,
                        static_cast<const btBoxShape*>(sb)->getHalfExtentsWithMargin(), o);
  if (!boxA && !boxB)
    return SpheresOverlap(ta.getOrigin(), static_cast<const btSphereShape*>(sa)->getRadius(), tb.getOrigin(),
                          static_cast<const btSphereShape*>(sb)->getRadius(), o);
  if (!boxA) {
    const auto* box = static_cast<const btBoxShape*>(sb);
    return SphereBoxOverlap(ta.getOrigin(), static_cast<const btSphereShape*>(sa)->getRadius(), tb,
                            box->getHalfExtentsWithoutMargin(), box->getMargin(), o);
  }
  // A box against a sphere: the same test the other way round.
  const auto* box = static_cast<const btBoxShape*>(sa);
  if (!SphereBoxOverlap(tb.getOrigin(), static_cast<const btSphereShape*>(sb)->getRadius(), ta,
                        box->getHalfExtentsWithoutMargin(), box->getMargin(), o))
    return false;
  // Slides the point from the box's surface to the sphere's, now that the sphere is b. Box face at
  // 1, sphere centre at 1.4, radius 0.5: depth -0.1 takes the point to 0.9. This must come before
  // the normal is flipped.
  o->pointOnB += o->normalOnB * o->depth;
  o->normalOnB = -o->normalOnB;
  return true;
}

// One contact point a step, anew each step, while the shapes overlap.
class TriggerOverlapAlgorithm : public btCollisionAlgorithm {
 public:
  TriggerOverlapAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                          const btCollisionObjectWrapper* b)
      : btCollisionAlgorithm(ci) {
    // A pair the dispatcher filters out gets no manifold, and the other methods check for that.
    if (m_dispatcher->needsCollision(a->getCollisionObject(), b->getCollisionObject()))
      manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
  }
  ~TriggerOverlapAlgorithm() override {
    if (manifold_) m_dispatcher->releaseManifold(manifold_);
  }
  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo&,
                        btManifoldResult* result) override {
    if (!manifold_) return;
    result->setPersistentManifold(manifold_);
    manifold_->clearManifold();
    ShapeOverlap o;
    if (Test(a, b, &o)) result->addContactPoint(o.normalOnB, o.pointOnB, o.depth);
  }
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    // The full step fraction: this pair never shortens a continuous motion.
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& out) override {
    if (manifold_) out.push_back(manifold_);
  }

 private:
  btPersistentManifold* manifold_ = nullptr;
};

}  // namespace

btCollisionAlgorithm* TriggerDispatcher::findAlgorithm(const btCollisionObjectWrapper* a,
                                                       const btCollisionObjectWrapper* b, btPersistentManifold* shared,
                                                       ebtDispatcherQueryType type) {
  if (type == BT_CONTACT_POINT_ALGORITHMS && Simple(a->getCollisionShape()) && Simple(b->getCollisionShape()) &&
      (!a->getCollisionObject()->hasContactResponse() || !b->getCollisionObject()->hasContactResponse())) {
    btCollisionAlgorithmConstructionInfo ci;
    ci.m_dispatcher1 = this;
    ci.m_manifold = shared;
    // The memory comes from the dispatcher, hence placement new; it goes back through the
    // dispatcher too, not through delete.
    void* mem = allocateCollisionAlgorithm(sizeof(TriggerOverlapAlgorithm));
    return new (mem) TriggerOverlapAlgorithm(ci, a, b);
  }
  return btCollisionDispatcher::findAlgorithm(a, b, shared, type);
}

}  // namespace tr::phys
