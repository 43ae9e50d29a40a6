#pragma once
// Owner of every object and component of one running engine, and of their
// lifecycle calls.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"

namespace tr {

class World {
 public:
  World();
  ~World();

  GameObject* NewObject(std::string name, Transform* parent, bool placed);
  // Puts a freshly built tree into the world and runs Awake/OnEnable for
  // what is active. Roots are processed in order.
  void Place(const std::vector<GameObject*>& roots);
  // Removes a never-placed tree without any callbacks (failed loads).
  void Discard(GameObject* root);

  void SetActive(GameObject* g, bool active);
  void SetParent(Transform* child, Transform* parent, bool worldPositionStays);
  void AttachComponent(GameObject* g, std::unique_ptr<Component> c);
  void EnableComponent(Component* c, bool on);

  void DestroyLater(Object* o, double atGameTime);
  void DestroyNow(Object* o);
  void ProcessDestroys();  // end of frame
  void DestroyAllExceptKept();
  void DestroyEverything();

  void RunStarts();
  void RunUpdates();
  void RunFixedUpdates();
  void RunLateUpdates();

  const std::vector<GameObject*>& roots() const { return roots_; }
  const std::vector<Component*>& components() const { return components_; }
  // The lists of live components whose type is `type` or derives from it.
  const std::vector<const std::vector<Component*>*>& ListsOfType(const TypeInfo& type);
  GameObject* ObjectById(uint64_t id) const;
  size_t objectCount() const { return objects_.size(); }

  // The per-frame callbacks and their lists: each holds the enabled
  // components whose class overrides it, by execution order, then creation.
  enum Callback { kUpdate, kFixedUpdate, kLateUpdate, kCallbackCount };
  // Components the callback would call now (not yet started ones included).
  size_t DispatchCount(Callback cb) const;

 private:
  void UpdateActive(GameObject* g, bool parentActive);
  void Activate(GameObject* g);    // components of one object
  void Deactivate(GameObject* g);  // components of one object
  void DestroyTree(GameObject* g);
  void Erase(GameObject* g);  // drops it from the lists and deletes it
  void DestroyComponent(Component* c);
  void RemoveRoot(GameObject* g);
  void AddRoot(GameObject* g);
  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  // Callback lists: a component joins them when enabled and leaves when
  // disabled or destroyed. One that leaves during a pass leaves a hole (so the
  // pass skips it); one enabled during a pass joins after it.
  void JoinDispatch(Component* c);
  void LeaveDispatch(Component* c);
  void InsertDispatch(Component* c);
  void EndPass();
  void RunPass(Callback cb, const char* what, void (Component::*fn)());
  void LogFailure(Component* c, std::uint64_t unregisteredBefore, const char* what, const char* error) const;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::unordered_map<uint64_t, GameObject*> byId_;
  std::vector<GameObject*> roots_;
  std::vector<Component*> components_;
  // Live components by exact type, so typed finders skip everything else.
  std::unordered_map<const TypeInfo*, std::vector<Component*>> byType_;
  std::unordered_map<const TypeInfo*, std::vector<const std::vector<Component*>*>> listsCache_;
  struct Slot {
    Component* c;  // nullptr: a hole left during a pass, until compaction
    int order;
    std::uint64_t creation;
  };
  struct CallbackList {
    std::vector<Slot> slots;
    bool holes = false;
  };
  CallbackList lists_[kCallbackCount];
  std::vector<Component*> joining_;  // enabled during a pass
  int passDepth_ = 0;
  std::uint64_t nextCreation_ = 1;
  std::uint64_t unregistered_ = 0;  // components unregistered so far
  std::vector<Ref<Component>> pendingStart_;
  struct PendingDestroy {
    Ref<Object> target;
    double atGameTime;
  };
  std::vector<PendingDestroy> pendingDestroy_;
};

World& TheWorld();

}  // namespace tr
