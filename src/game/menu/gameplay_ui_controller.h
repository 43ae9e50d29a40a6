// The menu scene's one controller: the home screen with its start-up and
// intro, the garage, job setup, the settings screen, and the menu's rewards
// and ad breaks.
//
// One component, several files. Scenes, buttons, animation events and the ad
// manager's reward routing all address this controller by its one type name,
// so it stays a single component; its code is split by concern instead:
//   gameplay_ui_controller.h    this declaration: every field and operation, grouped by concern
//   gameplay_ui_controller.cpp  the one reflection declaration (all fields, operations, routines)
//   gameplay_startup.cpp        start-up, loading bar and intro, navigation (BackFrom), main screen,
//                               feedback links, horn, gold display, banners, settings tabs
//   gameplay_garage.cpp         the garage: browsing, buying and selecting jeeps
//   gameplay_job_setup.cpp      job setup: trailer, start and destination, into the drive
//   gameplay_settings.cpp       the settings screen: graphics, controls, volumes, reset
//   gameplay_rewards.cpp        rewarded videos (free gold, eagle), the two ad breaks, hidden gold
// A new concern gets its own file and its own section below, and its fields
// and operations join the one reflection declaration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/crosspromo/cp_interstitial_ad.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class GamePlayUIController : public Component {
  TR_COMPONENT(GamePlayUIController, Component)

  // ======== Start-up and navigation (gameplay_startup.cpp) ========
  std::shared_ptr<AudioClip> MedievelBg;  // first menu music track
  std::shared_ptr<AudioClip> SoftBg;      // second menu music track
  Ref<AudioSource> BgMusic;
  Ref<GameObject> LoadingPanel;
  Ref<Slider> LoadingSlider;
  Ref<GameObject> MainScreenPanel;
  Ref<GameObject> SettingsPanel;
  Ref<GameObject> FeedbackPanel;
  std::vector<Ref<Text>> TotalCashText;  // every label that shows the gold total
  Ref<GameObject> DisplaySec, ControlSec, SoundSec, PrivacySec, AboutUsSec, ResetSec;
  Ref<Button> DisplaySecBtn, ControlSecBtn, SoundSecBtn, PrivacySecBtn, AboutUsSecBtn, ResetSecBtn;
  Ref<GameObject> TimeLineObj;  // the intro; its animation plays whenever it is shown
  Ref<GameObject> FadeCanvas;
  Ref<GameObject> IntroTruck;
  Ref<GameObject> SkipIntroBtn;
  Ref<GameObject> Camera1, Camera2;  // the intro's cameras
  Ref<GameObject> RotateCamera;      // the main screen's orbiting camera
  Ref<GameObject> VehicleNoti, SettingNoti, FeedbackNoti;
  std::vector<std::shared_ptr<AudioClip>> HornsClips;
  Ref<AudioSource> HornAudioSource;
  int CurrentHorn = 0;
  Ref<CPInterstitialAd> cpInterstitialAd;  // the house ads' full-screen panel
  // The store page opened by GiveFeedback and the support address OpenMail writes to.
  std::string StorePageUrl;
  std::string SupportMailAddress;

  void Start() override;
  void BackFrom(std::string name);
  void OnSettingsClick();
  void OnFeedbackClick();
  void OnGarageClick();
  void OpenSettingSec(std::string secname);
  void SetSections(bool isdisplay, bool iscontrol, bool issound, bool isprivacy, bool isaboutus, bool isreset);
  void SkipIntro();
  void TimeLineOnFrontCanvas();
  void QuitGame();
  void GiveFeedback();
  void OpenMail();
  void Gdpr(std::string RelevantOrIrrelevant);
  void PlayHorn();
  void UpdateCash();
  Routine LoadGameAssets();

  // The mail link OpenMail opens: "mailto:" + address + the subject "Player Feedback | Tumbleridge"
  // (percent-encoded) and an empty body.
  std::string FeedbackMailLink() const;

  // ======== Garage (gameplay_garage.cpp) ========
  Ref<GameObject> TruckUpgradePanel;
  std::vector<Ref<GameObject>> Trucks;  // one model per jeep; their number is the number of jeeps
  std::vector<bool> TrucksUnlockedOrNot;  // unlock states of the very first run
  std::vector<int> TruckUnlockedCashPrice;
  std::vector<float> TruckWeight, TruckSpeed, TruckTorque, TruckRpm, TruckFuelCapacity;
  Ref<Slider> TruckWeightSlider, TruckSpeedSlider, TruckTorqueSlider, TruckRpmSlider, TruckFuelCapacitySlider;
  Ref<Text> TruckWeightText, TruckSpeedText, TruckTorqueText, TruckRpmText, TruckFuelCapacityText;
  Ref<Text> CurrentTruckNmbrText;
  Ref<GameObject> SelectTruckObj, SelectedTruckObj, BuyWithCashObj;
  Ref<GameObject> NotEnoughCurrenyObj;
  Ref<Text> NotEnoughCurrencyText;
  int TruckShowing = 0;

  void TViewTrucks(int LeftOrRight);
  void TSelectThisTruck();
  void TPurchaseThisTruckWithCash();
  void TTakeScreenshotOfTruck();
  void TruckProperties();
  void NotEnoughCurrency(std::string message);
  // "JEEP # " and the jeep's number (index + 1).
  static std::string JeepLabel(int index);

  // ======== Job setup (gameplay_job_setup.cpp) ========
  // Trailer, start and destination panels, the job search, and the hand-over to the drive.
  // Locations are matched by object name: each location button and highlight bears its location's name.
  Ref<GameObject> TrailerSlectionPanel;
  Ref<GameObject> LocationPanel;
  Ref<GameObject> DestinationPanel;
  Ref<GameObject> VehiclesHolder;
  Ref<GameObject> TrailersHolder;
  std::vector<Ref<GameObject>> Trailers;  // element k shows trailer number k + 1
  // The trailer panel's caption and one name per trailer (an empty list leaves the caption alone).
  Ref<Text> TrailerNameText;
  std::vector<std::string> TrailerNames;
  Ref<GameObject> LocationSelectedBtn, DestinationSelectedBtn;
  std::vector<Ref<Button>> StartingLocationBtns, DestinationLocationBtns;
  // Destination highlights each have a child "StartOrFinishText" with a text.
  std::vector<Ref<GameObject>> StartingLocationHighlighting, DestinationLocationHighlighting;
  Ref<GameObject> SearchingJobPanel;
  Ref<GameObject> JobSearchObj;  // the job-search animation; enabling it starts a search
  Ref<GameObject> MainEnvirnment;  // the showroom, destroyed on the way into a drive
  // What the panels have picked so far; the process-wide job selections take them on confirming.
  int CurrentTrailer = 1;  // 1-based
  std::string StartingLocation = "None";
  std::string DestinationLocation = "None";

  void OnNextClick();
  void SelectTrailer(int leftright);
  void SelectTrailerAndGo();
  void SelectLocation(std::string _LocationName);
  void LocationSelected();
  void SelectDestination(std::string _DestinationName);
  void DestinationSelected();
  void LetsPlay();
  void BackToMain();
  Routine GoingInPlayModeCo();
  void ShowTrailerName();

  // ======== Settings (gameplay_settings.cpp) ========
  Ref<Text> GraphicsStateText, ShadowsStateText, AntiAliasingStateText, CameraFarText, EffectsText, ControlSideText;
  Ref<GameObject> GraphicsBg, ShadowsBg, AntiAliasingBg, CameraFarBg, EffectsBg, ControlSideBg;
  int CurrentGraphics = 1;
  int CurrentShadows = 1;
  int CurrentAntiAliasing = 4;
  int CurrentCameraFar = 1;
  int CurrentEffects = 1;
  int CurrentControlSide = 1;
  Ref<Button> ArrowsBtn, SteeringBtn, TiltBtn;
  Ref<GameObject> ArrowsSidesHolder, SteeringSidesHolder, TiltSidesHolder;
  AudioMixerGroup MasterAMG, MusicAMG, SfxAMG;
  Ref<Slider> MasterVolumeSlider, MusicVolumeSlider, SfxVolumeSlider;

  void ChangeGraphics(int LeftOrRight);
  void ChangeShadows(int LeftOrRight);
  void ChangeAntiAliasing(int LeftOrRight);
  void ChangeCameraFar(int LeftOrRight);
  void ChangeEffects(int LeftOrRight);
  void ChangeControlSide(int LeftOrRight);
  void SetVehicleControl(std::string control);
  void MasterVolume(float masterVolume);
  void MusicVolume(float musicVolume);
  void SfxVolume(float sfxVolume);
  void ResetSettings();
  void SetSettings();
  void SetGraphicsProfile();
  void SetControlSides();
  void SetControlBtns(bool arrows, bool steering, bool tilt);
  // Tints a row's tiles "Option (1)", "Option (2)", ...: the chosen one in
  // `chosen`, the others white.
  static void TintTiles(GameObject* tiles, int count, int chosenIndex, const Color& chosen);

  // ======== Rewards and ad breaks (gameplay_rewards.cpp) ========
  Ref<GameObject> RewardedOrNotPanel;
  Ref<Text> RewardedOrNotPanelTitleText, RewardedOrNotPanelDesText;
  std::vector<Ref<GameObject>> Eagles;
  Ref<GameObject> EagleBtn, EaglePopUp;
  Ref<Text> EagleRemainingAdsText;
  Ref<GameObject> EagleAdRewardedOrNotPanel;
  Ref<Text> EagleAdRewardedOrNotPanelText;
  Ref<AudioSource> EagleSfx;
  int hiddentap = 0;
  // Taps on the hidden target that pay its gift (a two-digit number), and the gift.
  int HiddenGoldTaps = 12;
  int HiddenGoldAmount = 150000;
  int FreeGoldAmount = 25;
  // Back moves since the last periodic break, for the whole process.
  static inline int miniadinterval = 0;

  void FreeCash();
  void AdForEagle();
  void EaglePopUpOnOff(bool OnOrOff);
  void HiddenGold();
  Routine FreeGoldRewardedOrNot(bool isrewarded);
  Routine EagleRewardedOrNotCo(bool result);
  Routine ShowInterCo();
  Routine ShowInterAdCo();
  // The offer text with R = remaining videos, and R in its two-digit form.
  static std::string EagleOfferText(int remaining);
  void ShowEagleState();

 private:
  void ShowBanner(int bannerindex);
  void HideBanner(int bannerindex);
  // Puts the garage display back on the saved current jeep (label, badge, properties).
  void ShowCurrentTruck();
};

}  // namespace tr
