#pragma once
// Game objects and their components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace tr {

struct TypeInfo;
struct Arg;
class Collider;
class Collider2D;

// What a collision-enter notification carries.
struct Collision {
  GameObject* gameObject = nullptr;  // the other object
  Collider* collider = nullptr;      // the other collider
  Vec3 relativeVelocity{0.0f};
  float relativeSpeed = 0.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
};

// Base of every component. Lifecycle, in order: Awake (once, when the object
// is first active in the hierarchy), OnEnable, Start (once, before the first
// Update), then per frame Update, per fixed step FixedUpdate, after all
// Updates LateUpdate; OnDisable when disabled or deactivated; OnDestroy when
// destroyed (only if Awake ran).
class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  static const TypeInfo& StaticType();
  virtual const TypeInfo& type() const { return StaticType(); }

  GameObject* gameObject() const { return owner_; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Physics notifications, delivered by the physics layer.
  virtual void OnTriggerEnter(Collider* other) {}
  virtual void OnTriggerStay(Collider* other) {}
  virtual void OnTriggerExit(Collider* other) {}
  virtual void OnCollisionEnter(const Collision& collision) {}
  virtual void OnTriggerEnter2D(Collider2D* other) {}

  // Routines. Starting on an inactive object logs and returns an empty handle.
  RoutineHandle StartCoroutine(Routine routine);
  RoutineHandle StartCoroutine(std::string_view method);
  RoutineHandle StartCoroutine(std::string_view method, const Arg& arg);
  void StopCoroutine(std::string_view method);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();

  // Delayed calls of operations by name, in game time.
  void Invoke(std::string_view method, float delaySeconds);
  void InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
  void CancelInvoke(std::string_view method);
  void CancelInvoke();
  bool IsInvoking(std::string_view method) const;

  // Calls a reflected operation by name; false when there is none.
  bool CallOperation(std::string_view op);
  bool CallOperation(std::string_view op, const Arg& arg);

  bool awoken() const { return awoken_; }
  // The callbacks its class overrides (CallbackBits); every one for a class
  // without its own reflection declaration.
  unsigned overriddenCallbacks() const { return callbacks_; }

 private:
  friend class GameObject;
  friend class World;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;
  int listIndex_ = -1;     // in the world's list of all components
  int typeIndex_ = -1;     // in the world's list of components of its type
  const TypeInfo* registeredType_ = nullptr;
  // Per-frame dispatch (see src/engine/core/frame_loop.cpp for the order).
  unsigned callbacks_ = 0;      // the callbacks its class overrides (CallbackBits)
  int executionOrder_ = 0;      // its type's execution order
  std::uint64_t creation_ = 0;  // creation sequence number: the order within one execution order
  bool dispatched_ = false;     // in the world's callback lists (or waiting to join them)
};

namespace detail {
template <class T>
concept Reflected = requires { T::StaticType(); };

// Whether T declares its own reflection (a class that only inherits its
// base's declaration reports the base's type).
template <class T>
bool OwnReflection() {
  static const bool own = T::StaticType().cppType && *T::StaticType().cppType == typeid(T);
  return own;
}

// The component as a T, or nullptr. Where T declares its own reflection its
// reflected type answers, a walk up its bases comparing pointers (a reflected
// type's base is its nearest reflected C++ base: a test checks every type);
// otherwise a dynamic_cast, which compares type names on a miss.
bool TypeIsA(const Component* c, const TypeInfo& type);
template <class T>
T* As(Component* c) {
  if constexpr (Reflected<T>) {
    if (OwnReflection<T>()) return TypeIsA(c, T::StaticType()) ? static_cast<T*>(c) : nullptr;
  }
  return dynamic_cast<T*>(c);
}
}  // namespace detail

