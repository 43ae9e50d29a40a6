// The controller's one reflection declaration. Its code lives in one file per
// concern (see the list at the top of gameplay_ui_controller.h); every field
// and operation the scene, the buttons, the animation events and the ad
// manager reach by name is listed here, grouped the same way.
#include "game/menu/gameplay_ui_controller.h"

namespace tr {

// Each quoted name is a lookup key: StartCoroutine("LoadGameAssets") and calls like it find their
// routine through this list. Renaming a member alone fails to compile here, but changing only the
// string compiles and breaks whatever looks it up. Methods called directly from C++, such as
// SetSections and ShowCurrentTruck, are left out.
TR_REFLECT(GamePlayUIController) {
  using C = GamePlayUIController;
  // ---- Start-up and navigation ----
  t.field("MedievelBg", &C::MedievelBg);
  t.field("SoftBg", &C::SoftBg);
  t.field("BgMusic", &C::BgMusic);
  t.field("LoadingPanel", &C::LoadingPanel);
  t.field("LoadingSlider", &C::LoadingSlider);
  t.field("MainScreenPanel", &C::MainScreenPanel);
  t.field("SettingsPanel", &C::SettingsPanel);
  t.field("FeedbackPanel", &C::FeedbackPanel);
  // UpdateCash writes the same total into each of these labels and skips empty entries, so a new
  // gold display only has to join the list.
  t.field("TotalCashText", &C::TotalCashText);
  t.field("DisplaySec", &C::DisplaySec);
  t.field("ControlSec", &C::ControlSec);
  t.field("SoundSec", &C::SoundSec);
  t.field("PrivacySec", &C::PrivacySec);
  t.field("AboutUsSec", &C::AboutUsSec);
  t.field("ResetSec", &C::ResetSec);
  // Each tab button pairs with the section of the same name; SetSections disables the open
  // section's button and enables the others.
  t.field("DisplaySecBtn", &C::DisplaySecBtn);
  t.field("ControlSecBtn", &C::ControlSecBtn);
  t.field("SoundSecBtn", &C::SoundSecBtn);
  t.field("PrivacySecBtn", &C::PrivacySecBtn);
  t.field("AboutUsSecBtn", &C::AboutUsSecBtn);
  t.field("ResetSecBtn", &C::ResetSecBtn);
  t.field("TimeLineObj", &C::TimeLineObj);
  t.field("FadeCanvas", &C::FadeCanvas);
  t.field("IntroTruck", &C::IntroTruck);
  // LoadGameAssets shows this five real seconds into an intro, except in the first-ever one.
  t.field("SkipIntroBtn", &C::SkipIntroBtn);
  t.field("Camera1", &C::Camera1);
  t.field("Camera2", &C::Camera2);
  t.field("RotateCamera", &C::RotateCamera);
  // These markers go off one at a time, in the order garage, settings, feedback; opening a screen
  // out of turn leaves its marker on.
  t.field("VehicleNoti", &C::VehicleNoti);
  t.field("SettingNoti", &C::SettingNoti);
  t.field("FeedbackNoti", &C::FeedbackNoti);
  t.field("HornsClips", &C::HornsClips);
  t.field("HornAudioSource", &C::HornAudioSource);
  // Holds the clip for the next press and may equal the number of clips between presses, since
  // PlayHorn checks the range only when it is about to play.
  t.field("CurrentHorn", &C::CurrentHorn);
  t.field("cpInterstitialAd", &C::cpInterstitialAd);
  t.field("StorePageUrl", &C::StorePageUrl);
  t.field("SupportMailAddress", &C::SupportMailAddress);
  t.op("BackFrom", &C::BackFrom);
  t.op("OnSettingsClick", &C::OnSettingsClick);
  t.op("OnFeedbackClick", &C::OnFeedbackClick);
  t.op("OnGarageClick", &C::OnGarageClick);
  t.op("OpenSettingSec", &C::OpenSettingSec);
  t.op("SkipIntro", &C::SkipIntro);
  // LoadGameAssets returns from an intro without opening the main screen, and the start-up code
  // calls neither this nor SkipIntro directly. Without these two entries an intro would have no
  // way to end in the menu.
  t.op("TimeLineOnFrontCanvas", &C::TimeLineOnFrontCanvas);
  t.op("QuitGame", &C::QuitGame);
  t.op("GiveFeedback", &C::GiveFeedback);
  t.op("OpenMail", &C::OpenMail);
  t.op("Gdpr", &C::Gdpr);
  t.op("PlayHorn", &C::PlayHorn);
  t.op("UpdateCash", &C::UpdateCash);
  t.routine("LoadGameAssets", &C::LoadGameAssets);

  // ---- Garage ----
  t.field("TruckUpgradePanel", &C::TruckUpgradePanel);
  // Shares its zero-based index with TruckFuelCapacity: both are read at TruckShowing. The number
  // of entries here is also the jeep count given to PopulateTrucksData.
  t.field("Trucks", &C::Trucks);
  t.field("TrucksUnlockedOrNot", &C::TrucksUnlockedOrNot);
  t.field("TruckUnlockedCashPrice", &C::TruckUnlockedCashPrice);
  t.field("TruckWeight", &C::TruckWeight);
  t.field("TruckSpeed", &C::TruckSpeed);
  t.field("TruckTorque", &C::TruckTorque);
  t.field("TruckRpm", &C::TruckRpm);
  // Start seeds the saved fuel from this list, so a jeep without an entry here gets no starting
  // fuel from it.
  t.field("TruckFuelCapacity", &C::TruckFuelCapacity);
  t.field("TruckWeightSlider", &C::TruckWeightSlider);
  t.field("TruckSpeedSlider", &C::TruckSpeedSlider);
  t.field("TruckTorqueSlider", &C::TruckTorqueSlider);
  t.field("TruckRpmSlider", &C::TruckRpmSlider);
  t.field("TruckFuelCapacitySlider", &C::TruckFuelCapacitySlider);
  t.field("TruckWeightText", &C::TruckWeightText);
  t.field("TruckSpeedText", &C::TruckSpeedText);
  t.field("TruckTorqueText", &C::TruckTorqueText);
  t.field("TruckRpmText", &C::TruckRpmText);
  t.field("TruckFuelCapacityText", &C::TruckFuelCapacityText);
  t.field("CurrentTruckNmbrText", &C::CurrentTruckNmbrText);
  t.field("SelectTruckObj", &C::SelectTruckObj);
  t.field("SelectedTruckObj", &C::SelectedTruckObj);
  t.field("BuyWithCashObj", &C::BuyWithCashObj);
  // The key keeps this spelling, while the name BackFrom takes for hiding the object is
  // NotEnoughCurrency; the two strings are not interchangeable.
  t.field("NotEnoughCurrenyObj", &C::NotEnoughCurrenyObj);
  t.field("NotEnoughCurrencyText", &C::NotEnoughCurrencyText);
  // The jeep on display, which while browsing can differ from the saved one until ShowCurrentTruck
  // resets it. It counts from 0 and JeepLabel adds 1, so index 2 reads as JEEP # 3.
  t.field("TruckShowing", &C::TruckShowing);
  t.op("TViewTrucks", &C::TViewTrucks);
  t.op("TSelectThisTruck", &C::TSelectThisTruck);
  t.op("TPurchaseThisTruckWithCash", &C::TPurchaseThisTruckWithCash);
  t.op("TTakeScreenshotOfTruck", &C::TTakeScreenshotOfTruck);

  // ---- Job setup ----
  t.field("TrailerSlectionPanel", &C::TrailerSlectionPanel);
  t.field("LocationPanel", &C::LocationPanel);
  t.field("DestinationPanel", &C::DestinationPanel);
  // Switched as a pair: Start and going back from the trailer panel both turn the vehicles on and
  // the trailers off.
  t.field("VehiclesHolder", &C::VehiclesHolder);
  t.field("TrailersHolder", &C::TrailersHolder);
  t.field("Trailers", &C::Trailers);
  t.field("TrailerNameText", &C::TrailerNameText);
  t.field("TrailerNames", &C::TrailerNames);
  t.field("LocationSelectedBtn", &C::LocationSelectedBtn);
  t.field("DestinationSelectedBtn", &C::DestinationSelectedBtn);
  t.field("StartingLocationBtns", &C::StartingLocationBtns);
  t.field("DestinationLocationBtns", &C::DestinationLocationBtns);
  t.field("StartingLocationHighlighting", &C::StartingLocationHighlighting);
  t.field("DestinationLocationHighlighting", &C::DestinationLocationHighlighting);
  t.field("SearchingJobPanel", &C::SearchingJobPanel);
  t.field("JobSearchObj", &C::JobSearchObj);
  t.field("MainEnvirnment", &C::MainEnvirnment);
  // Counts from 1 while Trailers counts from 0, so trailer 3 is Trailers[2]. The initial 1 fits
  // Start, which turns on Trailers[0].
  t.field("CurrentTrailer", &C::CurrentTrailer);
  // The panel's own pick. JobSearch reads GameController::StartingLocation instead, so a pick has
  // no effect on the search until it is confirmed there.
  t.field("StartingLocation", &C::StartingLocation);
  t.field("DestinationLocation", &C::DestinationLocation);
  t.op("OnNextClick", &C::OnNextClick);
  t.op("SelectTrailer", &C::SelectTrailer);
  t.op("SelectTrailerAndGo", &C::SelectTrailerAndGo);
  t.op("SelectLocation", &C::SelectLocation);
  t.op("LocationSelected", &C::LocationSelected);
  t.op("SelectDestination", &C::SelectDestination);
  t.op("DestinationSelected", &C::DestinationSelected);
  t.op("LetsPlay", &C::LetsPlay);
  t.op("BackToMain", &C::BackToMain);
  t.routine("GoingInPlayModeCo", &C::GoingInPlayModeCo);

  // ---- Settings ----
  t.field("GraphicsStateText", &C::GraphicsStateText);
  t.field("GraphicsBg", &C::GraphicsBg);
  t.field("CurrentGraphics", &C::CurrentGraphics);
  t.field("ShadowsStateText", &C::ShadowsStateText);
  t.field("ShadowsBg", &C::ShadowsBg);
  t.field("CurrentShadows", &C::CurrentShadows);
  t.field("AntiAliasingStateText", &C::AntiAliasingStateText);
  t.field("AntiAliasingBg", &C::AntiAliasingBg);
  t.field("CurrentAntiAliasing", &C::CurrentAntiAliasing);
  t.field("CameraFarText", &C::CameraFarText);
  t.field("CameraFarBg", &C::CameraFarBg);
  t.field("CurrentCameraFar", &C::CurrentCameraFar);
  t.field("EffectsText", &C::EffectsText);
  t.field("EffectsBg", &C::EffectsBg);
  t.field("CurrentEffects", &C::CurrentEffects);
  t.field("ControlSideText", &C::ControlSideText);
  t.field("ControlSideBg", &C::ControlSideBg);
  t.field("CurrentControlSide", &C::CurrentControlSide);
  t.field("ArrowsBtn", &C::ArrowsBtn);
  t.field("SteeringBtn", &C::SteeringBtn);
  t.field("TiltBtn", &C::TiltBtn);
  t.field("ArrowsSidesHolder", &C::ArrowsSidesHolder);
  t.field("SteeringSidesHolder", &C::SteeringSidesHolder);
  t.field("TiltSidesHolder", &C::TiltSidesHolder);
  t.field("MasterAMG", &C::MasterAMG);
  t.field("MusicAMG", &C::MusicAMG);
  t.field("SfxAMG", &C::SfxAMG);
  t.field("MasterVolumeSlider", &C::MasterVolumeSlider);
  t.field("MusicVolumeSlider", &C::MusicVolumeSlider);
  t.field("SfxVolumeSlider", &C::SfxVolumeSlider);
  t.op("ChangeGraphics", &C::ChangeGraphics);
  // LoadGameAssets calls this, ChangeAntiAliasing and ChangeCameraFar with 0, so 0 has to stay a
  // valid argument for them.
  t.op("ChangeShadows", &C::ChangeShadows);
  t.op("ChangeAntiAliasing", &C::ChangeAntiAliasing);
  t.op("ChangeCameraFar", &C::ChangeCameraFar);
  t.op("ChangeEffects", &C::ChangeEffects);
  t.op("ChangeControlSide", &C::ChangeControlSide);
  t.op("SetVehicleControl", &C::SetVehicleControl);
  t.op("MasterVolume", &C::MasterVolume);
  t.op("MusicVolume", &C::MusicVolume);
  t.op("SfxVolume", &C::SfxVolume);
  t.op("ResetSettings", &C::ResetSettings);

  // ---- Rewards and ad breaks ----
  t.field("RewardedOrNotPanel", &C::RewardedOrNotPanel);
  t.field("RewardedOrNotPanelTitleText", &C::RewardedOrNotPanelTitleText);
  t.field("RewardedOrNotPanelDesText", &C::RewardedOrNotPanelDesText);
  t.field("Eagles", &C::Eagles);
  t.field("EagleBtn", &C::EagleBtn);
  t.field("EaglePopUp", &C::EaglePopUp);
  t.field("EagleRemainingAdsText", &C::EagleRemainingAdsText);
  t.field("EagleAdRewardedOrNotPanel", &C::EagleAdRewardedOrNotPanel);
  t.field("EagleAdRewardedOrNotPanelText", &C::EagleAdRewardedOrNotPanelText);
  t.field("EagleSfx", &C::EagleSfx);
  t.field("hiddentap", &C::hiddentap);
  t.field("HiddenGoldTaps", &C::HiddenGoldTaps);
  t.field("HiddenGoldAmount", &C::HiddenGoldAmount);
  t.field("FreeGoldAmount", &C::FreeGoldAmount);
  t.op("FreeCash", &C::FreeCash);
  t.op("AdForEagle", &C::AdForEagle);
  t.op("EaglePopUpOnOff", &C::EaglePopUpOnOff);
  t.op("HiddenGold", &C::HiddenGold);
  // This routine and the next take a bool, so whoever starts them by name has to pass the result
  // along, unlike the two ad breaks below, which take nothing.
  t.routine("FreeGoldRewardedOrNot", &C::FreeGoldRewardedOrNot);
  t.routine("EagleRewardedOrNotCo", &C::EagleRewardedOrNotCo);
  // Started by both endings of the intro, whereas ShowInterAdCo is started by BackFrom for each
  // panel it leaves except the NotEnoughCurrency pop-up.
  t.routine("ShowInterCo", &C::ShowInterCo);
  t.routine("ShowInterAdCo", &C::ShowInterAdCo);
}

}  // namespace tr
