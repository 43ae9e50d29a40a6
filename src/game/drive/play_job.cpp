// PlayController's job flow: the route and finish point once the trailer is
// hitched, the cargo panel and the mode choice, the job labels, and the two
// ends of a job (payout at the finish, or game over when cargo is lost).
#include "game/ads/auto_ad.h"
#include "game/ads/interstitial_gate.h"
#include "game/audio/audio_controller.h"
#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicle_game.h"
#include "game/drive/vehicles_handler.h"
#include "game/services/firebase_manager.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "game/world/cargo.h"
#include "platform/device.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace tr {

namespace {
using cockpit::Show;
using cockpit::Click;
void SetText(const Ref<Text>& label, const std::string& value) {
  if (label) label->text = value;
}
// An empty slot in the list is passed over by SetText, so a label missing from the scene does not
// stop the others.
void SetTexts(const std::vector<Ref<Text>>& labels, const std::string& value) {
  for (const Ref<Text>& label : labels) SetText(label, value);
}
// The outline of the first two children of a job entry marks the chosen job.
void SetOutlines(JobDetail* entry, bool on) {
  if (!entry) return;
  Transform& t = entry->transform();
  // An entry with fewer than two children, or a child without an Outline, marks whatever it has.
  for (int i = 0; i < 2 && i < t.childCount(); ++i)
    if (auto* outline = t.GetChild(i)->gameObject()->GetComponent<Outline>()) outline->setEnabled(on);
}
}  // namespace

// The labels do not follow the balance by themselves, so this runs after a change of gold. Without
// a GameController they show 0.
void PlayController::UpdateCash() {
  for (const Ref<Text>& label : TotalCashText) {
    if (!label) continue;
    GameController* gc = GameController::Instance();
    label->text = std::to_string(gc ? gc->GetTotalCash() : 0);
  }
}

// Null when the handler, its jeep or the controller component is missing, so callers test the
// result. An inactive jeep is still returned.
VehicleController* PlayController::JeepController() const {
  GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr;
  return jeep ? jeep->GetComponent<VehicleController>() : nullptr;
}

// The level is kept under a key made from the current truck's number or name, so trucks with
// different values do not share one tank. PauseCo and OnJobCompleteCo call this; OnGameOver does
// not.
void PlayController::StoreFuel() {
  VehicleController* car = JeepController();
  GameController* gc = GameController::Instance();
  if (!car || !gc) return;
  Prefs().SetFloat(prefkey::VehicleFuel(gc->GetTruckData("CurrentTruck")), car->fuel);
}

// The first successful search is kept in vehicleCargoSetup; while nothing is found, each call
// searches again. SelectJobCargo and ChooseMode read the field directly and rely on OpenCargoPanel
// having filled it.
VehicleCargoSetup* PlayController::CargoSetup() {
  if (!vehicleCargoSetup) vehicleCargoSetup = FindObjectOfType<VehicleCargoSetup>();
  return vehicleCargoSetup.get();
}

// Switches only the Camera component. The tagged object stays active, so a later call can find it
// by its tag and switch the camera back on.
void PlayController::SetMainCameraEnabled(bool on) {
  if (GameObject* main = FindWithTag("MainCamera"))
    if (auto* camera = main->GetComponent<Camera>()) camera->setEnabled(on);
}

void PlayController::OnTrailerAttached() {
  // A start "A" and a destination "B" give "MiniMap/A/ToB", so the location names must match the
  // resource folders exactly.
  const std::string route = "MiniMap/" + GameController::StartingLocation + "/To" + GameController::DestinationLocation;
  if (GameObject* drawing = Instantiate(route)) {
    drawing->SetActive(true);
    if (drawing->transform().childCount() > 0) drawing->transform().GetChild(0)->gameObject()->SetActive(true);
  }
  // The parent has to be active as well, or the destination's group under it would stay hidden.
  if (FinishPoints) {
    FinishPoints->SetActive(true);
    if (GameObject* group = FinishPoints->FindChild(GameController::DestinationLocation)) group->SetActive(true);
  }
}

// The cargo-selection zone has stopped time and held the jeep. The ad-break
// countdown, frozen with the game, stops as for a pause, so its warning does
// not stand over the job list while the player chooses (the seconds left are
// kept; the confirm starts it again). During a break it is left to finish.
void PlayController::OpenCargoPanel() {
  const bool inBreak = _autoAd && _autoAd->AdBreakPanel && _autoAd->AdBreakPanel->activeSelf();
  // The flag records that the stop came from here. During a break it stays false, so ConfirmJob
  // sends no "Start" of its own; opening the panel twice stops the countdown once.
  if (_autoAd && !inBreak && !adCountdownHeldForChoice_) {
    SetAutoAdStatus("Stop", false);
    adCountdownHeldForChoice_ = true;
  }
  Show(JobCargoSelectionPanel, true);
  Show(PlayPanel, false);
  // The main camera goes off only when a cargo setup is there to take over the view; ChooseMode
  // swaps the two back.
  if (VehicleCargoSetup* cargo = CargoSetup()) {
    Show(cargo->CargoSelectionCamera, true);
    SetMainCameraEnabled(false);
  }
}

