/*
 * Runs value tweens: Runner owns one shared TweenState per tween, while a Handle refers to it
 * weakly and does nothing once it is gone. Custom queues a state, Update steps it with the chosen
 * clock, and Step spends the delay, calls start once and feeds eased progress to apply until
 * Finish. Killing or finishing only marks a state dead; Update removes it after its loop, so
 * callbacks may kill or add tweens while it runs. Shake is a Custom tween along a random path, and
 * the ease curves come from tweeny.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tweeny.h"

namespace tr::tween {

namespace {

using E = tweeny::easing;

template <class F>
float Run(const F& f, float t) {
  // Running the curve from 0 to 1 makes its result the eased fraction itself.
  return f.template run<float>(t, 0.0f, 1.0f);
}

struct EaseEntry {
  Ease ease;
  std::string_view name;
};

// EaseName indexes this table by enum value, so the rows must stay in the order of Ease; a new
// ease needs its row at the matching place, and a case in RawEase.
constexpr std::array<EaseEntry, kEaseCount> kEases{{
    {Ease::Linear, "Linear"},
    {Ease::InSine, "InSine"}, {Ease::OutSine, "OutSine"}, {Ease::InOutSine, "InOutSine"},
    {Ease::InQuad, "InQuad"}, {Ease::OutQuad, "OutQuad"}, {Ease::InOutQuad, "InOutQuad"},
    {Ease::InCubic, "InCubic"}, {Ease::OutCubic, "OutCubic"}, {Ease::InOutCubic, "InOutCubic"},
    {Ease::InQuart, "InQuart"}, {Ease::OutQuart, "OutQuart"}, {Ease::InOutQuart, "InOutQuart"},
    {Ease::InQuint, "InQuint"}, {Ease::OutQuint, "OutQuint"}, {Ease::InOutQuint, "InOutQuint"},
    {Ease::InExpo, "InExpo"}, {Ease::OutExpo, "OutExpo"}, {Ease::InOutExpo, "InOutExpo"},
    {Ease::InCirc, "InCirc"}, {Ease::OutCirc, "OutCirc"}, {Ease::InOutCirc, "InOutCirc"},
    {Ease::InElastic, "InElastic"}, {Ease::OutElastic, "OutElastic"}, {Ease::InOutElastic, "InOutElastic"},
    {Ease::InBack, "InBack"}, {Ease::OutBack, "OutBack"}, {Ease::InOutBack, "InOutBack"},
    {Ease::InBounce, "InBounce"}, {Ease::OutBounce, "OutBounce"}, {Ease::InOutBounce, "InOutBounce"},
}};

// Evaluate calls this only for t strictly between 0 and 1. Some curves, such as Back and Elastic,
// leave the 0 to 1 range on the way.
float RawEase(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear: return Run(E::linear, t);
    case Ease::InSine: return Run(E::sinusoidalIn, t);
    case Ease::OutSine: return Run(E::sinusoidalOut, t);
    case Ease::InOutSine: return Run(E::sinusoidalInOut, t);
    case Ease::InQuad: return Run(E::quadraticIn, t);
    case Ease::OutQuad: return Run(E::quadraticOut, t);
    case Ease::InOutQuad: return Run(E::quadraticInOut, t);
    case Ease::InCubic: return Run(E::cubicIn, t);
    case Ease::OutCubic: return Run(E::cubicOut, t);
    case Ease::InOutCubic: return Run(E::cubicInOut, t);
    case Ease::InQuart: return Run(E::quarticIn, t);
    case Ease::OutQuart: return Run(E::quarticOut, t);
    case Ease::InOutQuart: return Run(E::quarticInOut, t);
    case Ease::InQuint: return Run(E::quinticIn, t);
    case Ease::OutQuint: return Run(E::quinticOut, t);
    case Ease::InOutQuint: return Run(E::quinticInOut, t);
    case Ease::InExpo: return Run(E::exponentialIn, t);
    case Ease::OutExpo: return Run(E::exponentialOut, t);
    case Ease::InOutExpo: return Run(E::exponentialInOut, t);
    case Ease::InCirc: return Run(E::circularIn, t);
    case Ease::OutCirc: return Run(E::circularOut, t);
    case Ease::InOutCirc: return Run(E::circularInOut, t);
    case Ease::InElastic: return Run(E::elasticIn, t);
    case Ease::OutElastic: return Run(E::elasticOut, t);
    case Ease::InOutElastic: return Run(E::elasticInOut, t);
    case Ease::InBack: return Run(E::backIn, t);
    case Ease::OutBack: return Run(E::backOut, t);
    case Ease::InOutBack: return Run(E::backInOut, t);
    case Ease::InBounce: return Run(E::bounceIn, t);
    case Ease::OutBounce: return Run(E::bounceOut, t);
    case Ease::InOutBounce: return Run(E::bounceInOut, t);
  }
  // Reached only by a value outside the enum, which then behaves as Linear.
  return t;
}

}  // namespace

// Both ends are pinned here rather than left to the curve, so a finished tween lands on its end
// value exactly.
float Evaluate(Ease ease, float t) {
  if (!(t > 0.0f)) return 0.0f;  // also maps NaN to the start
  if (t >= 1.0f) return 1.0f;
  return RawEase(ease, t);
}

// A value outside the table, negative ones included since the cast makes them huge, gives an empty
// name.
std::string_view EaseName(Ease ease) {
  const auto i = static_cast<std::size_t>(ease);
  return i < kEases.size() ? kEases[i].name : std::string_view{};
}

std::optional<Ease> EaseFromName(std::string_view name) {
  for (const auto& e : kEases)
    if (e.name == name) return e.ease;
  return std::nullopt;
}

struct TweenState {
  std::function<void()> start;
  std::function<void(float)> apply;
  std::function<void()> onComplete;
  std::function<void()> onStepComplete;
  std::function<bool()> alive;
  std::weak_ptr<const void> token;
  // Tells "never linked" from "linked and gone", because an empty weak_ptr also reports expired.
  bool hasToken = false;
  // Only compared as an address by KillTarget, never dereferenced.
  const void* target = nullptr;
  float duration = 0.0f;
  float delay = 0.0f;
  float time = 0.0f;  // within the current pass
  int loops = 1;
  int loopIndex = 0;
  Ease ease = Ease::Linear;
  LoopType loopType = LoopType::Restart;
  Clock clock = Clock::Game;
  bool started = false;
  bool dead = false;

  // The token and the alive callback must both agree; a tween with neither counts as alive.
  bool TargetAlive() const {
    if (hasToken && token.expired()) return false;
    return !alive || alive();
  }
  float Progress(float raw) const {
    // Yoyo passes with an odd index run from 1 back to 0 by mirroring the eased value, so a pass
    // retraces the curve of the one before it.
    const bool backwards = loopType == LoopType::Yoyo && (loopIndex % 2) == 1;
    const float e = Evaluate(ease, raw);
    return backwards ? 1.0f - e : e;
  }
  void Apply(float raw) {
    if (apply) apply(Progress(raw));
  }
  void Begin() {
    if (!started) {
      started = true;
      if (start) start();
    }
  }
  // Jumps to the end of the last pass (or the current one, if endless) and completes.
  void Finish() {
    // A tween completed during its delay has not read its start value yet, so start must run
    // before apply.
    Begin();
    // The last pass decides where the value ends: a yoyo of 2 loops finishes in pass 1, so
    // Apply(1) puts it back at the start value.
    if (loops > 0) loopIndex = loops - 1;
    Apply(1.0f);
    // Set before the callback, so a Kill from inside it returns at once instead of completing
    // twice.
    dead = true;
    if (onComplete) {
      auto cb = onComplete;  // the callback may start tweens or kill this one
      cb();
    }
  }
};

// ---- Handle ----

bool Handle::IsActive() const {
  auto s = state_.lock();
  return s && !s->dead && s->TargetAlive();
}
// False while the delay runs, since started is set only by Begin.
bool Handle::IsPlaying() const {
  auto s = state_.lock();
  return s && !s->dead && s->started;
}

// Setters on a finished, killed or expired tween are silently ignored, yet still return the handle
// so that chains go on. The body is one macro argument, so it may have no comma outside
// parentheses.
#define TR_TWEEN_SET(body)          \
  if (auto s = state_.lock()) {     \
    if (!s->dead) { body; }         \
  }                                 \
  return *this

Handle& Handle::SetEase(Ease ease) { TR_TWEEN_SET(s->ease = ease); }
// Any negative count means endless, stored as -1; 0 becomes one pass.
Handle& Handle::SetLoops(int loops, LoopType type) {
  TR_TWEEN_SET(s->loops = loops < 0 ? -1 : std::max(loops, 1); s->loopType = type);
}
Handle& Handle::SetClock(Clock clock) { TR_TWEEN_SET(s->clock = clock); }
Handle& Handle::SetDelay(float seconds) { TR_TWEEN_SET(s->delay = std::max(seconds, 0.0f)); }
Handle& Handle::OnComplete(std::function<void()> cb) { TR_TWEEN_SET(s->onComplete = std::move(cb)); }
Handle& Handle::OnStepComplete(std::function<void()> cb) { TR_TWEEN_SET(s->onStepComplete = std::move(cb)); }
Handle& Handle::SetTarget(const void* target) { TR_TWEEN_SET(s->target = target); }
Handle& Handle::LinkAlive(std::function<bool()> alive) { TR_TWEEN_SET(s->alive = std::move(alive)); }
Handle& Handle::Link(std::weak_ptr<const void> token) {
  TR_TWEEN_SET(s->token = std::move(token); s->hasToken = true);
}
#undef TR_TWEEN_SET

// Completing is skipped when the target is gone, as apply would write to it; the tween then just
// dies. Without complete, neither apply nor onComplete runs.
void Handle::Kill(bool complete) {
  auto s = state_.lock();
  if (!s || s->dead) return;
  if (complete && s->TargetAlive()) {
    s->Finish();
  } else {
    s->dead = true;
  }
}

float Handle::Duration() const {
  auto s = state_.lock();
  return s ? s->duration : 0.0f;
}
float Handle::Elapsed() const {
  auto s = state_.lock();
  return s ? s->time : 0.0f;
}
int Handle::CompletedLoops() const {
  auto s = state_.lock();
  return s ? s->loopIndex : 0;
}

// ---- Runner ----

Runner::Runner() : rng_(0x7475u) {}
Runner::~Runner() = default;

Handle Runner::Custom(std::function<void()> start, std::function<void(float)> apply, float duration) {
  auto s = std::make_shared<TweenState>();
  s->start = std::move(start);
  s->apply = std::move(apply);
  // A NaN or infinite duration becomes 0, which completes in the first step after the delay.
  s->duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  (updating_ ? pending_ : tweens_).push_back(s);
  return Handle(s);
}

void Runner::Step(TweenState& s, float dt) {
  if (s.dead) return;
  if (!s.TargetAlive()) {
    s.dead = true;
    return;
  }
  // The negated comparison also catches NaN. A bad dt counts as no time passed, so the tween may
  // still begin.
  if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
  if (s.delay > 0.0f) {
    s.delay -= dt;
    if (s.delay > 0.0f) return;
    // Time beyond the delay goes into the first pass: a delay of 0.1 with a dt of 0.25 leaves 0.15
    // to play.
    dt = -s.delay;
    s.delay = 0.0f;
  }
  s.Begin();
  // Completes at once even when endless, and keeps the divisions by duration below from dividing
  // by zero.
  if (s.duration <= 0.0f) {
    s.Finish();
    return;
  }
  s.time += dt;
  // A long frame may span several passes; an endless tween skips whole passes.
  if (s.loops < 0 && s.time >= 2.0f * s.duration) {
    // One full pass is left for the loop below, so its end value and step callback still happen
    // once. With a duration of 1 and a time of 5.3, skip is 4: time becomes 1.3, the loop plays
    // one pass and 0.3 remains.
    const double skip = std::floor(static_cast<double>(s.time) / s.duration) - 1.0;
    s.time = static_cast<float>(s.time - skip * s.duration);
    // Wraps at an even number so the yoyo direction stays right.
    s.loopIndex = static_cast<int>((s.loopIndex + static_cast<long long>(skip)) % (1LL << 30));
  }
  while (s.time >= s.duration) {
    if (s.loops > 0 && s.loopIndex + 1 >= s.loops) {
      s.Finish();
      return;
    }
    // Shows the exact end of the pass before the step callback runs, even if no frame fell on it.
    s.Apply(1.0f);
    s.time -= s.duration;
    ++s.loopIndex;
    if (s.onStepComplete) {
      auto cb = s.onStepComplete;
      cb();
      // The callback may have killed this tween, and then no further value may be applied.
      if (s.dead) return;
    }
  }
  s.Apply(s.time / s.duration);
}

void Runner::Update(float gameDt, float realDt) {
  // While this is set, Custom puts new tweens in pending_, so they do not receive this frame's dt.
  updating_ = true;
  // Index loop: callbacks may add tweens (they go to pending_) or kill any tween.
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    auto s = tweens_[i];  // keeps it alive through its own callbacks
    Step(*s, s->clock == Clock::Game ? gameDt : realDt);
  }
  updating_ = false;
  // Erasing waits until the loop is over, because removing entries earlier would shift the
  // indices.
  std::erase_if(tweens_, [](const auto& s) { return s->dead; });
  for (auto& p : pending_)
    if (!p->dead) tweens_.push_back(std::move(p));
  pending_.clear();
}

int Runner::KillTarget(const void* target, bool complete) {
  int n = 0;
  for (auto* list : {&tweens_, &pending_}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      // A copy of the pointer, not a reference: a completion callback may add a tween and make the
      // list reallocate.
      auto s = (*list)[i];
      if (s->dead || s->target != target) continue;
      Handle(s).Kill(complete);
      ++n;
    }
  }
  return n;
}

int Runner::KillAll(bool complete) {
  int n = 0;
  for (auto* list : {&tweens_, &pending_}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto s = (*list)[i];
      if (s->dead) continue;
      Handle(s).Kill(complete);
      ++n;
    }
  }
  return n;
}

int Runner::ActiveCount() const {
  int n = 0;
  for (const auto* list : {&tweens_, &pending_})
    for (const auto& s : *list)
      if (!s->dead) ++n;
  return n;
}

// The path is built once, when the tween begins, and shared by both closures; further loops replay
// it around the same base.
Handle Runner::Shake(std::function<glm::vec3()> get, std::function<void(const glm::vec3&)> set,
                     float duration, glm::vec3 strength, int vibration, float randomness, bool fade) {
  struct ShakePath {
    glm::vec3 base{0.0f};
    std::vector<glm::vec3> points;  // offsets; the last is zero
  };
  auto path = std::make_shared<ShakePath>();
  const float dur = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  // Vibration 10 over 0.5 seconds gives 5 points. At least 2 are needed: one offset and the
  // closing zero.
  const int count = std::clamp(static_cast<int>(std::lround(std::max(vibration, 0) * dur)), 2, 10000);
  const float spread = glm::radians(std::clamp(std::isfinite(randomness) ? randomness : 0.0f, 0.0f, 180.0f));
  // The closure draws from the runner's generator only when the tween begins, so a Seed call
  // before then still affects it.
  auto* rng = &rng_;
  auto start = [path, get = std::move(get), count, spread, strength, fade, rng] {
    path->base = get();
    path->points.assign(static_cast<std::size_t>(count), glm::vec3(0.0f));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    glm::vec3 dir(u(*rng), u(*rng), u(*rng));
    // A vector near zero length cannot be normalized reliably.
    if (glm::length(dir) < 1e-3f) dir = glm::vec3(1.0f, 0.0f, 0.0f);
    dir = glm::normalize(dir);
    // Stops one short so that the last point stays zero and the value comes back to its base.
    for (int i = 0; i + 1 < count; ++i) {
      // Reverse the previous direction, then turn it by up to `spread` about a random axis.
      glm::vec3 axis = glm::cross(dir, glm::vec3(u(*rng), u(*rng), u(*rng)));
      // A random vector nearly parallel to dir gives no usable axis, so a fixed one is crossed
      // instead.
      if (glm::length(axis) < 1e-4f) axis = glm::cross(dir, glm::vec3(0.0f, 1.0f, 0.3f));
      axis = glm::normalize(axis);
      const float a = spread * (u(*rng) * 0.5f + 0.5f);
      glm::vec3 d = -dir;
      // Rodrigues' formula, turning d by a about the unit axis.
      d = d * std::cos(a) + glm::cross(axis, d) * std::sin(a) + axis * glm::dot(axis, d) * (1.0f - std::cos(a));
      dir = glm::normalize(d);
      // With 5 points the factors are 1, 0.75, 0.5 and 0.25, then the zero point.
      const float falloff = fade ? 1.0f - static_cast<float>(i) / static_cast<float>(count - 1) : 1.0f;
      path->points[static_cast<std::size_t>(i)] = dir * strength * falloff;
    }
  };
  auto apply = [path, set = std::move(set)](float t) {
    const auto& p = path->points;
    if (p.empty()) return;
    // Segment 0 runs from no offset to the first point.
    const float x = t * static_cast<float>(p.size());
    // At t = 1 x equals the point count, so the clamp keeps the last segment, and eases that
    // overshoot hold at either end. With 5 points, t = 0.5 gives x = 2.5: halfway from point 1 to
    // point 2.
    const int seg = std::clamp(static_cast<int>(x), 0, static_cast<int>(p.size()) - 1);
    const glm::vec3 a = seg == 0 ? glm::vec3(0.0f) : p[static_cast<std::size_t>(seg - 1)];
    const glm::vec3 b = p[static_cast<std::size_t>(seg)];
    const float f = std::clamp(x - static_cast<float>(seg), 0.0f, 1.0f);
    set(path->base + a + (b - a) * f);
  };
  return Custom(std::move(start), std::move(apply), dur);
}

}  // namespace tr::tween
