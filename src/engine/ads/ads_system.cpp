/*
 * Ties the simulated ad network to the engine's frame, pointer input and scene data. Each frame a
 * pointer release is offered to the ads first, SDK time advances after the update, and the UI's
 * screen size is copied over after the late update, so a tap is tested against the size stored in
 * an earlier frame. The component writes its fields into the same shared settings that the script
 * steps change, so the last writer wins.
 */
#include "engine/ads/ads_system.h"

#include <cmath>

#include "platform/input.h"
#include "platform/ui.h"

namespace tr {

AdsSystem::AdsSystem()
    : coverId_(Input::AddPointerCover([](Vec2 p) { return AdNetworkSimulator::CoverAt(p.x, p.y); })) {
  AdNetworkSimulator::Reset();
  RegisterScriptCommand("ads", [](const std::vector<std::string>& args) { return AdNetworkSimulator::ApplyCommand(args); });
}

AdsSystem::~AdsSystem() {
  Input::RemovePointerCover(coverId_);
  AdNetworkSimulator::Reset();
}

void AdsSystem::BeginFrame() {
  // A full-screen ad covers the game: its taps never reach the UI below.
  const bool covering = AdNetworkSimulator::IsFullScreenAdShowing();
  bool tookTap = false;
  if (Input::pointerUpThisFrame()) {
    const Vec2 p = Input::pointerPosition();
    tookTap = AdNetworkSimulator::Tap(p.x, p.y);
  }
  // covering was read before Tap, because Tap may close the ad; the release that closed it must
  // still be consumed.
  if (covering || tookTap) Input::ConsumePointer();
}

void AdsSystem::AfterUpdate() { MobileAds::Update(Time::unscaledDeltaTime()); }

void AdsSystem::AfterLateUpdate() {
  const Vec2 size = UiScreenSize();
  AdNetworkSimulator::SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
}

TR_SYSTEM(AdsSystem);

void SimulatedAdNetwork::Awake() { Apply(); }

void SimulatedAdNetwork::Apply() {
  // A negative or non-finite scene value falls back to the network's own default instead of being
  // clamped to zero.
  auto seconds = [](float v, double fallback) {
    return std::isfinite(v) && v >= 0.0f ? static_cast<double>(v) : fallback;
  };
  AdNetworkSettings& s = AdNetworkSimulator::Settings();
  const AdNetworkSettings defaults;
  s.fill = Fill;
  s.loadLatency = seconds(LoadLatency, defaults.loadLatency);
  s.showFails = ShowFails;
  s.reward = Reward;
  s.adDuration = seconds(AdDuration, defaults.adDuration);
  s.viewerClosesAds = ViewerClosesAds;
  // Cleared first so that ids removed from the list since the last Apply can fill again.
  s.unitFill.clear();
  for (const auto& id : NoFillAdUnits) s.unitFill[id] = false;
}

TR_REFLECT(SimulatedAdNetwork) {
  t.field("Fill", &SimulatedAdNetwork::Fill);
  t.field("LoadLatency", &SimulatedAdNetwork::LoadLatency);
  t.field("ShowFails", &SimulatedAdNetwork::ShowFails);
  t.field("Reward", &SimulatedAdNetwork::Reward);
  t.field("AdDuration", &SimulatedAdNetwork::AdDuration);
  t.field("ViewerClosesAds", &SimulatedAdNetwork::ViewerClosesAds);
  t.field("NoFillAdUnits", &SimulatedAdNetwork::NoFillAdUnits);
  t.op("Apply", &SimulatedAdNetwork::Apply);
}

}  // namespace tr
