/*
 * Registers the driving controller's fields, operations and coroutines by name and gives it its
 * first state. Awake asks for two banners, sets normal game speed and launches StartingCo by its
 * registered name; Start clears the game-over flag and writes the first gear colours and camera
 * number. Button names then go through OnBtnClick, and the cockpit, layout, job, fuel and view
 * code share the fields listed here.
 */
#include "game/drive/play_controller.h"

#include "game/ads/ads_manager.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/game_controller.h"
#include "game/world/cargo.h"
#include "game/world/minimap.h"
#include "game/ads/auto_ad.h"

namespace tr {

// The strings are not tied to the member names by the language, and calls such as
// StopCoroutine("ReverseLightCo") repeat them, so a half-finished rename still compiles.
TR_REFLECT(PlayController) {
  t.field("Environment", &PlayController::Environment);
  t.field("MiniMapBase", &PlayController::MiniMapBase);
  t.field("_GamePlayVehiclesHandler", &PlayController::_GamePlayVehiclesHandler);
  t.field("LoadingPanel", &PlayController::LoadingPanel);
  t.field("LoadingSlider", &PlayController::LoadingSlider);
  t.field("PlayPanel", &PlayController::PlayPanel);
  t.field("steeringWheelController", &PlayController::steeringWheelController);
  t.field("CargoTrailerPositions", &PlayController::CargoTrailerPositions);
  t.field("RefillAmountText", &PlayController::RefillAmountText);
  t.field("ReFillFuelTankAmount", &PlayController::ReFillFuelTankAmount);
  t.field("OnTimeBonus", &PlayController::OnTimeBonus);
  t.field("MiniMapBigLocations", &PlayController::MiniMapBigLocations);
  t.field("Camera360", &PlayController::Camera360);
  t.field("DriveText", &PlayController::DriveText);
  t.field("ReverseText", &PlayController::ReverseText);
  t.field("CameraNumber", &PlayController::CameraNumber);
  t.field("CameraNumberText", &PlayController::CameraNumberText);
  // 1 is left and 2 is right. ChangeControlSide adds its step and wraps only 0 to 2 and 3 to 1, so
  // a step must stay between -1 and 1: from 2, a step of 1 gives 3 and so 1.
  t.field("CurrentControlSide", &PlayController::CurrentControlSide);
  t.field("SideMirrorState", &PlayController::SideMirrorState);
  t.field("LightState", &PlayController::LightState);
  t.field("Trailer", &PlayController::Trailer);
  t.field("ProgressShown", &PlayController::ProgressShown);
  t.field("FuelSlider", &PlayController::FuelSlider);
  t.field("EngineRPMSlider", &PlayController::EngineRPMSlider);
  t.field("TotalCashText", &PlayController::TotalCashText);
  t.field("ControlSideText", &PlayController::ControlSideText);
  t.field("ArrowsBtn", &PlayController::ArrowsBtn);
  t.field("SteeringBtn", &PlayController::SteeringBtn);
  t.field("TiltBtn", &PlayController::TiltBtn);
  t.field("MiniMapBig", &PlayController::MiniMapBig);
  t.field("FuelRefilledOrNOtText", &PlayController::FuelRefilledOrNOtText);
  t.field("FuelRefilledOrNot", &PlayController::FuelRefilledOrNot);
  t.field("FuelPopUp", &PlayController::FuelPopUp);
  t.field("FuelPopUpCloseBtn", &PlayController::FuelPopUpCloseBtn);
  t.field("jobDetails", &PlayController::jobDetails);
  t.field("JobCargoSelectionPanel", &PlayController::JobCargoSelectionPanel);
  t.field("ModeSelectionPanel", &PlayController::ModeSelectionPanel);
  t.field("LetsPlayBtn", &PlayController::LetsPlayBtn);
  t.field("PausePanel", &PlayController::PausePanel);
  t.field("PauseBtn", &PlayController::PauseBtn);
  t.field("ControlSideSection", &PlayController::ControlSideSection);
  t.field("PauseJobDescriptionSection", &PlayController::PauseJobDescriptionSection);
  t.field("CompletePanel", &PlayController::CompletePanel);
  t.field("GameOverPanel", &PlayController::GameOverPanel);
  t.field("GameOverHolder", &PlayController::GameOverHolder);
  t.field("GameOverModeSelection", &PlayController::GameOverModeSelection);
  t.field("JobTitleTexts", &PlayController::JobTitleTexts);
  t.field("FromCountryTexts", &PlayController::FromCountryTexts);
  t.field("ToCountryTexts", &PlayController::ToCountryTexts);
  t.field("RewardAmountText", &PlayController::RewardAmountText);
  t.field("GoldRewardedText", &PlayController::GoldRewardedText);
  t.field("RecklessDeductionText", &PlayController::RecklessDeductionText);
  t.field("OnTimeBonusText", &PlayController::OnTimeBonusText);
  t.field("TotalJobGoldText", &PlayController::TotalJobGoldText);
  t.field("RecklessDeduction", &PlayController::RecklessDeduction);
  t.field("StoppedAtCheckPointReward", &PlayController::StoppedAtCheckPointReward);
  t.field("NotStoppedAtCheckPointReward", &PlayController::NotStoppedAtCheckPointReward);
  t.field("TotalJobGold", &PlayController::TotalJobGold);
  t.field("ParkingImage", &PlayController::ParkingImage);
  t.field("FinishPoints", &PlayController::FinishPoints);
  t.field("vehicleCargoSetup", &PlayController::vehicleCargoSetup);
  t.field("_autoAd", &PlayController::_autoAd);
  t.field("miniMapFollower", &PlayController::miniMapFollower);
  t.field("StorePageUrl", &PlayController::StorePageUrl);
  t.field("SupportMailAddress", &PlayController::SupportMailAddress);
  t.field("FuelImage", &PlayController::FuelImage);
  t.field("IsFuelPopUpCoCalled", &PlayController::IsFuelPopUpCoCalled);
  // cockpit controls
  t.field("EngineOn", &PlayController::EngineOn);
  t.field("EngineOff", &PlayController::EngineOff);
  t.field("EngineArrowIndicator", &PlayController::EngineArrowIndicator);
  // While false, the gas pedal shows the engine hint, but only if the jeep's fuel is not exactly
  // 0; while true, it closes an open fuel pop-up instead.
  t.field("isEngineRunning", &PlayController::isEngineRunning);
  t.field("GearSlider", &PlayController::GearSlider);
  // UpdateCockpit shows the rounded absolute speed, so reversing at -12.6 reads 13, and assigns
  // the text only when the digits change.
  t.field("SpeedometerText", &PlayController::SpeedometerText);
  t.field("IsSeatBeltFastened", &PlayController::IsSeatBeltFastened);
  t.field("IsCheckingSeatBelt", &PlayController::IsCheckingSeatBelt);
  t.field("SeatbeltImage", &PlayController::SeatbeltImage);
  t.field("SeatBeltAudioSource", &PlayController::SeatBeltAudioSource);
  t.field("SeatBeltWarning", &PlayController::SeatBeltWarning);
  t.field("SeatBeltFastened", &PlayController::SeatBeltFastened);
  t.field("LightOff", &PlayController::LightOff);
  t.field("LightLowBeam", &PlayController::LightLowBeam);
  t.field("LightHighBeam", &PlayController::LightHighBeam);
  t.field("HornClips", &PlayController::HornClips);
  t.field("HornAudioSource", &PlayController::HornAudioSource);
  t.field("IndicatorAudioSource", &PlayController::IndicatorAudioSource);
  t.field("HandBrakeClip", &PlayController::HandBrakeClip);
  t.field("HandBrakePressureClip", &PlayController::HandBrakePressureClip);
  t.field("TruckBrakeAudioSource", &PlayController::TruckBrakeAudioSource);
  t.field("SpeedChangeHolder", &PlayController::SpeedChangeHolder);
  t.field("TruckMaxSpeedText", &PlayController::TruckMaxSpeedText);
  t.field("SpeedIcon", &PlayController::SpeedIcon);
  t.field("SpeedText", &PlayController::SpeedText);
  t.field("MaxSpeedStep", &PlayController::MaxSpeedStep);
  t.field("ControlSideBg", &PlayController::ControlSideBg);
  // SetControlSides activates just the holder whose kind equals Input::mode() and, within the
  // holders, the child for the stored side. A stored value other than "Left" shows the right-hand
  // set.
  t.field("ArrowsSidesHolder", &PlayController::ArrowsSidesHolder);
  t.field("SteeringSidesHolder", &PlayController::SteeringSidesHolder);
  t.field("TiltSidesHolder", &PlayController::TiltSidesHolder);
  // The five controls get their table places with the banner lift on top. A covering banner 90
  // high on screen at a canvas scale of 1.5 gives a lift of 60 units. SetControlBtnsPositions
  // takes the 60 off before applying the table and adds it again afterwards; tilt layouts give the
  // arrows and the wheel no position, so without the subtraction they would climb another 60 at
  // each call.
  t.field("Gas", &PlayController::Gas);
  t.field("Handbrake", &PlayController::Handbrake);
  t.field("LeftArrow", &PlayController::LeftArrow);
  t.field("RightArrow", &PlayController::RightArrow);
  t.field("Steering", &PlayController::Steering);
  t.op("OnGasPressedCheckIsEngineStart", &PlayController::OnGasPressedCheckIsEngineStart);
  t.op("OnHandBrakeDown", &PlayController::OnHandBrakeDown);
  t.op("OnHandBrakeUp", &PlayController::OnHandBrakeUp);
  t.op("ChangeTruckSpeed", &PlayController::ChangeTruckSpeed);
  // Sets the input mode before laying out, because SetControlSides and SetControlBtnsPositions
  // read Input::mode(). A name with no mode changes neither the mode nor the stored preference.
  t.op("SetVehicleControl", &PlayController::SetVehicleControl);
  t.op("SetControlSides", &PlayController::SetControlSides);
  t.op("SetControlBtnsPositions", &PlayController::SetControlBtnsPositions);
  t.routine("ApplyBreakCo", &PlayController::ApplyBreakCo);
  t.routine("FastenSeatBeltCo", &PlayController::FastenSeatBeltCo);
  t.routine("SeatBeltBlinking", &PlayController::SeatBeltBlinking);
  // Loops without end, lights on for 0.5 s and off for 0.5 s, until stopped. Drive stops it first
  // and then hides the lights, as the stop may catch them lit.
  t.routine("ReverseLightCo", &PlayController::ReverseLightCo);
  t.routine("StartingCo", &PlayController::StartingCo);
  t.routine("OnJobCompleteCo", &PlayController::OnJobCompleteCo);
  t.routine("OnGameOver", &PlayController::OnGameOver);
  t.routine("PauseCo", &PlayController::PauseCo);
  t.op("SelectJobCargo", &PlayController::SelectJobCargo);
  t.op("OnTrailerAttached", &PlayController::OnTrailerAttached);
  t.op("IsRestarting", &PlayController::IsRestarting);
  t.op("GoToScene", &PlayController::GoToScene);
  t.op("FreeGoldRewardedOrNot", &PlayController::FreeGoldRewardedOrNot);
  t.routine("FuelRefilledOrNotCo", &PlayController::FuelRefilledOrNotCo);
  t.routine("FuelWarningCo", &PlayController::FuelWarningCo);
  t.routine("FuelPopUpCo", &PlayController::FuelPopUpCo);
  t.op("OpenFuelStation", &PlayController::OpenFuelStation);
  t.op("CloseFuelPopUp", &PlayController::CloseFuelPopUp);
  // Writes the side to the preferences before the two layout calls, which read it from there and
  // not from CurrentControlSide.
  t.op("ChangeControlSide", &PlayController::ChangeControlSide);
  t.op("UpdateCash", &PlayController::UpdateCash);
  t.op("FillJobDetails", &PlayController::FillJobDetails);
  t.op("MiniMapNearOrFarSwitch", &PlayController::MiniMapNearOrFarSwitch);
  // Offers the name to the job, cockpit and view handlers in that order; the first to return true
  // ends the search, so a name claimed by two reaches only the earlier one. A name that nothing
  // matches is ignored.
  t.op("OnBtnClick", &PlayController::OnBtnClick);
  t.field("SideMirrorLeft", &PlayController::SideMirrorLeft);
  t.field("SideMirrorRight", &PlayController::SideMirrorRight);
  t.field("WeatherMale", &PlayController::WeatherMale);
  t.field("WeatherAudioSource", &PlayController::WeatherAudioSource);
  t.field("WeatherPopUp", &PlayController::WeatherPopUp);
  t.op("FixedCamera", &PlayController::FixedCamera);
  t.op("WeatherPopUpF", &PlayController::WeatherPopUpF);
  t.op("OffCamera360icon", &PlayController::OffCamera360icon);
}

void PlayController::Awake() {
  if (AdsManager* ads = AdsManager::Instance()) {
    ads->ShowBanner(0);
    ads->ShowBanner(1);
  }
  // Comes before the coroutine so that start-up begins at normal speed whatever scale was in
  // force.
  Time::setTimeScale(1.0f);
  StartCoroutine("StartingCo");
}

void PlayController::Start() {
  // The flag belongs to the GameController and not to this component, so a value left by an
  // earlier run has to be cleared here.
  if (GameController* gc = GameController::Instance()) gc->IsGameOver = false;
  if (DriveText) DriveText->color = Color(1, 0, 0, 1);
  if (ReverseText) ReverseText->color = Color(1, 1, 1, 1);
  // With the default CameraNumber of 1 this reads "1/7"; the 7 is a literal and has to follow the
  // number of camera positions.
  if (CameraNumberText) CameraNumberText->text = std::to_string(CameraNumber) + "/7";
}

}  // namespace tr
