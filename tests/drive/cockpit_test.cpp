// The driving run's cockpit, through its buttons (by dispatcher name, by
// click) and through the keys, on the virtual clock: the speed limiter, the
// indicators and their tick, the seat belt, the lights, the gears, the
// engine button and its hint, the handbrake ramp, the control side and kind
// with the control positions, and the layout at several window sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "drive/playmode_fixture.h"
#include "game/ads/ads_manager.h"
#include "game/drive/cockpit_key_hint.h"
#include "game/drive/cockpit_parts.h"
#include "game/drive/vehicle_game.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

constexpr const char* kPanel = "Canvas/PlayPanel/";
const Color kRed(1, 0, 0, 1), kWhite(1, 1, 1, 1), kGreen(0, 1, 0, 1);

class Cockpit : public PlayModeTest {
 protected:
  void SetUp() override {
    PlayModeTest::SetUp();
    Input::setMode(InputMode::TouchButtons);
  }
  void TearDown() override {
    Input::setMode(InputMode::TouchButtons);
    SetUiScreenSize(Vec2(1280, 720));
    PlayModeTest::TearDown();
    device::ForceReachability(device::ReachabilityForce::None);
  }
  void Drive() {
    StartRun("start=Village,destination=Quarry,trailer=1,jeep=1");
    RunToCockpit();
    ASSERT_NE(Jeep(), nullptr);
    car = Jeep()->GetComponent<VehicleController>();
    game = Jeep()->GetComponent<VehicleGame>();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(game, nullptr);
  }
  // A key tapped for one frame, as a player taps it.
  void Press(const char* key) {
    Input::SetKey(key, true);
    Frames(1);
    Input::SetKey(key, false);
    Frames(1);
  }
  void Dispatch(const std::string& name) { play->OnBtnClick(name); }
  void ShowBanners() { ASSERT_NE(ShowAdBanners(), nullptr); }
  bool Shown(const Ref<GameObject>& g) const { return g && g->activeInHierarchy(); }
  // Starts the engine by its button and waits until it runs and sounds.
  void StartEngine() {
    ASSERT_TRUE(Click(std::string(kPanel) + "EngineButton"));
    Run(1.7);
    ASSERT_TRUE(car->engineRunning());
    ASSERT_FALSE(car->engineSoundStopped);
  }
  // Holds the gas (W) until the jeep is faster than `kmh`, at most `seconds`.
  void SpeedUpTo(float kmh, double seconds) {
    Input::SetKey("W", true);
    for (int i = 0; i < static_cast<int>(seconds * kFps) && car->speed <= kmh; ++i) Frames(1, 1.0 / kFps);
    Input::SetKey("W", false);
  }
  void SlowDownTo(float kmh, double seconds) {
    Input::SetKey("S", true);
    for (int i = 0; i < static_cast<int>(seconds * kFps) && car->speed > kmh; ++i) Frames(1, 1.0 / kFps);
    Input::SetKey("S", false);
  }

  VehicleController* car = nullptr;
  VehicleGame* game = nullptr;
};

// ---- speed limiter ----

TEST_F(Cockpit, SpeedLimiterStepsThreeTimesThreeKmhAndReturnsExactly) {
  Drive();
  const float start = car->maxspeed;
  ASSERT_EQ(start, GameController::TruckMaxSpeed);
  EXPECT_FALSE(Shown(play->SpeedChangeHolder));
  ASSERT_TRUE(Click(std::string(kPanel) + "SpeedChangeButton"));
  ASSERT_TRUE(Shown(play->SpeedChangeHolder));
  EXPECT_EQ(play->TruckMaxSpeedText->text, cockpit::SpeedLabel(start));
  EXPECT_EQ(play->SpeedIcon->color, Color(0.5f, 0.5f, 0.5f, 1));

  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Click(std::string(kPanel) + "SpeedChangeHolder/SpeedUp"));
  EXPECT_EQ(play->MaxSpeedStep, 3);
  EXPECT_EQ(car->maxspeed, start + 9.0f);
  EXPECT_EQ(play->TruckMaxSpeedText->text, cockpit::SpeedLabel(start + 9.0f));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Click(std::string(kPanel) + "SpeedChangeHolder/SpeedDown"));
  EXPECT_EQ(play->MaxSpeedStep, 0);
  EXPECT_EQ(car->maxspeed, start) << "back exactly at the start";
  // At step 0, - changes nothing, so + then - returns to the start as well.
  play->ChangeTruckSpeed(-1);
  play->ChangeTruckSpeed(1);
  play->ChangeTruckSpeed(-1);
  EXPECT_EQ(car->maxspeed, start);
  EXPECT_EQ(play->MaxSpeedStep, 0);

  Dispatch("SpeedChangeHolder");
  EXPECT_FALSE(Shown(play->SpeedChangeHolder));
  EXPECT_EQ(play->SpeedIcon->color, kWhite);
  EXPECT_EQ(play->SpeedText->color, kWhite);
}

