// Tweening package, as the game uses it. Tweens move anchored positions,
// scales, shakes, image colours and plain numbers with an ease curve, loops
// and a completion callback. Every helper binds its tween to the object it
// animates: the tween dies silently when that object is destroyed.
//
// Clock: the helpers below run in real time by default, so interface effects
// keep moving while the game is paused (time scale 0); SetClock(Clock::Game)
// makes a tween follow game time. Tweens made on the Runner directly follow
// game time unless told otherwise.
//
//   tween::AnchorPos(*gameObject(), InPosition, TransitionTime).SetEase(InTransitionEffect);
//   tween::ScaleY(transform(), 10.0f, 1.0f).SetEase(Easytype).OnComplete([this] { Scale(); });
//   tween::ShakeScale(transform(), 1.0f, 1.0f, 10, 90.0f, false).SetLoops(-1);
//
// The engine core's tween system advances all tweens once per frame after
// LateUpdate. The tween runner itself (ease curves, loops, shakes) is the engine's.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/reflect.h"
#include "platform/core/types.h"

namespace tr::tween {

// Ease curves, named in data by member name ("OutQuad").
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

enum class LoopType { Restart, Yoyo };
// Game: follows the scaled game clock (stops at time scale 0). Real: unscaled time.
enum class Clock { Game, Real };

class Runner;
struct TweenState;

// Weak handle to a running tween. Reads inactive once the tween completed,
// was killed, or its target died; every call on an inactive handle is a no-op.
class Handle {
 public:
  Handle() = default;

  bool IsActive() const;
  bool IsPlaying() const;  // active and its delay is over

  Handle& SetEase(Ease ease);
  // loops: number of passes, -1 = endless. Yoyo plays every second pass backwards.
  Handle& SetLoops(int loops, LoopType type = LoopType::Restart);
  Handle& SetClock(Clock clock);
  Handle& SetDelay(float seconds);
  Handle& OnComplete(std::function<void()> callback);      // once, after the last pass
  Handle& OnStepComplete(std::function<void()> callback);  // after every pass
  // Groups tweens under a target key, for Runner::KillTarget.
  Handle& SetTarget(const void* target);
  // The tween dies (silently, no callbacks) as soon as alive() returns false.
  Handle& LinkAlive(std::function<bool()> alive);
  // The tween dies when the token expires.
  Handle& Link(std::weak_ptr<const void> token);

  // Stops the tween. complete = true jumps to the end value and runs the
  // completion callback first (endless tweens jump to the end of the pass).
  void Kill(bool complete = false);

  float Duration() const;
  float Elapsed() const;  // seconds into the current pass
  int CompletedLoops() const;

 private:
  friend class Runner;
  explicit Handle(std::weak_ptr<TweenState> s) : state_(std::move(s)) {}
  std::weak_ptr<TweenState> state_;
};

}  // namespace tr::tween

// Ease, loop type and clock read from data by member name ("OutQuad", "Yoyo").
namespace tr {
TR_ENUM(tween::Ease, "Linear", "InSine", "OutSine", "InOutSine", "InQuad", "OutQuad", "InOutQuad", "InCubic",
        "OutCubic", "InOutCubic", "InQuart", "OutQuart", "InOutQuart", "InQuint", "OutQuint", "InOutQuint", "InExpo",
        "OutExpo", "InOutExpo", "InCirc", "OutCirc", "InOutCirc", "InElastic", "OutElastic", "InOutElastic", "InBack",
        "OutBack", "InOutBack", "InBounce", "OutBounce", "InOutBounce");
TR_ENUM(tween::LoopType, "Restart", "Yoyo");
TR_ENUM(tween::Clock, "Game", "Real");
}  // namespace tr

namespace tr::tween {

// The running engine's tweens (a spare runner that nothing advances when no
// engine runs); engine/tween/tween.h defines the runner.
Runner& Tweens();
// Readies the tween package with its default settings; calling it again changes nothing.
void Init();

// Generic tween bound to `owner` (an object or component): it dies with it.
// Like every helper here it starts on the real clock.
template <class T>
Handle To(const Object& owner, std::function<T()> get, std::function<void(const T&)> set, T end, float duration);

// The anchored position of a UI object's rectangle. An object without a
// rectangle transform gets an inactive handle.
Handle AnchorPos(GameObject& target, Vec2 end, float duration);
// Same, for a rectangle transform reached directly (its object is looked up once).
Handle AnchorPos(RectTransform& rect, Vec2 end, float duration);
Handle LocalMove(Transform& target, Vec3 end, float duration);
Handle Scale(Transform& target, Vec3 end, float duration);
// Local scale on the y axis only.
Handle ScaleY(Transform& target, float end, float duration);
// Shakes the local scale around its value at start (see Runner::Shake); it
// returns to that value at the end of each pass.
Handle ShakeScale(Transform& target, float duration, float strength, int vibration, float randomness, bool fade);
Handle Float(const Object& owner, std::function<float()> get, std::function<void(float)> set, float end,
             float duration);
Handle ColorTo(const Object& owner, std::function<Color()> get, std::function<void(const Color&)> set, Color end,
               float duration);
// The tint of an image (any component with a `color` field, or color()/setColor()).
template <class Img>
Handle ImageColor(Img& image, Color end, float duration);

// Kills the tweens started on this object by the helpers above (a transform's
// tweens belong to its game object); returns how many.
int Kill(const Object& target, bool complete = false);

// ---- implementation ----

namespace detail {
std::function<bool()> AliveCheck(const Object& owner);
const void* TargetKey(const Object& owner);

// The start and apply steps of a value tween from get() (read when the tween
// starts) to end, for Runner::Custom.
template <class T>
std::pair<std::function<void()>, std::function<void(float)>> ValueSteps(std::function<T()> get,
                                                                         std::function<void(const T&)> set, T end) {
  auto from = std::make_shared<T>();
  return {[from, get = std::move(get)] { *from = get(); },
          [from, set = std::move(set), end](float e) { set(*from + (end - *from) * e); }};
}
// Tweens().Custom(start, apply, duration).
Handle Custom(std::function<void()> start, std::function<void(float)> apply, float duration);
}  // namespace detail

template <class T>
Handle To(const Object& owner, std::function<T()> get, std::function<void(const T&)> set, T end, float duration) {
  auto [start, apply] = detail::ValueSteps<T>(std::move(get), std::move(set), end);
  Handle h = detail::Custom(std::move(start), std::move(apply), duration);
  h.LinkAlive(detail::AliveCheck(owner)).SetTarget(detail::TargetKey(owner)).SetClock(Clock::Real);
  return h;
}

template <class Img>
Handle ImageColor(Img& image, Color end, float duration) {
  Img* p = &image;
  if constexpr (requires { p->setColor(end); }) {
    return ColorTo(image, [p] { return Color(p->color()); }, [p](const Color& c) { p->setColor(c); }, end, duration);
  } else {
    return ColorTo(image, [p] { return Color(p->color); }, [p](const Color& c) { p->color = c; }, end, duration);
  }
}

}  // namespace tr::tween
