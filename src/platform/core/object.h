#pragma once
// Objects, handles that read empty after destruction, and transforms.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace tr {

class Object;
class GameObject;
class Component;

// Shared by an object and every handle to it; cleared when the object dies.
struct Anchor {
  Object* ptr = nullptr;
};

// Base of everything that handles can point at (objects and components).
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Shared with every Ref to this object; its pointer clears on destruction.
  const std::shared_ptr<Anchor>& handleAnchor() const { return anchor_; }
  // Unique within the process, never reused.
  uint64_t instanceId() const { return id_; }
  // True from Destroy() until the object is actually gone.
  bool destroyPending() const { return destroyPending_; }

 private:
  friend class World;
  std::shared_ptr<Anchor> anchor_;
  uint64_t id_;
  bool destroyPending_ = false;
};

// A weak handle: reads empty (false, get() == nullptr) once the target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : anchor_(p ? p->handleAnchor() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

  T* get() const { return anchor_ && anchor_->ptr ? static_cast<T*>(anchor_->ptr) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { anchor_.reset(); }

 private:
  std::shared_ptr<Anchor> anchor_;
};

// Position, rotation and scale relative to the parent; children in order.
class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  ~Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  // Reparents; with worldPositionStays the world pose is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Child by name or by "a/b/c" path, active or not; nullptr when missing.
  Transform* Find(std::string_view path) const;
  Transform* root();

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& q);
  void setLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
  void setLocalEulerAngles(const Vec3& e) { setLocalRotation(QuatFromEuler(e)); }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void setPosition(const Vec3& p);
  void setRotation(const Quat& q);
  Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
  void setEulerAngles(const Vec3& e) { setRotation(QuatFromEuler(e)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& q);

  const Mat4& localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
  Vec3 InverseTransformDirection(const Vec3& d) const;
  void Translate(const Vec3& d) { setPosition(position() + d); }
  void Rotate(const Vec3& eulerDegrees);  // in local space
  void LookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

  // Changes whenever this or any parent's local pose or parent changes.
  uint64_t version() const;
  // Changes whenever any transform is reparented.
  static uint64_t hierarchyVersion();

  // Watching, for systems that keep a copy of a world pose (static colliders):
  // a watched transform whose world pose goes stale is put on one list, once
  // until that list is taken, so such a system looks at the few that moved
  // instead of asking each of them every step. Watch and Unwatch are counted.
  // TakeStale hands the list over (replacing `out`'s contents); a transform
  // that has been taken is listed again once its world pose has been read
  // (localToWorld) and then changes.
  void Watch();
  void Unwatch();
  static void TakeStale(std::vector<Transform*>& out);

 private:
  friend class GameObject;
  friend class World;
  // Stamps this transform and marks its world matrix, and its subtree's, stale.
  void MarkDirty();
  void MarkSubtreeDirty();
  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  mutable Mat4 world_{1.0f};
  // A stale world matrix; every descendant of a stale transform is stale too,
  // so marking stops at subtrees already marked.
  mutable bool dirty_ = true;
  uint64_t stamp_ = 0;  // of the last change of this transform's own pose or parent
  uint32_t watchers_ = 0;
  bool listedStale_ = false;  // on the list TakeStale hands out
};

// Extra layout data of user-interface objects.
struct RectTransform {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f, 0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};
  // The rectangle last computed by the UI layout, in canvas pixels
  // (x, y of the bottom-left corner, width, height).
  Vec4 worldRect{0.0f};
};

}  // namespace tr