TEST(CockpitSpeedLabel, ShortestDecimalThenKmh) {
  EXPECT_EQ(cockpit::SpeedLabel(45.0f), "45\nKm/h");
  EXPECT_EQ(cockpit::SpeedLabel(47.5f), "47.5\nKm/h");
  EXPECT_EQ(cockpit::SpeedLabel(83.0f), "83\nKm/h");
}

// ---- indicators ----

TEST_F(Cockpit, IndicatorButtonsFollowTheirTableByNameAndByKey) {
  Drive();
  using S = IndicatorState;
  struct Step {
    const char* how;  // a dispatcher name, or a key when `key` is set
    bool key;
    S after;
  };
  const Step steps[] = {
      {"HazardLight", false, S::All},   {"LeftIndicator", false, S::Left}, {"LeftIndicator", false, S::Off},
      {"RightIndicator", false, S::Right}, {"HazardLight", false, S::All}, {"HazardLight", false, S::Off},
      {"Z", true, S::Left},             {"C", true, S::Right},             {"X", true, S::All},
      {"Z", true, S::Left},             {"Z", true, S::Off},
  };
  for (const Step& s : steps) {
    const S before = car->indicatorsOn;
    if (s.key) Press(s.how);
    else Dispatch(s.how);
    EXPECT_EQ(car->indicatorsOn, s.after) << s.how << " from " << static_cast<int>(before);
  }
}

TEST_F(Cockpit, IndicatorTickFollowsTheBlinkTimer) {
  Drive();
  AudioSource* tick = play->IndicatorAudioSource.get();
  ASSERT_NE(tick, nullptr);
  ASSERT_NE(tick->Clip, nullptr);
  Dispatch("LeftIndicator");
  // One tick per blink: it starts while the timer is in its first 0.05 s and
  // is over by the half second, and the timer wraps at 1 s.
  int starts = 0;
  bool was = false;
  float maxTimer = 0.0f;
  for (int i = 0; i < static_cast<int>(3.0 * kFps); ++i) {
    Frames(1, 1.0 / kFps);
    const bool now = tick->isPlaying();
    if (now && !was) {
      ++starts;
      EXPECT_LE(car->indicatorTimer, 0.05f + 1.0f / kFps);
    }
    if (car->indicatorTimer >= 0.5f + 1.0f / kFps) {
      EXPECT_FALSE(now) << "silent in the blink's second half";
    }
    maxTimer = std::max(maxTimer, car->indicatorTimer);
    was = now;
  }
  EXPECT_EQ(starts, 3) << "one tick a second";
  EXPECT_LT(maxTimer, 1.0f + 2.0f / kFps);
  Dispatch("LeftIndicator");
  Frames(1);
  EXPECT_FALSE(tick->isPlaying());
  EXPECT_EQ(car->indicatorTimer, 0.0f);
}

// ---- seat belt ----

TEST_F(Cockpit, SeatBeltWarnsAboveTenKmhStopsBelowAndTurnsGreenForGood) {
  Drive();
  AudioSource* chime = play->SeatBeltAudioSource.get();
  ASSERT_NE(chime, nullptr);
  StartEngine();
  EXPECT_FALSE(play->IsCheckingSeatBelt);
  SpeedUpTo(12.0f, 8.0);
  ASSERT_GT(car->speed, 10.0f);
  Frames(2, 1.0 / kFps);
  EXPECT_TRUE(play->IsCheckingSeatBelt);
  EXPECT_EQ(chime->Clip, play->SeatBeltWarning);

  // Keep above 10 km/h for 8.5 s: the chime starts at 0, 4 and 8 s; the icon blinks red and white.
  int chimes = 0, red = 0, white = 0;
  bool was = chime->isPlaying();
  chimes += was ? 1 : 0;
  for (int i = 0; i < static_cast<int>(8.5 * kFps); ++i) {
    Input::SetKey("W", car->speed < 14.0f);
    Input::SetKey("S", car->speed > 20.0f);
    Frames(1, 1.0 / kFps);
    ASSERT_GT(car->speed, 10.0f) << "stays above 10 km/h";
    const bool now = chime->isPlaying();
    chimes += now && !was ? 1 : 0;
    was = now;
    red += play->SeatbeltImage->color == kRed ? 1 : 0;
    white += play->SeatbeltImage->color == kWhite ? 1 : 0;
  }
  Input::SetKey("W", false);
  Input::SetKey("S", false);
  EXPECT_EQ(chimes, 3);
  EXPECT_NEAR(red, white, 0.1 * (red + white));

  SlowDownTo(8.0f, 8.0);
  Frames(2, 1.0 / kFps);
  EXPECT_FALSE(play->IsCheckingSeatBelt);
  EXPECT_EQ(play->SeatbeltImage->color, kRed);
  Run(1.0);
  EXPECT_EQ(play->SeatbeltImage->color, kRed) << "no more blinking";

  Press("B");
  EXPECT_TRUE(play->IsSeatBeltFastened);
  EXPECT_EQ(play->SeatbeltImage->color, kGreen);
  EXPECT_EQ(chime->Clip, play->SeatBeltFastened);
  SpeedUpTo(12.0f, 8.0);
  Run(1.0);
  EXPECT_FALSE(play->IsCheckingSeatBelt);
  EXPECT_EQ(play->SeatbeltImage->color, kGreen) << "green for good";
}

