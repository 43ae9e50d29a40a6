#pragma once
// The engine system behind the physics components: one 3D and one 2D world
// per engine, stepped in the fixed step. Before each step it builds and
// rebinds colliders to their rigid bodies (when they or the hierarchy changed) and applies field changes and moved
// transforms; after it, it writes the bodies' poses to their transforms and
// delivers the contact notifications. After the frame's steps an interpolated
// body's transform shows its pose blended between the last two steps, until
// the next frame's steps begin.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/physics/physics2d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/wheel_collider.h"
#include "platform/physics.h"

namespace tr {

class PhysicsSystem : public EngineSystem {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  void BeforeFixedSteps() override;
  void FixedStep(float dt) override;
  void AfterFixedSteps() override;

  // The running engine's system; nullptr when no engine runs.
  static PhysicsSystem* Get();

  phys::World& world() { return *world_; }
  phys::World2D& world2d() { return world2d_; }
  // Builds what is pending (new colliders, bodies, joints, wheels) now.
  void Rebind();

  void Add(Rigidbody* rb);
  void Remove(Rigidbody* rb);
  void Add(Collider* c);
  void Remove(Collider* c);
  void Add(ConfigurableJoint* j);
  void Remove(ConfigurableJoint* j);
  void Add(WheelCollider* w);
  void Remove(WheelCollider* w);
  void Add(Collider2D* c);
  void Remove(Collider2D* c);

  // Reads content "physics.json": gravity, the kill plane's height and the pairs
  // of layer names that do not collide.
  void LoadSettings(const std::string& path);

  int AddCaughtListener(std::function<void(Rigidbody*)> listener);
  void RemoveCaughtListener(int id);

 private:
  void SyncIn();
  void SyncOut();
  // Interpolated bodies' transforms: the pose blended for drawing, or back to
  // the simulated one.
  void ShowPoses(bool blended);
  void Dispatch();
  void ReportCaught();
  void Step2D();
  void DropCollider(Collider* c);
  void SyncStaticPoses();
  void SetHandle(Collider* c, phys::Collider* h);
  void CompactColliders();  // drops the entries of removed and destroyed colliders
  void DropWheel(WheelCollider* w);
  void DropJoint(ConfigurableJoint* j);
  phys::Pose WorldPose(const Transform& t) const;

  std::unique_ptr<phys::World> world_;
  phys::World2D world2d_;
  std::vector<Ref<Rigidbody>> bodies_;
  std::vector<Ref<Collider>> colliders_;
  std::vector<Ref<ConfigurableJoint>> joints_;
  std::vector<Ref<WheelCollider>> wheels_;
  std::vector<Ref<Collider2D>> colliders2d_;
  std::vector<Transform*> stale_;  // watched transforms of static colliders that moved
  std::vector<char> moved_;        // per body: moved by the game since the last step
  // The colliders with a handle, unowned: a collider leaves it whenever its
  // handle goes (it is dropped before it is destroyed).
  std::vector<Collider*> built_;
  uint64_t layersSeen_ = ~0ull;
  uint64_t triggersSeen_ = ~0ull;
  std::vector<std::pair<int, std::function<void(Rigidbody*)>>> caughtListeners_;
  int nextListener_ = 1;
  bool rebind_ = false;
  uint64_t hierarchySeen_ = ~0ull;
  uint64_t bodyChanges_ = 0;  // rigid bodies built or dropped
  uint64_t bodiesSeen_ = ~0ull;
  bool settingsLoaded_ = false;
};

}  // namespace tr
