// The game's single point of contact with the ads SDK: passes the player's
// consent to the mediation networks, starts the SDK, keeps one banner view
// per placement and four full-screen slots loaded (a normal and a special
// interstitial, a normal and a special rewarded video), shows them on
// request and routes rewarded results to the screen that asked. It also owns
// the "an ad may appear" notice and the no-internet pop-up with its blocking
// check; both are children of the manager's own object, which is kept across
// scene loads, so they stay valid in every scene.
//
// How callers use it:
//   co_await ShowInterstitialAndWait(false);   // game/ads/interstitial_gate.h
//
//   AdsManager::Instance()->RewardedAdFor = "MainFreeCash";
//   AdsManager::Instance()->ShowRewardedVideoAd(true);
//   // later: GamePlayUIController's routine FreeGoldRewardedOrNot(bool) starts
//
//   AdsManager::Instance()->StartCoroutine("CheckInternetConnectionCo");
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/banner_ad.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace tr {

class AdsManager : public Component, public SingleInstance<AdsManager> {
  TR_COMPONENT(AdsManager, Component)

  // Who receives a rewarded result, by reward name: the routine (or operation)
  // of that name, taking the result as a flag, on the scene's component of
  // the receiver type.
  struct RewardRoute {
    std::string_view rewardName;
    std::string_view receiverType;
    std::string_view method;
    bool routine;  // started as a timed routine, else called directly
  };
  static std::span<const RewardRoute> RewardRoutes();
  // One line per route whose receiver type is not a registered component type,
  // or has no routine (operation) of that name taking a flag. The manager logs
  // them when it comes up, so a reward can never be lost without a word.
  static std::vector<std::string> CheckRewardRoutes(std::span<const RewardRoute> routes = RewardRoutes());

  // ---- Scene settings --------------------------------------------------------
  std::vector<BannerAd> bannerAd;  // placements, addressed by index; may be empty
  std::string InterstitialAdId;
  std::string InterstitialSpecialAdId;
  std::string RewardedAdId;
  std::string RewardedSpecialAdId;
  // Shown while an interstitial is about to show and while it is on screen.
  Ref<GameObject> AdMayAppearPanel;
  std::string PrivacyPolicyLink;
  // The no-internet pop-up; the consent scene switches it too.
  Ref<GameObject> NoInternetPopup;

  // ---- State -------------------------------------------------------------------
  // Reward name of the rewarded video being shown: "MainFreeCash",
  // "PlayFreeCash" or "Eagle" route the result; anything else drops it.
  // Callers set it before ShowRewardedVideoAd; the manager never clears it.
  std::string RewardedAdFor = "None";
  // Consecutive failed loads per slot (the reload back-off).
  int ReloadInterstitialAdAttempts = 0;
  int ReloadInterstitialSpecialAdAttempts = 0;
  // True once the last requested interstitial is over (closed, failed or skipped).
  bool IsMoveOn = false;
  int ReloadRewardedAdAttempts = 0;
  int ReloadRewardedSpecialAdAttempts = 0;

  // ---- Lifecycle ------------------------------------------------------------
  // Claims the single instance (a later copy destroys itself), keeps the
  // screen awake and has the SDK raise its events on the main thread.
  void Awake() override;

  // ---- Operations ---------------------------------------------------------
  // Consent to the three mediation networks, the request configuration,
  // then the SDK start; when that completes, LoadAdsCo. A later call passes
  // the consent again but does not start or load anything twice.
  void InitializeAdSdk(bool IsAdsPersonalizationAllowed);
  // Opens PrivacyPolicyLink in the system browser.
  void ShowPrivacyPolicy();

  // Shows placement `BannerIndex` (not without internet) and logs "Show <i>";
  // an index past the placements only logs.
  void ShowBanner(int BannerIndex);
  // Hides placement `BannerIndex` and logs "Hide <i>", internet or not.
  void HideBanner(int BannerIndex);
  // While the game's own full-screen panel covers the screen (the house ad),
  // the network's banners, which draw above the game, are hidden; when it
  // goes they come back as they were. ShowBanner and HideBanner in between
  // take effect then. Covers nest: the last UncoverBanners brings them back.
  void CoverBanners();
  void UncoverBanners();
  bool BannersCovered() const { return coverDepth_ > 0; }
  // Where the banners on show stand on a screen of `screen` pixels: one
  // rectangle each (x, y, width, height in pixels, origin bottom left), from
  // the placement's position and its view's laid-out size, loaded or still
  // loading. Banners hidden by a cover count: they come back.
  std::vector<Vec4> ShownBannerRects(Vec2 screen) const;

  // Shows an interstitial: the special slot when asked for and ready, else
  // the normal one; a normal request never uses the special slot. Callers
  // then wait until MoveOnAfterAd() is true, which it is at once when
  // nothing can be shown. A request made while another is still on screen
  // joins it.
  void ShowInterstitial(bool _isSpecialInterstitial);
  bool MoveOnAfterAd() const { return IsMoveOn; }

  // Shows a rewarded video (the special slot when asked for and ready, else
  // the normal one). The result goes by RewardedAdFor: false during the call
  // when nothing can be shown, else true from the SDK once the reward is
  // earned or false if the video fails to show; nothing if the viewer
  // closes it early.
  void ShowRewardedVideoAd(bool _isSpecialRewarded);

  // (Re)load one slot: the held ad is destroyed first, so a slot is never
  // ready while its next ad loads. Failed loads retry after 2^min(6, n)
  // seconds of real time for the n-th failure in a row.
  void LoadInterstitialAd();
  void LoadInterstitialSpecialAd();
  void LoadRewardedAd();
  void LoadRewardedSpecialAd();

  // Timed routine: while there is no internet the game is frozen (time
  // scale 0) behind NoInternetPopup; the time scale from before comes back
  // with the connection. It may be started on the manager or awaited in a
  // routine of any object; the freeze runs on the manager either way.
  Routine CheckInternetConnectionCo();

  // ---- Readiness and diagnostics ---------------------------------------------
  // A slot is ready when it holds an ad the SDK can show.
  bool IsInterstitialAdReadyToShow() const;
  bool IsInterstitialSpecialAdReadyToShow() const;
  bool IsRewardedAdReadyToShow() const;
  bool IsRewardedSpecialAdReadyToShow() const;
  // How often InitializeAdSdk ran, and the consent of its last call.
  int initializeCalls() const { return initializeCalls_; }
  bool personalizationAllowed() const { return personalizationAllowed_; }
  // Seconds until the pending delayed reload of a slot, if one is pending
  // (slots: 0 interstitial, 1 special interstitial, 2 rewarded, 3 special rewarded).
  std::optional<float> pendingReloadDelay(int slot) const;

 private:
  enum Slot { kInterstitial = 0, kInterstitialSpecial = 1, kRewarded = 2, kRewardedSpecial = 3, kSlotCount = 4 };

  bool IsInternetReachable() const;
  Routine LoadAdsCo();
  Routine InterstitialHandler(bool _isSpecialInterstitial);
  Routine NoInternetFreezeCo();
  void AfterAd();
  void RewardedVideoAdResult(bool result);

  void LoadSlot(Slot slot);
  void OnInterstitialLoaded(Slot slot, std::uint64_t generation, std::shared_ptr<InterstitialAd> ad,
                            const std::optional<LoadAdError>& error);
  void OnRewardedLoaded(Slot slot, std::uint64_t generation, std::shared_ptr<RewardedAd> ad,
                        const std::optional<LoadAdError>& error);
  // Whether a load of `slot` that came back is to be kept: not one that a
  // newer load of the slot overtook (the ad is destroyed) nor one that failed
  // (LoadFailed); LoadSucceeded for the rest.
  template <class Ad>
  bool KeepLoaded(Slot slot, std::uint64_t generation, const std::shared_ptr<Ad>& ad,
                  const std::optional<LoadAdError>& error);
  void LoadSucceeded(Slot slot);
  void LoadFailed(Slot slot);
  void CancelDelayedReload(Slot slot);
  Routine DelayedReloadCo(Slot slot, float seconds);
  int& Attempts(Slot slot);
  const std::string& AdUnitId(Slot slot) const;

  void RegisterInterstitialAdEventHandlers(InterstitialAd& ad);
  void RegisterInterstitialSpecialAdEventHandlers(InterstitialAd& ad);
  void RegisterRewardedAdEventHandlers(RewardedAd& ad);
  void RegisterRewardedSpecialAdEventHandlers(RewardedAd& ad);
  void RegisterInterstitialHandlers(InterstitialAd& ad, Slot slot);
  void RegisterRewardedHandlers(RewardedAd& ad, Slot slot);

  std::shared_ptr<InterstitialAd> interstitialAd;
  std::shared_ptr<InterstitialAd> interstitialSpecialAd;
  std::shared_ptr<RewardedAd> rewardedAd;
  std::shared_ptr<RewardedAd> rewardedSpecialAd;

  // Each load gets a number; a result for an older load of the same slot
  // (superseded by a newer one) is dropped.
  std::array<std::uint64_t, kSlotCount> loadGeneration_{};
  std::array<RoutineHandle, kSlotCount> delayedReload_{};
  std::array<double, kSlotCount> reloadDueAt_{};  // unscaled time

  bool sdkStarted_ = false;
  bool interstitialInProgress_ = false;
  RoutineHandle noInternetFreeze_;  // NoInternetFreezeCo while it runs
  int initializeCalls_ = 0;
  bool personalizationAllowed_ = false;
  int coverDepth_ = 0;
  std::vector<bool> showAfterCover_;  // by placement, while covered
};

}  // namespace tr