// ---- lights ----

TEST_F(Cockpit, LightsCycleThroughTheirThreeFacesAndTheJeepsBeams) {
  Drive();
  ASSERT_TRUE(car->LowHeadLights && car->HighHeadLights);
  struct Row {
    const char* state;
    bool off, low, high;
  };
  const Row rows[] = {{"LowBeam", false, true, false}, {"HighBeam", false, false, true}, {"Off", true, false, false},
                      {"LowBeam", false, true, false}};
  for (int i = 0; i < 4; ++i) {
    if (i % 2 == 0) Press("L");
    else ASSERT_TRUE(Click(std::string(kPanel) + "LightButton"));
    const Row& r = rows[i];
    EXPECT_EQ(play->LightState, r.state);
    EXPECT_EQ(Shown(play->LightOff), r.off) << r.state;
    EXPECT_EQ(Shown(play->LightLowBeam), r.low) << r.state;
    EXPECT_EQ(Shown(play->LightHighBeam), r.high) << r.state;
    EXPECT_EQ(car->LowHeadLights->activeSelf(), r.low) << r.state;
    EXPECT_EQ(car->HighHeadLights->activeSelf(), r.high) << r.state;
  }
  play->LightState = "Blinking";
  Dispatch("Light");
  EXPECT_EQ(play->LightState, "Blinking") << "an unknown state does nothing";
  EXPECT_TRUE(car->LowHeadLights->activeSelf());
}

// ---- gears ----

TEST_F(Cockpit, ReverseBeepsBlinksTheReverseLightsInGameTimeAndTiltsTheCamera) {
  Drive();
  auto* beep = play->ReverseText->gameObject()->GetComponent<AudioSource>();
  auto* camera = FindObjectOfType<VehicleCamera>();
  ASSERT_NE(beep, nullptr);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(play->DriveText->color, kRed);
  Press("R");
  EXPECT_EQ(play->DriveText->color, kWhite);
  EXPECT_EQ(play->ReverseText->color, kRed);
  EXPECT_TRUE(beep->isPlaying());
  EXPECT_TRUE(car->canGoReverseNow);
  EXPECT_EQ(car->direction(), -1);
  EXPECT_EQ(camera->TPSPitchAngle, -10.0f);
  // The reverse lights blink half a second on, half off.
  int on = 0;
  for (int i = 0; i < static_cast<int>(2.0 * kFps); ++i) {
    Frames(1, 1.0 / kFps);
    on += car->ReverseLights->activeSelf() ? 1 : 0;
  }
  EXPECT_NEAR(on, kFps, 0.1 * kFps);
  // Frozen while the time scale is 0.
  Time::setTimeScale(0.0f);
  const bool lit = car->ReverseLights->activeSelf();
  for (int i = 0; i < static_cast<int>(2.0 * kFps); ++i) {
    Frames(1, 1.0 / kFps);
    ASSERT_EQ(car->ReverseLights->activeSelf(), lit);
  }
  Time::setTimeScale(1.0f);

  ASSERT_TRUE(Click(std::string(kPanel) + "Gears/DriveText"));
  EXPECT_EQ(play->DriveText->color, kRed);
  EXPECT_EQ(play->ReverseText->color, kWhite);
  EXPECT_FALSE(beep->isPlaying());
  EXPECT_FALSE(car->canGoReverseNow);
  EXPECT_EQ(car->direction(), 1);
  EXPECT_EQ(camera->TPSPitchAngle, 0.0f);
  Run(1.5);
  EXPECT_FALSE(car->ReverseLights->activeSelf()) << "off and no longer blinking";
}

// ---- engine ----