class GameObject final : public Object {
 public:
  // A new active root object (or child of parent) in the current scene.
  static GameObject* Create(std::string name, Transform* parent = nullptr);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int layer);
  // Counts layer changes of every object, so a system that copies layers
  // knows when to look at them again.
  static uint64_t layerChanges();

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  RectTransform* rectTransform() { return rect_.get(); }
  const RectTransform* rectTransform() const { return rect_.get(); }
  RectTransform& AddRectTransform();

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // By registered type name; nullptr for an unknown type.
  Component* AddComponent(std::string_view typeName);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = detail::As<T>(c.get()); t && !c->destroyPending()) return t;
    return nullptr;
  }
  Component* GetComponent(std::string_view typeName) const;
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = detail::As<T>(c.get())) out.push_back(t);
    return out;
  }
  // Depth-first, this object first; inactive objects only with includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* c : transform_.children())
      if (T* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->transform_.parent() ? g->transform_.parent()->gameObject() : nullptr)
      if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Child by name or "a/b" path, active or not.
  GameObject* FindChild(std::string_view path) const;
  // "Root/Child/Grandchild" from this object's root.
  std::string path() const;
  bool keptAcrossLoads() const;

 private:
  friend class World;
  friend class Component;
  friend void DontDestroyOnLoad(GameObject*);
  explicit GameObject(std::string name);
  void Attach(std::unique_ptr<Component> c);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = detail::As<T>(c.get())) out.push_back(t);
    for (Transform* ch : transform_.children()) ch->gameObject()->CollectInChildren<T>(out, includeInactive);
  }

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // true once placed in the world and active
  bool kept_ = false;
  bool placed_ = false;  // lifecycle runs only once the object is in the world
  Transform transform_;
  std::unique_ptr<RectTransform> rect_;
  std::vector<std::unique_ptr<Component>> components_;
  int worldIndex_ = -1;  // in the world's object list
};

// Shows or hides the object a field refers to; does nothing when the field is
// empty or its object is gone (scene fields may be left unset).
inline void SetActive(const Ref<GameObject>& object, bool active) {
  if (GameObject* g = object.get()) g->SetActive(active);
}

// Destroys at the end of the frame (object with its children, or one component).
void Destroy(Object* object);
void Destroy(Object* object, float delaySeconds);
// Destroys at once. Safe to call on the caller's own object.
void DestroyImmediate(Object* object);
// Marks a root object (or the root of the given object) to survive scene loads.
void DontDestroyOnLoad(GameObject* object);

// The first active object with that name, or that "a/b" path from a root.
GameObject* FindObject(std::string_view nameOrPath);
// An object by "a/b" path from any root (scene or kept), active or not.
GameObject* FindObjectAtPath(std::string_view path);
GameObject* FindWithTag(std::string_view tag);
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
std::vector<GameObject*> RootObjects();
// Every live component; used by the typed finders below.
const std::vector<Component*>& AllComponents();
// Live components of a type and its derived types, one list per exact type.
const std::vector<const std::vector<Component*>*>& ComponentListsOfType(const TypeInfo& type);

namespace detail {
// Calls fn(T*) for every live component that is a T.
template <class T, class F>
void ForEachOfType(F&& fn) {
  if constexpr (Reflected<T>) {
    // The lists hold the components whose reflected type is T's or one
    // derived from it (a reflected type's base is a C++ base of it). Where T
    // declares its own reflection each of them is a T; a class that only
    // inherits its base's declaration shares its lists, so it is checked.
    const bool own = OwnReflection<T>();
    for (const std::vector<Component*>* list : ComponentListsOfType(T::StaticType()))
      for (Component* c : *list)
        if (auto* t = own ? static_cast<T*>(c) : dynamic_cast<T*>(c)) fn(c, t);
  } else {
    for (Component* c : AllComponents())
      if (auto* t = dynamic_cast<T*>(c)) fn(c, t);
  }
}
}  // namespace detail

// The first component of type T on an active object.
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
  T* found = nullptr;
  detail::ForEachOfType<T>([&](Component* c, T* t) {
    if (found || c->destroyPending()) return;
    if (!includeInactive && !c->gameObject()->activeInHierarchy()) return;
    found = t;
  });
  return found;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  detail::ForEachOfType<T>([&](Component* c, T* t) {
    if (c->destroyPending()) return;
    if (!includeInactive && !c->gameObject()->activeInHierarchy()) return;
    out.push_back(t);
  });
  return out;
}

// Copies of templates loaded by resource path ("Trailers/Trailer1") or of a
// live object. Internal references are remapped to the copy. A missing or
// broken template logs its error and returns nullptr.
GameObject* Instantiate(std::string_view resourcePath, Transform* parent = nullptr);
GameObject* Instantiate(std::string_view resourcePath, const Vec3& position, const Quat& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
// Starts reading a template in the background, so that its first Instantiate
// later spends less time on the file. Instantiate behaves the same with or
// without it (a broken template logs its error there); nothing for a
// template already loaded or on its way.
void PreloadTemplate(std::string_view resourcePath);

// Layer names come from content/layers.json; -1 for an unknown name.
int LayerFromName(std::string_view name);
std::string LayerName(int layer);

}  // namespace tr