void PlayController::SelectJobCargo(int jobindex) {
  Click();
  const int count = static_cast<int>(jobDetails.size());
  // The old mark is cleared before the new index is stored, while CurrentJobIndex still names the
  // earlier entry. The range test covers an index that fits no entry.
  if (GameController::CurrentJobIndex >= 0 && GameController::CurrentJobIndex < count)
    SetOutlines(jobDetails[static_cast<size_t>(GameController::CurrentJobIndex)].get(), false);
  // With five entries, 0 to 4 pass. A bad index or an empty slot leaves the stored job and title
  // unchanged.
  if (jobindex < 0 || jobindex >= count || !jobDetails[static_cast<size_t>(jobindex)]) return;
  GameController::CurrentJobIndex = jobindex;
  JobDetail* entry = jobDetails[static_cast<size_t>(jobindex)].get();
  SetOutlines(entry, true);
  if (vehicleCargoSetup) vehicleCargoSetup->ShowCargo(CargoName(entry->cargoItems));
  // The title is read from the entry's own label; ConfirmJob reports it and FillJobDetails copies
  // it to the other panels.
  if (GameObject* title = entry->gameObject()->FindChild("JobDetails/JobText"))
    if (auto* text = title->GetComponent<Text>()) GameController::JobTitle = text->text;
  Show(LetsPlayBtn, true);
}

// Undoes the zone's hold: the body obeys physics again and time runs, already while the mode panel
// is open.
void PlayController::ConfirmJob() {
  if (VehicleController* car = JeepController())
    if (car->rigid()) car->rigid()->SetKinematic(false);
  Time::setTimeScale(1.0f);
  Click();
  Show(JobCargoSelectionPanel, false);
  Show(ModeSelectionPanel, true);
  // Sent only if OpenCargoPanel stopped the countdown; the false keeps the remaining seconds
  // instead of resetting the timer.
  if (adCountdownHeldForChoice_) {
    adCountdownHeldForChoice_ = false;
    SetAutoAdStatus("Start", false);
  }
  if (FirebaseManager* services = FirebaseManager::Instance()) services->JeepMostPlayedCargo(GameController::JobTitle);
}

void PlayController::ChooseMode(const char* mode) {
  Click();
  GameController::ToughOrEasyMode = mode;
  FillJobDetails();
  Show(ModeSelectionPanel, false);
  Show(PlayPanel, true);
  if (vehicleCargoSetup) {
    Show(vehicleCargoSetup->CargoSelectionCamera, false);
    SetMainCameraEnabled(true);
  }
}

// Serves both a fresh choice and a restart, where StartingCo calls it. It works from
// GameController's static values, which outlast the scene reload. The reward set here is the one
// OnJobCompleteCo pays; with no valid entry or cargo setup, only the pause button is shown.
void PlayController::FillJobDetails() {
  const int index = GameController::CurrentJobIndex;
  JobDetail* entry = index >= 0 && index < static_cast<int>(jobDetails.size()) ? jobDetails[static_cast<size_t>(index)].get() : nullptr;
  if (VehicleCargoSetup* cargo = CargoSetup(); cargo && entry) {
    cargo->SetupCargo(CargoName(entry->cargoItems));
    GameController::JobRewardAmount = entry->JobReward;
    SetTexts(JobTitleTexts, GameController::JobTitle);
    SetTexts(FromCountryTexts, GameController::StartingLocation);
    SetTexts(ToCountryTexts, GameController::DestinationLocation);
    SetTexts(RewardAmountText, std::to_string(GameController::JobRewardAmount));
  }
  Show(PauseBtn, true);
}

