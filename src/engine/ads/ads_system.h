#pragma once
// The ads SDK in the engine: a system that pumps the SDK once per frame with
// unscaled time and registers the `ads ...` script steps, and a component
// that sets the simulated ad network from scene data.
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"

namespace tr {

TR_ENUM(AdFill, "all", "none", "interstitial", "rewarded");
TR_ENUM(RewardOutcome, "earn", "close");

// One per engine. Booting an engine starts the SDK afresh and shutting it
// down drops everything still queued, so no event outlives the objects of
// the run that caused it. Events are delivered after the components' Update
// of each frame, in real time: they keep coming while the game is paused.
// A pointer release goes to the ads first (close button, clicks); the ads
// are laid out on the UI's screen size. The same ads tell the UI what covers
// a point for clicks that come from scripts and tests.
class AdsSystem final : public EngineSystem {
 public:
  AdsSystem();
  ~AdsSystem() override;
  void BeginFrame() override;
  void AfterUpdate() override;
  void AfterLateUpdate() override;

 private:
  int coverId_;
};

// Scene settings of the simulated ad network, applied when the component
// wakes up (and by its operation "Apply").
class SimulatedAdNetwork : public Component {
  TR_COMPONENT(SimulatedAdNetwork, Component)

  AdFill Fill = AdFill::All;
  float LoadLatency = 0.5f;
  bool ShowFails = false;
  RewardOutcome Reward = RewardOutcome::Earn;
  float AdDuration = 5.0f;
  bool ViewerClosesAds = true;
  // Ad unit ids that never fill, whatever Fill says.
  std::vector<std::string> NoFillAdUnits;

  void Awake() override;
  void Apply();
};


}  // namespace tr
