// PlayController's gold label and job panels.
#include "game/drive/play_controller.h"
#include "game/state/game_controller.h"

namespace tr {

void PlayController::UpdateCash() {
  for (const Ref<Text>& label : TotalCashText) {
    if (!label) continue;
    GameController* gc = GameController::Instance();
    label->text = std::to_string(gc ? gc->GetTotalCash() : 0);
  }
}

// The job panels (title, reward, mode) belong to the job flow, which fills
// them here when a restarted run starts with the job chosen before.
void PlayController::FillJobDetails() {}

}  // namespace tr