TEST_F(Cockpit, EngineButtonStatesAndTheHintArrow) {
  Drive();
  EXPECT_TRUE(Shown(play->EngineOff));
  EXPECT_FALSE(Shown(play->EngineOn));
  EXPECT_FALSE(play->isEngineRunning);
  EXPECT_FALSE(Shown(play->EngineArrowIndicator));
  // The gas on the keys (or a gamepad) is only the throttle: no hint.
  Input::SetKey("W", true);
  Frames(2);
  EXPECT_GT(Input::Throttle(), 0.0f);
  Input::SetKey("W", false);
  Frames(1);
  EXPECT_FALSE(Shown(play->EngineArrowIndicator)) << "the hint is for the on-screen gas pedal";
  // A press of the gas pedal with the engine off points at the engine button, with its key.
  const Vec4 pedal = ScreenRect(ObjectAt(std::string(kPanel) + "Gas"));
  const Vec2 onPedal(pedal.x + pedal.z * 0.5f, pedal.y + pedal.w * 0.5f);
  Input::SetPointer(1, onPedal, true);
  Frames(2);
  Input::SetPointer(1, onPedal, false);
  Frames(1);
  ASSERT_TRUE(Shown(play->EngineArrowIndicator));
  EXPECT_EQ(TextAt(std::string(kPanel) + "EngineArrowIndicator/Text"),
            "START: " + CockpitKeyHint::KeyFor(CockpitAction::EngineStartOrStop));

  Press("I");
  EXPECT_FALSE(Shown(play->EngineArrowIndicator)) << "the start hides the arrow";
  EXPECT_TRUE(Shown(play->EngineOn));
  EXPECT_FALSE(Shown(play->EngineOff));
  EXPECT_TRUE(play->isEngineRunning) << "at once";
  EXPECT_FALSE(car->engineRunning()) << "the engine itself a second later";
  Time::setTimeScale(0.0f);
  Run(2.0);
  EXPECT_FALSE(car->engineRunning()) << "game time: frozen while paused";
  Time::setTimeScale(1.0f);
  Run(1.1);
  EXPECT_TRUE(car->engineRunning());
  EXPECT_FALSE(car->engineSoundStopped);
  EXPECT_GT(play->EngineRPMSlider->value(), 0.0f) << "the rev counter follows";
  EXPECT_EQ(play->EngineRPMSlider->MaxValue, car->maxEngineRPM);

  // With the engine running the gas closes the fuel pop-up.
  play->FuelPopUp->SetActive(true);
  play->OnGasPressedCheckIsEngineStart();
  EXPECT_FALSE(play->FuelPopUp->activeSelf());

  ASSERT_TRUE(Click(std::string(kPanel) + "EngineButton"));
  EXPECT_FALSE(car->engineRunning()) << "stops at once";
  EXPECT_TRUE(Shown(play->EngineOff));
  EXPECT_FALSE(play->isEngineRunning);
  EXPECT_FALSE(car->engineSoundStopped) << "the sound flag follows 1.5 s later";
  Run(1.6);
  EXPECT_TRUE(car->engineSoundStopped);

  // An empty tank kills a running engine, and the cockpit shows it; no hint on an empty tank.
  StartEngine();
  car->fuel = 0.0f;
  Run(0.2);
  EXPECT_FALSE(car->engineRunning());
  EXPECT_TRUE(Shown(play->EngineOff));
  EXPECT_FALSE(play->isEngineRunning);
  play->FuelPopUp->SetActive(false);
  play->OnGasPressedCheckIsEngineStart();
  EXPECT_FALSE(Shown(play->EngineArrowIndicator));
}

// Driving off and slowing down again: the rev counter's bar shows the engine's
// revolutions in every frame (its fill as wide as revolutions / maximum), up
// the rev range under the gas, and falls empty once the engine is stopped.
TEST_F(Cockpit, RevCounterFollowsTheEngineWhileDriving) {
  Drive();
  Slider* rpm = play->EngineRPMSlider.get();
  ASSERT_NE(rpm, nullptr);
  ASSERT_TRUE(rpm->FillRect);
  RectTransform* fill = rpm->FillRect->rectTransform();
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(rpm->value(), 0.0f) << "engine off";
  StartEngine();
  float highest = 0.0f;
  int frames = 0;
  auto check = [&] {
    ASSERT_NEAR(rpm->value(), car->engineRPM(), 1.0f) << "frame " << frames;
    ASSERT_NEAR(fill->anchorMax.x, rpm->value() / rpm->MaxValue, 1e-4f) << "frame " << frames;
    highest = std::max(highest, rpm->value());
    ++frames;
  };
  // The gas until 25 km/h (the yard has room for that), then the brake.
  Input::SetKey("W", true);
  for (int i = 0; i < 8 * static_cast<int>(kFps) && car->speed < 25.0f; ++i) {
    Frames(1, 1.0 / kFps);
    check();
  }
  Input::SetKey("W", false);
  EXPECT_GE(car->speed, 25.0f) << "the jeep drove off";
  EXPECT_GT(highest, car->minEngineRPM + 0.3f * (car->maxEngineRPM - car->minEngineRPM)) << "the bar went up the rev range";
  Input::SetKey("S", true);
  for (int i = 0; i < 4 * static_cast<int>(kFps); ++i) {
    Frames(1, 1.0 / kFps);
    check();
  }
  Input::SetKey("S", false);
  EXPECT_GE(rpm->value(), car->minEngineRPM - 1.0f) << "a running engine idles";
  ASSERT_TRUE(Click(std::string(kPanel) + "EngineButton"));
  Run(2.0);
  EXPECT_EQ(rpm->value(), 0.0f) << "the engine stopped";
  EXPECT_EQ(fill->anchorMax.x, 0.0f);
}

