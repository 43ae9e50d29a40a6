#pragma once
// The ads SDK's process-wide state, shared by the SDK calls and the
// simulated network. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ads.h"

namespace tr::ads_detail {

struct BannerCore {
  BannerView* owner = nullptr;  // null once destroyed
  std::string adUnitId;
  AdSize size;
  AdPosition position = AdPosition::Top;
  bool visible = true;
  bool loaded = false;
  bool destroyed = false;
  std::uint64_t loadToken = 0;  // the newest LoadAd; older results are dropped
};

struct PendingEvent {
  double due = 0.0;
  std::uint64_t seq = 0;
  std::function<void()> fire;
};

// The full-screen ad on screen.
struct Showing {
  std::shared_ptr<FullScreenAd> ad;  // kept alive while on screen
  double elapsed = 0.0;
  bool rewardEarned = false;
  std::function<void(const AdReward&)> onReward;
};

struct Sdk {
  double now = 0.0;
  std::uint64_t seq = 0;
  std::uint64_t epoch = 0;          // bumped by Reset; older callbacks are dropped
  std::uint64_t nextAdId = 0;
  std::uint64_t firstLiveAdId = 1;  // ads created before the last Reset are dead
  std::vector<PendingEvent> queue;

  AdConsentRecord consent;
  RequestConfiguration config;
  bool raiseOnMainThread = false;
  bool initialized = false;

  AdNetworkSettings settings;
  int screenWidth = 1280;
  int screenHeight = 720;

  std::vector<std::shared_ptr<BannerCore>> banners;  // live views in creation order
  std::optional<Showing> showing;
  std::vector<AdLoadRecord> loads;

  void Post(double delay, std::function<void()> fire);
  void AdvanceShowing(double dt);
  void CloseShowing();
  void Deliver();
  void Layout(int& width, int& height, const AdSize& size) const;
  AdRect BannerRect(const BannerCore& banner) const;
  AdRect CloseButtonRect() const;
  void Reset();
};

Sdk& State();

}  // namespace tr::ads_detail
