// The interface effects on objects of the test-drive scene: slides, pop-ups,
// the pulse, the shake and the lifting of elements above the rest.
#include "game/audio/audio_controller.h"
#include "game/ui/ui_effects.h"
#include "tutorial/tutorial_fixture.h"

namespace tr::testing {
namespace {

// Attaches effect components to cockpit objects, switches the objects on or off and reads
// positions, scales, parents and sounds back as time advances. The effects tested here are set off
// by activation, so the order matters: a component is added and its fields are filled while its
// object is inactive, and SetActive(true) then starts it. Copy serves this by returning a
// switched-off duplicate beside the original, while other tests use the components the scene
// already carries.
class UiEffects : public TutorialTest {
 protected:
  Vec2 Pos(GameObject* g) { return g->rectTransform()->anchoredPosition; }
  // An inactive copy of a cockpit object to put effects on.
  GameObject* Copy(const std::string& rel) {
    GameObject* original = ObjectAt(P(rel));
    EXPECT_NE(original, nullptr);
    GameObject* g = Instantiate(original, original->transform().parent());
    // Switched off at once so that a test can add and set up an effect before the object's first
    // activation.
    g->SetActive(false);
    return g;
  }
};

// The communicator on the panel drives the transitions listed in it: switching the panel on plays
// one sound and brings both parts in from 400 units to the left, and switching it off sends them
// back silently.
TEST_F(UiEffects, PanelPartsSlideInOnSwitchOnWithOneTransitionSound) {
  StartToCockpit();
  GameObject* audioObject = Instantiate("Managers/AudioController");
  ASSERT_NE(audioObject, nullptr);
  Frames(1);
  AudioController* audio = AudioController::Existing();
  ASSERT_NE(audio, nullptr);
  AudioSource* sfx = audio->SFX_AudioSource.get();
  ASSERT_NE(sfx, nullptr);

  GameObject* panel = ObjectAt(P("SpeedChangeHolder"));
  // The panel must be off here, or the transitions would become active as they are added, before
  // their fields are set.
  ASSERT_FALSE(panel->activeSelf());
  std::vector<GameObject*> parts = {ObjectAt(P("SpeedChangeHolder/Faster")), ObjectAt(P("SpeedChangeHolder/Slower"))};
  auto* comm = panel->AddComponent<TransitionComunicator>();
  std::vector<Vec2> laidOut;
  for (GameObject* part : parts) {
    auto* t = part->AddComponent<UITransition>();
    t->OutPosition = Pos(part) + Vec2(-400, 0);
    t->TransitionTime = 0.5f;
    comm->ChildWithTransitions.push_back(Ref<UITransition>(t));
    laidOut.push_back(Pos(part));
  }
  panel->SetActive(true);
  EXPECT_TRUE(sfx->isPlaying());
  EXPECT_EQ(sfx->Clip, audio->TransitionClip);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto* t = parts[i]->GetComponent<UITransition>();
    // The resting place has to be recorded before the part jumps to its outer position; otherwise
    // the slide would end where it began.
    EXPECT_EQ(t->InPosition, laidOut[i]) << "recorded when first active";
    EXPECT_EQ(Pos(parts[i]), t->OutPosition) << "starts out";
  }
  Seconds(0.25);
  EXPECT_LT(Pos(parts[0]).x, laidOut[0].x);
  EXPECT_GT(Pos(parts[0]).x, laidOut[0].x - 400);
  Seconds(0.35);
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(Pos(parts[i]), laidOut[i]);

