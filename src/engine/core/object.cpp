/*
 * Gives objects and components their behaviour, mostly by handing work to two shared services. The
 * world keeps the object roots and component lists and carries out activation, attachment and
 * destruction, while the engine's scheduler runs routines and delayed calls. Lookups by name, path
 * or tag walk down from the world's roots, and the name and tag searches skip inactive branches.
 * Components must have an owner that is active in the hierarchy before they can start a routine.
 * Layer names come from a content file read once, at first use.
 */
#include <fstream>

#include "engine/core/engine.h"
#include "platform/core/app.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

namespace tr {

// ---- GameObject ------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(this) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  return TheWorld().NewObject(std::move(name), parent, true);
}

namespace {
// Shared by all objects: a caller can remember the value and compare it later to learn that some
// layer changed, but not which object's.
uint64_t gLayerChanges = 0;
}  // namespace

// Out-of-range layers such as -1 or 32 become 0. The comparison comes after that, so asking for
// layer 40 on an object already on layer 0 does not raise the change count.
void GameObject::setLayer(int layer) {
  const int l = (layer >= 0 && layer < 32) ? layer : 0;
  if (l == layer_) return;
  layer_ = l;
  ++gLayerChanges;
}

uint64_t GameObject::layerChanges() { return gLayerChanges; }

void GameObject::SetActive(bool active) { TheWorld().SetActive(this, active); }

// Repeated calls return the same rectangle with its values kept.
RectTransform& GameObject::AddRectTransform() {
  if (!rect_) rect_ = std::make_unique<RectTransform>();
  return *rect_;
}

void GameObject::Attach(std::unique_ptr<Component> c) { TheWorld().AttachComponent(this, std::move(c)); }

// Gives null for an unknown type name or a type with no create function. The raw pointer is taken
// before the move, which leaves the unique_ptr empty.
Component* GameObject::AddComponent(std::string_view typeName) {
  const TypeInfo* t = FindType(typeName);
  if (!t || !t->create) return nullptr;
  auto c = t->create();
  Component* raw = c.get();
  Attach(std::move(c));
  return raw;
}

// A component of a derived type matches too, and the first in the list wins. Those awaiting
// destruction are passed over, so a replacement added meanwhile is found.
Component* GameObject::GetComponent(std::string_view typeName) const {
  const TypeInfo* t = FindType(typeName);
  if (!t) return nullptr;
  for (auto& c : components_)
    if (!c->destroyPending() && c->type().IsA(*t)) return c.get();
  return nullptr;
}

GameObject* GameObject::FindChild(std::string_view path) const {
  Transform* t = transform_.Find(path);
  return t ? t->gameObject() : nullptr;
}

// Built from the object upwards by prepending each parent's name, so FrontLeft under Wheels under
// Jeep gives "Jeep/Wheels/FrontLeft".
std::string GameObject::path() const {
  std::string p = name_;
  for (Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
  return p;
}

// Only the root's flag counts, which is where DontDestroyOnLoad sets it. A child moved under
// another root therefore follows that root's flag.
bool GameObject::keptAcrossLoads() const {
  const Transform* t = &transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject()->kept_;
}

// ---- Component -------------------------------------------------------------

Component::~Component() = default;

const TypeInfo& Component::StaticType() {
  static TypeInfo& info = [] () -> TypeInfo& {
    TypeInfo& t = RegisterTypeInfo("Component", nullptr);
    t.cppType = &typeid(Component);
    return t;
  }();
  return info;
}

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }

// The flag is stored first, so on an unplaced or inactive object the call only records the wish.
// On a placed, active one, the first enabling runs Awake before the world is told.
void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!owner_ || !owner_->placed_ || !owner_->activeInHierarchy()) return;
  if (on && !awoken_) {
    // Set before the call, so Awake is not run a second time if it throws or toggles the component
    // itself.
    awoken_ = true;
    try {
      Awake();
    } catch (const std::exception& e) {
      Log(owner_->path() + " " + type().name + ".Awake failed: " + e.what());
    }
  }
  TheWorld().EnableComponent(this, on);
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

