/*
 * Keeps the physics components and the simulated worlds in step. A rigid body or 2D collider gets
 * its simulated counterpart as soon as it is added, while 3D colliders, wheels and joints wait for
 * Rebind, which finds the rigid body they belong to. FixedStep then copies changed fields and
 * moved transforms in, steps the 3D world, copies poses out, tells the listeners and steps the 2D
 * world. Transform versions link these stages: a version that differs from a component's
 * poseVersion_ means the object moved since it was last synced. The Physics functions at the end
 * forward to the running system, and without one they return a default or do nothing.
 */
#include "engine/physics/physics_system.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace tr {

TR_SYSTEM(PhysicsSystem);

namespace {

template <class T>
void Prune(std::vector<Ref<T>>& v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](const Ref<T>& r) { return !r; }), v.end());
}

// Drops null references along the way, so a list cleaned through here needs no separate Prune for
// them.
template <class T>
void Erase(std::vector<Ref<T>>& v, T* p) {
  v.erase(std::remove_if(v.begin(), v.end(), [p](const Ref<T>& r) { return !r || r.get() == p; }), v.end());
}

// Null counts as not live, so callers can pass what a Ref holds without testing it first.
bool Live(const Component* c) { return c && !c->destroyPending() && c->isActiveAndEnabled(); }

// The nearest enabled rigid body with a built body on this object or a parent.
Rigidbody* NearestBody(const GameObject* g) {
  // A rigid body without a handle is passed over and the search goes on upwards, so a collider
  // below it binds to a body further up, or becomes static when there is none.
  for (const GameObject* o = g; o; o = o->transform().parent() ? o->transform().parent()->gameObject() : nullptr) {
    for (auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->handle() && !rb->destroyPending()) return rb;
  }
  return nullptr;
}

// Carried by the body of one of its transform's ancestors.
bool RidesInHierarchy(const Rigidbody* rb) {
  const phys::Body* carrier = rb->handle() ? rb->handle()->carrier() : nullptr;
  // The cast relies on Add(Rigidbody*) having stored the component in the body's userData.
  const auto* by = carrier ? static_cast<const Rigidbody*>(carrier->userData) : nullptr;
  if (!by) return false;
  for (const Transform* t = rb->transform().parent(); t; t = t->parent())
    if (t == &by->transform()) return true;
  return false;
}

// A root has depth 0 and its child depth 1. Sorting by this number puts parents before their
// children when poses are written.
int Depth(const Transform& t) {
  int d = 0;
  for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
  return d;
}

// The conversion goes through int, so both enums must keep the same numeric values for the same
// motions.
phys::JointMotion ToPhys(ConfigurableJointMotion m) { return static_cast<phys::JointMotion>(static_cast<int>(m)); }

phys::FrictionCurve ToPhys(const WheelFrictionCurve& c) {
  return {c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}

// Valid for colliders made in Rebind, which stores the component in userData.
Collider* ComponentOf(const phys::Collider* c) { return c ? static_cast<Collider*>(c->userData) : nullptr; }

}  // namespace

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<phys::World>()) {}

PhysicsSystem::~PhysicsSystem() {
  // Components that outlive the system (none in a normal shutdown) forget their handles.
  for (auto& r : colliders_)
    if (r) {
      if (r->watching_) r->transform().Unwatch();
      r->watching_ = false;
      // Going through SetHandle also resets builtIndex_ to -1; a leftover index would point into a
      // list that no longer exists.
      SetHandle(r.get(), nullptr);
    }
  for (auto& r : bodies_)
    if (r) r->handle_ = nullptr;
  for (auto& r : joints_)
    if (r) r->handle_ = nullptr;
  for (auto& r : wheels_)
    if (r) r->handle_ = nullptr;
  for (auto& r : colliders2d_)
    if (r) r->handle_ = nullptr;
}

PhysicsSystem* PhysicsSystem::Get() {
  if (!Engine::Exists()) return nullptr;
  return FindSystem<PhysicsSystem>();
}

