#pragma once
// A whole job in "PlayMode" driven by the autopilot: the legs to the trailer,
// into the cargo zone and to the finish bay, the cargo and mode picked by
// clicking the panels as a player does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drive/playmode_fixture.h"
#include "game/drive/autopilot.h"
#include "game/state/game_controller.h"

namespace tr::testing {

class AutopilotTest : public PlayModeTest {
 protected:
  Autopilot* Pilot() {
    Autopilot* p = FindObjectOfType<Autopilot>();
    return p ? p : GameObject::Create("Autopilot")->AddComponent<Autopilot>();
  }
  // Drives one leg; "" when the jeep arrived, else the reason.
  std::string DriveLeg(Autopilot::Leg leg, double maxSeconds = 900.0) {
    Autopilot* p = Pilot();
    p->Trace = std::getenv("TR_AUTOPILOT_TRACE") != nullptr;
    std::string error;
    if (!p->Begin(leg, &error)) return error;
    for (int i = 0; i < static_cast<int>(maxSeconds * kFps) && p->status() == Autopilot::Status::Driving; ++i)
      Frames(1, 1.0 / kFps);
    if (p->status() == Autopilot::Status::Arrived) return "";
    if (p->status() == Autopilot::Status::Failed) return p->failure();
    return "still driving after " + std::to_string(maxSeconds) + " s";
  }
  // Job `job` on the cargo panel and the mode, by their buttons.
  bool PickJob(int job, const std::string& mode) {
    return Click("Canvas/JobCargoSelectionPanel/Jobs/Job" + std::to_string(job)) && Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn") &&
           Click("Canvas/ModeSelectionPanel/" + mode + "Mode");
  }
  int Gold() { return GameController::Instance()->GetTotalCash(); }
};

}  // namespace tr::testing