RoutineHandle Component::StartCoroutine(Routine routine) {
  if (!owner_ || !owner_->activeInHierarchy()) {
    Log("routine not started: " + (owner_ ? owner_->name() : std::string("?")) + " is inactive");
    return {};
  }
  return Engine::Current().scheduler().Start(this, std::move(routine), "");
}

RoutineHandle Component::StartCoroutine(std::string_view method) { return StartCoroutine(method, Arg()); }

// The routine is made only after the activity check, and the scheduler gets the method name along
// with it so that it can be stopped by name. Either failure is logged and yields an empty handle.
RoutineHandle Component::StartCoroutine(std::string_view method, const Arg& arg) {
  const RoutineInfo* r = type().FindRoutine(method);
  if (!r) {
    Log("StartCoroutine: " + type().name + " has no routine " + std::string(method));
    return {};
  }
  if (!owner_ || !owner_->activeInHierarchy()) {
    Log("routine " + std::string(method) + " not started: " + (owner_ ? owner_->name() : std::string("?")) + " is inactive");
    return {};
  }
  return Engine::Current().scheduler().Start(this, r->make(*this, arg), std::string(method));
}

void Component::StopCoroutine(std::string_view method) { Engine::Current().scheduler().StopByName(this, method); }
void Component::StopCoroutine(const RoutineHandle& h) { Engine::Current().scheduler().Stop(h.state()); }
void Component::StopAllCoroutines() { Engine::Current().scheduler().StopAll(this); }

void Component::Invoke(std::string_view method, float delay) {
  // The final 0 is the repeat interval, the place where InvokeRepeating passes its own.
  Engine::Current().scheduler().Invoke(this, std::string(method), delay, 0);
}
void Component::InvokeRepeating(std::string_view method, float delay, float repeat) {
  Engine::Current().scheduler().Invoke(this, std::string(method), delay, repeat);
}
void Component::CancelInvoke(std::string_view method) { Engine::Current().scheduler().CancelInvoke(this, method); }
void Component::CancelInvoke() { Engine::Current().scheduler().CancelInvokes(this); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Current().scheduler().IsInvoking(this, method); }

bool Component::CallOperation(std::string_view op) { return CallOperation(op, Arg()); }

// An operation wins over a routine of the same name. The result tells whether the name was found:
// true comes back even when the routine was refused because the owner is inactive.
bool Component::CallOperation(std::string_view op, const Arg& arg) {
  if (const OpInfo* o = type().FindOp(op)) {
    o->call(*this, arg);
    return true;
  }
  // A routine named as an operation (buttons may start routines).
  if (type().FindRoutine(op)) {
    StartCoroutine(op, arg);
    return true;
  }
  return false;
}

// ---- Free functions --------------------------------------------------------

void Destroy(Object* o) {
  if (o) TheWorld().DestroyLater(o, Time::time());
}
void Destroy(Object* o, float delay) {
  // The world takes a due time, not a delay: at time 10 a delay of 2.5 passes 12.5.
  if (o) TheWorld().DestroyLater(o, Time::time() + delay);
}
void DestroyImmediate(Object* o) {
  if (o) TheWorld().DestroyNow(o);
}

// Marks the root, so the whole tree around the object is kept, siblings included.
void DontDestroyOnLoad(GameObject* g) {
  if (!g) return;
  Transform* t = &g->transform();
  while (t->parent()) t = t->parent();
  t->gameObject()->kept_ = true;
}

