// The tween system: advances every tween once per frame after LateUpdate,
// and the object-bound helpers of platform/tween.h.
#include <memory>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "platform/core/time.h"
#include "platform/engine.h"
#include "platform/tween.h"

namespace tr::tween {

namespace {

// Holds the engine's runner. It passes both the scaled and the unscaled frame time, and each
// tween's clock picks one.
class TweenSystem : public EngineSystem {
 public:
  void AfterLateUpdate() override { runner.Update(Time::deltaTime(), Time::unscaledDeltaTime()); }
  Runner runner;
};
TR_SYSTEM(TweenSystem);

// Stands in when there is no engine or no tween system, so callers of Tweens always get a runner.
// TweenSystem does not advance this one.
Runner& Spare() {
  static Runner r;
  return r;
}

// Depth-first search by address, so an equal copy of the rectangle does not match.
GameObject* FindRectOwner(const RectTransform& rect, GameObject* g) {
  if (g->rectTransform() == &rect) return g;
  for (Transform* c : g->transform().children())
    if (GameObject* hit = FindRectOwner(rect, c->gameObject())) return hit;
  return nullptr;
}

}  // namespace

// Looked up anew on each call, so tweens made before the engine exists stay in the spare runner
// and do not move over.
Runner& Tweens() {
  if (Engine::Exists())
    if (auto* s = FindSystem<TweenSystem>()) return s->runner;
  return Spare();
}

void Init() { (void)Tweens(); }

namespace detail {
// The closure shares the anchor, not the object, so it can still be asked after the object is
// gone; a cleared ptr or a missing anchor means dead.
std::function<bool()> AliveCheck(const Object& owner) {
  std::shared_ptr<Anchor> a = owner.handleAnchor();
  return [a] { return a && a->ptr != nullptr; };
}
// Takes the address as an Object, so that tweens and Kill compare the same pointer whatever the
// derived type.
const void* TargetKey(const Object& owner) { return &owner; }
Handle Custom(std::function<void()> start, std::function<void(float)> apply, float duration) {
  return Tweens().Custom(std::move(start), std::move(apply), duration);
}
}  // namespace detail

Handle AnchorPos(GameObject& target, Vec2 end, float duration) {
  RectTransform* rt = target.rectTransform();
  // An object without a rectangle gets an empty handle, on which setters and Kill do nothing.
  if (!rt) return Handle();
  std::shared_ptr<Anchor> a = target.handleAnchor();
  // Read the rectangle through the object each time: it owns the rectangle.
  auto rect = [a]() -> RectTransform* { return a->ptr ? static_cast<GameObject*>(a->ptr)->rectTransform() : nullptr; };
  return To<Vec2>(
      target, [rect] { return rect() ? rect()->anchoredPosition : Vec2(0.0f); },
      [rect](const Vec2& v) {
        if (RectTransform* r = rect()) r->anchoredPosition = v;
      },
      end, duration);
}

// Searches the whole scene for the owner on every call; the GameObject overload avoids that. A
// rectangle found on no object gives an empty handle.
Handle AnchorPos(RectTransform& rect, Vec2 end, float duration) {
  for (GameObject* root : RootObjects())
    if (GameObject* g = FindRectOwner(rect, root)) return AnchorPos(*g, end, duration);
  return Handle();
}

// The lambdas use the transform pointer unchecked, so they rely on the tween being bound to the
// owning object.
Handle LocalMove(Transform& target, Vec3 end, float duration) {
  Transform* t = &target;
  return To<Vec3>(*target.gameObject(), [t] { return t->localPosition(); },
                  [t](const Vec3& v) { t->setLocalPosition(v); }, end, duration);
}

Handle Scale(Transform& target, Vec3 end, float duration) {
  Transform* t = &target;
  return To<Vec3>(*target.gameObject(), [t] { return t->localScale(); }, [t](const Vec3& v) { t->setLocalScale(v); },
                  end, duration);
}

// Reads the whole scale again at each step and replaces only y, so changes made to x and z
// meanwhile are kept.
Handle ScaleY(Transform& target, float end, float duration) {
  Transform* t = &target;
  return To<float>(
      *target.gameObject(), [t] { return t->localScale().y; },
      [t](const float& y) {
        Vec3 s = t->localScale();
        s.y = y;
        t->setLocalScale(s);
      },
      end, duration);
}

// Goes straight to the runner instead of through To, so the life check, the kill target and the
// clock are set by hand here. The real clock keeps the shake going at normal speed when game time
// is slowed or paused.
Handle ShakeScale(Transform& target, float duration, float strength, int vibration, float randomness, bool fade) {
  Transform* t = &target;
  GameObject& owner = *target.gameObject();
  Handle h = Tweens().Shake([t] { return t->localScale(); }, [t](const Vec3& v) { t->setLocalScale(v); }, duration,
                            Vec3(strength), vibration, randomness, fade);
  h.LinkAlive(detail::AliveCheck(owner)).SetTarget(detail::TargetKey(owner)).SetClock(Clock::Real);
  return h;
}

Handle Float(const Object& owner, std::function<float()> get, std::function<void(float)> set, float end,
             float duration) {
  // The wrapper only adapts a setter taking a float by value to the reference form that To
  // expects.
  return To<float>(owner, std::move(get), [set = std::move(set)](const float& v) { set(v); }, end, duration);
}

Handle ColorTo(const Object& owner, std::function<Color()> get, std::function<void(const Color&)> set, Color end,
               float duration) {
  return To<Color>(owner, std::move(get), std::move(set), end, duration);
}

// Finds only tweens whose target was set with the same key; one made with Runner::Custom and no
// SetTarget is not matched.
int Kill(const Object& target, bool complete) {
  return Tweens().KillTarget(detail::TargetKey(target), complete);
}

}  // namespace tr::tween
