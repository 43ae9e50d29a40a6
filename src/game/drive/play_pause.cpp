// PlayController's pause and resume, restart and leaving, and its link to the
// automatic ad breaks.
#include "game/ads/auto_ad.h"
#include "game/audio/audio_controller.h"
#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/state/game_controller.h"
#include "platform/vehicle.h"

namespace tr {

namespace {
using cockpit::Show;
using cockpit::Click;
}  // namespace

void PlayController::SetAutoAdStatus(std::string countdownstatus, bool resettimeornot) {
  if (!_autoAd) return;
  _autoAd->SetCountdownStatus(countdownstatus);
  if (resettimeornot) _autoAd->ResetAdTimer();
}

// The fuel is stored at the pause, so a job lost afterwards keeps it.
Routine PlayController::PauseCo() {
  SetAutoAdStatus("Stop", false);
  Show(PlayPanel, false);
  VehicleController* car = JeepController();
  if (car && car->engineRunning()) car->engineSoundStopped = true;
  Time::setTimeScale(0.0f);
  StoreFuel();
  Show(PausePanel, true);
  ChangeControlSide(0);
  co_return;
}

void PlayController::Resume() {
  Click();
  Show(PlayPanel, true);
  Show(PausePanel, false);
  Show(PauseJobDescriptionSection, true);
  Show(ControlSideSection, false);
  Time::setTimeScale(1.0f);
  VehicleController* car = JeepController();
  if (car && car->engineRunning()) car->engineSoundStopped = false;
  if (_autoAd) _autoAd->SetCountdownStatus("Start");
}

// The reloaded scene keeps the job: its start-up fills the job labels again.
void PlayController::IsRestarting() {
  Click();
  if (Environment) Destroy(Environment.get());
  if (MiniMapBase) Destroy(MiniMapBase.get());
  if (LoadingSlider) LoadingSlider->SetValue(10.0f);
  Show(LoadingPanel, true);
  GameController::IsRestarting = true;
  GoToScene(ActiveSceneName());
}

void PlayController::GoToScene(std::string SceneName) {
  Click();
  Show(LoadingPanel, true);
  Time::setTimeScale(1.0f);
  if (SceneName == "GamePlay") GameController::IsFromPlay = true;
  LoadScene(SceneName);
}

}  // namespace tr
