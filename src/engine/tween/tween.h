// Tween engine: time-based interpolation of values with ease curves, loops,
// completion callbacks and a choice of game or real clock. Plain C++: the
// component layer (platform/tween.h) binds these to scene objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace tr::tween {

// Ease curves; formulas come from tweeny. Names match EaseName()/EaseFromName().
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

// Eased progress for t in [0, 1] (t is clamped). Eval(e, 0) == 0, Eval(e, 1) == 1.
float Evaluate(Ease ease, float t);
std::string_view EaseName(Ease ease);                     // "Linear", "OutQuad", ...
std::optional<Ease> EaseFromName(std::string_view name);  // exact, case-sensitive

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

// Owns and advances tweens. Tweens created during Update (e.g. from a
// completion callback) begin with the next Update.
class Runner {
 public:
  Runner();
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Advances game-clock tweens by gameDt and real-clock tweens by realDt.
  void Update(float gameDt, float realDt);

  // Generic value tween from get() (read when the tween starts) to end.
  template <class T>
  Handle To(std::function<T()> get, std::function<void(const T&)> set, T end, float duration);
  // Same, with an explicit start value.
  template <class T>
  Handle FromTo(T from, std::function<void(const T&)> set, T end, float duration);

  // Shakes a value around its value at start: `vibration` random offsets per
  // second of up to `strength` per axis, each within `randomness` degrees of
  // the reverse of the previous one; `fade` shrinks them to 0 towards the end.
  // The value returns to its start value at the end of each pass.
  Handle Shake(std::function<glm::vec3()> get, std::function<void(const glm::vec3&)> set,
               float duration, glm::vec3 strength, int vibration, float randomness, bool fade);

  // Kills every tween with this target; returns how many were killed.
  int KillTarget(const void* target, bool complete = false);
  int KillAll(bool complete = false);
  int ActiveCount() const;

  void Seed(std::uint32_t seed) { rng_.seed(seed); }

  // Low-level: a tween that calls apply(eased progress) each update. start is
  // called once when the tween begins (after its delay).
  Handle Custom(std::function<void()> start, std::function<void(float)> apply, float duration);

 private:
  void Step(TweenState& s, float dt);
  std::vector<std::shared_ptr<TweenState>> tweens_;
  std::vector<std::shared_ptr<TweenState>> pending_;
  bool updating_ = false;
  std::mt19937 rng_;
};

template <class T>
Handle Runner::To(std::function<T()> get, std::function<void(const T&)> set, T end, float duration) {
  auto from = std::make_shared<T>();
  return Custom([from, get = std::move(get)] { *from = get(); },
                [from, set = std::move(set), end](float e) { set(*from + (end - *from) * e); }, duration);
}

template <class T>
Handle Runner::FromTo(T from, std::function<void(const T&)> set, T end, float duration) {
  return Custom(nullptr, [from, set = std::move(set), end](float e) { set(from + (end - from) * e); },
                duration);
}

}  // namespace tr::tween
