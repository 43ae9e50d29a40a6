#include "game/drive/play_controller.h"

#include "game/ads/ads_manager.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/game_controller.h"
#include "game/world/cargo.h"
#include "game/world/minimap.h"
#include "game/ads/auto_ad.h"

namespace tr {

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
  t.field("CurrentControlSide", &PlayController::CurrentControlSide);
  t.field("SideMirrorState", &PlayController::SideMirrorState);
  t.field("LightState", &PlayController::LightState);
  t.field("Trailer", &PlayController::Trailer);
  t.field("ProgressShown", &PlayController::ProgressShown);
  t.field("FuelSlider", &PlayController::FuelSlider);
  t.field("EngineRPMSlider", &PlayController::EngineRPMSlider);
  t.field("TotalCashText", &PlayController::TotalCashText);
  t.field("ControlSideText", &PlayController::ControlSideText);
  t.field("LeftControls", &PlayController::LeftControls);
  t.field("RightControls", &PlayController::RightControls);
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
  t.op("ChangeControlSide", &PlayController::ChangeControlSide);
  t.op("UpdateCash", &PlayController::UpdateCash);
  t.op("FillJobDetails", &PlayController::FillJobDetails);
  t.op("MiniMapNearOrFarSwitch", &PlayController::MiniMapNearOrFarSwitch);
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
  Time::setTimeScale(1.0f);
  StartCoroutine("StartingCo");
}

void PlayController::Start() {
  if (GameController* gc = GameController::Instance()) gc->IsGameOver = false;
  if (DriveText) DriveText->color = Color(1, 0, 0, 1);
  if (ReverseText) ReverseText->color = Color(1, 1, 1, 1);
  if (CameraNumberText) CameraNumberText->text = std::to_string(CameraNumber) + "/7";
}

}  // namespace tr
