// The driving controller of the scene "PlayMode". One component whose code is
// split by concern:
//   play_controller.cpp  reflection, creation and start
//   play_startup.cpp     StartingCo: the world, trailer and jeep, controls, sky
//   play_cockpit.cpp     OnBtnClick; engine, lights, indicators, seat belt, gears, horn,
//                        speed limiter, the per-frame cockpit (tick, speedometer, handbrake)
//   play_controls.cpp    the control side and kind and the control positions, the minimap buttons
//   play_job.cpp         the job flow: hitching, cargo and mode, completion and failure
//   play_pause.cpp       pause, resume, restart and leaving; the ad-break countdown
//   play_fuel.cpp        fuel warning, empty-tank pop-up, refuelling, gold for a video
//   play_views.cpp       the seven camera positions, the side mirrors, the weather report
// The cockpit, the job flow and fuel add their fields and operations here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tr {

class GamePlayVehiclesHandler;
class JobDetail;
class VehicleCargoSetup;
class AutoAd;
class MiniMapFollower;
class VehicleController;
class VehicleGame;
class VehicleCamera;

class PlayController : public Component {
  TR_COMPONENT(PlayController, Component)

  // ---- start-up ----
  Ref<GameObject> Environment;  // created by StartingCo
  Ref<GameObject> MiniMapBase;
  Ref<GamePlayVehiclesHandler> _GamePlayVehiclesHandler;
  Ref<GameObject> LoadingPanel;
  Ref<Slider> LoadingSlider;
  Ref<GameObject> PlayPanel;
  Ref<SteeringWheel> steeringWheelController;
  Ref<GameObject> CargoTrailerPositions;
  Ref<Text> RefillAmountText;
  int ReFillFuelTankAmount = 100;
  int OnTimeBonus = 0;
  std::vector<Ref<GameObject>> MiniMapBigLocations;
  Ref<GameObject> Camera360;
  Ref<Text> DriveText, ReverseText;
  int CameraNumber = 1;
  Ref<Text> CameraNumberText;
  int CurrentControlSide = 1;
  std::string SideMirrorState = "Off";
  std::string LightState = "Off";
  // The trailer placed by the start-up.
  Ref<GameObject> Trailer;
  // Every progress value the loading bar showed, in order (for tests and logs).
  std::vector<int> ProgressShown;

  // ---- cockpit (laid out by the start-up) ----
  Ref<Slider> FuelSlider, EngineRPMSlider;
  std::vector<Ref<Text>> TotalCashText;
  Ref<Text> ControlSideText;
  Ref<Button> ArrowsBtn, SteeringBtn, TiltBtn;
  Ref<GameObject> MiniMapBig;

  // ---- cockpit controls: engine, belt, lights, indicators, gears, horn, limiter, control layout ----
  Ref<GameObject> EngineOn, EngineOff;
  Ref<GameObject> EngineArrowIndicator;  // hint arrow at the engine button
  bool isEngineRunning = false;          // set by the jeep's VehicleGame
  Ref<Slider> GearSlider;                // clutch gauge, set by the jeep's VehicleGame
  Ref<Text> SpeedometerText;             // the jeep's speed in km/h
  bool IsSeatBeltFastened = false;
  bool IsCheckingSeatBelt = false;
  Ref<Image> SeatbeltImage;
  Ref<AudioSource> SeatBeltAudioSource;
  std::shared_ptr<AudioClip> SeatBeltWarning, SeatBeltFastened;
  Ref<GameObject> LightOff, LightLowBeam, LightHighBeam;
  std::vector<std::shared_ptr<AudioClip>> HornClips;
  Ref<AudioSource> HornAudioSource;
  Ref<AudioSource> IndicatorAudioSource;
  std::shared_ptr<AudioClip> HandBrakeClip, HandBrakePressureClip;
  Ref<AudioSource> TruckBrakeAudioSource;
  Ref<GameObject> SpeedChangeHolder;
  Ref<Text> TruckMaxSpeedText;
  Ref<Image> SpeedIcon;
  Ref<Text> SpeedText;
  int MaxSpeedStep = 0;
  Ref<GameObject> ControlSideBg;  // children "Option (1)" and "Option (2)"
  Ref<GameObject> ArrowsSidesHolder, SteeringSidesHolder, TiltSidesHolder;  // children "Left" and "Right"
  Ref<GameObject> Gas, Handbrake, LeftArrow, RightArrow, Steering;

  void OnGasPressedCheckIsEngineStart();
  void OnHandBrakeDown();
  void OnHandBrakeUp();
  void ChangeTruckSpeed(int value);
  void SetVehicleControl(std::string control);
  void SetControlSides();
  void SetControlBtnsPositions();
  void ChangeControlSideColor(Color FirstImageColor, Color SecondImageColor);
  Routine ApplyBreakCo();
  Routine FastenSeatBeltCo();
  Routine SeatBeltBlinking();
  Routine ReverseLightCo();

  // ---- fuel ----
  Ref<Text> FuelRefilledOrNOtText;
  Ref<GameObject> FuelRefilledOrNot;
  Ref<GameObject> FuelPopUp, FuelPopUpCloseBtn;