// ---- handbrake ----

TEST_F(Cockpit, HandbrakeRampsTheDampingInStepsAndReleasesWithAHiss) {
  Drive();
  Rigidbody* body = car->rigid();
  ASSERT_NE(body, nullptr);
  AudioSource* brake = play->TruckBrakeAudioSource.get();
  ASSERT_NE(brake, nullptr);
  StartEngine();
  SpeedUpTo(6.0f, 6.0);
  ASSERT_GE(car->speed, 2.0f);
  EXPECT_EQ(play->SpeedometerText->text, std::to_string(std::lround(car->speed))) << "the speedometer in km/h";
  EXPECT_FLOAT_EQ(body->drag, 0.05f);

  Input::SetKey("Space", true);
  std::vector<float> seen;
  for (int i = 0; i < 5; ++i) {
    Frames(1, 1.0 / kFps);
    if (seen.empty() || seen.back() != body->drag) seen.push_back(body->drag);
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_NEAR(seen[seen.size() - 2], 0.55f, 1e-5f);
  EXPECT_NEAR(seen.back(), 1.05f, 1e-5f) << "then it ends";
  EXPECT_TRUE(car->BrakeLights->activeSelf());
  EXPECT_TRUE(brake->isPlaying());
  EXPECT_EQ(brake->Clip, play->HandBrakeClip);

  Input::SetKey("Space", false);
  Frames(1, 1.0 / kFps);
  EXPECT_FLOAT_EQ(body->drag, 0.05f);
  EXPECT_FALSE(car->BrakeLights->activeSelf());
  EXPECT_TRUE(brake->isPlaying());
  EXPECT_EQ(brake->Clip, play->HandBrakePressureClip);

  // At a standstill the brake makes no braking sound, but the ramp runs.
  SlowDownTo(0.5f, 10.0);
  Run(1.0);
  brake->Stop();
  ASSERT_LT(car->speed, 2.0f);
  play->OnHandBrakeDown();
  Frames(3, 1.0 / kFps);
  EXPECT_FALSE(brake->isPlaying());
  EXPECT_NEAR(body->drag, 1.05f, 1e-5f);
  play->OnHandBrakeUp();
}

// ---- control side, kind and positions ----

struct Place {
  Vec2 anchor;
  bool placed;  // pivot and position given
  Vec2 pivot, position;
};
struct PositionsRow {
  const char* side;
  const char* kind;  // the kind button pressed in the pause panel
  Place gas, handbrake, left, right, wheel;
};
Place P(Vec2 a, Vec2 p, Vec2 pos) { return {a, true, p, pos}; }
Place A(Vec2 a) { return {a, false, {}, {}}; }

TEST_F(Cockpit, ControlPositionsForTheFourSideAndModeRows) {
  Drive();
  const PositionsRow rows[] = {
      {"Left", "ArrowsBtn", P({1, 0}, {1, 0}, {-100, 25}), P({1, 0}, {1, 0}, {-275, 25}), P({0, 0}, {0, 0}, {100, 25}),
       P({0, 0}, {0, 0}, {320, 25}), P({0, 0}, {0.5f, 0.5f}, {300, 225})},
      {"Left", "TiltBtn", P({1, 0}, {1, 0}, {-100, 25}), P({0, 0}, {0, 0}, {100, 25}), A({0, 0}), A({0, 0}), A({0, 0})},
      {"Right", "SteeringBtn", P({0, 0}, {0, 0}, {100, 25}), P({0, 0}, {0, 0}, {275, 25}),
       P({1, 0}, {1, 0}, {-320, 25}), P({1, 0}, {1, 0}, {-100, 25}), P({1, 0}, {0.5f, 0.5f}, {-300, 225})},
      {"Right", "TiltBtn", P({0, 0}, {0, 0}, {100, 25}), P({1, 0}, {1, 0}, {-100, 25}), A({1, 0}), A({1, 0}), A({1, 0})},
  };
  const std::string section = "Canvas/PausePanel/ControlSideSection/";
  Dispatch("OnPause");  // the pause button shows once a job is taken
  ASSERT_TRUE(Active("Canvas/PausePanel"));
  ASSERT_TRUE(Click("Canvas/PausePanel/ControlBtn"));
  for (const PositionsRow& row : rows) {
    SCOPED_TRACE(std::string(row.side) + " " + row.kind);
    // The side arrows step round: press until the stored side is the row's.
    for (int i = 0; i < 2 && Prefs().GetString(prefkey::ControlSide) != row.side; ++i)
      ASSERT_TRUE(Click(section + "SideRight"));
    ASSERT_EQ(Prefs().GetString(prefkey::ControlSide), row.side);
    const bool left = std::string(row.side) == "Left";
    EXPECT_EQ(TextAt(section + "ControlSideText"), left ? "LEFT" : "RIGHT");
    auto option = [&](const char* n) { return ObjectAt(section + "ControlSideBg/" + n)->GetComponent<Image>()->color; };
    EXPECT_EQ(option("Option (1)"), left ? kRed : kWhite);
    EXPECT_EQ(option("Option (2)"), left ? kWhite : kRed);
    // Another kind first when the row's own is the chosen one (not interactable then).
    if (!ObjectAt(section + row.kind)->GetComponent<tr::Button>()->Interactable) {
      ASSERT_TRUE(Click(section + (std::string(row.kind) == "ArrowsBtn" ? "SteeringBtn" : "ArrowsBtn")));
    }
    // The controls scrambled first: a cell that gives only the anchor keeps the scramble.
    for (const char* name : {"Gas", "Handbrake", "LeftArrow", "RightArrow", "Steering"}) {
      RectTransform* r = ObjectAt(std::string(kPanel) + name)->rectTransform();
      r->pivot = Vec2(0.25f, 0.75f);
      r->anchoredPosition = Vec2(7, 9);
    }
    ASSERT_TRUE(Click(section + row.kind));
    auto* kind = ObjectAt(section + row.kind)->GetComponent<tr::Button>();
    EXPECT_FALSE(kind->Interactable) << "the chosen kind";
    EXPECT_EQ(kind->gameObject()->GetComponent<Outline>()->EffectColor, kRed);
    const std::pair<const char*, const Place*> controls[] = {{"Gas", &row.gas}, {"Handbrake", &row.handbrake},
                                                              {"LeftArrow", &row.left}, {"RightArrow", &row.right},
                                                              {"Steering", &row.wheel}};
    for (auto [name, place] : controls) {
      const RectTransform* r = ObjectAt(std::string(kPanel) + name)->rectTransform();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->anchorMin, place->anchor) << name;
      EXPECT_EQ(r->anchorMax, place->anchor) << name;
      EXPECT_EQ(r->pivot, place->placed ? place->pivot : Vec2(0.25f, 0.75f)) << name;
      EXPECT_EQ(r->anchoredPosition, place->placed ? place->position : Vec2(7, 9)) << name;
    }
    // Only the chosen kind's holder is on, with the stored side's set (the cockpit itself is hidden while paused).
    auto on = [&](const std::string& path) { return ObjectAt(std::string(kPanel) + path)->activeSelf(); };
    const std::pair<const char*, const char*> holders[] = {
        {"ArrowsBtn", "ArrowsSidesHolder"}, {"SteeringBtn", "SteeringSidesHolder"}, {"TiltBtn", "TiltSidesHolder"}};
    for (auto [button, holder] : holders) {
      EXPECT_EQ(on(holder), std::string(button) == row.kind) << holder;
      EXPECT_EQ(on(std::string(holder) + "/Left"), left) << holder;
      EXPECT_EQ(on(std::string(holder) + "/Right"), !left) << holder;
    }
    EXPECT_EQ(on("Steering"), std::string(row.kind) == "SteeringBtn");
    EXPECT_EQ(on("LeftArrow"), std::string(row.kind) == "ArrowsBtn");
  }
  EXPECT_EQ(Prefs().GetString(prefkey::SteeringControl), "Tilt");
  // -1 from left gives right, +1 from right gives left.
  play->ChangeControlSide(1);
  ASSERT_EQ(play->CurrentControlSide, 1);
  play->ChangeControlSide(-1);
  EXPECT_EQ(play->CurrentControlSide, 2);
  play->ChangeControlSide(1);
  EXPECT_EQ(play->CurrentControlSide, 1);
}

