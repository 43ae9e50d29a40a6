// The test drive: its loading sequence, the LET'S GO button, every entry of
// the cockpit's dispatcher, the speed limiter, the handbrake ramp, the seat
// belt and the way out to the menu.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/ads/ads_manager.h"
#include "game/drive/chase_camera_drag.h"
#include "game/world/vehicle_parts.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "tutorial/tutorial_fixture.h"

namespace tr::testing {
namespace {

using Tutorial = TutorialTest;

// By 1.7 real seconds all nine percentages have been shown, yet the loading panel is still up; by
// 2.0 s it has given way to the cockpit. Setting the time scale to 0 after Start proves that the
// waits between steps do not use game time.
TEST_F(Tutorial, LoadingRunsItsStepsInRealTimeThenShowsTheCockpit) {
  Start();
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  EXPECT_FALSE(Active(kPanel));
  // Real time: a paused game loads all the same.
  Time::setTimeScale(0.0f);
  Seconds(1.7);
  // The whole list is compared, so a skipped, repeated or reordered step fails, not just a wrong
  // final value.
  EXPECT_EQ(tut->ProgressShown, (std::vector<int>{10, 40, 50, 60, 65, 70, 75, 90, 100}));
  EXPECT_TRUE(Active("Canvas/LoadingPanel")) << "the last step holds 100 for a second";
  auto* cam = FindObjectOfType<VehicleCamera>();
  ASSERT_NE(cam, nullptr);
  // The camera's near clip, its target and the steering-wheel input are checked while the loading
  // panel still covers the view, so they must be in place before the cockpit appears.
  EXPECT_FLOAT_EQ(cam->nearClip, 0.1f);
  EXPECT_EQ(cam->playerVehicle.get(), tut->Truck.get());
  EXPECT_EQ(Input::mode(), InputMode::SteeringWheel);
  Seconds(0.3);
  EXPECT_FALSE(Active("Canvas/LoadingPanel"));
  EXPECT_TRUE(Active(kPanel));
  // 80 is the limiter's reading at step 0. Each step adds 10 to it, which is how the limiter test
  // below arrives at 130 after five steps.
  EXPECT_EQ(TextAt(P("SpeedChangeHolder/TruckMaxSpeedText")), "80\nKm/h");
  // Red marks the chosen direction and white the other one, so the jeep starts out in drive.
  EXPECT_EQ(ColorOf(tut->DriveText), Color(1, 0, 0, 1));
  EXPECT_EQ(ColorOf(tut->ReverseText), Color(1, 1, 1, 1));
}

// The five seconds count from Start, so the loading time is part of them: the button is still off
// at 4.9 s and on at 5.1 s.
TEST_F(Tutorial, LetsGoAppearsAfterFiveSecondsOfGameTime) {
  Start();
  Seconds(4.9);
  EXPECT_FALSE(Active(P("LetsGo")));
  Seconds(0.2);
  EXPECT_TRUE(Active(P("LetsGo")));
}

// Three game seconds pass, then five paused ones, then 2.1 more, which makes 5.1 s of game time. A
// button counting real time would already be showing at the check during the pause, eight seconds
// in.
TEST_F(Tutorial, LetsGoWaitsWhileTheGameIsPaused) {
  Start();
  Seconds(3.0);
  Time::setTimeScale(0.0f);
  Seconds(5.0);
  EXPECT_FALSE(Active(P("LetsGo")));
  Time::setTimeScale(1.0f);
  Seconds(2.1);
  EXPECT_TRUE(Active(P("LetsGo")));
}

// Follows the way out in order: the preference is stored and the panels swap at the click, the ad
// runs, one more second passes, and then the menu scene loads.
TEST_F(Tutorial, LetsGoEndsTheTutorialBeforeTheAdThenLoadsTheMenu) {
  Start();
  Seconds(5.2);
  // Holds the ad open until FinishAd is called, so the test can look at the scene while the game
  // is waiting for it.
  ads.holdAds = true;
  ASSERT_TRUE(Click(P("LetsGo")));
  EXPECT_EQ(Prefs().GetString(prefkey::IsTutorial), "No") << "stored before the ad";
  EXPECT_FALSE(Active(kPanel));
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  // Three seconds is well beyond the one-second delay that follows an ad, so still being in the
  // tutorial scene shows that the ad itself is what holds the change back.
  Seconds(3.0);
  EXPECT_EQ(ads.specialRequests, 1);
  EXPECT_EQ(ads.requests, 1);
  EXPECT_EQ(ActiveSceneName(), "PlayTutorial") << "waits for the ad";
  ads.FinishAd();
  // The delay is bracketed from both sides: no change 0.9 s after the ad ends, and the new scene
  // within another half second.
  Seconds(0.9);
  EXPECT_EQ(ActiveSceneName(), "PlayTutorial") << "one second after the ad";
  EXPECT_TRUE(RunUntilScene("GamePlay", 0.5));
}

// Checks that three things stay in step on each click: the state name, the one icon shown on the
// button and the jeep's two lamp objects. In the Off state both lamps are off.
TEST_F(Tutorial, LightCyclesThroughItsThreeStatesAndSwitchesTheJeepsLamps) {
  StartToCockpit();
  struct Step {
    const char* state;
    bool off, low, high;
  };
  // The fourth step repeats the first, which proves that the cycle wraps from Off back to LowBeam
  // and does not stop after one round.
  const Step steps[] = {{"LowBeam", false, true, false}, {"HighBeam", false, false, true}, {"Off", true, false, false},
                        {"LowBeam", false, true, false}};
  for (const Step& s : steps) {
    ASSERT_TRUE(Click(P("LightButton")));
    EXPECT_EQ(tut->LightState, s.state);
    EXPECT_EQ(tut->LightOff->activeSelf(), s.off) << s.state;
    EXPECT_EQ(tut->LightLowBeam->activeSelf(), s.low) << s.state;
    EXPECT_EQ(tut->LightHighBeam->activeSelf(), s.high) << s.state;
    ASSERT_TRUE(car->LowHeadLights && car->HighHeadLights);
    EXPECT_EQ(car->LowHeadLights->activeSelf(), s.low) << s.state;
    EXPECT_EQ(car->HighHeadLights->activeSelf(), s.high) << s.state;
  }
}

// The button keeps its own state, so a press moves it on even when there is no active jeep to pass
// the lamps' new state to.
TEST_F(Tutorial, LightWithoutAnActiveJeepChangesOnlyTheButton) {
  StartToCockpit();
  tut->Truck->SetActive(false);
  Press("Light");
  EXPECT_EQ(tut->LightState, "LowBeam");
  EXPECT_TRUE(tut->LightLowBeam->activeSelf());
  // This reads the lamp's own switch. activeInHierarchy is false for anything below a switched-off
  // object, so it could not tell an untouched lamp from one that had been switched on.
  EXPECT_FALSE(car->LowHeadLights->activeSelf());
  tut->LightState = "Blinking";  // no such state: nothing changes
  Press("Light");
  EXPECT_EQ(tut->LightState, "Blinking");
}

// Pressing the mode that is already on turns it off; pressing another one replaces it. From All,
// the left button therefore gives Left and not Off, while the hazard button gives Off.
TEST_F(Tutorial, IndicatorButtonsToggleTheirModes) {
  StartToCockpit();
  using I = IndicatorState;
  struct Case {
    const char* press;
    I from, to;
  };
  const Case cases[] = {
      {"LeftIndicator", I::Off, I::Left},     {"LeftIndicator", I::Left, I::Off},
      {"RightIndicator", I::Left, I::Right},  {"HazardLight", I::Right, I::All},
      {"LeftIndicator", I::All, I::Left},     {"HazardLight", I::All, I::Off},
      {"RightIndicator", I::Right, I::Off},
  };
  for (const Case& c : cases) {
    // Each row sets its own starting mode, so the rows do not depend on the order in which they
    // run.
    car->indicatorsOn = c.from;
    Press(c.press);
    EXPECT_EQ(car->indicatorsOn, c.to) << c.press;
  }
}

// Ties three things together: the cockpit's mirror pictures, the jeep's mirror cameras and the
// state name that the mirror button steps through.
TEST_F(Tutorial, SideMirrorsShowTheJeepsMirrorCamerasMirroredOffLeftRightBoth) {
  StartToCockpit();
  auto* truck = tut->Truck ? tut->Truck->GetComponent<TruckPlayer>() : nullptr;
  ASSERT_NE(truck, nullptr);
  GameObject* jeepLeft = truck->SideMirrorLeft.get();
  GameObject* jeepRight = truck->SideMirrorRight.get();
  ASSERT_NE(jeepLeft, nullptr);
  ASSERT_NE(jeepRight, nullptr);
  EXPECT_FALSE(jeepLeft->activeSelf()) << "no mirror camera draws while the mirrors are off";
  EXPECT_FALSE(jeepRight->activeSelf());
  // Each cockpit mirror shows, flipped, the picture its jeep mirror camera draws.
  for (auto [view, mirror] : {std::pair{"SideMirrorLeft", jeepLeft}, std::pair{"SideMirrorRight", jeepRight}}) {
    auto* cam = mirror->GetComponent<Camera>();
    GameObject* picture = ObjectAt(P(view));
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(picture, nullptr);
    auto* image = picture->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    // The shared texture is the link between the two: the camera renders into it and the cockpit
    // image displays it. Replacing it on one side alone would leave the picture without its
    // camera.
    EXPECT_EQ(cam->TargetTexture, image->Sprite) << view;
    // The third component is the width of the UV rectangle. A negative width reads the texture
    // from right to left, which gives the flip expected of a mirror.
    EXPECT_LT(image->UVRect.z, 0.0f) << view << ": shown mirrored";
  }
  struct Step {
    const char* state;
    bool left, right;
  };
  // The mirrors start off, so the four clicks make one full round and the last one must switch
  // both cameras off again.
  const Step steps[] = {{"Left", true, false}, {"Right", false, true}, {"Both", true, true}, {"Off", false, false}};
  for (const Step& s : steps) {
    ASSERT_TRUE(Click(P("MirrorButton")));
    EXPECT_EQ(tut->SideMirrorState, s.state);
    EXPECT_EQ(Active(P("SideMirrorLeft")), s.left) << s.state;
    EXPECT_EQ(Active(P("SideMirrorRight")), s.right) << s.state;
    // activeInHierarchy asks whether the camera object is really live, including its parents, so a
    // camera switched on below an inactive object would fail here.
    EXPECT_EQ(jeepLeft->activeInHierarchy(), s.left) << s.state;
    EXPECT_EQ(jeepRight->activeInHierarchy(), s.right) << s.state;
  }
  // A state outside the cycle leaves everything as it is.
  tut->SideMirrorState = "Sideways";
  Press("SideMirrors");
  EXPECT_EQ(tut->SideMirrorState, "Sideways");
  EXPECT_FALSE(jeepLeft->activeSelf());
  EXPECT_FALSE(Active(P("SideMirrorLeft")));
}

// Plays a press, a move and a release with a tenth of a second after each, so that running frames
// see every stage of the drag.
TEST_F(Tutorial, ADragOverTheJeepTurnsTheChaseViewAsInADrivingRun) {
  StartToCockpit();
  auto* cam = FindObjectOfType<VehicleCamera>();
  ASSERT_NE(cam, nullptr);
  auto* drag = cam->gameObject()->GetComponent<ChaseCameraDrag>();
  ASSERT_NE(drag, nullptr);
  ASSERT_EQ(cam->cameraMode, VehicleCameraMode::Chase);
  const Vec2 overTheJeep(640, 380);
  // The drag has to begin on a spot not taken by a control. If the layout changes and covers this
  // point, the test stops here with a clear cause and not later with a wrong angle.
  ASSERT_TRUE(ChaseCameraDrag::OpenScreenAt(overTheJeep));
  Input::SetPointer(1, overTheJeep, true);
  Seconds(0.1);
  Input::SetPointer(1, overTheJeep + Vec2(-180, 0), true);
  Seconds(0.1);
  Input::SetPointer(1, overTheJeep + Vec2(-180, 0), false);
  Seconds(0.1);
  // The pointer moved 180 pixels to the left and the view turned by -45 degrees, which is a
  // quarter of a degree per pixel.
  EXPECT_NEAR(cam->orbitYaw, -45.0f, 0.5f);
  Press("Camera");
  EXPECT_EQ(cam->orbitYaw, 0.0f) << "another view starts the chase view behind again";
}

// View 1 is the chase view, view 2 first person, and views 3 to 7 place the wheel camera at five
// poses. Seven clicks go once round and return to view 1.
TEST_F(Tutorial, CameraCyclesSevenPositionsWithTheNearClipAt0Point1) {
  StartToCockpit();
  auto* cam = FindObjectOfType<VehicleCamera>();
  ASSERT_NE(cam, nullptr);
  // A value the camera button does not use is planted here, and again before each wheel view, so
  // the checks can tell a press that writes the near clip from one that leaves it alone.
  cam->nearClip = 0.3f;
  Transform& anchor = tut->WheelCameraAnchor->transform();
  // The order matters: entry i belongs to camera number 3 + i, so OldWheelcamPos is view 3 and
  // TopCameraPosition view 7.
  const Ref<GameObject>* poses[] = {&tut->OldWheelcamPos, &tut->FrontCameraPosition, &tut->RightSideCameraPoition,
                                    &tut->LeftSideCameraPosition, &tut->TopCameraPosition};
  ASSERT_TRUE(Click(P("CameraButton")));
  EXPECT_EQ(TextAt(P("CameraButton/CameraNumberText")), "2/7");
  EXPECT_EQ(cam->cameraMode, VehicleCameraMode::FirstPerson);
  EXPECT_FLOAT_EQ(cam->nearClip, 0.1f);
  for (int i = 0; i < 5; ++i) {
    cam->nearClip = 0.3f;
    ASSERT_TRUE(Click(P("CameraButton")));
    EXPECT_EQ(tut->CameraNumber, 3 + i);
    EXPECT_EQ(cam->cameraMode, VehicleCameraMode::Wheel);
    EXPECT_FLOAT_EQ(cam->nearClip, i == 0 ? 0.1f : 0.3f) << "only the first wheel view sets it";
    // Choosing a wheel view copies the pose's local position and rotation to the one shared
    // anchor, so both are compared in local terms.
    const Transform& pose = (*poses[i])->transform();
    EXPECT_EQ(anchor.localPosition(), pose.localPosition()) << i;
    EXPECT_EQ(anchor.localRotation(), pose.localRotation()) << i;
  }
  // From view 7 the number wraps to 1. The near clip was left at 0.3 by the last wheel view, so
  // the 0.1 found below must have been written by this click.
  ASSERT_TRUE(Click(P("CameraButton")));
  EXPECT_EQ(tut->CameraNumber, 1);
  EXPECT_EQ(TextAt(P("CameraButton/CameraNumberText")), "1/7");
  EXPECT_EQ(cam->cameraMode, VehicleCameraMode::Chase);
  EXPECT_FLOAT_EQ(cam->nearClip, 0.1f);
  EXPECT_TRUE(Active(P("Camera360")));
  Time::setTimeScale(0.0f);  // the hint fades in real time
  Seconds(3.2);
  EXPECT_FALSE(Active(P("Camera360")));
}

// One click on a gear label has to change the label colours, the car's reverse flag and direction,
// the chase camera's pitch and the reversing beep together. Going back to drive must undo each of
// them.
TEST_F(Tutorial, DriveAndReverseSetTheDirectionColoursAndCameraPitch) {
  StartToCockpit();
  auto* cam = FindObjectOfType<VehicleCamera>();
  // The beep's audio source sits on the same object as the reverse label.
  auto* beep = tut->ReverseText->gameObject()->GetComponent<AudioSource>();
  ASSERT_TRUE(cam && beep);
  ASSERT_TRUE(Click(P("Gears/ReverseText")));
  EXPECT_EQ(ColorOf(tut->ReverseText), Color(1, 0, 0, 1));
  EXPECT_EQ(ColorOf(tut->DriveText), Color(1, 1, 1, 1));
  EXPECT_TRUE(car->canGoReverseNow);
  EXPECT_EQ(car->direction(), -1);
  EXPECT_FLOAT_EQ(cam->TPSPitchAngle, -10.0f);
  EXPECT_TRUE(beep->isPlaying());
  ASSERT_TRUE(Click(P("Gears/DriveText")));
  EXPECT_EQ(ColorOf(tut->DriveText), Color(1, 0, 0, 1));
  EXPECT_EQ(ColorOf(tut->ReverseText), Color(1, 1, 1, 1));
  EXPECT_FALSE(car->canGoReverseNow);
  EXPECT_EQ(car->direction(), 1);
  EXPECT_FLOAT_EQ(cam->TPSPitchAngle, 0.0f);
  EXPECT_FALSE(beep->isPlaying());
}

// Walks through the start-up hint: gas with the engine off lifts the hint and the engine button
// into InstructionsHolder, starting the engine puts both back, and a second click on the button
// stops the engine.
TEST_F(Tutorial, EngineButtonStartsAndStopsTheJeepAndItsIndicators) {
  StartToCockpit();
  EXPECT_FALSE(tut->isEngineRunning);
  EXPECT_TRUE(Active(P("EngineButton/EngineOff")));
  // Gas with the engine off shows the hint at the engine button, and lifts both above the dimmed cockpit.
  const Vec2 laidOut = ObjectAt(P("EngineButton"))->rectTransform()->anchoredPosition;
  Input::SetKey("W", true);  // the gas on the keys is only the throttle
  Frames(2);
  Input::SetKey("W", false);
  EXPECT_FALSE(tut->EngineArrowIndicator->activeInHierarchy()) << "the hint is for the on-screen gas pedal";
  // ScreenRect returns x, y, width and height, so the pedal's centre is its corner plus half of
  // each size.
  const Vec4 pedal = ScreenRect(ObjectAt(P("GasPedal")));
  const Vec2 onPedal(pedal.x + pedal.z * 0.5f, pedal.y + pedal.w * 0.5f);
  Input::SetPointer(1, onPedal, true);
  Frames(1);
  Input::SetPointer(1, onPedal, false);
  Frames(1);
  EXPECT_TRUE(tut->EngineArrowIndicator->activeInHierarchy());
  // The lifted objects change parent, so their paths gain InstructionsHolder. A lookup by the old
  // path would not describe where they are now.
  EXPECT_TRUE(Active(P("InstructionsHolder/EngineArrowIndicator")));
  EXPECT_TRUE(Active(P("InstructionsHolder/EngineArrowIndicator/Dim")));
  ASSERT_TRUE(Active(P("InstructionsHolder/EngineButton")));
  EXPECT_EQ(ObjectAt(P("InstructionsHolder/EngineButton"))->rectTransform()->anchoredPosition, laidOut)
      << "it stays where it was";
  ASSERT_TRUE(Click(P("InstructionsHolder/EngineButton"))) << "the dimming takes no taps";
  // Starting takes time, so the checks wait 1.3 s after the click. Stopping, further down, is
  // checked after a single frame.
  Seconds(1.3);
  EXPECT_TRUE(car->engineRunning());
  EXPECT_TRUE(tut->isEngineRunning);
  EXPECT_TRUE(Active(P("EngineButton/EngineOn"))) << "back in the cockpit";
  EXPECT_FALSE(Active(P("EngineButton/EngineOff")));
  EXPECT_FALSE(tut->EngineArrowIndicator->activeSelf());
  // Looking the hint up by its original path shows that it is back under the panel, and the
  // holder's child count of 0 shows that nothing was left behind.
  EXPECT_EQ(ObjectAt(P("EngineArrowIndicator")), tut->EngineArrowIndicator.get());
  EXPECT_EQ(ObjectAt(P("InstructionsHolder"))->transform().childCount(), 0);
  // Calls the pedal's handler directly to show that it looks at the engine first and leaves the
  // hint off.
  tut->OnGasPressedCheckIsEngineStart();
  EXPECT_FALSE(Active(P("EngineArrowIndicator"))) << "no hint with the engine running";
  EXPECT_FLOAT_EQ(tut->EngineRPMSlider->MaxValue, car->maxEngineRPM);
  EXPECT_GT(tut->EngineRPMSlider->value(), 0.0f);
  ASSERT_TRUE(Click(P("EngineButton")));
  Frames(1);
  EXPECT_FALSE(car->engineRunning());
  EXPECT_FALSE(tut->isEngineRunning);
  EXPECT_TRUE(Active(P("EngineButton/EngineOff")));
}

TEST_F(Tutorial, HornPlaysOneOfItsClipsAndWeatherShowsTheReportTwoSecondsLater) {
  StartToCockpit();
  ASSERT_TRUE(Click(P("HornButton")));
  AudioSource* horn = tut->HornAudioSource.get();
  ASSERT_TRUE(horn && horn->Clip);
  EXPECT_TRUE(horn->isPlaying());
  // The test does not name a clip, since any entry of HornClips is a valid choice.
  EXPECT_NE(std::find(tut->HornClips.begin(), tut->HornClips.end(), horn->Clip), tut->HornClips.end());
  auto first = horn->Clip;
  ASSERT_TRUE(Click(P("HornButton")));
  EXPECT_EQ(horn->Clip, first) << "a playing horn is not restarted";

  ASSERT_TRUE(Click(P("WeatherButton")));
  EXPECT_TRUE(tut->WeatherAudioSource->isPlaying());
  // The sound starts with the click but the report waits: still hidden at 1.9 s, shown by 2.1 s.
  Seconds(1.9);
  EXPECT_FALSE(Active(P("WeatherPopUp")));
  Seconds(0.2);
  EXPECT_TRUE(Active(P("WeatherPopUp")));
  EXPECT_NE(TextAt(P("WeatherPopUp/TemperatureText")), "--") << "the report read the sky";
}

// The step runs from 0 to 5 and each one is worth 10 on both the car's limit and the label. Steps
// beyond either end are ignored and must not change the car's speed limit.
TEST_F(Tutorial, SpeedLimiterStepsFiveTimesTenAndBack) {
  StartToCockpit();
  // The limits are compared with this starting value, so the test holds whatever top speed the
  // jeep is set up with.
  const float start = car->maxspeed;
  tut->ChangeTruckSpeed(-1);
  EXPECT_EQ(car->maxspeed, start) << "no step below 0";
  EXPECT_EQ(tut->MaxSpeedStep, 0);
  ASSERT_TRUE(Click(P("SpeedButton")));
  EXPECT_TRUE(Active(P("SpeedChangeHolder")));
  EXPECT_EQ(tut->SpeedIcon->color, Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(tut->SpeedText->color, Color(0.5f, 0.5f, 0.5f, 1));
  // Six clicks but five steps: the sixth must be refused, leaving the limit at start + 50 and the
  // label at 130.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Click(P("SpeedChangeHolder/Faster")));
  EXPECT_EQ(tut->MaxSpeedStep, 5);
  EXPECT_EQ(car->maxspeed, start + 50.0f);
  EXPECT_EQ(TextAt(P("SpeedChangeHolder/TruckMaxSpeedText")), "130\nKm/h");
  ASSERT_TRUE(Click(P("SpeedChangeHolder/Slower")));
  EXPECT_EQ(car->maxspeed, start + 40.0f);
  EXPECT_EQ(TextAt(P("SpeedChangeHolder/TruckMaxSpeedText")), "120\nKm/h");
  // One click on Slower has already brought the step to 4, so four more calls reach 0 and the
  // starting limit.
  for (int i = 0; i < 4; ++i) tut->ChangeTruckSpeed(-1);
  EXPECT_EQ(car->maxspeed, start);
  tut->ChangeTruckSpeed(1);
  tut->ChangeTruckSpeed(-1);
  EXPECT_EQ(car->maxspeed, start);
  tut->ChangeTruckSpeed(7);  // neither +1 nor -1
  EXPECT_EQ(tut->MaxSpeedStep, 0);
  ASSERT_TRUE(Click(P("SpeedButton")));
  EXPECT_FALSE(Active(P("SpeedChangeHolder")));
  EXPECT_EQ(tut->SpeedIcon->color, Color(1, 1, 1, 1));
}

// The damping starts at 0.05 and gains 0.011 per frame until it is at least 1. After 87 steps it
// is 0.05 + 87 * 0.011 = 1.007; the overshoot is kept and not cut back to 1.
TEST_F(Tutorial, HandbrakeDampingClimbsByDragvalueEachFrameUntilOne) {
  StartToCockpit();
  Rigidbody* body = car->rigid();
  ASSERT_NE(body, nullptr);
  tut->OnHandBrakeDown();
  const int expected = static_cast<int>(std::ceil(0.95 / 0.011));  // 87
  // OnHandBrakeDown makes the first step itself, which is why the drag already reads 0.061 before
  // a frame has run and the count starts at 1.
  int frames = 1;  // the first step ran at once
  EXPECT_NEAR(body->drag, 0.061f, 1e-5f);
  // The limit of 200 frames makes a ramp that stalls fail the count below and not loop forever.
  while (body->drag < 1.0f && frames < 200) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, expected);
  EXPECT_NEAR(body->drag, 1.007f, 1e-3f);
  Frames(5);
  EXPECT_NEAR(body->drag, 1.007f, 1e-3f) << "the ramp stopped";
  tut->OnHandBrakeUp();
  EXPECT_FLOAT_EQ(body->drag, 0.05f);
}

// Uses the Space key, where the test above calls the handlers, so the path from the key to the
// handbrake is covered as well.
TEST_F(Tutorial, ReleasingTheHandbrakeEarlySetsTheDampingBackAtOnce) {
  StartToCockpit();
  Rigidbody* body = car->rigid();
  ASSERT_NE(body, nullptr);
  Input::SetKey("Space", true);
  // Twenty steps of 0.011 bring the drag to about 0.27, clearly raised but far from the end of the
  // ramp.
  Frames(20);
  EXPECT_GT(body->drag, 0.2f);
  EXPECT_LT(body->drag, 1.0f);
  Input::SetKey("Space", false);
  Frames(1);
  EXPECT_FLOAT_EQ(body->drag, 0.05f);
  // A ramp still running after the release would add 0.033 in these three frames and break the
  // exact comparison.
  Frames(3);
  EXPECT_FLOAT_EQ(body->drag, 0.05f);
}

// The warning needs a moving jeep, so the test starts the engine and really drives. Fastening the
// belt must end the check, turn the icon green and swap the warning clip for the fastened one.
TEST_F(Tutorial, OpenSeatBeltWarnsAboveTenKmhUntilFastened) {
  StartToCockpit();
  ASSERT_TRUE(Click(P("EngineButton")));
  Seconds(1.3);
  ASSERT_TRUE(car->engineRunning());
  Input::SetKey("W", true);
  // Drives on to 12 km/h so that the speed is clear of the threshold of 10 when the warning is
  // checked. The frame limit ends the loop if the jeep does not move.
  for (int i = 0; i < 600 && car->speed <= 12.0f; ++i) Frames(1);
  ASSERT_GT(car->speed, 10.0f);
  Frames(2);
  EXPECT_TRUE(tut->IsCheckingSeatBelt);
  EXPECT_TRUE(tut->SeatBeltAudioSource->isPlaying());
  EXPECT_EQ(tut->SeatBeltAudioSource->Clip, tut->SeatBeltWarning);
  // The icon blinks red and white every half second of real time.
  bool sawRed = false, sawWhite = false;
  for (int i = 0; i < 70; ++i) {
    Frames(1);
    sawRed |= tut->SeatbeltImage->color == Color(1, 0, 0, 1);
    sawWhite |= tut->SeatbeltImage->color == Color(1, 1, 1, 1);
  }
  EXPECT_TRUE(sawRed && sawWhite);
  ASSERT_TRUE(Click(P("SeatBeltButton")));
  EXPECT_TRUE(tut->IsSeatBeltFastened);
  EXPECT_FALSE(tut->IsCheckingSeatBelt);
  EXPECT_EQ(tut->SeatbeltImage->color, Color(0, 1, 0, 1));
  EXPECT_EQ(tut->SeatBeltAudioSource->Clip, tut->SeatBeltFastened);
  // One and a half seconds spans several half-second blinks, so a blink left running would have
  // repainted the green icon.
  Seconds(1.5);
  EXPECT_EQ(tut->SeatbeltImage->color, Color(0, 1, 0, 1)) << "the blinking stopped";
  Input::SetKey("W", false);
}

// The timer runs through a one-second cycle: the tick sounds in its first half, is silent at 0.6,
// and the timer starts again after 1 s. The test sets the timer by hand and does not wait for each
// phase.
TEST_F(Tutorial, IndicatorTicksWhileTheIndicatorsBlink) {
  StartToCockpit();
  AudioSource* tick = tut->IndicatorAudioSource.get();
  ASSERT_NE(tick, nullptr);
  car->indicatorsOn = IndicatorState::Left;
  car->indicatorTimer = 0.0f;
  Frames(1);
  EXPECT_TRUE(tick->isPlaying());
  car->indicatorTimer = 0.6f;
  Frames(1);
  EXPECT_FALSE(tick->isPlaying());
  car->indicatorTimer = 1.0f;
  Frames(1);
  EXPECT_LT(car->indicatorTimer, 0.5f) << "wrapped at 1 s";
  car->indicatorsOn = IndicatorState::Off;
  // A value from the sounding half is planted, so both the reset to 0 and the silence must come
  // from the indicators being off.
  car->indicatorTimer = 0.3f;
  Frames(1);
  EXPECT_FLOAT_EQ(car->indicatorTimer, 0.0f);
  EXPECT_FALSE(tick->isPlaying());
}

TEST_F(Tutorial, UnknownButtonNamesDoNothing) {
  StartToCockpit();
  const auto light = tut->LightState;
  const auto mirrors = tut->SideMirrorState;
  const int camera = tut->CameraNumber;
  // "light" differs from the real name "Light" in case and "Lights" by one letter, so names have
  // to match exactly.
  for (const char* name : {"", "light", "Lights", "OnPause", "MiniMapBig"}) Press(name);
  EXPECT_EQ(tut->LightState, light);
  EXPECT_EQ(tut->SideMirrorState, mirrors);
  EXPECT_EQ(tut->CameraNumber, camera);
  // The stored value is unchanged, so none of these names has ended the tutorial.
  EXPECT_EQ(Prefs().GetString(prefkey::IsTutorial), "Yes");
}

// Everything the cockpit can show at once (both mirrors, the limiter open, the start-up instructions and the
// weather report in place, the engine hint, LET'S GO), at window sizes from 4:3 to 21:9 (1024x768, 1280x960,
// 1280x800, 1280x720, 1920x1080, 2340x1080, 2520x1080, 3440x1440), with the ad banners on and off: each
// piece on screen, clear of every other piece and of the banners as the ad network draws them.
TEST_F(Tutorial, CockpitControlsFitFrom4By3To21By9ClearOfEachOtherAndTheBanners) {
  AdsManager* ads = ShowAdBanners();
  ASSERT_NE(ads, nullptr);
  StartToCockpit();
  ASSERT_EQ(AdNetworkSimulator::Presentation().banners.size(), 2u) << "the test drive shows both banners";
  // From Off the cycle goes Left, Right, Both, so three presses are needed.
  for (int i = 0; i < 3; ++i) Press("SideMirrors");  // both mirrors showing
  ASSERT_TRUE(Active(P("SideMirrorLeft")) && Active(P("SideMirrorRight")));
  Press("SpeedChangeHolder");
  ASSERT_TRUE(Active(P("SpeedChangeHolder")));
  // The hint and LET'S GO up.
  tut->EngineArrowIndicator->SetActive(true);
  tut->LetsGo->SetActive(true);
  Seconds(0.6);  // LET'S GO moved in
  // Hidden pieces are not collected and so cannot overlap. Without this list of required names the
  // layout checks would pass even if a control had vanished.
  const char* expected[] = {"HornButton",   "LightButton",  "HazardButton",  "MirrorButton",        "SeatBeltButton",
                            "CameraButton", "WeatherButton", "EngineButton", "EngineArrowIndicator", "Gears",
                            "Gauges",       "HandBrake",    "BrakePedal",    "GasPedal",            "SpeedButton",
                            "SpeedChangeHolder", "MiniMapView", "SideMirrorLeft", "SideMirrorRight",
                            "LeftIndicatorButton", "RightIndicatorButton", "SteeringWheel", "LetsGo"};
  GameObject* panel = ObjectAt(kPanel);
  ASSERT_NE(panel, nullptr);
  // Two rectangles are apart if one ends before the other begins on at least one axis. Half a
  // pixel of overlap is allowed for rounding: an edge at 100.4 still clears one at 100.
  auto apart = [](const Vec4& a, const Vec4& b) {
    return a.x + a.z <= b.x + 0.5f || b.x + b.z <= a.x + 0.5f || a.y + a.w <= b.y + 0.5f || b.y + b.w <= a.y + 0.5f;
  };
  const Vec2 sizes[] = {{1024, 768}, {1280, 960}, {1280, 800}, {1280, 720}, {1920, 1080},
                        {2340, 1080}, {2520, 1080}, {3440, 1440}};
  // The start-up instructions (the first seconds) and the weather report (after a press) in turn, where they rest.
  for (const char* popUp : {"WelcomePopUp", "WeatherPopUp"}) {
    for (const char* other : {"WelcomePopUp", "WeatherPopUp"}) {
      GameObject* g = ObjectAt(P(other));
      ASSERT_NE(g, nullptr) << other;
      // Exactly one of the two pop-ups is on in each round, so they are not measured against each
      // other.
      g->SetActive(std::string(other) == popUp);
    }
    Seconds(0.5);  // moved in
    for (bool banners : {true, false}) {
      for (int b = 0; b < 2; ++b) {
        if (banners) ads->ShowBanner(b);
        else ads->HideBanner(b);
      }
      for (Vec2 size : sizes) {
        SCOPED_TRACE(std::string(popUp) + " " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) +
                     (banners ? " banners" : ""));
        SetUiScreenSize(size);
        Frames(2);
        // The panel's visible pieces: its active children, and the children of full-panel holders (where a
        // hint lifts the control it points at).
        std::vector<std::pair<std::string, Vec4>> rects;
        for (Transform* c : panel->transform().children()) {
          GameObject* g = c->gameObject();
          if (!g->activeInHierarchy()) continue;
          const Vec4 r = ScreenRect(g);
          // A holder as large as the screen would overlap everything, so its active children are
          // measured in its place and the holder itself is skipped.
          if (r.z >= size.x - 0.5f && r.w >= size.y - 0.5f) {
            for (Transform* k : c->children())
              if (k->gameObject()->activeInHierarchy()) rects.push_back({k->gameObject()->name(), ScreenRect(k->gameObject())});
            continue;
          }
          rects.push_back({g->name(), r});
        }
        EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](auto& e) { return e.first == popUp; })) << popUp;
        for (const char* n : expected)
          EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](auto& e) { return e.first == n; })) << n << " not shown";
        const std::vector<BannerPresentation> shown = AdNetworkSimulator::Presentation().banners;
        // Checks that the banner switch took effect; otherwise the rounds with banners could pass
        // without testing them.
        ASSERT_EQ(shown.size(), banners ? 2u : 0u);
        for (const BannerPresentation& banner : shown)
          rects.push_back({"banner at " + std::to_string(int(banner.rect.x)) + "," + std::to_string(int(banner.rect.y)),
                           Vec4(banner.rect.x, banner.rect.y, banner.rect.w, banner.rect.h)});
        for (auto& [name, r] : rects) {
          EXPECT_GE(r.x, -0.5f) << name;
          EXPECT_GE(r.y, -0.5f) << name;
          EXPECT_LE(r.x + r.z, size.x + 0.5f) << name;
          EXPECT_LE(r.y + r.w, size.y + 0.5f) << name;
        }
        // Starting j after i compares each pair once and keeps a piece from being compared with
        // itself. The banners are in the list too, so they are covered by the same check.
        for (size_t i = 0; i < rects.size(); ++i)
          for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_TRUE(apart(rects[i].second, rects[j].second)) << rects[i].first << " overlaps " << rects[j].first;
      }
    }
  }
}

}  // namespace
}  // namespace tr::testing