namespace {
// Depth first, parent before children. An inactive object ends the search of its branch, since
// nothing below it can be active in the hierarchy.
GameObject* FindActiveByName(GameObject* g, std::string_view name) {
  if (!g->activeInHierarchy()) return nullptr;
  if (g->name() == name) return g;
  for (Transform* c : g->transform().children())
    if (GameObject* r = FindActiveByName(c->gameObject(), name)) return r;
  return nullptr;
}
void CollectTagged(GameObject* g, std::string_view tag, std::vector<GameObject*>& out) {
  if (!g->activeInHierarchy()) return;
  if (g->tag() == tag) out.push_back(g);
  for (Transform* c : g->transform().children()) CollectTagged(c->gameObject(), tag, out);
}
}  // namespace

// With a slash, the first part must name a root: "Canvas/Panel" tries each root called Canvas
// until one yields an active object, and never falls back to a search by name. Without a slash,
// whole trees are searched.
GameObject* FindObject(std::string_view nameOrPath) {
  const auto& roots = TheWorld().roots();
  size_t slash = nameOrPath.find('/');
  if (slash != std::string_view::npos) {
    std::string_view first = nameOrPath.substr(0, slash);
    for (GameObject* r : roots) {
      if (r->name() != first) continue;
      GameObject* g = r->FindChild(nameOrPath.substr(slash + 1));
      if (g && g->activeInHierarchy()) return g;
    }
    return nullptr;
  }
  for (GameObject* r : roots)
    if (GameObject* g = FindActiveByName(r, nameOrPath)) return g;
  return nullptr;
}

// Unlike FindObject, this also returns inactive objects, and a name without a slash matches roots
// only.
GameObject* FindObjectAtPath(std::string_view path) {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* r : TheWorld().roots()) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    if (GameObject* g = r->FindChild(path.substr(slash + 1))) return g;
  }
  return nullptr;
}

// Collects every match before taking the first, so it costs a full walk of the active objects.
GameObject* FindWithTag(std::string_view tag) {
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* r : TheWorld().roots()) CollectTagged(r, tag, out);
  return out;
}

// Returns a copy, so adding or removing roots does not disturb a loop over it.
std::vector<GameObject*> RootObjects() { return TheWorld().roots(); }
const std::vector<Component*>& AllComponents() { return TheWorld().components(); }
namespace detail {
bool TypeIsA(const Component* c, const TypeInfo& type) { return c->type().IsA(type); }
}  // namespace detail
const std::vector<const std::vector<Component*>*>& ComponentListsOfType(const TypeInfo& type) {
  return TheWorld().ListsOfType(type);
}

// ---- Layers ----------------------------------------------------------------

namespace {
// The file overrides the two built-in names by position, and non-string entries leave their slot
// alone: ["Default", null, "Water"] names slots 0 and 2. Entries past 31 are ignored, matching the
// range setLayer accepts. A missing file, or one that fails to parse, leaves the built-in names.
const std::vector<std::string>& LayerNames() {
  static std::vector<std::string> names = [] {
    std::vector<std::string> n(32);
    n[0] = "Default";
    n[5] = "UI";
    std::ifstream in(std::string(TR_CONTENT_DIR) + "/layers.json");
    if (!in) return n;
    try {
      // The last two arguments make parse errors throw, for the catch below, and allow comments in
      // the file.
      Json j = Json::parse(in, nullptr, true, true);
      const Json& list = j.at("layers");
      for (size_t i = 0; i < list.size() && i < 32; ++i)
        if (list[i].is_string()) n[i] = list[i].get<std::string>();
    } catch (const std::exception& e) {
      Log(std::string("content/layers.json: ") + e.what());
    }
    return n;
  }();
  return names;
}
}  // namespace

// The lowest index wins when names repeat. Unknown names give -1, which setLayer would turn into
// 0, so callers must check for it to notice a misspelling.
int LayerFromName(std::string_view name) {
  const auto& n = LayerNames();
  for (size_t i = 0; i < n.size(); ++i)
    if (!n[i].empty() && n[i] == name) return static_cast<int>(i);
  return -1;
}

std::string LayerName(int layer) { return layer >= 0 && layer < 32 ? LayerNames()[static_cast<size_t>(layer)] : ""; }

}  // namespace tr
