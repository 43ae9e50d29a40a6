// The driving scene's interface effects on the virtual clock: the fuel pop-up
// pops in, the refill's message drops in from the top, stays and leaves, the
// results (job complete, cargo lost) slide in with the transition sound, and
// the big map's start and destination markers pulse.
#include <gtest/gtest.h>

#include <algorithm>

#include "drive/playmode_fixture.h"
#include "game/audio/audio_controller.h"
#include "game/state/game_controller.h"
#include "game/ui/ui_effects.h"
#include "platform/audio.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

class DriveEffects : public PlayModeTest {
 protected:
  void Drive() {
    StartRun("start=Village,destination=Quarry,trailer=1,jeep=1");
    RunToCockpit();
    ASSERT_NE(Jeep(), nullptr);
  }
  Vec2 Pos(const std::string& path) {
    GameObject* g = ObjectAt(path);
    return g && g->rectTransform() ? g->rectTransform()->anchoredPosition : Vec2(1e9f, 1e9f);
  }
  static bool NearerTo(Vec2 p, Vec2 a, Vec2 b) { return glm::length(p - a) < glm::length(p - b); }
  // Runs frame by frame until the object shows; false after `seconds`.
  bool RunUntilActive(const std::string& path, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * kFps) && !Active(path); ++i) Frames(1, 1.0 / kFps);
    return Active(path);
  }
  // A result panel's parts, from the frame it shows until they stand where they are laid out.
  void ExpectResultSlidesIn(const std::string& panel, size_t parts) {
    SCOPED_TRACE(panel);
    auto* comm = ObjectAt(panel)->GetComponent<TransitionComunicator>();
    ASSERT_NE(comm, nullptr);
    ASSERT_EQ(comm->ChildWithTransitions.size(), parts);
    AudioController* audio = AudioController::Existing();
    ASSERT_TRUE(audio && audio->SFX_AudioSource);
    EXPECT_TRUE(audio->SFX_AudioSource->isPlaying());
    EXPECT_EQ(audio->SFX_AudioSource->Clip, audio->TransitionClip);
    for (auto& t : comm->ChildWithTransitions) {
      ASSERT_TRUE(t);
      EXPECT_NE(t->InPosition, t->OutPosition) << t->gameObject()->name();
      // The panel showed during the frame just run: its parts are one frame into their slide.
      EXPECT_TRUE(NearerTo(t->gameObject()->rectTransform()->anchoredPosition, t->OutPosition, t->InPosition))
          << t->gameObject()->name();
    }
    Run(0.2);
    for (auto& t : comm->ChildWithTransitions) {
      const Vec2 p = t->gameObject()->rectTransform()->anchoredPosition;
      EXPECT_TRUE(p != t->OutPosition && p != t->InPosition) << t->gameObject()->name() << " on its way";
    }
    Run(0.3);
    for (auto& t : comm->ChildWithTransitions)
      EXPECT_EQ(t->gameObject()->rectTransform()->anchoredPosition, t->InPosition) << t->gameObject()->name();
  }
};

