/*
 * Runs small scene behaviours from engine callbacks, with no component here calling another.
 * Exhaust smoke polls a vehicle controller found at Awake, the eagle's poses come from an endless
 * coroutine, and a cargo collision ends the run through the shared GameController flag and a
 * routine started by name on PlayController.
 */
#include "game/world/world_components.h"

#include "game/state/game_controller.h"

namespace tr {

TR_REFLECT(VehicleExhaust) {
  t.field("SmokeParticle", &VehicleExhaust::SmokeParticle);
  t.field("carController", &VehicleExhaust::carController);
}

void VehicleExhaust::Awake() { carController = gameObject()->GetComponentInParent<VehicleController>(); }

void VehicleExhaust::LateUpdate() {
  if (!carController) return;
  if (!carController->engineRunning()) {
    // The isPlaying checks here and below limit Stop and Play to systems whose state must change,
    // though this runs every frame.
    for (auto& p : SmokeParticle)
      if (p && p->isPlaying()) p->Stop();
    return;
  }
  for (auto& p : SmokeParticle)
    if (p && !p->isPlaying()) p->Play();
  const int most = carController->throttleInput >= kThrottleForFullSmoke ? 20 : 2;
  for (auto& p : SmokeParticle)
    if (p) p->MaxParticles = most;
}

TR_REFLECT(EagleControllerHandler) {
  t.field("EagleAnimator", &EagleControllerHandler::EagleAnimator);
  t.routine("EagleAnimCo", &EagleControllerHandler::EagleAnimCo);
}

void EagleControllerHandler::Start() {
  EagleAnimator = gameObject()->GetComponent<Animator>();
  // Set before the loop starts, so an OnEnable that comes before Start launches nothing and the
  // first showing gets one loop, not two.
  started_ = true;
  StartCoroutine("EagleAnimCo");
}

// Routines end when the object is hidden; shown again, the loop starts over.
void EagleControllerHandler::OnEnable() {
  if (started_) StartCoroutine("EagleAnimCo");
}

void EagleControllerHandler::AnimTriggers(bool idle1, bool idle, bool idle2, bool run) {
  if (!EagleAnimator) return;
  EagleAnimator->SetBool("Idle1", idle1);
  EagleAnimator->SetBool("Idle", idle);
  EagleAnimator->SetBool("Idle2", idle2);
  EagleAnimator->SetBool("Run", run);
}

// Each step sets one flag and clears the other three; a full cycle takes 5 + 5 + 8 + 5 = 23
// seconds.
Routine EagleControllerHandler::EagleAnimCo() {
  for (;;) {
    AnimTriggers(true, false, false, false);
    co_await WaitForSecondsRealtime{5.0f};
    AnimTriggers(false, true, false, false);
    co_await WaitForSecondsRealtime{5.0f};
    AnimTriggers(false, false, true, false);
    co_await WaitForSecondsRealtime{8.0f};
    AnimTriggers(false, false, false, true);
    co_await WaitForSecondsRealtime{5.0f};
  }
}

TR_REFLECT(SetLayer) {}
void SetLayer::Start() { gameObject()->setLayer(kLayer); }

TR_REFLECT(MyUpgradePrice) {
  t.field("MyPrice", &MyUpgradePrice::MyPrice);
  t.field("MyPriceStateForTotalBill", &MyUpgradePrice::MyPriceStateForTotalBill);
}

TR_REFLECT(GameOver) {}

void GameOver::OnCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject;
  if (!other || !(other->CompareTag("Cargo") || other->CompareTag("cargo"))) return;
  GameController* gc = GameController::Instance();
  if (!gc || gc->IsGameOver) return;
  // Raised before the search, so further cargo hits return above and OnGameOver is not started
  // twice.
  gc->IsGameOver = true;
  for (Component* c : AllComponents())
    if (c->type().name == "PlayController" && c->gameObject()->activeInHierarchy()) {
      c->StartCoroutine("OnGameOver");
      return;
    }
}

}  // namespace tr
