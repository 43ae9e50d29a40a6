// The menu's interface effects through its buttons on the virtual clock: the
// screens' parts slide in with the transition sound and settle where they are
// laid out, the pop-ups pop in, the "NOT ENOUGH GOLD" text shakes and the
// notification marker pulses.
#include <algorithm>
#include <cmath>

#include "game/audio/audio_controller.h"
#include "game/ui/ui_effects.h"
#include "menu_fixture.h"

namespace tr::testing {
namespace {

// Clicks the menu's own buttons, steps the virtual clock and compares interface positions and
// scales at chosen moments. Each test starts from LoadToMainScreen, which leaves the main screen
// up, and then opens the screen or pop-up it measures. Slides are judged against the in and out
// positions held by the parts that a panel's communicator lists. Pop-ups are judged against the
// position read before they were first shown. Timing matters: the start of a motion has to be read
// straight after the click, before more time is stepped.
class MenuEffects : public MenuScene {
 protected:
  // A missing object or one without a rect transform yields a point far outside the layout, so a
  // comparison with a real position fails instead of crashing.
  Vec2 Pos(const std::string& path) {
    GameObject* g = ObjectAt(path);
    return g && g->rectTransform() ? g->rectTransform()->anchoredPosition : Vec2(1e9f, 1e9f);
  }
  // The sliding parts of a panel, from its communicator.
  std::vector<UITransition*> Parts(const std::string& panel) {
    // Stays empty when the panel or its communicator is missing, which the size check in
    // ExpectSlidesIn then reports. Entries may be null, so that helper tests each one before using
    // it.
    std::vector<UITransition*> parts;
    GameObject* g = ObjectAt(panel);
    auto* comm = g ? g->GetComponent<TransitionComunicator>() : nullptr;
    if (comm)
      for (auto& t : comm->ChildWithTransitions) parts.push_back(t.get());
    return parts;
  }
  AudioSource* Sfx() {
    AudioController* audio = AudioController::Existing();
    return audio ? audio->SFX_AudioSource.get() : nullptr;
  }
  bool PlayingTransition() {
    AudioController* audio = AudioController::Existing();
    AudioSource* sfx = Sfx();
    // Playing alone is not enough: the source is shared by sound effects, so the clip has to be
    // the transition one as well.
    return sfx && audio && sfx->isPlaying() && sfx->Clip == audio->TransitionClip;
  }
  // The panel's parts at the click, a moment later and once the slide is over.
  void ExpectSlidesIn(const std::string& panel, size_t expectedParts) {
    SCOPED_TRACE(panel);
    std::vector<UITransition*> parts = Parts(panel);
    // A failed ASSERT here returns from this helper only; the caller carries on with its next
    // step.
    ASSERT_EQ(parts.size(), expectedParts);
    for (UITransition* t : parts) {
      ASSERT_NE(t, nullptr);
      EXPECT_FALSE(t->IsSpecial) << "the communicator drives it";
      // Measures the travel whatever its direction: from (0, -120) to (0, 0) and from (120, 0) to
      // (0, 0) both give 120.
      EXPECT_NEAR(std::hypot(t->OutPosition.x - t->InPosition.x, t->OutPosition.y - t->InPosition.y), 120.0f, 0.01f)
          << t->gameObject()->name();
      EXPECT_EQ(t->gameObject()->rectTransform()->anchoredPosition, t->OutPosition) << t->gameObject()->name();
    }
    // The two waits bracket the slide: it must still be under way at 0.15 s and have ended by 0.45
    // s, exactly on the in-position.
    Seconds(0.15);
    for (UITransition* t : parts) {
      const Vec2 p = t->gameObject()->rectTransform()->anchoredPosition;
      EXPECT_NE(p, t->OutPosition) << t->gameObject()->name() << " is moving";
      EXPECT_NE(p, t->InPosition) << t->gameObject()->name() << " is still on its way";
    }
    Seconds(0.3);
    for (UITransition* t : parts)
      EXPECT_EQ(t->gameObject()->rectTransform()->anchoredPosition, t->InPosition) << t->gameObject()->name();
  }
};

TEST_F(MenuEffects, EveryMenuScreenSlidesInWithTheTransitionSound) {
  ASSERT_TRUE(LoadToMainScreen());
  Seconds(0.5);
  // Where each screen lays its parts out: the slide ends exactly there.
  const Vec2 garageTitle = Pos(kGarage + std::string("/Title"));
  struct Step {
    const char* button;
    const char* panel;
    size_t parts;
  };
  // The order is a route: each button sits on the screen that the step before it opened, so a step
  // can't be moved or dropped alone.
  const Step steps[] = {
      {"Canvas/MainScreenPanel/GarageBtn", kGarage, 3},
      {"Canvas/TruckUpgradePanel/BackBtn", kMain, 10},
      {"Canvas/MainScreenPanel/SettingsBtn", kSettings, 2},
      {"Canvas/SettingsPanel/BackBtn", kMain, 10},
      {"Canvas/MainScreenPanel/FeedbackBtn", "Canvas/FeedbackPanel", 1},
      {"Canvas/FeedbackPanel/Window/BackBtn", kMain, 10},
      {"Canvas/MainScreenPanel/PlayBtn", "Canvas/TrailerSlectionPanel", 2},
      {"Canvas/TrailerSlectionPanel/SelectTrailerBtn", "Canvas/LocationPanel", 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    // Silences the sound left from the previous step, which could otherwise pass for the one this
    // click should start.
    if (AudioSource* sfx = Sfx()) sfx->Stop();
    ASSERT_TRUE(Click(s.button));
    ASSERT_TRUE(Active(s.panel));
    EXPECT_TRUE(PlayingTransition());
    ExpectSlidesIn(s.panel, s.parts);
    Seconds(0.3);
  }
  // Part 0 of the garage has to be its title for this to hold, so the order of the communicator's
  // list matters.
  EXPECT_EQ(Parts(kGarage)[0]->InPosition, garageTitle) << "the in-position is the laid-out one";
}

TEST_F(MenuEffects, NotEnoughGoldPopsInAndItsMessageShakes) {
  ASSERT_TRUE(LoadToMainScreen());
  ASSERT_TRUE(Click(kMain + std::string("/GarageBtn")));
  Seconds(0.5);
  // The first jeep is already owned; the next one is locked and offers the buy button.
  ASSERT_TRUE(Click(kGarage + std::string("/RightArrow")));
  GameController::Instance()->SetTotalCash(0);
  const std::string window = kGarage + std::string("/NotEnoughCurrenyObj/Window");
  // Read before the click, because showing the window moves it off its place.
  const Vec2 laidOut = Pos(window);
  ASSERT_TRUE(Click(kGarage + std::string("/BuyWithCashObj")));
  ASSERT_TRUE(Active(window));
  EXPECT_EQ(Pos(window), laidOut + Vec2(0, -120)) << "it starts below its place";

  GameObject* message = ObjectAt(window + "/Message");
  // Seeded beyond any real value so that the first frame sampled replaces them.
  float highest = -1e9f, minScale = 1e9f, maxScale = -1e9f;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    highest = std::max(highest, Pos(window).y);
    minScale = std::min(minScale, message->transform().localScale().x);
    maxScale = std::max(maxScale, message->transform().localScale().x);
  }
  EXPECT_GT(highest, laidOut.y) << "it overshoots as it pops in";
  EXPECT_EQ(Pos(window), laidOut) << "and settles at its place";
  EXPECT_LT(minScale, 0.99f) << "the message shakes";
  EXPECT_GT(maxScale, 1.01f);
  EXPECT_GT(minScale, 0.8f) << "a small shake";
  EXPECT_LT(maxScale, 1.2f);
  // The pop-up must not leave the game clock slowed or stopped.
  EXPECT_EQ(Time::timeScale(), 1.0f);

  // Shown again, it pops in again.
  ASSERT_TRUE(Click(window + "/OkBtn"));
  ASSERT_TRUE(Click(kGarage + std::string("/BuyWithCashObj")));
  // Starting low again shows that the effect restarts on each showing, not just the first.
  EXPECT_EQ(Pos(window), laidOut + Vec2(0, -120));
  Seconds(0.5);
  EXPECT_EQ(Pos(window), laidOut);
}

TEST_F(MenuEffects, RewardResultPopsIn) {
  ASSERT_TRUE(LoadToMainScreen());  // no ads SDK: the result is the error pop-up
  const std::string window = "Canvas/RewardedOrNotPanel/Window";
  const Vec2 laidOut = Pos(window);
  ASSERT_TRUE(Click(kMain + std::string("/FreeGoldBtn")));
  Frames(1);
  ASSERT_TRUE(Active(window));
  // One frame has already run, so only the direction is checked, not the full offset.
  EXPECT_LT(Pos(window).y, laidOut.y);
  Seconds(0.5);
  EXPECT_EQ(Pos(window), laidOut);
}

TEST_F(MenuEffects, NotificationMarkerPulsesUpAndDown) {
  ASSERT_TRUE(LoadToMainScreen());
  const std::string pulse = kMain + std::string("/GarageBtn/VehicleNoti/Pulse");
  ASSERT_TRUE(Active(pulse));
  GameObject* g = ObjectAt(pulse);
  // Ten, three, ten ...: one second per leg from the frame it first shows.
  float top = 0, bottom = 1e9f;
  // At 60 frames a second this is four seconds. With one second per leg, the peak comes within two
  // seconds from any phase and the low point one second later.
  for (int i = 0; i < 240; ++i) {
    Frames(1);
    top = std::max(top, g->transform().localScale().y);
    // The low point counts only after the peak was seen, so the height the marker starts from
    // can't be mistaken for it.
    if (top >= 9.99f) bottom = std::min(bottom, g->transform().localScale().y);
  }
  EXPECT_NEAR(top, 10.0f, 0.01f);
  EXPECT_NEAR(bottom, 3.0f, 0.01f);
  EXPECT_EQ(g->transform().localScale().x, 1.0f) << "only the height pulses";
}

}  // namespace
}  // namespace tr::testing
