// Tween engine: time-based interpolation of values with ease curves, loops,
// completion callbacks and a choice of game or real clock. The handles, eases
// and clocks, and the helpers that bind tweens to scene objects, are in
// platform/tween.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/tween.h"

namespace tr::tween {

// Ease, LoopType, Clock and Handle are in platform/tween.h.

// Eased progress for t in [0, 1] (t is clamped). Eval(e, 0) == 0, Eval(e, 1) == 1.
float Evaluate(Ease ease, float t);
std::string_view EaseName(Ease ease);                     // "Linear", "OutQuad", ...
std::optional<Ease> EaseFromName(std::string_view name);  // exact, case-sensitive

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
  auto [start, apply] = detail::ValueSteps<T>(std::move(get), std::move(set), end);
  return Custom(std::move(start), std::move(apply), duration);
}

template <class T>
Handle Runner::FromTo(T from, std::function<void(const T&)> set, T end, float duration) {
  return Custom(nullptr, [from, set = std::move(set), end](float e) { set(from + (end - from) * e); },
                duration);
}

}  // namespace tr::tween
