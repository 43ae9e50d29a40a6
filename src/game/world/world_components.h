// Small components of the world and the jeeps: exhaust smoke, the eagle
// companion's animation loop, a fixed layer, an upgrade's price, and the
// surfaces on which cargo must not land.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace tr {

// Smoke while the engine runs: 20 particles a system at throttle 0.35 and
// above, 2 below. Runs after every frame's updates.
class VehicleExhaust : public Component {
  TR_COMPONENT(VehicleExhaust, Component)
  std::vector<Ref<ParticleSystem>> SmokeParticle;
  Ref<VehicleController> carController;
  static constexpr float kThrottleForFullSmoke = 0.35f;
  void Awake() override;
  void LateUpdate() override;
};

// Cycles the eagle's animator through Idle1, Idle, Idle2 and Run (5, 5, 8 and
// 5 seconds of real time) for as long as the eagle is shown.
class EagleControllerHandler : public Component {
  TR_COMPONENT(EagleControllerHandler, Component)
  Ref<Animator> EagleAnimator;
  void Start() override;
  void OnEnable() override;
  void AnimTriggers(bool idle1, bool idle, bool idle2, bool run);
  Routine EagleAnimCo();

 private:
  bool started_ = false;
};

// Puts its object on layer 12 when it starts.
class SetLayer : public Component {
  TR_COMPONENT(SetLayer, Component)
  static constexpr int kLayer = 12;
  void Start() override;
};

// The price of an upgrade item placed in a scene, and whether a bill counts it.
class MyUpgradePrice : public Component {
  TR_COMPONENT(MyUpgradePrice, Component)
  int MyPrice = 0;
  std::string MyPriceStateForTotalBill = "NotAdded";
};

// On a surface cargo must not land on: the first cargo piece that hits it
// fails the job (the driving controller's OnGameOver), once per run.
class GameOver : public Component {
  TR_COMPONENT(GameOver, Component)
  void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace tr
