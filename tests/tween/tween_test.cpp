/*
 * Drives a tween Runner through hand-stepped frames and checks what its setters leave in plain
 * local variables. A test builds tweens with To, FromTo or Shake, chains options such as loops,
 * ease or links, then moves time forward with Update, whose first argument is game time and second
 * real time. Getters and setters refer to the test's locals, so those have to outlive the updates.
 * The easing curves are checked directly, without a runner.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tr::tween;

namespace {

// Steps a runner in equal frames; game and real clock get the same dt unless scaled.
void Advance(Runner& r, float seconds, float dt = 0.01f, float timeScale = 1.0f) {
  // Adding 0.5 rounds to the nearest frame; a quotient such as 29.999 would otherwise truncate and
  // lose one. The seconds count real time: 0.55 s at timeScale 2 is 55 frames but 1.1 s of game
  // time.
  const int frames = static_cast<int>(seconds / dt + 0.5f);
  for (int i = 0; i < frames; ++i) r.Update(dt * timeScale, dt);
}

// The returned functions capture this, so a box must stay at its address for as long as a tween
// may call them.
struct FloatBox {
  float v = 0.0f;
  std::function<float()> Get() { return [this] { return v; }; }
  std::function<void(const float&)> Set() { return [this](const float& x) { v = x; }; }
};

}  // namespace

TEST(TweenEase, EveryEaseStartsAtZeroAndEndsAtOneAndHasAName) {
  // Walks the enum by number, so the eases must run from 0 to kEaseCount - 1 without gaps.
  for (int i = 0; i < kEaseCount; ++i) {
    const auto e = static_cast<Ease>(i);
    SCOPED_TRACE(std::string(EaseName(e)));
    EXPECT_FLOAT_EQ(Evaluate(e, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Evaluate(e, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(Evaluate(e, -3.0f), 0.0f);  // clamped
    EXPECT_FLOAT_EQ(Evaluate(e, 7.0f), 1.0f);
    ASSERT_FALSE(EaseName(e).empty());
    // The round trip also needs unique names: of two eases sharing a name, one would map back to
    // the other.
    EXPECT_EQ(EaseFromName(EaseName(e)), e);
  }
}

TEST(TweenEase, CurveShapes) {
  struct Case { Ease e; float t; float want; };
  // InQuad at one half is 0.5 * 0.5 = 0.25 and OutQuad mirrors it to 0.75; the in-out curves cross
  // the middle at 0.5.
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},    {Ease::InQuad, 0.5f, 0.25f},  {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InCubic, 0.5f, 0.125f}, {Ease::InOutQuad, 0.5f, 0.5f}, {Ease::InOutSine, 0.5f, 0.5f},
  };
  for (const auto& c : cases) EXPECT_NEAR(Evaluate(c.e, c.t), c.want, 1e-5f) << EaseName(c.e);
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);   // overshoots backwards first
  EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1.0f);  // overshoots past the end
}

TEST(TweenEase, UnknownNamesAreRejected) {
  // A failed lookup gives an empty optional, not a default ease, so callers have to test the
  // result.
  EXPECT_FALSE(EaseFromName("linear").has_value());
  EXPECT_FALSE(EaseFromName("").has_value());
  EXPECT_FALSE(EaseFromName("OutQuadX").has_value());
}

TEST(Tween, FloatReachesEndExactlyAndCompletesOnce) {
  Runner r;
  FloatBox b{2.0f};
  int completed = 0;
  auto h = r.To<float>(b.Get(), b.Set(), 12.0f, 1.0f).OnComplete([&] { ++completed; });
  Advance(r, 0.5f);
  // 2 + (12 - 2) * 0.5 = 7; one frame moves the value by 0.1, so the tolerance is half a frame.
  EXPECT_NEAR(b.v, 7.0f, 0.05f);
  EXPECT_TRUE(h.IsActive());
  // Now 1.1 s in, past the end. Unclamped progress would give 13, hence the exact comparison with
  // 12.
  Advance(r, 0.6f);
  EXPECT_FLOAT_EQ(b.v, 12.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(h.IsActive());
  Advance(r, 2.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(r.ActiveCount(), 0);
}

TEST(Tween, StartValueIsReadWhenTheTweenBegins) {
  Runner r;
  FloatBox b{0.0f};
  r.To<float>(b.Get(), b.Set(), 10.0f, 1.0f).SetDelay(0.5f);
  b.v = 4.0f;  // changed after creation, before the tween begins
  Advance(r, 0.5f);
  Advance(r, 0.5f);
  // Starting from 4, halfway to 10 is 7. A start value captured at creation would give 5.
  EXPECT_NEAR(b.v, 7.0f, 0.1f);
}

TEST(Tween, ZeroDurationAppliesEndOnFirstUpdate) {
  Runner r;
  FloatBox b{1.0f};
  int completed = 0;
  // Zero length takes precedence over the endless loop count; the tween still completes, and once.
  r.To<float>(b.Get(), b.Set(), 5.0f, 0.0f).SetLoops(-1).OnComplete([&] { ++completed; });
  r.Update(0.016f, 0.016f);
  EXPECT_FLOAT_EQ(b.v, 5.0f);
  EXPECT_EQ(completed, 1);
}

TEST(Tween, RestartLoops) {
  Runner r;
  FloatBox b;
  int steps = 0, completed = 0;
  r.FromTo<float>(0.0f, b.Set(), 1.0f, 1.0f)
      .SetLoops(3)
      .OnStepComplete([&] { ++steps; })
      .OnComplete([&] { ++completed; });
  // One whole pass plus half of the second, so one step has been reported and the value has
  // restarted from 0.
  Advance(r, 1.5f);
  EXPECT_NEAR(b.v, 0.5f, 0.02f);
  EXPECT_EQ(steps, 1);
  // 2.9 s in total: the third pass stands at 0.9 and completion is still due.
  Advance(r, 1.4f);
  EXPECT_NEAR(b.v, 0.9f, 0.02f);
  EXPECT_EQ(completed, 0);
  Advance(r, 0.2f);
  EXPECT_FLOAT_EQ(b.v, 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(steps, 2);  // the last pass reports completion instead
}

TEST(Tween, YoyoPlaysEveryOtherPassBackwards) {
  Runner r;
  FloatBox b;
  int completed = 0;
  r.FromTo<float>(0.0f, b.Set(), 10.0f, 1.0f).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completed; });
  // A quarter of the way into the backward pass: 10 * (1 - 0.25) = 7.5.
  Advance(r, 1.25f);
  EXPECT_NEAR(b.v, 7.5f, 0.2f);
  Advance(r, 1.0f);
  EXPECT_FLOAT_EQ(b.v, 0.0f);  // two yoyo passes end where they began
  EXPECT_EQ(completed, 1);
}

TEST(Tween, EndlessLoopsNeverComplete) {
  Runner r;
  FloatBox b;
  bool completed = false;
  auto h = r.FromTo<float>(0.0f, b.Set(), 1.0f, 0.3f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] {
    completed = true;
  });
  Advance(r, 30.0f, 0.05f);
  // This frame spans over 3000 passes of 0.3 s. Where it lands depends on rounding, so the value
  // is checked for its range alone.
  r.Update(1000.0f, 1000.0f);  // a very long frame skips whole passes
  EXPECT_TRUE(h.IsActive());
  EXPECT_FALSE(completed);
  EXPECT_GE(b.v, 0.0f);
  EXPECT_LE(b.v, 1.0f);
}

TEST(Tween, GameClockStopsAtTimeScaleZeroRealClockRuns) {
  Runner r;
  FloatBox game, real;
  r.FromTo<float>(0.0f, game.Set(), 1.0f, 1.0f);
  r.FromTo<float>(0.0f, real.Set(), 1.0f, 1.0f).SetClock(Clock::Real);
  // The runner gets a game dt of 0 and a real dt of 0.01 in these frames.
  Advance(r, 0.5f, 0.01f, /*timeScale=*/0.0f);
  EXPECT_FLOAT_EQ(game.v, 0.0f);
  EXPECT_NEAR(real.v, 0.5f, 0.02f);
  // Game time gains 55 * 0.02 = 1.1 s, while the real clock reaches 0.5 + 0.55 = 1.05 s, so both
  // tweens finish.
  Advance(r, 0.55f, 0.01f, 2.0f);  // game clock at double speed: done after 0.5 s
  EXPECT_FLOAT_EQ(game.v, 1.0f);
  EXPECT_FLOAT_EQ(real.v, 1.0f);
}

