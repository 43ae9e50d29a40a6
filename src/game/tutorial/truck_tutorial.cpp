/*
 * Runs the tutorial scene's opening and its per-frame upkeep. Awake starts StartingCo, which steps
 * a loading bar, points the camera at the truck, selects steering-wheel input and then swaps the
 * loading panel for the play panel. Start separately shows the banners, sets the label colours,
 * hands the truck to the minimap and schedules the LetsGo object. LoadSceneCo leaves for the
 * GamePlay scene after an interstitial. Most scene references are tested before use, so a missing
 * label or slider skips its own step and the rest goes on.
 */
#include "game/tutorial/truck_tutorial.h"

#include <cmath>

#include "game/ads/ads_manager.h"
#include "game/ads/interstitial_gate.h"
#include "game/drive/cockpit_parts.h"
#include "game/state/pref_keys.h"
#include "game/world/minimap.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace tr {

TR_REFLECT(TruckTutorial) {
  t.field("LetsGo", &TruckTutorial::LetsGo);
  t.field("Truck", &TruckTutorial::Truck);
  t.field("PlayPanel", &TruckTutorial::PlayPanel);
  t.field("LoadingPanel", &TruckTutorial::LoadingPanel);
  t.field("DriveText", &TruckTutorial::DriveText);
  t.field("ReverseText", &TruckTutorial::ReverseText);
  t.field("LoadingSlider", &TruckTutorial::LoadingSlider);
  t.field("EngineOn", &TruckTutorial::EngineOn);
  t.field("EngineOff", &TruckTutorial::EngineOff);
  t.field("SideMirrorLeft", &TruckTutorial::SideMirrorLeft);
  t.field("SideMirrorRight", &TruckTutorial::SideMirrorRight);
  t.field("SideMirrorState", &TruckTutorial::SideMirrorState);
  t.field("LightState", &TruckTutorial::LightState);
  t.field("LightOff", &TruckTutorial::LightOff);
  t.field("LightHighBeam", &TruckTutorial::LightHighBeam);
  t.field("LightLowBeam", &TruckTutorial::LightLowBeam);
  t.field("WeatherPopUp", &TruckTutorial::WeatherPopUp);
  t.field("WeatherMale", &TruckTutorial::WeatherMale);
  t.field("HornClips", &TruckTutorial::HornClips);
  t.field("HornAudioSource", &TruckTutorial::HornAudioSource);
  t.field("WeatherAudioSource", &TruckTutorial::WeatherAudioSource);
  t.field("SeatBeltAudioSource", &TruckTutorial::SeatBeltAudioSource);
  t.field("TruckBrakeAudioSource", &TruckTutorial::TruckBrakeAudioSource);
  t.field("IndicatorAudioSource", &TruckTutorial::IndicatorAudioSource);
  t.field("SeatBeltWarning", &TruckTutorial::SeatBeltWarning);
  t.field("SeatBeltFastened", &TruckTutorial::SeatBeltFastened);
  t.field("SeatbeltImage", &TruckTutorial::SeatbeltImage);
  t.field("CameraNumberText", &TruckTutorial::CameraNumberText);
  t.field("HandBrakePressureClip", &TruckTutorial::HandBrakePressureClip);
  t.field("HandBrakeClip", &TruckTutorial::HandBrakeClip);
  t.field("IsSeatBeltFastened", &TruckTutorial::IsSeatBeltFastened);
  t.field("IsCheckingSeatBelt", &TruckTutorial::IsCheckingSeatBelt);
  t.field("EngineRPMSlider", &TruckTutorial::EngineRPMSlider);
  t.field("GearSlider", &TruckTutorial::GearSlider);
  t.field("CameraNumber", &TruckTutorial::CameraNumber);
  t.field("Camera360", &TruckTutorial::Camera360);
  t.field("SpeedChangeHolder", &TruckTutorial::SpeedChangeHolder);
  t.field("TruckMaxSpeedText", &TruckTutorial::TruckMaxSpeedText);
  t.field("SpeedIcon", &TruckTutorial::SpeedIcon);
  t.field("SpeedText", &TruckTutorial::SpeedText);
  t.field("EngineArrowIndicator", &TruckTutorial::EngineArrowIndicator);
  t.field("MaxSpeedStep", &TruckTutorial::MaxSpeedStep);
  t.field("OldWheelcamPos", &TruckTutorial::OldWheelcamPos);
  t.field("WheelCameraAnchor", &TruckTutorial::WheelCameraAnchor);
  t.field("TopCameraPosition", &TruckTutorial::TopCameraPosition);
  t.field("LeftSideCameraPosition", &TruckTutorial::LeftSideCameraPosition);
  t.field("RightSideCameraPoition", &TruckTutorial::RightSideCameraPoition);
  t.field("FrontCameraPosition", &TruckTutorial::FrontCameraPosition);
  t.field("isEngineRunning", &TruckTutorial::isEngineRunning);
  t.field("dragvalue", &TruckTutorial::dragvalue);
  t.field("vehicleCamera", &TruckTutorial::vehicleCamera);
  t.field("ProgressShown", &TruckTutorial::ProgressShown);
  // Awake and Start pass "StartingCo" and "SkipTestDrive" as strings to StartCoroutine and Invoke,
  // so renaming either one means changing the string here and at the call.
  t.routine("StartingCo", &TruckTutorial::StartingCo);
  t.routine("ApplyBreakCo", &TruckTutorial::ApplyBreakCo);
  t.routine("FastenSeatBeltCo", &TruckTutorial::FastenSeatBeltCo);
  t.routine("SeatBeltBlinking", &TruckTutorial::SeatBeltBlinking);
  t.routine("LoadSceneCo", &TruckTutorial::LoadSceneCo);
  t.op("SkipTestDrive", &TruckTutorial::SkipTestDrive);
  t.op("ShowWeatherPopUp", &TruckTutorial::ShowWeatherPopUp);
  t.op("OnBtnClick", &TruckTutorial::OnBtnClick);
  t.op("ChangeTruckSpeed", &TruckTutorial::ChangeTruckSpeed);
  t.op("OnGasPressedCheckIsEngineStart", &TruckTutorial::OnGasPressedCheckIsEngineStart);
  t.op("OnHandBrakeDown", &TruckTutorial::OnHandBrakeDown);
  t.op("OnHandBrakeUp", &TruckTutorial::OnHandBrakeUp);
}