// The arrows' kind from the pause panel, stored for the next run, which starts with it.
TEST_F(Cockpit, StoredSideAndKindApplyToTheNextRun) {
  Prefs().SetString(prefkey::ControlSide, "Right");
  Prefs().SetString(prefkey::SteeringControl, "Steering");
  Drive();
  EXPECT_EQ(Input::mode(), InputMode::SteeringWheel);
  EXPECT_EQ(play->CurrentControlSide, 2);
  EXPECT_TRUE(Active(std::string(kPanel) + "Steering"));
  EXPECT_FALSE(Active(std::string(kPanel) + "LeftArrow"));
  EXPECT_EQ(ObjectAt(std::string(kPanel) + "Steering")->rectTransform()->anchoredPosition, Vec2(-300, 225));
  EXPECT_FALSE(play->SteeringBtn->Interactable);
  EXPECT_TRUE(play->ArrowsBtn->Interactable);
}

// ---- layout ----

// Every control the cockpit shows (with the limiter and both mirrors open), at
// several window sizes from 4:3 to 21:9, for both sides and all three kinds,
// with the ad banners on show (top left and bottom centre) as in a run from
// the menu: on screen, clear of each other and clear of the banners.
TEST_F(Cockpit, LayoutFitsFrom4By3To21By9WithoutOverlap) {
  ShowBanners();
  Drive();
  Run(3.5);  // the 360 hint has faded
  Dispatch("SpeedChangeHolder");  // the limiter open too
  for (int i = 0; i < 3; ++i) Dispatch("SideMirrors");  // and both mirrors
  ASSERT_EQ(play->SideMirrorState, "Both");
  const Vec2 sizes[] = {{1024, 768}, {1280, 960}, {1280, 720}, {1920, 1080}, {2340, 1080}, {2520, 1080}, {3440, 1440}};
  struct Mode {
    const char* side;
    const char* kind;
  };
  const Mode modes[] = {{"Left", "Arrows"}, {"Left", "Steering"}, {"Left", "Tilt"},
                        {"Right", "Arrows"}, {"Right", "Steering"}, {"Right", "Tilt"}};
  GameObject* panel = ObjectAt("Canvas/PlayPanel");
  ASSERT_NE(panel, nullptr);
  GameObject* warning = ObjectAt("Canvas/AdBreakAlertPopup");  // the ad-break countdown's warning, up throughout
  ASSERT_NE(warning, nullptr);
  warning->SetActive(true);
  ASSERT_TRUE(play->EngineArrowIndicator && play->WeatherPopUp);
  play->EngineArrowIndicator->SetActive(true);  // the engine hint over the engine button
  for (bool banners : {true, false})
  for (const Mode& m : modes) {
    for (int b = 0; b < 2; ++b) {
      if (banners) AdsManager::Existing()->ShowBanner(b);
      else AdsManager::Existing()->HideBanner(b);
    }
    Prefs().SetString(prefkey::ControlSide, m.side);
    play->CurrentControlSide = std::string(m.side) == "Left" ? 1 : 2;
    play->SetVehicleControl(m.kind);
    // The weather report where it rests (it leaves by itself after five seconds).
    play->WeatherPopUp->SetActive(false);
    play->WeatherPopUp->SetActive(true);
    Run(0.3);
    for (Vec2 size : sizes) {
      SCOPED_TRACE(std::string(m.side) + " " + m.kind + " " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) +
                   (banners ? " banners" : ""));
      SetUiScreenSize(size);
      Frames(3);  // laid out, the banners placed for the size, the controls moved if they must
      // The panel's visible pieces: its active children, and the children of the full-panel holders.
      std::vector<std::pair<std::string, Vec4>> rects;
      for (Transform* c : panel->transform().children()) {
        GameObject* g = c->gameObject();
        if (!g->activeInHierarchy()) continue;
        Vec4 r = ScreenRect(g);
        if (r.z >= size.x - 0.5f && r.w >= size.y - 0.5f) {
          for (Transform* k : c->children())
            if (k->gameObject()->activeInHierarchy()) rects.push_back({g->name() + "/" + k->gameObject()->name(), ScreenRect(k->gameObject())});
          continue;
        }
        rects.push_back({g->name(), r});
      }
      ASSERT_GT(rects.size(), 12u);
      for (auto& [name, r] : rects) {
        EXPECT_GE(r.x, -0.5f) << name;
        EXPECT_GE(r.y, -0.5f) << name;
        EXPECT_LE(r.x + r.z, size.x + 0.5f) << name;
        EXPECT_LE(r.y + r.w, size.y + 0.5f) << name;
      }
      // The wheel's key hint sits on its hub, by design.
      auto onHub = [](const std::string& a, const std::string& b) {
        return a == "Steering" && b.rfind("SteeringSidesHolder/", 0) == 0;
      };
      for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
          if (onHub(rects[i].first, rects[j].first) || onHub(rects[j].first, rects[i].first)) continue;
          const Vec4 &a = rects[i].second, &b = rects[j].second;
          const bool apart = a.x + a.z <= b.x + 0.5f || b.x + b.z <= a.x + 0.5f || a.y + a.w <= b.y + 0.5f ||
                             b.y + b.w <= a.y + 0.5f;
          EXPECT_TRUE(apart) << rects[i].first << " overlaps " << rects[j].first;
        }
      // The banners as the ad network draws them over the game hide nothing.
      const std::vector<BannerPresentation> shown = AdNetworkSimulator::Presentation().banners;
      ASSERT_EQ(shown.size(), banners ? 2u : 0u);
      for (auto& [name, r] : rects)
        for (const BannerPresentation& banner : shown) {
          const AdRect& b = banner.rect;
          const bool apart = r.x + r.z <= b.x + 0.5f || b.x + b.w <= r.x + 0.5f || r.y + r.w <= b.y + 0.5f ||
                             b.y + b.h <= r.y + 0.5f;
          EXPECT_TRUE(apart) << name << " is under the banner at " << b.x << "," << b.y;
        }
      // The ad-break warning takes the key hint's place: the hint wholly under it, the rest clear of it.
      const Vec4 w = ScreenRect(warning);
      for (auto& [name, r] : rects) {
        if (name == "Hint") {
          EXPECT_TRUE(r.x >= w.x - 0.5f && r.y >= w.y - 0.5f && r.x + r.z <= w.x + w.z + 0.5f && r.y + r.w <= w.y + w.w + 0.5f)
              << "the key hint shows past the ad-break warning";
          continue;
        }
        const bool apart = r.x + r.z <= w.x + 0.5f || w.x + w.z <= r.x + 0.5f || r.y + r.w <= w.y + 0.5f ||
                           w.y + w.w <= r.y + 0.5f;
        EXPECT_TRUE(apart) << name << " is under the ad-break warning";
      }
    }
  }
  warning->SetActive(false);
}