TEST(Tween, KillStopsWithoutCompletionKillCompleteJumpsToEnd) {
  Runner r;
  FloatBox a, b;
  int ca = 0, cb = 0;
  auto ha = r.FromTo<float>(0.0f, a.Set(), 1.0f, 1.0f).OnComplete([&] { ++ca; });
  auto hb = r.FromTo<float>(0.0f, b.Set(), 1.0f, 1.0f).OnComplete([&] { ++cb; });
  Advance(r, 0.3f);
  ha.Kill();
  hb.Kill(true);
  // Sampled after the kill, so a tween that went on writing during the next second would show up.
  const float frozen = a.v;
  Advance(r, 1.0f);
  EXPECT_FLOAT_EQ(a.v, frozen);
  EXPECT_EQ(ca, 0);
  EXPECT_FLOAT_EQ(b.v, 1.0f);
  EXPECT_EQ(cb, 1);
  EXPECT_FALSE(ha.IsActive());
  ha.Kill(true);  // no-op on a dead tween
  EXPECT_EQ(ca, 0);
}

TEST(Tween, DiesWithItsTarget) {
  Runner r;
  FloatBox viaCheck, viaToken;
  bool targetAlive = true;
  auto token = std::make_shared<int>(1);
  int callbacks = 0;
  auto h1 = r.FromTo<float>(0.0f, viaCheck.Set(), 1.0f, 1.0f)
                .LinkAlive([&] { return targetAlive; })
                .OnComplete([&] { ++callbacks; });
  // The weak pointer does not keep the token alive, so resetting the one shared pointer is enough
  // to expire the link.
  auto h2 = r.FromTo<float>(0.0f, viaToken.Set(), 1.0f, 1.0f)
                .Link(std::weak_ptr<const void>(token))
                .OnComplete([&] { ++callbacks; });
  Advance(r, 0.2f);
  targetAlive = false;
  token.reset();
  const float v1 = viaCheck.v, v2 = viaToken.v;
  // No update has run since the targets went away, so the handle itself has to notice a dead link.
  EXPECT_FALSE(h1.IsActive());
  EXPECT_FALSE(h2.IsActive());
  Advance(r, 2.0f);
  EXPECT_FLOAT_EQ(viaCheck.v, v1);
  EXPECT_FLOAT_EQ(viaToken.v, v2);
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(r.ActiveCount(), 0);
}