TEST_F(DriveEffects, FuelPopUpPopsInAndTheRefillMessageDropsInStaysAndLeaves) {
  Drive();
  const std::string popup = "Canvas/PlayPanel/FuelPopUp";
  const std::string message = "Canvas/PlayPanel/FuelRefilledOrNot";
  const Vec2 laidOut = Pos(popup);
  Jeep()->GetComponent<VehicleController>()->fuel = 0.0f;
  ASSERT_TRUE(RunUntilActive(popup, 1.0));
  EXPECT_TRUE(NearerTo(Pos(popup), laidOut + Vec2(0, -120), laidOut)) << "it starts below its place";
  float highest = -1e9f;
  for (int i = 0; i < static_cast<int>(0.5 * kFps); ++i) {
    Frames(1, 1.0 / kFps);
    highest = std::max(highest, Pos(popup).y);
  }
  EXPECT_GT(highest, laidOut.y) << "overshoots";
  EXPECT_EQ(Pos(popup), laidOut);

  // Too little gold: the message comes down from above the top edge.
  GameController::Instance()->SetTotalCash(0);
  EXPECT_EQ(Pos(message), Vec2(0, 150)) << "waits out of sight";
  ASSERT_TRUE(Click(popup + "/RefillFuelTank"));
  ASSERT_TRUE(Active(message));
  Run(0.1);
  EXPECT_LT(Pos(message).y, 150.0f);
  EXPECT_GT(Pos(message).y, -150.0f);
  Run(0.2);
  EXPECT_EQ(Pos(message), Vec2(0, -150)) << "in place after 0.2 s";
  Run(1.4);
  EXPECT_EQ(Pos(message), Vec2(0, -150)) << "stays";
  Run(0.2);
  EXPECT_GT(Pos(message).y, -150.0f) << "leaves upwards before it is switched off";
  Run(0.3);
  EXPECT_FALSE(Active(message));
  EXPECT_EQ(Pos(message), Vec2(0, 150));
  // Each message plays the whole way again.
  ASSERT_TRUE(Click(popup + "/RefillFuelTank"));
  Run(0.3);
  EXPECT_EQ(Pos(message), Vec2(0, -150));
}

TEST_F(DriveEffects, ResultsSlideInWithTheTransitionSound) {
  // The sounds' manager, as the launch scene leaves it for the drive.
  ASSERT_NE(Instantiate("Managers/AudioController"), nullptr);
  Drive();
  ASSERT_NE(AudioController::Existing(), nullptr);
  // What a lost load starts; the panel comes after the ad break.
  play->StartCoroutine("OnGameOver");
  ASSERT_TRUE(RunUntilActive("Canvas/GameOverPanel", 6.0));
  ExpectResultSlidesIn("Canvas/GameOverPanel", 4);
  ASSERT_TRUE(Click("Canvas/GameOverPanel/GameOverHolder/RestartBtn"));
  EXPECT_TRUE(Active("Canvas/GameOverPanel/GameOverModeSelection"));

  GameController::Instance()->IsGameOver = false;
  ObjectAt("Canvas/GameOverPanel")->SetActive(false);
  // What reaching the finish bay starts.
  play->StartCoroutine("OnJobCompleteCo");
  ASSERT_TRUE(RunUntilActive("Canvas/CompletePanel", 12.0));
  ExpectResultSlidesIn("Canvas/CompletePanel", 15);
  EXPECT_TRUE(Click("Canvas/CompletePanel/HomeBtn"));
}

TEST_F(DriveEffects, BigMapMarkersPulse) {
  Drive();
  ASSERT_TRUE(Click("Canvas/PlayPanel/MiniMapView/MapButton"));
  ASSERT_TRUE(Active("Canvas/PlayPanel/MiniMapBig"));
  int shown = 0;
  for (const std::string& name : kLocations) {
    const std::string pulse = "Canvas/PlayPanel/MiniMapBig/Map/" + name + "/Pulse";
    shown += Active(pulse) ? 1 : 0;
  }
  EXPECT_EQ(shown, 2) << "the start and the destination";
  GameObject* g = ObjectAt("Canvas/PlayPanel/MiniMapBig/Map/Village/Pulse");
  ASSERT_TRUE(g->activeInHierarchy());
  float top = 0, bottom = 1e9f;
  for (int i = 0; i < static_cast<int>(4 * kFps); ++i) {
    Frames(1, 1.0 / kFps);
    top = std::max(top, g->transform().localScale().y);
    if (top >= 9.99f) bottom = std::min(bottom, g->transform().localScale().y);
  }
  EXPECT_NEAR(top, 10.0f, 0.01f);
  EXPECT_NEAR(bottom, 3.0f, 0.01f);
}

}  // namespace
}  // namespace tr::testing