  // Switched off: the parts slide out, no sound.
  sfx->Stop();
  // The sound was stopped just before, so a playing source here would mean a new one. The slide
  // out goes on although the parts are now inactive.
  panel->SetActive(false);
  EXPECT_FALSE(sfx->isPlaying());
  Seconds(0.6);
  EXPECT_EQ(Pos(parts[0]), laidOut[0] + Vec2(-400, 0));
}

// This transition is in no communicator's list, so switching its object on or off must leave it in
// place even though an outer position is set.
TEST_F(UiEffects, NonSpecialTransitionDoesNothingOnItsOwn) {
  StartToCockpit();
  GameObject* g = Copy("HornButton");
  const Vec2 laidOut = Pos(g);
  auto* t = g->AddComponent<UITransition>();
  t->OutPosition = Vec2(-900, 0);
  g->SetActive(true);
  Seconds(1.2);
  EXPECT_EQ(Pos(g), laidOut);
  g->SetActive(false);
  Seconds(1.2);
  EXPECT_EQ(Pos(g), laidOut);
}

TEST_F(UiEffects, LetsGoSlidesInFromBelowByItself) {
  Start();
  GameObject* button = ObjectAt(P("LetsGo"));
  auto* t = button->GetComponent<UITransition>();
  ASSERT_NE(t, nullptr);
  // The button appears at 5 s, so 0.05 s later the slide has begun but not ended.
  Seconds(5.05);
  ASSERT_TRUE(button->activeSelf());
  EXPECT_LT(Pos(button).y, t->InPosition.y);
  Seconds(0.6);
  EXPECT_EQ(Pos(button), t->InPosition);
}

// Time line for a PopUpTime of 2: down at -150 by 0.2 s, still there just before 2 s, on its way
// up at about 2.1 s, and off at +150 by about 2.3 s.
TEST_F(UiEffects, PopUpIsInPlaceAfterASecondFifthAndOffAfterItsTime) {
  StartToCockpit();
  GameObject* popup = ObjectAt(P("WeatherPopUp"));
  auto* p = popup->GetComponent<PopUpTransition>();
  ASSERT_NE(p, nullptr);
  p->PopUpTime = 2.0f;
  // A paused game: the pop-up runs in real time.
  Time::setTimeScale(0.0f);
  popup->SetActive(true);
  Seconds(0.2);
  // One extra frame lets the slide's last step land before the exact comparison.
  Frames(1);
  EXPECT_EQ(Pos(popup), Vec2(p->Xpos, -150));
  Seconds(1.75);
  EXPECT_EQ(Pos(popup), Vec2(p->Xpos, -150)) << "stays until 2 s";
  EXPECT_TRUE(popup->activeSelf());
  Seconds(0.15);
  EXPECT_GT(Pos(popup).y, -150.0f) << "leaving";
  EXPECT_TRUE(popup->activeSelf());
  Seconds(0.15);
  EXPECT_FALSE(popup->activeSelf());
  EXPECT_EQ(Pos(popup), Vec2(p->Xpos, 150));
  // Switched on again it replays the whole routine.
  popup->SetActive(true);
  Seconds(0.25);
  EXPECT_EQ(Pos(popup), Vec2(p->Xpos, -150));
  EXPECT_TRUE(popup->activeSelf());
}

// The scale goes from 1 to 10, then swings between 3 and 10 with one second per leg, so it does
// not return to 1. The tolerance allows for the reading falling a little off the turning point.
TEST_F(UiEffects, ScaleUpDownPulsesTheVerticalScaleTo10Then3) {
  StartToCockpit();
  GameObject* pulse = ObjectAt(P("EngineArrowIndicator/Pulse"));
  ASSERT_NE(pulse->GetComponent<ScaleUpDown>(), nullptr);
  ASSERT_FLOAT_EQ(pulse->transform().localScale().y, 1.0f);
  ObjectAt(P("EngineArrowIndicator"))->SetActive(true);
  Frames(1);
  Seconds(1.0);
  EXPECT_NEAR(pulse->transform().localScale().y, 10.0f, 0.35f);
  Seconds(1.0);
  EXPECT_NEAR(pulse->transform().localScale().y, 3.0f, 0.35f);
  Seconds(1.0);
  EXPECT_NEAR(pulse->transform().localScale().y, 10.0f, 0.35f);
  EXPECT_FLOAT_EQ(pulse->transform().localScale().x, 1.0f) << "vertical only";
}

TEST_F(UiEffects, ShakeUnpausesTheGameAndShakesWithoutEnd) {
  StartToCockpit();
  GameObject* g = Copy("HornButton");
  g->AddComponent<Shake>();
  Time::setTimeScale(0.0f);
  g->SetActive(true);
  // The time scale is back at 1 as soon as the object is switched on, before a frame has run.
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  bool moved = false;
  for (int i = 0; i < 200; ++i) {  // over three passes of one second
    Frames(1);
    moved |= g->transform().localScale() != Vec3(1.0f);
  }
  EXPECT_TRUE(moved);
  // Kill returns how many tweens it ended on the object, so at least 1 means the shake was still
  // alive.
  EXPECT_GE(tween::Kill(*g), 1) << "still shaking after three seconds";
}

// Switching the overlay on moves the listed elements under the holder; switching it off returns
// each to its former parent.
TEST_F(UiEffects, ElementsAreLiftedUnderTheHolderAndGoBack) {
  StartToCockpit();
  GameObject* holder = ObjectAt("Canvas");
  GameObject* a = ObjectAt(P("HornButton"));
  GameObject* b = ObjectAt(P("HazardButton"));
  Transform* parent = a->transform().parent();
  const Vec3 local = a->transform().localPosition();
  GameObject* overlay = Copy("WeatherButton");
  auto* lift = overlay->AddComponent<BringOnFrontOrBack>();
  lift->TempInstructionsHolder = Ref<GameObject>(holder);
  lift->Elements = {Ref<GameObject>(a), Ref<GameObject>(b)};
  overlay->SetActive(true);
  EXPECT_EQ(a->transform().parent(), &holder->transform());
  EXPECT_EQ(b->transform().parent(), &holder->transform());
  // The local position is what stays the same, so where the element appears depends on the
  // holder's own placement.
  EXPECT_EQ(a->transform().localPosition(), local) << "local placement kept";
  overlay->SetActive(false);
  EXPECT_EQ(a->transform().parent(), parent);
  EXPECT_EQ(b->transform().parent(), parent);
}

TEST_F(UiEffects, BringOnFrontGivesTheObjectItsOwnSortingOrder) {
  StartToCockpit();
  GameObject* g = ObjectAt(P("EngineButton"));
  // The system sits on a different object from the one being raised: the target arrives as the
  // argument of the operation called by name.
  auto* system = ObjectAt(P("WeatherButton"))->AddComponent<TutorialSystem>();
  EXPECT_TRUE(system->CallOperation("BringOnFront", Arg(g)));
  auto* canvas = g->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  // Without the override a nested canvas takes its parent's order, and the 2 below would have no
  // effect.
  EXPECT_TRUE(canvas->OverrideSorting);
  EXPECT_EQ(canvas->SortingOrder, 2);
  system->BringOnFront(nullptr);  // nothing to lift
}

}  // namespace
}  // namespace tr::testing