// Returns false for a name it does not handle, as OnViewBtnClick does, so the caller can tell
// whether the click was used.
bool PlayController::OnJobBtnClick(const std::string& name) {
  if (name == "OnPause") {
    StartCoroutine("PauseCo");
  } else if (name == "OnResume") {
    Resume();
  } else if (name == "Control") {
    Click();
    Show(ControlSideSection, true);
    Show(PauseJobDescriptionSection, false);
  } else if (name == "JobDetails") {
    Click();
    Show(ControlSideSection, false);
    Show(PauseJobDescriptionSection, true);
  } else if (name == "JobCargoSelectionPanel") {
    OpenCargoPanel();
  } else if (name == "LetsPlay") {
    ConfirmJob();
  } else if (name == "EasyMode") {
    ChooseMode("Easy");
  } else if (name == "ToughMode") {
    ChooseMode("Tough");
  } else if (name == "ModeSelectionPanel") {
    Click();
    Show(GameOverHolder, false);
    Show(GameOverModeSelection, true);
  } else if (name == "Easy" || name == "Tough") {
    // The mode is stored before the reload because the static value carries it into the new run.
    // "EasyMode" and "ToughMode" above continue the present run instead.
    GameController::ToughOrEasyMode = name;
    IsRestarting();
  } else if (name == "Feedback") {
    Click();
    if (!StorePageUrl.empty()) device::OpenUrl(StorePageUrl);
  } else if (name == "requestmorejobitems") {
    Click();
    if (!SupportMailAddress.empty())
      device::OpenUrl("mailto:" + SupportMailAddress + "?subject=Player%20Feedback%20%7C%20Tumbleridge&body=");
  } else {
    return false;
  }
  return true;
}

// All waits in real time: the sequence runs on while the game is frozen.
Routine PlayController::OnJobCompleteCo() {
  SetAutoAdStatus("Stop", false);
  StoreFuel();
  if (VehicleGame* engine = JeepGame()) engine->KillEngine();
  // A kinematic body is not moved by forces, so the jeep stays put through the ring, the ad and
  // the panels.
  if (VehicleController* car = JeepController()) {
    car->KillEngine();
    if (car->rigid()) car->rigid()->SetKinematic(true);
  }
  // For example, reward 100, checkpoints 20, bonus 30, missed checkpoints 10 and reckless driving
  // 15 give 100 + 20 + 30 - 10 - 15 = 125.
  TotalJobGold = GameController::JobRewardAmount + StoppedAtCheckPointReward + OnTimeBonus - NotStoppedAtCheckPointReward -
                 RecklessDeduction;
  // Saved before any wait: leaving during the ring or the ad keeps the payout.
  if (GameController* gc = GameController::Instance()) gc->SetTotalCash(gc->GetTotalCash() + TotalJobGold);
  SetText(GoldRewardedText, std::to_string(StoppedAtCheckPointReward + GameController::JobRewardAmount));
  SetText(RecklessDeductionText, std::to_string(RecklessDeduction));
  SetText(OnTimeBonusText, std::to_string(OnTimeBonus));
  SetText(TotalJobGoldText, std::to_string(TotalJobGold));
  Show(PlayPanel, false);
  Ref<Image> ring = ParkingImage;
  // While enabled and active, the ring also tells OnGameOver that a completion is running.
  if (ring) {
    ring->gameObject()->SetActive(true);
    ring->setEnabled(true);
    // An empty ring takes about 100 steps of 0.01. It is tested again after each wait, since it
    // may be destroyed meanwhile.
    while (ring && ring->FillAmount < 1.0f) {
      co_await WaitForSecondsRealtime{0.0001f};
      if (ring) ring->FillAmount += 0.01f;
    }
    co_await WaitForSecondsRealtime{1.0f};
    if (ring) ring->setEnabled(false);
  }
  Show(LoadingPanel, true);
  if (FirebaseManager* services = FirebaseManager::Instance()) services->JeepLevelCompleted();
  co_await WaitForSecondsRealtime{0.5f};
  // The routine resumes only when the ad step has ended, so the result panel does not open before
  // it.
  co_await ShowInterstitialAndWait(true);
  co_await WaitForSecondsRealtime{1.5f};
  Show(CompletePanel, true);
  Show(LoadingPanel, false);
  SetText(GoldRewardedText, std::to_string(GameController::JobRewardAmount));
  // Both deductions share one label: 15 and 10 read "-25".
  SetText(RecklessDeductionText, "-" + std::to_string(RecklessDeduction + NotStoppedAtCheckPointReward));
  SetText(OnTimeBonusText, std::to_string(OnTimeBonus));
  SetText(TotalJobGoldText, std::to_string(TotalJobGold));
  UpdateCash();
}

// Nothing is saved and no gold is taken; a completion already running wins.
Routine PlayController::OnGameOver() {
  SetAutoAdStatus("Stop", false);
  if (ParkingImage && ParkingImage->enabled() && ParkingImage->gameObject()->activeInHierarchy()) co_return;
  Show(PlayPanel, false);
  co_await WaitForSecondsRealtime{1.0f};
  Show(LoadingPanel, true);
  if (FirebaseManager* services = FirebaseManager::Instance()) services->JeepLevelFailed();
  co_await WaitForSecondsRealtime{0.1f};
  co_await ShowInterstitialAndWait(true);
  co_await WaitForSecondsRealtime{1.5f};
  Show(LoadingPanel, false);
  Show(GameOverPanel, true);
}

}  // namespace tr
