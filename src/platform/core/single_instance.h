#pragma once
// Single-instance managers that survive scene loads.
//
//   class AudioController : public Component, public SingleInstance<AudioController> {
//     void Awake() override { if (!ClaimInstance()) return; ... }
//   };
//
// The first copy to claim records itself and is kept across scene loads; a
// later copy destroys its own object at once. Instance() creates a bare object
// named after the type, with the component, when there is none.
#include "platform/core/component.h"
#include "platform/core/reflect.h"

namespace tr {

template <class T>
class SingleInstance {
 public:
  static T* Instance() {
    if (!instance_) {
      GameObject* g = GameObject::Create(T::StaticType().name);
      T* c = g->AddComponent<T>();
      if (!instance_) instance_ = c;  // its Awake normally claims already
    }
    return instance_.get();
  }
  // The live instance, or nullptr; never creates one.
  static T* Existing() { return instance_.get(); }

 protected:
  // False when another copy is live: this copy's object is then destroyed
  // immediately and the caller must return at once.
  bool ClaimInstance() {
    T* self = static_cast<T*>(this);
    if (instance_ && instance_.get() != self) {
      DestroyImmediate(self->gameObject());
      return false;
    }
    instance_ = self;
    DontDestroyOnLoad(self->gameObject());
    return true;
  }

 private:
  static inline Ref<T> instance_;
};

}  // namespace tr