TEST(Tween, KillTargetOnlyHitsThatTarget) {
  Runner r;
  FloatBox a, b;
  int keyA = 0, keyB = 0;
  r.FromTo<float>(0.0f, a.Set(), 1.0f, 1.0f).SetTarget(&keyA);
  r.FromTo<float>(0.0f, a.Set(), 1.0f, 1.0f).SetTarget(&keyA);
  r.FromTo<float>(0.0f, b.Set(), 1.0f, 1.0f).SetTarget(&keyB);
  // The key is just an address shared by two tweens. Both die before their first update, which is
  // why a.v is still 0 later.
  EXPECT_EQ(r.KillTarget(&keyA), 2);
  Advance(r, 1.1f);
  EXPECT_FLOAT_EQ(a.v, 0.0f);
  EXPECT_FLOAT_EQ(b.v, 1.0f);
}

TEST(Tween, ChainFromCompletionCallbackPulses) {
  // Vertical scale goes 1 -> 10 -> 3 -> 10 ..., one second per leg, started from completion.
  Runner r;
  FloatBox scaleY{1.0f};
  float target = 1.0f;
  // The lambda holds pulse by reference and hands it on to the next tween, so pulse must outlive
  // the updates. It also adds a tween from inside the runner's own Update.
  std::function<void()> pulse = [&] {
    target = target == 10.0f ? 3.0f : 10.0f;
    r.To<float>(scaleY.Get(), scaleY.Set(), target, 1.0f).OnComplete(pulse);
  };
  pulse();
  // Millisecond frames keep the loss at a hand-over small: one late frame costs about 9 * 0.001 =
  // 0.009, well inside the tolerance.
  Advance(r, 1.0f, 0.001f);
  EXPECT_NEAR(scaleY.v, 10.0f, 0.05f);
  Advance(r, 1.0f, 0.001f);
  EXPECT_NEAR(scaleY.v, 3.0f, 0.05f);
  Advance(r, 1.0f, 0.001f);
  EXPECT_NEAR(scaleY.v, 10.0f, 0.05f);
  EXPECT_EQ(r.ActiveCount(), 1);
}

