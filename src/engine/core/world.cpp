/*
 * Owns the game objects, links them into a tree and drives component callbacks from creation to
 * destruction. Objects are made by NewObject, either live at once or unplaced until Place computes
 * their activity and wakes them. Enabling a component enters it into per-callback lists, which
 * RunPass walks, and queues it for RunStarts; until its Start has been called, RunPass skips it.
 * DestroyLater queues a removal and ProcessDestroys carries it out. Callbacks can destroy, move or
 * disable objects, so the code holds weak handles across them and checks again afterwards.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/engine.h"
#include "engine/core/scheduler.h"
#include "platform/core/app.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

namespace tr {

namespace {
uint64_t g_nextId = 1;

// Runs one lifecycle call; an exception is logged with the object and the
// call's name and the game goes on (the failed call simply did not finish).
template <class F>
void Guarded(Component* c, const char* what, F&& f) {
  Ref<Component> alive(c);  // the call may have destroyed it before throwing
  try {
    f();
  } catch (const std::exception& e) {
    Log((alive ? c->gameObject()->path() + " " + c->type().name : std::string("a destroyed component")) + "." + what +
        " failed: " + e.what());
  } catch (...) {
    Log((alive ? c->gameObject()->path() + " " + c->type().name : std::string("a destroyed component")) + "." + what +
        " failed");
  }
}

// Handles to an object's components, so callbacks may destroy some of them.
std::vector<Ref<Component>> ComponentRefs(GameObject* g) {
  std::vector<Ref<Component>> out;
  out.reserve(g->components().size());
  for (auto& c : g->components()) out.emplace_back(c.get());
  return out;
}

// Handles to the subtree, parent first, so callbacks may destroy parts of it.
void CollectTree(GameObject* g, std::vector<Ref<GameObject>>& out) {
  out.emplace_back(g);
  for (Transform* c : g->transform().children()) CollectTree(c->gameObject(), out);
}
}  // namespace

// The anchor is shared and can outlive the object; the destructor empties it, so a holder reads
// null and not a dangling pointer. Ids start at 1, so 0 never names an object.
Object::Object() : anchor_(std::make_shared<Anchor>()), id_(g_nextId++) { anchor_->ptr = this; }
Object::~Object() { anchor_->ptr = nullptr; }

World::World() = default;
World::~World() { DestroyEverything(); }

World& TheWorld() { return Engine::Current().world(); }

// An unplaced object is owned and can be found by id, but it is in no root list and gets no
// activity until Place runs, so a tree can be built without callbacks.
GameObject* World::NewObject(std::string name, Transform* parent, bool placed) {
  auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* g = owned.get();
  g->worldIndex_ = static_cast<int>(objects_.size());
  objects_.push_back(std::move(owned));
  byId_[g->instanceId()] = g;
  if (parent) {
    g->transform_.parent_ = parent;
    parent->children_.push_back(&g->transform_);
  }
  if (placed) {
    g->placed_ = true;
    if (!parent) AddRoot(g);
    bool parentActive = !parent || parent->gameObject()->activeInHierarchy();
    g->activeInHierarchy_ = parentActive && g->activeSelf_;
  }
  return g;
}

void World::AddRoot(GameObject* g) { roots_.push_back(g); }

void World::RemoveRoot(GameObject* g) {
  auto it = std::find(roots_.begin(), roots_.end(), g);
  if (it != roots_.end()) roots_.erase(it);
}

void World::Place(const std::vector<GameObject*>& roots) {
  std::vector<Ref<GameObject>> order;
  for (GameObject* r : roots) {
    if (!r->transform_.parent_) AddRoot(r);
    CollectTree(r, order);
  }
  // Mark everything placed and compute activity before any callback runs,
  // so Awake sees the whole tree.
  for (auto& ref : order) {
    GameObject* g = ref.get();
    g->placed_ = true;
    Transform* p = g->transform_.parent_;
    // The list is parent first, so the parent's activity is already computed here.
    bool parentActive = !p || p->gameObject()->activeInHierarchy_;
    g->activeInHierarchy_ = parentActive && g->activeSelf_;
  }
  // An earlier Awake may have destroyed or deactivated a later object, so both are tested again
  // just before its turn.
  for (auto& ref : order)
    if (GameObject* g = ref.get(); g && g->activeInHierarchy_) Activate(g);
}

// Removes a tree without running OnDisable or OnDestroy, unlike DestroyTree.
void World::Discard(GameObject* root) {
  std::vector<Ref<GameObject>> tree;
  CollectTree(root, tree);
  if (Transform* p = root->transform_.parent_) {
    auto& ch = p->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), &root->transform_), ch.end());
    root->transform_.parent_ = nullptr;
  }
  RemoveRoot(root);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it)
    if (GameObject* g = it->get()) Erase(g);
}

void World::Erase(GameObject* g) {
  // The lists hold raw pointers, so the components must leave them before clear() deletes them.
  for (auto& c : g->components_) UnregisterComponent(c.get());
  g->components_.clear();
  g->transform_.children_.clear();
  g->transform_.parent_ = nullptr;
  byId_.erase(g->instanceId());
  int idx = g->worldIndex_;
  // The last object takes the freed index, which avoids shifting the rest. With 5 objects, erasing
  // index 1 moves object 4 to 1.
  std::swap(objects_[idx], objects_.back());
  objects_[idx]->worldIndex_ = idx;
  // Moved out so that the object is destroyed at scope end, after objects_ is consistent again.
  std::unique_ptr<GameObject> dead = std::move(objects_.back());
  objects_.pop_back();
}

// Wakes and enables component by component, so the first one's OnEnable runs before the second
// one's Awake.
void World::Activate(GameObject* g) {
  Ref<GameObject> self(g);
  for (auto& ref : ComponentRefs(g)) {
    Component* c = ref.get();
    if (!c || !self || !g->activeInHierarchy_) return;
    if (!c->awoken_) {
      // Set before the call, so a nested activation from inside Awake does not run it twice.
      c->awoken_ = true;
      Guarded(c, "Awake", [c] { c->Awake(); });
      if (!ref || !self || !g->activeInHierarchy_) continue;
    }
    if (c->enabled_) EnableComponent(c, true);
  }
}

void World::Deactivate(GameObject* g) {
  for (auto& ref : ComponentRefs(g)) {
    Component* c = ref.get();
    if (!c) continue;
    // Deactivation ends routines for good but leaves delayed calls pending; these are cancelled on
    // destruction.
    Engine::Current().scheduler().StopAll(c);
    if (c->onEnableCalled_) EnableComponent(c, false);
  }
}

void World::UpdateActive(GameObject* g, bool parentActive) {
  bool now = parentActive && g->activeSelf_;
  // No change here means none below, as a child's activity depends only on its own flag and its
  // parent's.
  if (now == g->activeInHierarchy_) return;
  Ref<GameObject> self(g);
  std::vector<Ref<GameObject>> children;
  // Taken before the callbacks, which may change the child list; the last loop skips a child that
  // has since died or moved elsewhere.
  for (Transform* c : g->transform_.children_) children.emplace_back(c->gameObject());
  g->activeInHierarchy_ = now;
  if (now) {
    Activate(g);
  } else {
    Deactivate(g);
  }
  for (auto& c : children)
    if (c && self && c->transform_.parent_ == &g->transform_) UpdateActive(c.get(), g->activeInHierarchy_);
}

void World::SetActive(GameObject* g, bool active) {
  if (g->activeSelf_ == active) return;
  g->activeSelf_ = active;
  if (!g->placed_) return;
  Transform* p = g->transform_.parent_;
  UpdateActive(g, !p || p->gameObject()->activeInHierarchy_);
}

void World::SetParent(Transform* child, Transform* parent, bool worldPositionStays) {
  if (child->parent_ == parent) return;
  for (Transform* t = parent; t; t = t->parent_)
    if (t == child) return;  // would make a cycle
  Vec3 wp = child->position();
  Quat wr = child->rotation();
  Vec3 ws = child->lossyScale();
  GameObject* g = child->gameObject();
  if (child->parent_) {
    auto& ch = child->parent_->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), child), ch.end());
  } else if (g->placed_) {
    RemoveRoot(g);
  }
  child->parent_ = parent;
  if (parent) {
    parent->children_.push_back(child);
    if (parent->gameObject()->kept_) g->kept_ = false;  // the root decides now
  } else if (g->placed_) {
    AddRoot(g);
  }
  if (worldPositionStays) {
    child->setPosition(wp);
    child->setRotation(wr);
    Vec3 ps = parent ? parent->lossyScale() : Vec3(1.0f);
    // World scale divided by the parent's: 6 under a parent of 2 gives 3. A zero axis cannot be
    // divided out, so the world value is stored as it is.
    child->setLocalScale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
  } else {
    // The local pose is unchanged, but the cached world matrix was built from the old parent.
    child->MarkDirty();
  }
  if (g->placed_) UpdateActive(g, !parent || parent->gameObject()->activeInHierarchy_);
}

void World::RegisterComponent(Component* c) {
  c->listIndex_ = static_cast<int>(components_.size());
  components_.push_back(c);
  const TypeInfo* t = &c->type();
  // A class without its own reflection declaration reports its base's type,
  // whose callbacks may not be its own: it is called for every callback.
  c->callbacks_ = t->cppType && *t->cppType == typeid(*c) ? t->callbacks : kCallsEvery;
  c->executionOrder_ = t->executionOrder;
  c->creation_ = nextCreation_++;
  auto [it, fresh] = byType_.try_emplace(t);
  if (fresh) listsCache_.clear();  // a new type may belong to cached queries
  c->registeredType_ = t;
  c->typeIndex_ = static_cast<int>(it->second.size());
  it->second.push_back(c);
}

// Returns the live lists of the type and of types derived from it, so components added later show
// up in them without a new query. Registering a component of a new type clears the cache and with
// it the returned reference, which must not be kept across such a call.
const std::vector<const std::vector<Component*>*>& World::ListsOfType(const TypeInfo& type) {
  auto cached = listsCache_.find(&type);
  if (cached != listsCache_.end()) return cached->second;
  // Ordered by type name, so results do not depend on where types live in memory.
  std::vector<std::pair<const TypeInfo*, const std::vector<Component*>*>> found;
  for (auto& [t, list] : byType_)
    if (t->IsA(type)) found.emplace_back(t, &list);
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first->name < b.first->name; });
  std::vector<const std::vector<Component*>*> lists;
  for (auto& f : found) lists.push_back(f.second);
  return listsCache_.emplace(&type, std::move(lists)).first->second;
}

void World::UnregisterComponent(Component* c) {
  LeaveDispatch(c);
  int idx = c->listIndex_;
  if (idx < 0) return;
  ++unregistered_;
  components_[idx] = components_.back();
  components_[idx]->listIndex_ = idx;
  components_.pop_back();
  // Reset only after the moved component's index is fixed: when c is itself the last entry, that
  // step writes to c.
  c->listIndex_ = -1;
  auto& list = byType_[c->registeredType_];
  int ti = c->typeIndex_;
  list[ti] = list.back();
  list[ti]->typeIndex_ = ti;
  list.pop_back();
  c->typeIndex_ = -1;
}

void World::AttachComponent(GameObject* g, std::unique_ptr<Component> owned) {
  Component* c = owned.get();
  c->owner_ = g;
  g->components_.push_back(std::move(owned));
  // Registered before Awake, so Awake can already find the component by type.
  RegisterComponent(c);
  if (g->placed_ && g->activeInHierarchy_) {
    Ref<Component> ref(c);
    c->awoken_ = true;
    Guarded(c, "Awake", [c] { c->Awake(); });
    if (ref && c->enabled_ && g->activeInHierarchy_) EnableComponent(c, true);
  }
}

void World::EnableComponent(Component* c, bool on) {
  if (on) {
    if (c->onEnableCalled_) return;
    // Set before the callback so that OnEnable and OnDisable stay paired, even when the callback
    // itself toggles the component.
    c->onEnableCalled_ = true;
    JoinDispatch(c);
    // Switching off and on before Start queues it twice; RunStarts skips the second entry through
    // started_.
    if (!c->started_) pendingStart_.emplace_back(c);
    Guarded(c, "OnEnable", [c] { c->OnEnable(); });
  } else {
    if (!c->onEnableCalled_) return;
    c->onEnableCalled_ = false;
    LeaveDispatch(c);
    Guarded(c, "OnDisable", [c] { c->OnDisable(); });
  }
}

namespace {
// Lower order first, then older first: order -10 runs before 0, and within 0 creation 3 before 7.
// Creation numbers differ, so no two components tie and the binary searches find an exact slot.
bool SlotBefore(int order, std::uint64_t creation, int otherOrder, std::uint64_t otherCreation) {
  return order != otherOrder ? order < otherOrder : creation < otherCreation;
}
}  // namespace

void World::JoinDispatch(Component* c) {
  if (c->dispatched_ || !(c->callbacks_ & kCallsPerFrame)) return;
  c->dispatched_ = true;
  // Inserting now would shift slots under the running pass, so the component waits for EndPass and
  // gets no call in this pass.
  if (passDepth_ > 0) {
    joining_.push_back(c);
  } else {
    InsertDispatch(c);
  }
}

void World::InsertDispatch(Component* c) {
  for (int cb = 0; cb < kCallbackCount; ++cb) {
    if (!(c->callbacks_ & (1u << cb))) continue;
    auto& slots = lists_[cb].slots;
    auto at = std::lower_bound(slots.begin(), slots.end(), c, [](const Slot& s, const Component* x) {
      return SlotBefore(s.order, s.creation, x->executionOrder_, x->creation_);
    });
    if (at != slots.end() && at->creation == c->creation_) {
      at->c = c;  // back into the hole it left
    } else {
      slots.insert(at, Slot{c, c->executionOrder_, c->creation_});
    }
  }
}

void World::LeaveDispatch(Component* c) {
  if (!c->dispatched_) return;
  c->dispatched_ = false;
  if (auto j = std::find(joining_.begin(), joining_.end(), c); j != joining_.end()) {
    joining_.erase(j);
    return;
  }
  for (int cb = 0; cb < kCallbackCount; ++cb) {
    if (!(c->callbacks_ & (1u << cb))) continue;
    CallbackList& list = lists_[cb];
    auto at = std::lower_bound(list.slots.begin(), list.slots.end(), c, [](const Slot& s, const Component* x) {
      return SlotBefore(s.order, s.creation, x->executionOrder_, x->creation_);
    });
    if (at == list.slots.end() || at->c != c) continue;
    if (passDepth_ > 0) {
      // The hole keeps its order and creation number, so the binary search still works on the
      // list.
      at->c = nullptr;
      list.holes = true;
    } else {
      list.slots.erase(at);
    }
  }
}

void World::EndPass() {
  // A nested pass leaves the cleanup to the outermost one, whose indices must stay valid.
  if (--passDepth_ > 0) return;
  for (CallbackList& list : lists_) {
    if (!list.holes) continue;
    // Holes go before the waiting components come in, so one that left and rejoined during the
    // pass does not meet its old slot.
    std::erase_if(list.slots, [](const Slot& s) { return s.c == nullptr; });
    list.holes = false;
  }
  std::vector<Component*> joining;
  joining.swap(joining_);
  for (Component* c : joining) InsertDispatch(c);
}

size_t World::DispatchCount(Callback cb) const {
  size_t n = 0;
  for (const Slot& s : lists_[cb].slots) n += s.c != nullptr;
  for (const Component* c : joining_) n += (c->callbacks_ >> cb) & 1u;
  return n;
}

void World::LogFailure(Component* c, std::uint64_t unregisteredBefore, const char* what, const char* error) const {
  // When no component went away during the call, c is alive; otherwise it is
  // alive only if it is still among the live components.
  const bool alive = unregistered_ == unregisteredBefore ||
                     std::find(components_.begin(), components_.end(), c) != components_.end();
  Log((alive ? c->gameObject()->path() + " " + c->type().name : std::string("a destroyed component")) + "." + what +
      " failed" + (error ? std::string(": ") + error : std::string()));
}

// One callback over its list. Slots only turn into holes during the pass
// (nothing is inserted or moved), so indices stay valid and no handle is
// taken per component.
void World::RunPass(Callback cb, const char* what, void (Component::*fn)()) {
  ++passDepth_;
  const std::vector<Slot>& slots = lists_[cb].slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    Component* c = slots[i].c;
    // A component enabled but not yet started is passed over; its Start comes first.
    if (!c || !c->started_) continue;
    const std::uint64_t before = unregistered_;
    try {
      (c->*fn)();
    } catch (const std::exception& e) {
      LogFailure(c, before, what, e.what());
    } catch (...) {
      LogFailure(c, before, what, nullptr);
    }
  }
  EndPass();
}

void World::RunStarts() {
  // A Start may enable further components, so the queue is drained until it stays empty and theirs
  // run in the same call.
  while (!pendingStart_.empty()) {
    std::vector<Ref<Component>> batch;
    batch.swap(pendingStart_);
    // By execution order; within one, in the order they were enabled.
    auto order = [](const Ref<Component>& r) { return r ? r->executionOrder_ : 0; };  // gone ones are skipped
    std::stable_sort(batch.begin(), batch.end(), [&](auto& a, auto& b) { return order(a) < order(b); });
    for (auto& ref : batch) {
      Component* c = ref.get();
      // One that is disabled now is dropped, not lost: enabling it again queues it again.
      if (!c || c->started_ || !c->onEnableCalled_ || c->destroyPending()) continue;
      // Set first, so a Start that throws is not tried again.
      c->started_ = true;
      Guarded(c, "Start", [c] { c->Start(); });
    }
  }
}

void World::RunUpdates() { RunPass(kUpdate, "Update", &Component::Update); }
void World::RunFixedUpdates() { RunPass(kFixedUpdate, "FixedUpdate", &Component::FixedUpdate); }
void World::RunLateUpdates() { RunPass(kLateUpdate, "LateUpdate", &Component::LateUpdate); }

GameObject* World::ObjectById(uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void World::DestroyLater(Object* o, double atGameTime) {
  if (!o) return;
  if (auto* g = dynamic_cast<GameObject*>(o)) {
    std::vector<Ref<GameObject>> tree;
    CollectTree(g, tree);
    // The subtree counts as pending at once when the time has come; the removal itself waits for
    // ProcessDestroys.
    for (auto& t : tree) t->destroyPending_ = atGameTime <= Time::time();
  } else if (atGameTime <= Time::time()) {
    o->destroyPending_ = true;
  }
  pendingDestroy_.push_back({Ref<Object>(o), atGameTime});
}

void World::ProcessDestroys() {
  if (pendingDestroy_.empty()) return;
  double now = Time::time();
  std::vector<PendingDestroy> due;
  std::vector<PendingDestroy> later;
  // Split before any callback runs, because OnDestroy may queue more; those wait for the next
  // call. At time 5, an entry for 5 goes now and one for 5.5 stays.
  for (auto& p : pendingDestroy_) (p.atGameTime <= now ? due : later).push_back(std::move(p));
  pendingDestroy_ = std::move(later);
  for (auto& p : due)
    if (Object* o = p.target.get()) DestroyNow(o);
}

void World::DestroyNow(Object* o) {
  if (!o) return;
  if (auto* g = dynamic_cast<GameObject*>(o)) {
    DestroyTree(g);
  } else if (auto* c = dynamic_cast<Component*>(o)) {
    DestroyComponent(c);
  }
}

void World::DestroyComponent(Component* c) {
  Ref<Component> ref(c);
  GameObject* g = c->owner_;
  Engine::Current().scheduler().StopAll(c);
  Engine::Current().scheduler().CancelInvokes(c);
  if (c->onEnableCalled_) EnableComponent(c, false);
  // OnDisable may have destroyed the component through another path, and then c is gone.
  if (!ref) return;
  if (c->awoken_) Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
  if (!ref) return;
  UnregisterComponent(c);
  auto& list = g->components_;
  auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
  if (it != list.end()) list.erase(it);  // deletes c
}

void World::DestroyTree(GameObject* root) {
  std::vector<Ref<GameObject>> tree;
  CollectTree(root, tree);
  for (auto& t : tree)
    if (t) t->destroyPending_ = true;
  // Disable callbacks first (as if deactivated), then destroy callbacks.
  for (auto& t : tree) {
    GameObject* g = t.get();
    if (g && g->activeInHierarchy_) {
      // Cleared first, so OnDisable sees the object as inactive and a nested destroy does not
      // deactivate it again.
      g->activeInHierarchy_ = false;
      Deactivate(g);
    }
  }
  for (auto& t : tree) {
    GameObject* g = t.get();
    if (!g) continue;
    for (auto& ref : ComponentRefs(g)) {
      Component* c = ref.get();
      if (!c) continue;
      Engine::Current().scheduler().StopAll(c);
      Engine::Current().scheduler().CancelInvokes(c);
      if (c->awoken_) {
        // Cleared before the call, so a nested destroy from a callback does not run OnDestroy
        // again.
        c->awoken_ = false;
        Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
      }
    }
  }
  if (!tree.front()) return;  // already removed by a callback
  if (Transform* p = root->transform_.parent_) {
    auto& ch = p->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), &root->transform_), ch.end());
    root->transform_.parent_ = nullptr;
  } else {
    RemoveRoot(root);
  }
  // Children before parents, because Erase drops a parent's child list without touching the
  // children.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    GameObject* g = it->get();
    if (!g) continue;
    // A callback may have detached this object and made it a root.
    if (g != root && g->transform_.parent_ == nullptr) RemoveRoot(g);
    Erase(g);
  }
}

void World::DestroyAllExceptKept() {
  std::vector<Ref<GameObject>> doomed;
  for (GameObject* r : roots_)
    if (!r->kept_) doomed.emplace_back(r);
  for (auto& d : doomed)
    if (d) DestroyTree(d.get());
}

void World::DestroyEverything() {
  while (!roots_.empty()) DestroyTree(roots_.back());
  // Unplaced leftovers (a load that never finished).
  while (!objects_.empty()) {
    // Climbs to the top so that Discard takes the whole tree and no child is left pointing at an
    // erased parent.
    GameObject* g = objects_.back().get();
    while (g->transform_.parent_) g = g->transform_.parent_->gameObject();
    Discard(g);
  }
  pendingStart_.clear();
  pendingDestroy_.clear();
}

}  // namespace tr
