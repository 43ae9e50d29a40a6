// The object-bound tween helpers inside a running (headless) engine.
#include <gtest/gtest.h>

#include "engine/tween/tween.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Stands in for a UI image: a component with a public tint.
class FakeImage : public Component {
  TR_COMPONENT(FakeImage, Component)
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
};

// An image-like component with accessors instead of a field.
class FakeSprite : public Component {
  TR_COMPONENT(FakeSprite, Component)
  Color color() const { return tint_; }
  // ImageColor has to work with this pair of accessors as well as with the plain field of the
  // class above.
  void setColor(const Color& c) { tint_ = c; }
  Color tint_{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace

TR_REFLECT(FakeImage) {}
TR_REFLECT(FakeSprite) {}

namespace {

class TweenInEngine : public EngineTest {
 protected:
  // Makes a free-standing object with a rectangle at the given anchored position, as a starting
  // point for slides.
  GameObject* Panel(Vec2 pos) {
    GameObject* g = GameObject::Create("Panel");
    g->AddRectTransform().anchoredPosition = pos;
    return g;
  }
};

// OutQuad at half time has covered 1 - 0.5 * 0.5 = 0.75 of the way, so -600 has become -150. After
// the end the position must be exact and the callback must have run once.
TEST_F(TweenInEngine, AnchorPosSlidesInOverItsDuration) {
  GameObject* g = Panel({0.0f, -600.0f});
  tween::Init();
  int done = 0;
  tween::AnchorPos(*g, Vec2(0.0f, 0.0f), 1.0f).SetEase(tween::Ease::OutQuad).OnComplete([&] { ++done; });
  Seconds(0.5);
  EXPECT_NEAR(g->rectTransform()->anchoredPosition.y, -150.0f, 15.0f);  // OutQuad: 3/4 of the way
  Seconds(0.6);
  EXPECT_EQ(g->rectTransform()->anchoredPosition, Vec2(0.0f, 0.0f));
  EXPECT_EQ(done, 1);
}

TEST_F(TweenInEngine, AnchorPosByRectangleFindsItsObject) {
  GameObject* parent = GameObject::Create("Canvas");
  GameObject* g = GameObject::Create("Popup", &parent->transform());
  RectTransform& rt = g->AddRectTransform();
  tween::AnchorPos(rt, Vec2(40.0f, -150.0f), 0.2f);
  Seconds(0.3);
  EXPECT_EQ(rt.anchoredPosition, Vec2(40.0f, -150.0f));
  // A rectangle that belongs to no object gives the tween nothing to bind to, so the helper
  // returns an inactive handle. The same holds for an object without a rectangle.
  RectTransform orphan;
  EXPECT_FALSE(tween::AnchorPos(orphan, Vec2(1.0f), 0.2f).IsActive());
  GameObject* plain = GameObject::Create("NoRect");
  EXPECT_FALSE(tween::AnchorPos(*plain, Vec2(1.0f), 0.2f).IsActive());
}

// Both tweens last one second and the object goes after 0.2 s. Waiting 1.5 s more passes their
// natural end, so a completion callback that still fired would be noticed.
TEST_F(TweenInEngine, TweenDiesWithItsObject) {
  GameObject* g = Panel({0.0f, 0.0f});
  bool completed = false;
  auto h = tween::AnchorPos(*g, Vec2(100.0f, 0.0f), 1.0f).OnComplete([&] { completed = true; });
  auto s = tween::ScaleY(g->transform(), 5.0f, 1.0f);
  Seconds(0.2);
  Destroy(g);
  Seconds(1.5);
  EXPECT_FALSE(h.IsActive());
  EXPECT_FALSE(s.IsActive());
  EXPECT_FALSE(completed);
  // Counts across the whole engine, so a tween left behind without a live handle would show up
  // too.
  EXPECT_EQ(tween::Tweens().ActiveCount(), 0);
}

// With the game paused, the tween on the game clock stays at its start while the default one
// finishes. Once time runs again the first one completes as well, so the pause delayed it and did
// not end it.
TEST_F(TweenInEngine, HelpersRunInRealTimeUnlessToldToFollowTheGame) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  tween::ScaleY(a->transform(), 3.0f, 1.0f).SetClock(tween::Clock::Game);
  tween::ScaleY(b->transform(), 3.0f, 1.0f);  // the helpers' default: real time
  Time::setTimeScale(0.0f);
  Seconds(1.1);
  EXPECT_FLOAT_EQ(a->transform().localScale().y, 1.0f);
  EXPECT_FLOAT_EQ(b->transform().localScale().y, 3.0f);
  EXPECT_FLOAT_EQ(b->transform().localScale().x, 1.0f);  // only y moves
  Time::setTimeScale(1.0f);
  Seconds(1.1);
  EXPECT_FLOAT_EQ(a->transform().localScale().y, 3.0f);
}

TEST_F(TweenInEngine, PulseChainedFromCompletion) {
  // 1 -> 10 -> 3 -> 10 ..., one second per leg.
  GameObject* g = GameObject::Create("Pointer");
  float target = 1.0f;
  std::function<void()> pulse = [&] {
    // The target starts at 1, so the first call picks 10, the next 3, then 10 again; each leg
    // starts the next from its completion.
    target = target == 10.0f ? 3.0f : 10.0f;
    tween::ScaleY(g->transform(), target, 1.0f).OnComplete(pulse);
  };
  pulse();
  Seconds(1.0);
  EXPECT_NEAR(g->transform().localScale().y, 10.0f, 0.2f);
  Seconds(1.0);
  EXPECT_NEAR(g->transform().localScale().y, 3.0f, 0.2f);
}

TEST_F(TweenInEngine, EndlessScaleShakeUntilKilled) {
  GameObject* g = GameObject::Create("Icon");
  // A base scale other than 1 shows that the shake moves around the object's own scale.
  g->transform().setLocalScale(Vec3(2.0f));
  auto h = tween::ShakeScale(g->transform(), 1.0f, 1.0f, 10, 90.0f, false).SetLoops(-1);
  bool moved = false;
  // These frames run well past one pass of a second at common frame rates, so a handle still
  // active afterwards shows that the endless loop count works.
  for (int i = 0; i < 300; ++i) {
    Frames(1);
    moved = moved || glm::length(g->transform().localScale() - Vec3(2.0f)) > 0.1f;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(h.IsActive());
  EXPECT_EQ(tween::Kill(*g), 1);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenInEngine, ImageColourAndFloats) {
  GameObject* g = GameObject::Create("Img");
  auto* img = g->AddComponent<FakeImage>();
  auto* sprite = g->AddComponent<FakeSprite>();
  float volume = 0.0f;
  tween::ImageColor(*img, Color(1, 0, 0, 1), 0.5f);
  tween::ImageColor(*sprite, Color(0, 1, 0, 0.5f), 0.5f);
  // The tween takes its start from the getter, here 0, and hands each new value to the setter
  // until it reaches -80.
  tween::Float(*img, [&] { return volume; }, [&](float v) { volume = v; }, -80.0f, 0.5f);
  Seconds(0.25);
  // Halfway through, green has fallen from 1 to about 0.5; red stays at 1 throughout.
  EXPECT_NEAR(img->color.g, 0.5f, 0.05f);
  Seconds(0.3);
  EXPECT_EQ(img->color, Color(1, 0, 0, 1));
  // Alpha is blended along with the colour, from 1 to 0.5.
  EXPECT_EQ(sprite->color(), Color(0, 1, 0, 0.5f));
  EXPECT_FLOAT_EQ(volume, -80.0f);
  // A tween bound to a component dies with the component.
  auto h = tween::ImageColor(*img, Color(0, 0, 1, 1), 1.0f);
  // Only the component is destroyed and its object lives on, so the tween must be bound to the
  // component and not just to the object.
  Destroy(img);
  Seconds(0.2);
  EXPECT_FALSE(h.IsActive());
}

// The same pause, seen from both clocks: the tint runs in real time and finishes, while the slide
// told to follow the game has not moved from 300.
TEST_F(TweenInEngine, UiImageTintAndPanelSlide) {
  GameObject* g = Panel({0.0f, 300.0f});
  auto* img = g->AddComponent<Image>();
  tween::ImageColor(*img, Color(1, 0, 0, 1), 0.4f);
  tween::AnchorPos(*g, Vec2(0.0f, -150.0f), 0.2f).SetClock(tween::Clock::Game);
  Time::setTimeScale(0.0f);
  Seconds(0.5);
  EXPECT_EQ(img->color, Color(1, 0, 0, 1));                          // real time
  EXPECT_EQ(g->rectTransform()->anchoredPosition, Vec2(0.0f, 300.0f));  // game time: paused
}

TEST_F(TweenInEngine, EaseNamesInDataMatchTheEngine) {
  for (int i = 0; i < tween::kEaseCount; ++i)
    EXPECT_EQ(EnumNames<tween::Ease>::names[static_cast<std::size_t>(i)], tween::EaseName(static_cast<tween::Ease>(i)));
  // The loop covers the first kEaseCount names only; comparing the sizes also catches an extra
  // name at the end of the table.
  EXPECT_EQ(EnumNames<tween::Ease>::names.size(), static_cast<std::size_t>(tween::kEaseCount));
}

}  // namespace
}  // namespace tr::testing