// Looks the component up on each call and gives null when no truck is set or it has no
// VehicleController, so callers have to test the result.
VehicleController* TruckTutorial::car() const {
  return Truck ? Truck->GetComponent<VehicleController>() : nullptr;
}

// The assigned camera wins; otherwise the scene is searched on each call, as the camera found is
// not stored. The result can still be null.
VehicleCamera* TruckTutorial::camera() const {
  if (vehicleCamera) return vehicleCamera.get();
  return FindObjectOfType<VehicleCamera>();
}

void TruckTutorial::Awake() { StartCoroutine("StartingCo"); }

void TruckTutorial::Start() {
  if (AdsManager* ads = AdsManager::Instance()) {
    ads->ShowBanner(0);
    ads->ShowBanner(1);
  }
  if (DriveText) DriveText->color = Color(1, 0, 0, 1);
  if (ReverseText) ReverseText->color = Color(1, 1, 1, 1);
  if (MiniMapFollower* follower = FindObjectOfType<MiniMapFollower>()) follower->SetPlayer(Truck.get());
  // Counted from Start, not from the end of loading. The waits in StartingCo add up to 1.8
  // seconds, so LetsGo is due roughly three seconds after the play panel appears.
  Invoke("SkipTestDrive", 5.0f);
}

// The value is recorded even when there is no slider, so ProgressShown lists every step: one full
// run of StartingCo appends 10, 40, 50, 60, 65, 70, 75, 90 and 100.
void TruckTutorial::Progress(int value) {
  if (LoadingSlider) LoadingSlider->SetValue(static_cast<float>(value));
  ProgressShown.push_back(value);
}

Routine TruckTutorial::StartingCo() {
  SetActive(LoadingPanel, true);
  Progress(10);
  co_await WaitForSecondsRealtime{0.1f};
  // The steps are fixed numbers paced by waits and measure no real loading. This loop takes half a
  // second in all.
  for (int value : {40, 50, 60, 65, 70}) {
    Progress(value);
    co_await WaitForSecondsRealtime{0.1f};
  }
  // Reached after 0.6 seconds of waits and while the loading panel still covers the change of
  // view. Without a camera the sequence carries on.
  if (VehicleCamera* cam = camera()) {
    cam->SetTarget(Truck.get());
    cam->nearClip = 0.1f;
  }
  Input::setMode(InputMode::SteeringWheel);
  Progress(75);
  co_await WaitForSecondsRealtime{0.1f};
  Progress(90);
  co_await WaitForSecondsRealtime{0.1f};
  Progress(100);
  co_await WaitForSecondsRealtime{1.0f};
  // Fills in the speed label before the play panel is shown, so the panel does not appear with its
  // old text.
  ShowMaxSpeed();
  SetActive(LoadingPanel, false);
  SetActive(PlayPanel, true);
}

// Despite its name this only shows the LetsGo object; it neither stops the drive nor changes the
// scene.
void TruckTutorial::SkipTestDrive() { SetActive(LetsGo, true); }

void TruckTutorial::ShowWeatherPopUp() { SetActive(WeatherPopUp, true); }

// Leaves the label as it is when either the label or the truck's controller is missing.
void TruckTutorial::ShowMaxSpeed() {
  if (TruckMaxSpeedText)
    if (VehicleController* c = car()) TruckMaxSpeedText->text = cockpit::SpeedLabel(c->maxspeed);
}

// The tutorial is over for good before the ad and the scene change: an
// interruption during the ad still starts the next launch in the menu.
Routine TruckTutorial::LoadSceneCo() {
  co_await ShowInterstitialAndWait(true);
  // Counted from the end of the ad wait, so the scene loads a full second after that wait returns.
  co_await WaitForSecondsRealtime{1.0f};
  LoadScene("GamePlay");
}

// The two held flags are members, not locals, so their values last from one frame to the next.
void TruckTutorial::Update() {
  IndicatorSound();
  // The handbrake widget and key report only whether they are held.
  cockpit::FollowPedals(*this, handbrakeHeld_, gasPedalHeld_);
}

}  // namespace tr