TEST(Tween, KillingAnotherTweenFromACallbackIsSafe) {
  Runner r;
  FloatBox a, b;
  Handle other = r.FromTo<float>(0.0f, b.Set(), 1.0f, 5.0f);
  // The callback runs during Update and kills the other tween as well as whatever the runner still
  // holds, so the runner's iteration has to survive that.
  r.FromTo<float>(0.0f, a.Set(), 1.0f, 0.1f).OnComplete([&] {
    other.Kill();
    r.KillAll();
  });
  Advance(r, 0.5f);
  EXPECT_FALSE(other.IsActive());
  EXPECT_EQ(r.ActiveCount(), 0);
}

TEST(Tween, Vec2AndColourTweens) {
  Runner r;
  glm::vec2 pos(0.0f, 300.0f);
  glm::vec4 col(1.0f);
  r.To<glm::vec2>([&] { return pos; }, [&](const glm::vec2& v) { pos = v; }, glm::vec2(40.0f, -150.0f), 0.2f);
  r.To<glm::vec4>([&] { return col; }, [&](const glm::vec4& v) { col = v; }, glm::vec4(1, 0, 0, 1), 0.5f)
      .SetEase(Ease::InOutSine);
  Advance(r, 0.1f);
  // Half of 0.2 s: x is 40 / 2 = 20 and y is (300 - 150) / 2 = 75.
  EXPECT_NEAR(pos.x, 20.0f, 0.5f);
  EXPECT_NEAR(pos.y, 75.0f, 3.0f);
  Advance(r, 0.5f);
  EXPECT_EQ(pos, glm::vec2(40.0f, -150.0f));
  EXPECT_EQ(col, glm::vec4(1, 0, 0, 1));
}

TEST(TweenShake, StaysWithinStrengthAndReturnsToBase) {
  Runner r;
  r.Seed(7);
  glm::vec3 scale(1.0f, 2.0f, 1.0f);
  const glm::vec3 base = scale;
  float maxDev = 0.0f;
  auto h = r.Shake([&] { return scale; }, [&](const glm::vec3& v) { scale = v; }, 1.0f, glm::vec3(0.5f), 10, 90.0f,
                   false);
  // 99 frames stop just short of the one-second duration, so the bounds are checked while the
  // shake is running.
  for (int i = 0; i < 99; ++i) {
    r.Update(0.01f, 0.01f);
    const glm::vec3 d = glm::abs(scale - base);
    EXPECT_LE(d.x, 0.5f + 1e-4f);
    EXPECT_LE(d.y, 0.5f + 1e-4f);
    maxDev = std::max(maxDev, glm::length(scale - base));
  }
  EXPECT_GT(maxDev, 0.1f);  // it did shake
  Advance(r, 0.05f);
  EXPECT_FALSE(h.IsActive());
  EXPECT_NEAR(glm::length(scale - base), 0.0f, 1e-5f);
}

TEST(TweenShake, FadeShrinksTheShakeTowardsTheEnd) {
  Runner r;
  r.Seed(3);
  glm::vec3 v(0.0f);
  r.Shake([&] { return v; }, [&](const glm::vec3& x) { v = x; }, 2.0f, glm::vec3(1.0f), 20, 45.0f, true);
  float early = 0.0f, late = 0.0f;
  for (int i = 0; i < 200; ++i) {
    r.Update(0.01f, 0.01f);
    // Peaks are compared, not single samples, since a shake can pass close to its base at any
    // moment.
    if (i < 50) early = std::max(early, glm::length(v));         // first quarter
    if (i >= 170) late = std::max(late, glm::length(v));         // last 15 %
  }
  EXPECT_GT(early, 2.0f * late);
}

TEST(TweenShake, EndlessShakeKeepsGoing) {
  Runner r;
  glm::vec3 v(1.0f);
  auto h = r.Shake([&] { return v; }, [&](const glm::vec3& x) { v = x; }, 0.5f, glm::vec3(0.2f), 10, 90.0f, false)
               .SetLoops(-1);
  Advance(r, 10.0f, 0.02f);
  EXPECT_TRUE(h.IsActive());
  // With 0.2 per axis the longest offset is 0.2 * sqrt(3), about 0.346. Ten seconds cover twenty
  // passes, so a base that drifted from pass to pass could break this bound.
  EXPECT_LE(glm::length(v - glm::vec3(1.0f)), 0.2f * 1.7321f + 1e-4f);
}
