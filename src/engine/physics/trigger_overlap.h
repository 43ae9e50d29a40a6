#pragma once
// A trigger only needs to know whether a shape is inside it: no contact points
// for the solver, no manifold to keep up from step to step. The world's
// dispatcher answers box and sphere pairs in which either side is a trigger
// (the scenery cells, mud, fords and yard volumes around the jeep's boxes)
// with one exact overlap test and a single contact point, instead of Bullet's
// box-box clipping and manifold upkeep; every other pair goes to Bullet's own
// algorithms.
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <LinearMath/btTransform.h>

namespace tr::phys {

class TriggerDispatcher : public btCollisionDispatcher {
 public:
  explicit TriggerDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {}
  btCollisionAlgorithm* findAlgorithm(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                      btPersistentManifold* shared, ebtDispatcherQueryType type) override;
};

// How two shapes overlap: the normal on b pointing towards a, a point on b's
// surface and the depth as Bullet gives it (negative inside; 0 touching).
struct ShapeOverlap {
  btVector3 normalOnB{0, 1, 0};
  btVector3 pointOnB{0, 0, 0};
  btScalar depth = 0;
};

// Boxes by their world transforms and half extents.
bool BoxesOverlap(const btTransform& a, const btVector3& halfA, const btTransform& b, const btVector3& halfB,
                  ShapeOverlap* out);
// The sphere is a, the box b: its core's half extents grown by a rounding
// radius (Bullet's margin, which rounds its edges and corners against spheres).
bool SphereBoxOverlap(const btVector3& centre, btScalar radius, const btTransform& box, const btVector3& coreHalf,
                      btScalar rounding, ShapeOverlap* out);
bool SpheresOverlap(const btVector3& a, btScalar ra, const btVector3& b, btScalar rb, ShapeOverlap* out);

}  // namespace tr::phys