// The driving controls stand where the positions table puts them unless a
// banner at the bottom edge would cover one there: then the whole bottom row
// stands on the banner, up by its height, and comes down again when the
// banner goes.
TEST_F(Cockpit, TheBottomRowStandsOnABannerThatWouldCoverIt) {
  ShowBanners();
  Drive();
  Prefs().SetString(prefkey::ControlSide, "Left");
  play->CurrentControlSide = 1;
  play->SetVehicleControl("Arrows");
  const Canvas* canvas = ObjectAt("Canvas")->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  auto y = [](const Ref<GameObject>& g) { return g->rectTransform()->anchoredPosition.y; };
  auto at = [&](Vec2 size) {
    SetUiScreenSize(size);
    Frames(3);
  };
  at({1280, 720});
  for (const Ref<GameObject>* c : {&play->Gas, &play->Handbrake, &play->LeftArrow, &play->RightArrow})
    EXPECT_EQ(y(*c), 25.0f) << (*c)->name() << ": the table's place, clear of the banner at 16:9";
  at({1024, 768});
  const float lift = 50.0f / canvas->scaleFactor;  // the 320 x 50 banner in canvas units
  for (const Ref<GameObject>* c : {&play->Gas, &play->Handbrake, &play->LeftArrow, &play->RightArrow})
    EXPECT_NEAR(y(*c), 25.0f + lift, 0.01f) << (*c)->name() << ": on the banner at 4:3";
  EXPECT_NEAR(y(play->Steering), 225.0f + lift, 0.01f) << "the wheel with them";
  // A side change while lifted: the table's places, lifted.
  play->ChangeControlSide(1);
  Frames(2);
  EXPECT_NEAR(y(play->RightArrow), 25.0f + lift, 0.01f);
  EXPECT_EQ(play->RightArrow->rectTransform()->anchoredPosition.x, -100.0f);
  // The bottom banner hidden: back to the table.
  AdsManager::Existing()->HideBanner(1);
  Frames(2);
  for (const Ref<GameObject>* c : {&play->Gas, &play->Handbrake, &play->LeftArrow, &play->RightArrow})
    EXPECT_EQ(y(*c), 25.0f) << (*c)->name() << ": no banner there";
}

// The jeep's game half finds the named light holders under the light holder and hides them.
TEST_F(Cockpit, TheJeepsLightsAreFoundByNameAndHidden) {
  Drive();
  const std::pair<const Ref<GameObject>*, const char*> lights[] = {
      {&car->LowHeadLights, "LowHeadLightHodler"},   {&car->HighHeadLights, "HighHeadLightHodler"},
      {&car->BrakeLights, "BrakeLightHolder"},       {&car->ReverseLights, "ReverseLightHolder"},
      {&car->LeftIndicatorLights, "LeftIndicatorHolder"}, {&car->RightIndicatorLights, "RightIndicatorHolder"}};
  for (auto [slot, name] : lights) {
    ASSERT_TRUE(*slot) << name;
    EXPECT_EQ((*slot)->name(), name);
    EXPECT_FALSE((*slot)->activeSelf()) << name;
  }
  EXPECT_EQ(game->playController.get(), play);
  EXPECT_FALSE(game->TutorialMode);
}

}  // namespace
}  // namespace tr::testing