// A file that cannot be opened leaves the world's current settings alone. Sections are applied as
// they are read, so an error keeps what came before it: with a good "gravity" and a text value for
// "killPlaneHeight", the gravity is set, the error is logged and the layer pairs are not read.
void PhysicsSystem::LoadSettings(const std::string& path) {
  std::ifstream in(path);
  if (!in) return;
  try {
    Json j = Json::parse(in);
    if (auto g = j.find("gravity"); g != j.end()) {
      if (!g->is_array() || g->size() != 3 || !(*g)[0].is_number() || !(*g)[1].is_number() || !(*g)[2].is_number())
        throw std::runtime_error("\"gravity\" must be three numbers");
      world_->setGravity(Vec3((*g)[0].get<float>(), (*g)[1].get<float>(), (*g)[2].get<float>()));
    }
    if (auto k = j.find("killPlaneHeight"); k != j.end()) {
      if (!k->is_number()) throw std::runtime_error("\"killPlaneHeight\" must be a number");
      world_->setKillPlaneHeight(k->get<float>());
    }
    if (auto list = j.find("ignoreLayerCollisions"); list != j.end()) {
      if (!list->is_array()) throw std::runtime_error("\"ignoreLayerCollisions\" must be a list of name pairs");
      for (const Json& pair : *list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
          throw std::runtime_error("each entry of \"ignoreLayerCollisions\" must be two layer names");
        int a = LayerFromName(pair[0].get<std::string>());
        int b = LayerFromName(pair[1].get<std::string>());
        // An unknown name costs only its own pair, while a malformed entry throws and ends the
        // reading.
        if (a < 0 || b < 0) {
          Log("physics.json: unknown layer in " + pair.dump());
          continue;
        }
        world_->SetLayerCollision(a, b, false);
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("physics.json: ") + e.what());
  }
}

phys::Pose PhysicsSystem::WorldPose(const Transform& t) const { return {t.position(), t.rotation()}; }

// ---- Registration --------------------------------------------------------------

void PhysicsSystem::Add(Rigidbody* rb) {
  // The body is made here and not in Rebind because NearestBody accepts only rigid bodies that
  // already have a handle. A second Add finds the handle and does nothing.
  if (rb->handle_) return;
  phys::BodyDesc d;
  d.mass = rb->mass;
  d.pose = WorldPose(rb->transform());
  d.kinematic = rb->isKinematic;
  d.useGravity = rb->useGravity;
  d.linearDamping = rb->drag;
  d.angularDamping = rb->angularDrag;
  d.interpolation = rb->interpolation == RigidbodyInterpolation::Interpolate ? phys::Interpolation::Interpolate
                                                                             : phys::Interpolation::None;
  d.userData = rb;
  rb->handle_ = world_->CreateBody(d);
  // Tells the next Rebind to search again for built colliders too, since this body may now stand
  // nearer to a collider than the one it is bound to.
  ++bodyChanges_;
  // The pose was just handed over in the description, so SyncIn must not see it as a new move.
  rb->poseVersion_ = rb->transform().version();
  rb->depth_ = Depth(rb->transform());
  bodies_.push_back(rb);
  rebind_ = true;
}

void PhysicsSystem::Remove(Rigidbody* rb) {
  if (!rb->handle_) {
    Erase(bodies_, rb);
    return;
  }
  // Whatever is attached to the body forgets its handle before the body is destroyed, so no
  // component is left pointing at it. The next Rebind finds those colliders and wheels without a
  // handle and builds them against the body that is nearest by then.
  phys::Body* body = rb->handle_;
  for (auto& c : colliders_)
    if (c && c->handle_ && c->handle_->body() == body) {
      SetHandle(c.get(), nullptr);
      c->body_ = nullptr;
    }
  for (auto& w : wheels_)
    if (w && w->handle_ && w->handle_->body() == body) {
      w->handle_ = nullptr;
      w->body_ = nullptr;
    }
  for (auto& j : joints_) {
    if (!j) continue;
    if (j->handle_ && j->handle_->body() == body) j->handle_ = nullptr;
    // A joint that merely connects to this body keeps its own handle. SyncIn treats a rigid body
    // without a handle as null, so null is the matching record here; once the component gets a new
    // body, SyncIn sees a difference and connects it again.
    if (j->builtConnected_ == rb) j->builtConnected_ = nullptr;
  }
  world_->DestroyBody(body);
  rb->handle_ = nullptr;
  ++bodyChanges_;
  Erase(bodies_, rb);
  rebind_ = true;
}

// A collider knows its place in colliders_, so scenery cells of hundreds of
// colliders come and go without a search of the whole list per collider. A
// removed collider's entry stays until the next rebind drops every stale entry
// (and those of destroyed colliders) in one pass, keeping the order of the rest.
void PhysicsSystem::Add(Collider* c) {
  if (c->listIndex_ < 0) {
    c->listIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(c);
  }
  rebind_ = true;
}

// An entry is current only if its collider's listIndex_ points back at it. For example, with five
// entries, the collider at 2 is removed and added again, so its index becomes 5. Entry 2 is then
// stale and dropped, and entries 3, 4 and 5 move to 2, 3 and 4. The index is updated with each
// move, which keeps the rule true for the next pass.
void PhysicsSystem::CompactColliders() {
  size_t out = 0;
  for (size_t i = 0; i < colliders_.size(); ++i) {
    Collider* c = colliders_[i].get();
    if (!c || c->listIndex_ != static_cast<int>(i)) continue;
    c->listIndex_ = static_cast<int>(out);
    if (out != i) colliders_[out] = std::move(colliders_[i]);
    ++out;
  }
  colliders_.resize(out);
}

// Undoes what Rebind built but leaves listIndex_ alone, so the collider stays registered and can
// be built again. Remove is the one that ends the registration. Unwatch pairs with the Watch made
// for static colliders, hence the flag.
void PhysicsSystem::DropCollider(Collider* c) {
  if (c->watching_) {
    c->transform().Unwatch();
    c->watching_ = false;
  }
  if (c->handle_) world_->DestroyCollider(c->handle_);
  SetHandle(c, nullptr);
  c->body_ = nullptr;
}

// The only place that changes a collider's handle, so that built_ holds exactly the colliders that
// have one. Removal fills the gap with the last entry instead of shifting the list: dropping A
// from [A, B, C] gives [C, B] and C takes index 0. Order in built_ therefore means nothing.
void PhysicsSystem::SetHandle(Collider* c, phys::Collider* h) {
  if (h && c->builtIndex_ < 0) {
    c->builtIndex_ = static_cast<int>(built_.size());
    built_.push_back(c);
  } else if (!h && c->builtIndex_ >= 0) {
    Collider* last = built_.back();
    built_[c->builtIndex_] = last;
    last->builtIndex_ = c->builtIndex_;
    built_.pop_back();
    // Must come after the last entry got its new index: when c is itself the last entry, the line
    // above writes to c too.
    c->builtIndex_ = -1;
  }
  c->handle_ = h;
}

void PhysicsSystem::Remove(Collider* c) {
  DropCollider(c);
  c->listIndex_ = -1;
}

void PhysicsSystem::Add(ConfigurableJoint* j) {
  // The search keeps a joint from being listed twice. It is built later, in Rebind, because its
  // rigid body may not have a handle yet.
  if (std::find(joints_.begin(), joints_.end(), Ref<ConfigurableJoint>(j)) == joints_.end()) joints_.push_back(j);
  rebind_ = true;
}

void PhysicsSystem::DropJoint(ConfigurableJoint* j) {
  if (j->handle_) world_->DestroyJoint(j->handle_);
  j->handle_ = nullptr;
  j->builtConnected_ = nullptr;
}

void PhysicsSystem::Remove(ConfigurableJoint* j) {
  DropJoint(j);
  Erase(joints_, j);
}

void PhysicsSystem::Add(WheelCollider* w) {
  if (std::find(wheels_.begin(), wheels_.end(), Ref<WheelCollider>(w)) == wheels_.end()) wheels_.push_back(w);
  rebind_ = true;
}

void PhysicsSystem::DropWheel(WheelCollider* w) {
  if (w->handle_) world_->DestroyWheel(w->handle_);
  w->handle_ = nullptr;
  // With handle and body both cleared, Rebind treats the wheel as new.
  w->body_ = nullptr;
}

void PhysicsSystem::Remove(WheelCollider* w) {
  DropWheel(w);
  Erase(wheels_, w);
}

void PhysicsSystem::Add(Collider2D* c) {
  if (!c->handle_) {
    BoxCollider2D* box = dynamic_cast<BoxCollider2D*>(c);
    // A collider that is not a box starts as an empty polygon; Step2D hands the handle to the
    // component's Shape before each 2D step.
    c->handle_ = box ? world2d_.CreateBox(box->size) : world2d_.CreatePolygon({});
    c->handle_->userData = c;
  }
  if (std::find(colliders2d_.begin(), colliders2d_.end(), Ref<Collider2D>(c)) == colliders2d_.end()) colliders2d_.push_back(c);
}

void PhysicsSystem::Remove(Collider2D* c) {
  if (c->handle_) world2d_.Destroy(c->handle_);
  c->handle_ = nullptr;
  Erase(colliders2d_, c);
}

// ---- Building ----------------------------------------------------------------

void PhysicsSystem::Rebind() {
  // Costs next to nothing when no change is flagged, which is why a raycast can call it each time.
  if (!rebind_) return;
  rebind_ = false;
  // After this pass each remaining entry is non-null and a collider appears only once, so the loop
  // below does not build one twice.
  CompactColliders();
  Prune(wheels_);
  Prune(joints_);
  // Compares counters instead of keeping a flag. bodiesSeen_ starts at the highest value, so the
  // first rebind counts as a change.
  const bool bodiesChanged = bodyChanges_ != bodiesSeen_;
  bodiesSeen_ = bodyChanges_;
  for (auto& ref : colliders_) {
    Collider* c = ref.get();
    if (!Live(c)) continue;
    // A built collider keeps its body while no rigid body came or went and its
    // transform and parents neither moved nor changed parent since it was last
    // synced: scenery coming and going elsewhere costs it one look.
    if (c->handle_ && !bodiesChanged && c->transform().version() == c->poseVersion_ &&
        !(c->body_ && c->body_->destroyPending()))
      continue;
    Rigidbody* rb = NearestBody(c->gameObject());
    // A static collider compares null with null here and is kept as well; its new pose is left to
    // SyncStaticPoses.
    if (c->handle_ && c->body_.get() == rb) continue;
    DropCollider(c);
    phys::ColliderDesc d;
    const Transform& t = c->transform();
    // A collider that gives no shape at this scale stays without a handle, so it is tried again at
    // the next rebind.
    if (!c->Describe(t.lossyScale(), &d)) continue;
    phys::Pose world{t.TransformPoint(c->center), t.rotation()};
    // A collider on a body is placed relative to that body, a static one in the world. With an
    // unrotated body at (10, 0, 0) and the collider's centre at (12, 1, 0), the local position is
    // (2, 1, 0).
    d.localPose = rb ? WorldPose(rb->transform()).Inverse() * world : world;
    d.isTrigger = c->isTrigger;
    d.layer = c->gameObject()->layer();
    d.friction = c->friction;
    d.userData = c;
    SetHandle(c, world_->CreateCollider(d, rb ? rb->handle_ : nullptr));
    c->body_ = rb;
    // Records what the description already contained, so SyncIn sends only later changes.
    c->appliedTrigger_ = c->isTrigger;
    c->appliedLayer_ = d.layer;
    c->poseVersion_ = t.version();
    if (!rb && c->handle_) {
      // A static collider follows its transform: SyncStaticPoses hears when it moves.
      c->watching_ = true;
      c->transform().Watch();
    }
  }
  for (auto& ref : wheels_) {
    WheelCollider* w = ref.get();
    if (!Live(w)) continue;
    Rigidbody* rb = NearestBody(w->gameObject());
    if (w->handle_ && w->body_.get() == rb) continue;
    DropWheel(w);
    // Without a rigid body a wheel stays unbuilt, unlike a collider, which becomes static. A rigid
    // body added later flags a rebind, and the wheel is tried again.
    if (!rb) continue;
    phys::WheelDesc d;
    const Transform& t = w->transform();
    d.localPose = WorldPose(rb->transform()).Inverse() * phys::Pose{t.TransformPoint(w->center), t.rotation()};
    d.radius = w->radius;
    d.suspensionDistance = w->suspensionDistance;
    d.layer = w->gameObject()->layer();
    d.userData = w;
    w->handle_ = world_->CreateWheel(rb->handle_, d);
    w->body_ = rb;
  }
  for (auto& ref : joints_) {
    ConfigurableJoint* j = ref.get();
    // A built joint is never rebuilt here. SyncIn later sends changes of the connected body, the
    // space, the motions and the limits, but not of the anchors, axes or enableCollision, which
    // are read only at this point.
    if (!Live(j) || j->handle_) continue;
    // The joint asks its own object for the rigid body and does not search the parents as
    // colliders and wheels do.
    Rigidbody* rb = j->gameObject()->GetComponent<Rigidbody>();
    if (!rb || !rb->handle_) continue;
    phys::JointDesc d;
    d.body = rb->handle_;
    d.anchor = j->localAnchor;
    d.axis = j->axis;
    d.secondaryAxis = j->secondaryAxis;
    d.autoConfigureConnectedAnchor = j->autoConfigureConnectedAnchor;
    d.connectedAnchor = j->connectedAnchor;
    d.configuredInWorldSpace = j->configuredInWorldSpace;
    d.enableCollision = j->enableCollision;
    d.motion = {ToPhys(j->xMotion), ToPhys(j->yMotion), ToPhys(j->zMotion),
                ToPhys(j->angularXMotion), ToPhys(j->angularYMotion), ToPhys(j->angularZMotion)};
    d.linearLimit = j->linearLimit;
    d.lowAngularXLimit = j->lowAngularXLimit;
    d.highAngularXLimit = j->highAngularXLimit;
    d.angularYLimit = j->angularYLimit;
    d.angularZLimit = j->angularZLimit;
    Rigidbody* other = j->connectedBody.get();
    // A connected body that has no handle yet does not hold the joint back: it is built
    // unconnected, and SyncIn connects it once the handle exists.
    if (other && !other->handle_) other = nullptr;
    d.connectedBody = other ? other->handle_ : nullptr;
    j->handle_ = world_->CreateJoint(d);
    if (j->handle_) j->handle_->userData = j;
    j->builtConnected_ = other;
    j->builtWorldSpace_ = j->configuredInWorldSpace;
  }
}

// ---- The step ----------------------------------------------------------------

// Static colliders take their transform's pose when it changed. Only the
// transforms that went stale since the last step are looked at; reading each
// one's world pose here lets it be listed again at its next move.
void PhysicsSystem::SyncStaticPoses() {
  Transform::TakeStale(stale_);
  for (Transform* t : stale_) {
    for (auto& comp : t->gameObject()->components()) {
      auto* c = dynamic_cast<Collider*>(comp.get());
      // Other colliders on the same object may be bound to a body or not built at all; they do not
      // follow the transform through this path.
      if (!c || !c->watching_ || !c->handle_ || c->handle_->body()) continue;
      if (t->version() == c->poseVersion_) continue;
      c->handle_->setWorldPose({t->TransformPoint(c->center), t->rotation()});
      c->poseVersion_ = t->version();
    }
    // A transform whose colliders were all skipped above has not been read yet, hence this read
    // with an unused result.
    t->localToWorld();
  }
  stale_.clear();
}

void PhysicsSystem::SyncIn() {
  // Must come first: the loop uses each rigid body without a null test.
  Prune(bodies_);
  for (auto& ref : bodies_) {
    Rigidbody* rb = ref.get();
    phys::Body* b = rb->handle_;
    if (!b) continue;
    b->setMass(rb->mass);
    b->setLinearDamping(rb->drag);
    b->setAngularDamping(rb->angularDrag);
    b->setUseGravity(rb->useGravity);
    b->setKinematic(rb->isKinematic);
    b->setInterpolation(rb->interpolation == RigidbodyInterpolation::Interpolate ? phys::Interpolation::Interpolate
                                                                                : phys::Interpolation::None);
    // With an automatic centre of mass the component's value is not sent.
    if (!rb->automaticCenterOfMass) b->setCenterOfMass(rb->centerOfMass);
    b->setContactSoftness(rb->contactStiffness, rb->contactDamping, rb->contactRebound);
    const Transform& t = rb->transform();
    // SyncOut records the version after its own writes, so a difference here means a later move.
    // If it recorded 7 and a script then moves the object, the version is no longer 7 and the
    // transform's pose is taken over by the body. Otherwise the body's simulated pose stands.
    if (t.version() != rb->poseVersion_) {
      if (rb->isKinematic) b->MovePose(WorldPose(t));
      else b->setPose(WorldPose(t));
      rb->poseVersion_ = t.version();
      // A new parent changes the version as well, so the depth used for sorting is refreshed here.
      rb->depth_ = Depth(t);
    }
  }
  // Built colliders are looked at only after some collider was switched
  // between trigger and solid, or some object's layer changed.
  if (TriggerFlag::changes() != triggersSeen_) {
    triggersSeen_ = TriggerFlag::changes();
    // The handle needs no null test, because SetHandle keeps only colliders with a handle in this
    // list.
    for (Collider* c : built_) {
      if (c->appliedTrigger_ != c->isTrigger) {
        c->handle_->setTrigger(c->isTrigger);
        c->appliedTrigger_ = c->isTrigger;
      }
    }
  }
  if (GameObject::layerChanges() != layersSeen_) {
    layersSeen_ = GameObject::layerChanges();
    for (Collider* c : built_) {
      if (const int layer = c->gameObject()->layer(); c->appliedLayer_ != layer) {
        c->handle_->setLayer(layer);
        c->appliedLayer_ = layer;
      }
    }
  }
  SyncStaticPoses();
  for (auto& ref : wheels_) {
    WheelCollider* w = ref.get();
    if (!w || !w->handle_) continue;
    phys::WheelCollider* h = w->handle_;
    h->setRadius(w->radius);
    h->setSuspensionDistance(w->suspensionDistance);
    h->setSpring(w->suspensionSpring.spring);
    h->setDamper(w->suspensionSpring.damper);
    h->setTargetPosition(w->suspensionSpring.targetPosition);
    h->setMass(w->mass);
    h->setForceAppPointDistance(w->forceAppPointDistance);
    h->setRollInfluence(w->rollInfluence);
    h->setForwardFriction(ToPhys(w->forwardFriction));
    h->setSidewaysFriction(ToPhys(w->sidewaysFriction));
    h->setLayer(w->gameObject()->layer());
    h->motorTorque = w->motorTorque;
    // A negative brake torque counts as no braking: -50 becomes 0. The motor torque passes with
    // either sign.
    h->brakeTorque = std::max(0.0f, w->brakeTorque);
    h->steerAngle = w->steerAngle;
  }
  for (auto& ref : joints_) {
    ConfigurableJoint* j = ref.get();
    if (!j || !j->handle_) continue;
    phys::Joint* h = j->handle_;
    Rigidbody* want = j->connectedBody.get();
    if (want && !want->handle_) want = nullptr;
    // builtConnected_ holds what the joint was last given, so the world is called only when the
    // target changed or when its body came or went.
    if (want != j->builtConnected_) {
      h->setConnectedBody(want ? want->handle_ : nullptr);
      j->builtConnected_ = want;
    }
    if (j->builtWorldSpace_ != j->configuredInWorldSpace) {
      h->setConfiguredInWorldSpace(j->configuredInWorldSpace);
      j->builtWorldSpace_ = j->configuredInWorldSpace;
    }
    // The position in this array is the index the joint uses, so the order must match the one
    // given to the description in Rebind: x, y, z, then the three angular motions.
    const ConfigurableJointMotion m[6] = {j->xMotion, j->yMotion, j->zMotion,
                                          j->angularXMotion, j->angularYMotion, j->angularZMotion};
    for (int i = 0; i < 6; ++i)
      if (h->motion(i) != ToPhys(m[i])) h->setMotion(i, ToPhys(m[i]));
    // Limits are compared with the joint's own description, so the component needs no copy of the
    // applied values.
    const phys::JointDesc& d = h->desc();
    if (d.linearLimit != j->linearLimit || d.lowAngularXLimit != j->lowAngularXLimit ||
        d.highAngularXLimit != j->highAngularXLimit || d.angularYLimit != j->angularYLimit ||
        d.angularZLimit != j->angularZLimit)
      h->setLimits(j->linearLimit, j->lowAngularXLimit, j->highAngularXLimit, j->angularYLimit, j->angularZLimit);
  }
}

void PhysicsSystem::SyncOut() {
  std::vector<Rigidbody*> order;
  for (auto& ref : bodies_)
    if (ref && ref->handle_) order.push_back(ref.get());
  // Parents first, so a child body's pose is set against its parent's new pose.
  std::stable_sort(order.begin(), order.end(), [](Rigidbody* a, Rigidbody* b) { return a->depth_ < b->depth_; });
  for (Rigidbody* rb : order) {
    if (rb->isKinematic) continue;
    // A body carried by a body whose transform it hangs under moves with that
    // transform already: it is written once, when it starts to ride.
    bool rides = RidesInHierarchy(rb);
    // For a body that begins to ride, the first step still writes the pose (rides is true,
    // rodeInHierarchy_ false) and the next one skips it. When the ride ends, writing resumes at
    // once.
    bool skip = rides && rb->rodeInHierarchy_;
    rb->rodeInHierarchy_ = rides;
    if (skip) continue;
    phys::Pose p = rb->handle_->pose();
    rb->transform().SetPositionAndRotation(p.position, p.rotation);
  }
  // Includes the riders skipped above, whose transforms moved with a parent. Without a new
  // version, the next SyncIn would take that as a move by the game and set the body's pose from
  // it.
  for (Rigidbody* rb : order) rb->poseVersion_ = rb->transform().version();
}

void PhysicsSystem::FixedStep(float dt) {
  // Settings are read at the first step, so a gravity or kill plane set before then is replaced if
  // the file gives one.
  if (!settingsLoaded_) {
    settingsLoaded_ = true;
    LoadSettings(App::contentPath() + "/physics.json");
  }
  // Colliders, wheels and joints are bound again when one of them, a rigid body
  // or the hierarchy (which decides each collider's nearest body) changed.
  if (Transform::hierarchyVersion() != hierarchySeen_) {
    hierarchySeen_ = Transform::hierarchyVersion();
    rebind_ = true;
  }
  // The order from here on matters. SyncIn needs the handles that Rebind creates, and the
  // callbacks run after SyncOut so that listeners see transforms that match the finished step.
  Rebind();
  SyncIn();
  world_->setFixedDeltaTime(dt);
  world_->Step();
  SyncOut();
  Dispatch();
  ReportCaught();
  Step2D();
}

int PhysicsSystem::AddCaughtListener(std::function<void(Rigidbody*)> listener) {
  // Ids start at 1, which leaves 0 free for Physics::AddCaughtListener to return when no system
  // runs.
  caughtListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void PhysicsSystem::RemoveCaughtListener(int id) {
  std::erase_if(caughtListeners_, [id](const auto& l) { return l.first == id; });
}

void PhysicsSystem::ReportCaught() {
  if (world_->caughtBodies().empty()) return;
  // The bodies are copied into references before any listener runs, since a listener that destroys
  // a body could change the world's own list during the loop.
  std::vector<Ref<Rigidbody>> caught;
  for (phys::Body* b : world_->caughtBodies())
    if (auto* rb = static_cast<Rigidbody*>(b->userData)) caught.push_back(rb);
  float kill = world_->killPlaneHeight();
  for (Ref<Rigidbody>& ref : caught) {
    if (!ref) continue;
    Log("physics: " + ref->gameObject()->name() + " fell below the kill plane at y " + std::to_string(kill) +
        " and is stopped there");
    // A listener may add or remove listeners, or destroy the body.
    auto listeners = caughtListeners_;
    // The list is copied anew for each body. A listener removed by an earlier one is therefore
    // still called for the current body, but no longer for the next.
    for (auto& [id, fn] : listeners) {
      if (!ref) break;
      if (fn) fn(ref.get());
    }
  }
}

// Interpolated bodies show a pose blended between the last two steps from the
// end of the fixed steps until the next frame's steps, and the simulated pose
// while FixedUpdate and the step run.
void PhysicsSystem::BeforeFixedSteps() { ShowPoses(false); }

void PhysicsSystem::AfterFixedSteps() { ShowPoses(true); }

// A body the game moved since the physics last wrote it (its transform changed
// after that) keeps that pose for the next step to take, in a frame without a
// step too: neither pose is written over it. Which ones, is known only before
// any pose is written (a parent's pose moves its children's too).
void PhysicsSystem::ShowPoses(bool blended) {
  // Going back to the simulated pose concerns only bodies that show a blended one. This is read
  // from showsBlend_ and not from the interpolation setting, so a body whose interpolation was
  // switched off in between is still put back.
  auto wanted = [blended](const Rigidbody* rb) {
    if (!blended) return rb->showsBlend_;
    return !rb->isKinematic && rb->interpolation == RigidbodyInterpolation::Interpolate;
  };
  bool any = false;
  for (auto& ref : bodies_)
    if (ref && ref->handle_ && wanted(ref.get())) {
      any = true;
      break;
    }
  if (!any) return;
  std::vector<Rigidbody*> order;
  moved_.assign(bodies_.size(), 0);
  for (size_t i = 0; i < bodies_.size(); ++i) {
    Rigidbody* rb = bodies_[i].get();
    if (!rb || !rb->handle_) continue;
    if (rb->transform().version() != rb->poseVersion_) {
      moved_[i] = 1;
      // The transform now holds the game's pose, so there is no blend left to undo.
      rb->showsBlend_ = false;
    } else if (wanted(rb)) {
      order.push_back(rb);
    }
  }
  const Clock& c = Engine::Current().clock();
  // The time left over after the fixed steps, as a share of one step: with a step of 0.02 and
  // 0.005 left, alpha is 0.25. A step length of zero gives 1 instead of a division by zero.
  const float alpha = c.fixedDeltaTime > 0 ? static_cast<float>(c.fixedAccumulator / c.fixedDeltaTime) : 1.0f;
  // Parents first, so a child body's pose is set against its parent's.
  std::stable_sort(order.begin(), order.end(), [](Rigidbody* a, Rigidbody* b) { return a->depth_ < b->depth_; });
  for (Rigidbody* rb : order) {
    const phys::Pose now = rb->handle_->pose();
    const phys::Pose p = blended ? rb->handle_->interpolatedPose(alpha) : now;
    // A body at rest blends to the very pose it already has, so it is not marked and the next
    // BeforeFixedSteps has nothing to put back for it.
    rb->showsBlend_ = blended && (p.position != now.position || p.rotation != now.rotation);
    rb->transform().SetPositionAndRotation(p.position, p.rotation);
  }
  // The writes above also change the versions of children, so the versions are recorded once all
  // poses are set. Bodies marked in moved_ keep their old version, which is how SyncIn still
  // learns that the game moved them.
  for (size_t i = 0; i < bodies_.size(); ++i)
    if (bodies_[i] && !moved_[i]) bodies_[i]->poseVersion_ = bodies_[i]->transform().version();
}

namespace {

// The components that hear about a contact of collider c and override the
// callback `bit`: those on its object and, when different, on its rigid
// body's object. Most contacts have none, and then nothing is copied.
void Listeners(Collider* c, unsigned bit, std::vector<Ref<Component>>& out) {
  out.clear();
  GameObject* own = c->gameObject();
  // An inactive collider object adds no listeners, but the rigid body's object is looked at all
  // the same.
  if (own->activeInHierarchy())
    for (auto& comp : own->components())
      if (comp->overriddenCallbacks() & bit) out.emplace_back(comp.get());
  Rigidbody* rb = c->attachedRigidbody();
  GameObject* rbObject = rb ? rb->gameObject() : nullptr;
  if (rbObject && rbObject != own && rbObject->activeInHierarchy())
    for (auto& comp : rbObject->components())
      if (comp->overriddenCallbacks() & bit) out.emplace_back(comp.get());
}

unsigned TriggerBit(phys::ContactPhase phase) {
  switch (phase) {
    case phys::ContactPhase::Enter: return kCallsTriggerEnter;
    case phys::ContactPhase::Stay: return kCallsTriggerStay;
    case phys::ContactPhase::Exit: return kCallsTriggerExit;
  }
  // A phase outside the three gives an empty mask, which matches no component.
  return 0;
}

}  // namespace

// Works in two passes: the world's events are first copied with references to the components, then
// the callbacks run. A callback may destroy colliders; their references then read null, which Live
// rejects.
void PhysicsSystem::Dispatch() {
  struct Trig {
    phys::ContactPhase phase;
    Ref<Collider> trigger, other;
  };
  struct Coll {
    Ref<Collider> a, b;
    phys::CollisionEvent e;
  };
  // Contacts nobody listens for (most trigger stays) are left out before any
  // handle is taken; a component added during this dispatch hears the next step's.
  auto listened = [](const Collider* c, unsigned bit) {
    if (!c) return false;
    const GameObject* own = c->gameObject();
    for (auto& comp : own->components())
      if (comp->overriddenCallbacks() & bit) return true;
    const Rigidbody* rb = c->attachedRigidbody();
    if (rb && rb->gameObject() != own)
      for (auto& comp : rb->gameObject()->components())
        if (comp->overriddenCallbacks() & bit) return true;
    return false;
  };
  std::vector<Trig> trigs;
  for (const phys::TriggerEvent& e : world_->triggerEvents()) {
    Collider* trigger = ComponentOf(e.trigger);
    Collider* other = ComponentOf(e.other);
    const unsigned bit = TriggerBit(e.phase);
    if (listened(trigger, bit) || listened(other, bit)) trigs.push_back({e.phase, trigger, other});
  }
  std::vector<Coll> colls;
  // Only the first touch of a collision is passed on, not its later phases. No check for listeners
  // is made here, so a contact that nobody hears goes through delivery with an empty list.
  for (const phys::CollisionEvent& e : world_->collisionEvents())
    if (e.phase == phys::ContactPhase::Enter) colls.push_back({ComponentOf(e.a), ComponentOf(e.b), e});
  if (trigs.empty() && colls.empty()) return;

  std::vector<Ref<Component>> listeners;
  auto deliver = [&listeners](Collider* self, Collider* other, unsigned bit,
                              const std::function<void(Component*, Collider*)>& call) {
    Listeners(self, bit, listeners);
    for (Ref<Component>& r : listeners) {
      // An earlier listener in the same list may have destroyed this one or switched its object
      // off.
      if (!r || r->destroyPending() || !r->gameObject()->activeInHierarchy()) continue;
      call(r.get(), other);
    }
  };
  for (Trig& t : trigs) {
    const unsigned bit = TriggerBit(t.phase);
    // Both sides are told, each with the other collider as the argument: for trigger T and
    // collider B, the listeners of T hear about B first, then those of B about T.
    for (int side = 0; side < 2; ++side) {
      Collider* self = side == 0 ? t.trigger.get() : t.other.get();
      Collider* other = side == 0 ? t.other.get() : t.trigger.get();
      // A listener may have switched either collider off meanwhile.
      if (!Live(self) || !Live(other)) break;
      deliver(self, other, bit, [&](Component* c, Collider* o) {
        switch (t.phase) {
          case phys::ContactPhase::Enter: c->OnTriggerEnter(o); break;
          case phys::ContactPhase::Stay: c->OnTriggerStay(o); break;
          case phys::ContactPhase::Exit: c->OnTriggerExit(o); break;
        }
      });
    }
  }
  for (Coll& c : colls) {
    for (int side = 0; side < 2; ++side) {
      Collider* self = side == 0 ? c.a.get() : c.b.get();
      Collider* other = side == 0 ? c.b.get() : c.a.get();
      if (!Live(self) || !Live(other)) break;
      Collision col;
      col.gameObject = other->gameObject();
      col.collider = other;
      // Velocity and normal are stored as side a sees them and turn round for b: a normal of (0,
      // 1, 0) for a is (0, -1, 0) for b. Speed and contact point are the same for both.
      col.relativeVelocity = side == 0 ? c.e.relativeVelocity : -c.e.relativeVelocity;
      col.relativeSpeed = c.e.relativeSpeed;
      col.point = c.e.point;
      col.normal = side == 0 ? c.e.normal : -c.e.normal;
      deliver(self, other, kCallsCollisionEnter, [&](Component* comp, Collider*) { comp->OnCollisionEnter(col); });
    }
  }
}

void PhysicsSystem::Step2D() {
  Prune(colliders2d_);
  if (colliders2d_.empty()) return;
  for (auto& ref : colliders2d_) {
    Collider2D* c = ref.get();
    phys::Collider2D* h = c->handle_;
    if (!h) continue;
    const Transform& t = c->transform();
    // A collider that is switched off stays in the 2D world with this flag cleared and is not
    // destroyed, so switching it back on needs no rebuild.
    h->enabled = Live(c);
    h->isTrigger = c->isTrigger;
    h->offset = c->offset;
    Vec3 p = t.position();
    const RectTransform* rt = c->gameObject()->rectTransform();
    // An object with a laid-out rectangle is placed at the rectangle's centre, where z and w are
    // width and height: (100, 50, 40, 20) gives (120, 60). If neither size is above zero, the
    // transform's position is used.
    if (rt && (rt->worldRect.z > 0 || rt->worldRect.w > 0))
      p = Vec3(rt->worldRect.x + rt->worldRect.z * 0.5f, rt->worldRect.y + rt->worldRect.w * 0.5f, 0.0f);
    h->position = Vec2(p.x, p.y);
    h->rotation = t.eulerAngles().z;
    Vec3 s = t.lossyScale();
    h->scale = Vec2(s.x, s.y);
    c->Shape(*h);
  }
  world2d_.Step();
  struct Hit {
    Ref<Collider2D> a, b;
  };
  std::vector<Hit> hits;
  // The 2D world reports only the start of an overlap to components. Both userData pointers were
  // set in Add(Collider2D*).
  for (const phys::TriggerEvent2D& e : world2d_.triggerEvents())
    if (e.phase == phys::ContactPhase::Enter)
      hits.push_back({static_cast<Collider2D*>(e.trigger->userData), static_cast<Collider2D*>(e.other->userData)});
  for (Hit& h : hits) {
    for (int side = 0; side < 2; ++side) {
      Collider2D* self = side == 0 ? h.a.get() : h.b.get();
      Collider2D* other = side == 0 ? h.b.get() : h.a.get();
      if (!self || !other || !self->gameObject()->activeInHierarchy()) break;
      std::vector<Ref<Component>> comps;
      // Copied first, because a callback may add or remove components on this object while the
      // loop runs. Unlike the 3D dispatch, no mask is tested here: OnTriggerEnter2D is called on
      // each component.
      for (auto& comp : self->gameObject()->components()) comps.push_back(comp.get());
      for (Ref<Component>& r : comps)
        if (r && !r->destroyPending()) r->OnTriggerEnter2D(other);
    }
  }
}

// ---- Physics queries -----------------------------------------------------------

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance, int layerMask,
                      bool hitTriggers) {
  PhysicsSystem* s = PhysicsSystem::Get();
  if (!s) return false;
  // Lets a ray hit colliders that were added since the last step. Moved transforms of built
  // colliders are not synced by this call; they wait for SyncIn.
  s->Rebind();
  phys::RaycastHit h;
  // The mask is passed on as unsigned bits, so -1 selects all 32 layers.
  if (!s->world().Raycast(origin, direction, maxDistance, &h, static_cast<uint32_t>(layerMask), hitTriggers)) return false;
  // The caller may pass null to learn only whether something was hit. On a miss the caller's
  // structure is left untouched.
  if (hit) {
    hit->point = h.point;
    hit->normal = h.normal;
    hit->distance = h.distance;
    hit->collider = ComponentOf(h.collider);
    hit->rigidbody = hit->collider ? hit->collider->attachedRigidbody() : nullptr;
  }
  return true;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  // The flag is inverted because the world stores which layers collide, not which are ignored.
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->world().SetLayerCollision(a, b, !ignore);
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s ? !s->world().LayersCollide(a, b) : false;
}

float Physics::killPlaneHeight() {
  PhysicsSystem* s = PhysicsSystem::Get();
  // With no system no finite height lies below this plane, so a caller that compares heights finds
  // nothing under it.
  if (!s) return -std::numeric_limits<float>::infinity();
  s->Rebind();
  return s->world().killPlaneHeight();
}

void Physics::setKillPlaneHeight(float y) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->world().setKillPlaneHeight(y);
}

int Physics::AddCaughtListener(std::function<void(Rigidbody*)> listener) {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s ? s->AddCaughtListener(std::move(listener)) : 0;
}

void Physics::RemoveCaughtListener(int id) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->RemoveCaughtListener(id);
}

Vec3 Physics::gravity() {
  PhysicsSystem* s = PhysicsSystem::Get();
  // Without a running system the usual earth gravity is returned, so calculations based on it
  // still give sensible results.
  return s ? s->world().gravity() : Vec3(0, -9.81f, 0);
}

void Physics::setGravity(const Vec3& g) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->world().setGravity(g);
}

}  // namespace tr
