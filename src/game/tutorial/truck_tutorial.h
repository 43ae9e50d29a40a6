// The controller of the test drive "PlayTutorial". One component whose code is
// split by concern:
//   truck_tutorial.cpp     reflection, creation, StartingCo, SkipTestDrive, LoadSceneCo
//   tutorial_cockpit.cpp   OnBtnClick and its light, mirror and camera cycles, the speed limiter
//   tutorial_driving.cpp   handbrake, gas hint, seat-belt routines, indicator sound
// The jeep's VehicleGame (game/drive/vehicle_game.h) works in its tutorial mode and reports here.
// The cockpit pieces shared with the driving run are in game/drive/cockpit_parts.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace tr {

class TruckTutorial : public Component {
  TR_COMPONENT(TruckTutorial, Component)

  Ref<GameObject> LetsGo;
  Ref<GameObject> Truck;
  Ref<GameObject> PlayPanel, LoadingPanel;
  Ref<Text> DriveText, ReverseText;
  Ref<Slider> LoadingSlider;
  Ref<GameObject> EngineOn, EngineOff;
  Ref<GameObject> SideMirrorLeft, SideMirrorRight;
  std::string SideMirrorState = "Off";
  std::string LightState = "Off";
  Ref<GameObject> LightOff, LightHighBeam, LightLowBeam;
  Ref<GameObject> WeatherPopUp;
  std::shared_ptr<AudioClip> WeatherMale;
  std::vector<std::shared_ptr<AudioClip>> HornClips;
  Ref<AudioSource> HornAudioSource, WeatherAudioSource, SeatBeltAudioSource, TruckBrakeAudioSource,
      IndicatorAudioSource;
  std::shared_ptr<AudioClip> SeatBeltWarning, SeatBeltFastened;
  Ref<Image> SeatbeltImage;
  Ref<Text> CameraNumberText;
  std::shared_ptr<AudioClip> HandBrakePressureClip, HandBrakeClip;
  bool IsSeatBeltFastened = false;
  bool IsCheckingSeatBelt = false;
  Ref<Slider> EngineRPMSlider, GearSlider;
  int CameraNumber = 1;
  Ref<GameObject> Camera360;
  Ref<GameObject> SpeedChangeHolder;
  Ref<Text> TruckMaxSpeedText;
  Ref<Image> SpeedIcon;
  Ref<Text> SpeedText;
  Ref<GameObject> EngineArrowIndicator;
  int MaxSpeedStep = 0;
  Ref<GameObject> OldWheelcamPos, WheelCameraAnchor, TopCameraPosition, LeftSideCameraPosition,
      RightSideCameraPoition, FrontCameraPosition;
  bool isEngineRunning = false;
  float dragvalue = 0.011f;
  // The vehicle camera the cycle and the loading sequence work on (the scene's one when empty).
  Ref<VehicleCamera> vehicleCamera;
  // Every value the loading slider showed, in order (for tests and logs).
  std::vector<int> ProgressShown;

  void Awake() override;
  void Start() override;
  void Update() override;

  Routine StartingCo();
  void SkipTestDrive();
  void ShowWeatherPopUp();
  void OnBtnClick(std::string btnname);
  void ChangeTruckSpeed(int value);
  void OnGasPressedCheckIsEngineStart();
  void OnHandBrakeDown();
  void OnHandBrakeUp();
  Routine ApplyBreakCo();
  Routine FastenSeatBeltCo();
  Routine SeatBeltBlinking();
  Routine LoadSceneCo();

  VehicleController* car() const;

 private:
  void Progress(int value);
  void NextLightState();
  void NextSideMirrorState();
  void NextCamera();
  void SetIndicator(IndicatorState button);
  void ShowMaxSpeed();
  void IndicatorSound();
  VehicleCamera* camera() const;
  bool handbrakeHeld_ = false;
  bool gasPedalHeld_ = false;
};

}  // namespace tr