  // ---- job flow ----
  std::vector<Ref<JobDetail>> jobDetails;
  Ref<GameObject> JobCargoSelectionPanel, ModeSelectionPanel, LetsPlayBtn;
  Ref<GameObject> PausePanel, PauseBtn, ControlSideSection, PauseJobDescriptionSection;
  Ref<GameObject> CompletePanel, GameOverPanel, GameOverHolder, GameOverModeSelection;
  std::vector<Ref<Text>> JobTitleTexts, FromCountryTexts, ToCountryTexts, RewardAmountText;
  Ref<Text> GoldRewardedText, RecklessDeductionText, OnTimeBonusText, TotalJobGoldText;
  int RecklessDeduction = 0;
  int StoppedAtCheckPointReward = 0;
  int NotStoppedAtCheckPointReward = 0;
  int TotalJobGold = 0;
  Ref<Image> ParkingImage;
  Ref<GameObject> FinishPoints;
  Ref<VehicleCargoSetup> vehicleCargoSetup;
  Ref<AutoAd> _autoAd;
  Ref<MiniMapFollower> miniMapFollower;
  // Settings: the store page ("Feedback") and the support mail ("requestmorejobitems").
  std::string StorePageUrl;
  std::string SupportMailAddress;
  // The fuel icon; the sound source on its object is the fuel alarm.
  Ref<Image> FuelImage;
  // Set when the empty tank opened the pop-up; a refill clears it.
  bool IsFuelPopUpCoCalled = false;

  // ---- views: camera positions, side mirrors, weather report (play_views.cpp) ----
  // The cockpit's two mirror pictures (the jeep's mirror cameras draw into them).
  Ref<GameObject> SideMirrorLeft, SideMirrorRight;
  // The spoken announcement, its source, and the report panel it is followed by.
  std::shared_ptr<AudioClip> WeatherMale;
  Ref<AudioSource> WeatherAudioSource;
  Ref<GameObject> WeatherPopUp;
  // Camera positions 3-7: the jeep's fixed wheel-camera poses.
  void FixedCamera(int number);
  // Shows the weather report (2 s of game time after "Weather").
  void WeatherPopUpF();
  // The end of the 360 hint's fade.
  void OffCamera360icon();

  void Awake() override;
  void Start() override;
  void Update() override;

  Routine StartingCo();
  void ChangeControlSide(int LeftOrRight);
  void SetControlBtns(bool arrows, bool steering, bool tilt);
  void UpdateCash();
  void FillJobDetails();
  void MiniMapNearOrFarSwitch();
  void OnBtnClick(std::string name);
  void SelectJobCargo(int jobindex);
  void OnTrailerAttached();
  Routine OnJobCompleteCo();
  Routine OnGameOver();
  Routine PauseCo();
  void IsRestarting();
  void GoToScene(std::string SceneName);
  void SetAutoAdStatus(std::string countdownstatus, bool resettimeornot);
  // The ad manager's answer to a rewarded video for "PlayFreeCash".
  void FreeGoldRewardedOrNot(bool isrewarded);
  Routine FuelRefilledOrNotCo();
  Routine FuelWarningCo();
  Routine FuelPopUpCo();
  // "RefillFuelTank": a full tank for ReFillFuelTankAmount gold.
  void RefillFuelTank();
  // "WatchVideoAd": a rewarded video that pays gold.
  void WatchVideoAd();
  // A fuel station: the pop-up with its close button.
  void OpenFuelStation();
  // The station pop-up's close button.
  void CloseFuelPopUp();

 private:
  void Progress(int value);
  void PlaceTrailer();
  void SetSkyFromStoredValues();
  void ShowBigMapMarkers();
  // The cockpit's part of OnBtnClick; false for a name it does not know.
  bool OnCockpitBtnClick(const std::string& name);
  void UpdateCockpit();
  // The bottom row of driving controls stands clear of a banner at the bottom edge.
  float BannerLift() const;
  void KeepControlsClearOfBanners();
  void MoveBottomRow(float dy);
  float bannerLift_ = 0.0f;  // canvas units the bottom row stands above its table places
  bool adCountdownHeldForChoice_ = false;  // the cargo panel stopped the ad-break countdown
  void SelectGear(int direction);
  VehicleGame* JeepGame() const;
  VehicleCamera* FollowCamera() const;
  bool handbrakeHeld_ = false;
  bool gasPedalHeld_ = false;
  // The job flow's part of OnBtnClick; false for a name it does not know.
  bool OnJobBtnClick(const std::string& name);
  void OpenCargoPanel();
  void ConfirmJob();
  void ChooseMode(const char* mode);
  void Resume();
  VehicleController* JeepController() const;
  void StoreFuel();
  VehicleCargoSetup* CargoSetup();
  void SetMainCameraEnabled(bool on);
  void CheckEmptyTank();
  void SetFuelAlarm(bool playing);
  void ShowFuelStatus();

  // ---- views (play_views.cpp) ----
  // The views' part of OnBtnClick (mirrors, cameras, weather); false for a name it does not know.
  bool OnViewBtnClick(const std::string& name);
  void NextCameraPosition();
  void NextSideMirrorState();
  // Shows the 360 hint opaque and fades it out over 3 s of real time.
  void ShowCamera360Hint();
  tween::Handle camera360Fade_;
};

}  // namespace tr
