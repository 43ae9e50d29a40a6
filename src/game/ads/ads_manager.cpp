/*
 * Loads, shows and reloads full-screen ads in four slots (interstitial and rewarded, each plain
 * and special), along with a list of banners. InitializeAdSdk() passes on consent and starts the
 * SDK once, whose callback runs LoadAdsCo() to fill everything. Each slot then keeps itself
 * filled: a closed or failed ad triggers a new load, and a failed load is retried after a growing
 * delay. Rewarded results go by name to a game component through kRewardRoutes. The code also
 * hides banners under covering screens and freezes the game while there is no internet.
 */
#include "game/ads/ads_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"

namespace tr {

// The names are used at run time: kLoadOperation and the StartCoroutine calls with a string look
// up operations and routines by them, so a rename here has to be made there too.
TR_REFLECT(AdsManager) {
  t.field("bannerAd", &AdsManager::bannerAd);
  t.field("InterstitialAdId", &AdsManager::InterstitialAdId);
  t.field("InterstitialSpecialAdId", &AdsManager::InterstitialSpecialAdId);
  t.field("RewardedAdId", &AdsManager::RewardedAdId);
  t.field("RewardedSpecialAdId", &AdsManager::RewardedSpecialAdId);
  t.field("AdMayAppearPanel", &AdsManager::AdMayAppearPanel);
  t.field("PrivacyPolicyLink", &AdsManager::PrivacyPolicyLink);
  t.field("NoInternetPopup", &AdsManager::NoInternetPopup);
  t.field("RewardedAdFor", &AdsManager::RewardedAdFor);
  t.field("ReloadInterstitialAdAttempts", &AdsManager::ReloadInterstitialAdAttempts);
  t.field("ReloadInterstitialSpecialAdAttempts", &AdsManager::ReloadInterstitialSpecialAdAttempts);
  t.field("IsMoveOn", &AdsManager::IsMoveOn);
  t.field("ReloadRewardedAdAttempts", &AdsManager::ReloadRewardedAdAttempts);
  t.field("ReloadRewardedSpecialAdAttempts", &AdsManager::ReloadRewardedSpecialAdAttempts);
  t.op("InitializeAdSdk", &AdsManager::InitializeAdSdk);
  t.op("ShowPrivacyPolicy", &AdsManager::ShowPrivacyPolicy);
  t.op("ShowBanner", &AdsManager::ShowBanner);
  t.op("HideBanner", &AdsManager::HideBanner);
  t.op("ShowInterstitial", &AdsManager::ShowInterstitial);
  t.op("ShowRewardedVideoAd", &AdsManager::ShowRewardedVideoAd);
  t.op("LoadInterstitialAd", &AdsManager::LoadInterstitialAd);
  t.op("LoadInterstitialSpecialAd", &AdsManager::LoadInterstitialSpecialAd);
  t.op("LoadRewardedAd", &AdsManager::LoadRewardedAd);
  t.op("LoadRewardedSpecialAd", &AdsManager::LoadRewardedSpecialAd);
  t.routine("CheckInternetConnectionCo", &AdsManager::CheckInternetConnectionCo);
  t.routine("LoadAdsCo", &AdsManager::LoadAdsCo);
  t.routine("InterstitialHandler", &AdsManager::InterstitialHandler);
}

namespace {

// Indexed by Slot in DelayedReloadCo(), so the order must follow the enum.
constexpr const char* kLoadOperation[] = {"LoadInterstitialAd", "LoadInterstitialSpecialAd", "LoadRewardedAd",
                                          "LoadRewardedSpecialAd"};

// Each row gives the reward name, the receiving component type, its method, and whether that is a
// routine (true) or a plain operation (false). "PlayFreeCash" calls an operation on
// PlayController, while "MainFreeCash" starts a routine of the same name on GamePlayUIController.
constexpr AdsManager::RewardRoute kRewardRoutes[] = {
    {"MainFreeCash", "GamePlayUIController", "FreeGoldRewardedOrNot", true},
    {"PlayFreeCash", "PlayController", "FreeGoldRewardedOrNot", false},
    {"Eagle", "GamePlayUIController", "EagleRewardedOrNotCo", true},
};

// The first live component of the named type (or a type derived from it) on
// an active object; nullptr when the type is unknown or none is up.
Component* FindReceiver(std::string_view typeName) {
  const TypeInfo* wanted = FindType(typeName);
  if (!wanted) return nullptr;
  for (Component* c : AllComponents()) {
    // A receiver that is being destroyed or sits on an inactive object is passed over, so a later
    // one of the same type can take the reward.
    if (!c || c->destroyPending() || !c->gameObject() || !c->gameObject()->activeInHierarchy()) continue;
    if (c->type().IsA(*wanted)) return c;
  }
  return nullptr;
}

}  // namespace

std::span<const AdsManager::RewardRoute> AdsManager::RewardRoutes() { return kRewardRoutes; }

// Checks the route table against the reflected types and returns one message per broken route
// instead of stopping at the first. A route is sound if its type exists, the method is registered
// as the kind the route names, and it takes a bool.
std::vector<std::string> AdsManager::CheckRewardRoutes(std::span<const RewardRoute> routes) {
  std::vector<std::string> problems;
  for (const RewardRoute& r : routes) {
    const std::string where = "reward \"" + std::string(r.rewardName) + "\": ";
    const TypeInfo* type = FindType(r.receiverType);
    if (!type) {
      problems.push_back(where + "no component type " + std::string(r.receiverType));
      continue;
    }
    ArgKind arg = ArgKind::None;
    bool found = false;
    if (r.routine) {
      if (const RoutineInfo* info = type->FindRoutine(r.method)) found = true, arg = info->arg;
    } else if (const OpInfo* info = type->FindOp(r.method)) {
      found = true, arg = info->arg;
    }
    const std::string what = std::string(r.routine ? "routine " : "operation ") + std::string(r.receiverType) + "." +
                             std::string(r.method);
    if (!found) problems.push_back(where + "no " + what);
    else if (arg != ArgKind::Bool) problems.push_back(where + what + " does not take the result as a flag");
  }
  return problems;
}

// ---- Start-up and consent ------------------------------------------------------

void AdsManager::Awake() {
  // An instance that does not win the claim leaves the global settings below alone.
  if (!ClaimInstance()) return;
  // Problems are only logged; the manager starts regardless.
  for (const std::string& problem : CheckRewardRoutes()) Log("AdsManager: " + problem);
  App::setSleepTimeout(App::SleepTimeoutNever);
  // The ad callbacks below start coroutines and switch objects, which belongs on the main thread.
  MobileAds::SetRaiseAdEventsOnMainThread(true);
}

// May be called again when the player changes consent: the flags are sent to the networks each
// time, but the SDK starts only once. Consent is set before MobileAds::Initialize so that the
// networks have it when they start.
void AdsManager::InitializeAdSdk(bool IsAdsPersonalizationAllowed) {
  const bool consent = IsAdsPersonalizationAllowed;
  ++initializeCalls_;
  personalizationAllowed_ = consent;

  AppLovin::SetHasUserConsent(consent);
  // The opposite sense of consent: agreeing gives false here.
  AppLovin::SetDoNotSell(!consent);
  LiftoffMonetize::SetCCPAStatus(consent);
  LiftoffMonetize::SetGDPRStatus(consent, "v1.0.0");
  MetadataNetwork::SetMetaData("gdpr.consent", consent);
  MetadataNetwork::SetMetaData("privacy.consent", consent);

  RequestConfiguration config;
  config.maxAdContentRating = MaxAdContentRating::MA;
  config.tagForChildDirectedTreatment = TagForChildDirectedTreatment::False;
  config.tagForUnderAgeOfConsent = TagForUnderAgeOfConsent::False;
  MobileAds::SetRequestConfiguration(config);

  // Starting twice would make a second set of banner views and reload every
  // slot, taking away an ad that may be on screen.
  if (sdkStarted_) return;
  sdkStarted_ = true;
  // The callback may arrive after the manager is destroyed; the Ref then tests false and nothing
  // is started.
  Ref<AdsManager> self(this);
  MobileAds::Initialize([self](const InitializationStatus&) {
    if (self) self->StartCoroutine("LoadAdsCo");
  });
}

void AdsManager::ShowPrivacyPolicy() { device::OpenUrl(PrivacyPolicyLink); }

bool AdsManager::IsInternetReachable() const { return device::IsInternetReachable(); }

// Spreads the start-up work: with three banners they are created 0.5, 1.0 and 1.5 s after the
// start, and the four slots load after the last. Real time keeps this going while the game is
// paused.
Routine AdsManager::LoadAdsCo() {
  for (size_t i = 0; i < bannerAd.size(); ++i) {
    co_await WaitForSecondsRealtime{0.5f};
    // Checked again because the list may have become shorter during the wait.
    if (i < bannerAd.size()) bannerAd[i].CreateAndLoadBannerAdView();
  }
  LoadInterstitialAd();
  LoadInterstitialSpecialAd();
  LoadRewardedAd();
  LoadRewardedSpecialAd();
}

// ---- Slots -----------------------------------------------------------------

bool AdsManager::IsInterstitialAdReadyToShow() const { return interstitialAd && interstitialAd->CanShowAd(); }
bool AdsManager::IsInterstitialSpecialAdReadyToShow() const {
  return interstitialSpecialAd && interstitialSpecialAd->CanShowAd();
}
bool AdsManager::IsRewardedAdReadyToShow() const { return rewardedAd && rewardedAd->CanShowAd(); }
bool AdsManager::IsRewardedSpecialAdReadyToShow() const { return rewardedSpecialAd && rewardedSpecialAd->CanShowAd(); }

// Returns a reference into the reflected counter fields, so LoadFailed() and LoadSucceeded()
// change them directly.
int& AdsManager::Attempts(Slot slot) {
  switch (slot) {
    case kInterstitial: return ReloadInterstitialAdAttempts;
    case kInterstitialSpecial: return ReloadInterstitialSpecialAdAttempts;
    case kRewarded: return ReloadRewardedAdAttempts;
    default: return ReloadRewardedSpecialAdAttempts;
  }
}

const std::string& AdsManager::AdUnitId(Slot slot) const {
  switch (slot) {
    case kInterstitial: return InterstitialAdId;
    case kInterstitialSpecial: return InterstitialSpecialAdId;
    case kRewarded: return RewardedAdId;
    default: return RewardedSpecialAdId;
  }
}

void AdsManager::LoadInterstitialAd() { LoadSlot(kInterstitial); }
void AdsManager::LoadInterstitialSpecialAd() { LoadSlot(kInterstitialSpecial); }
void AdsManager::LoadRewardedAd() { LoadSlot(kRewarded); }
void AdsManager::LoadRewardedSpecialAd() { LoadSlot(kRewardedSpecial); }

// Throws away what the slot holds and asks for a new ad. The generation number ties a result to
// its request: if load 5 is still running when load 6 starts, the result of 5 no longer matches
// and KeepLoaded() destroys that ad. Calling this again at any time therefore cannot leave two ads
// competing for one slot.
void AdsManager::LoadSlot(Slot slot) {
  const std::uint64_t generation = ++loadGeneration_[slot];
  Ref<AdsManager> self(this);
  const std::string& id = AdUnitId(slot);
  if (slot == kInterstitial || slot == kInterstitialSpecial) {
    auto& held = slot == kInterstitial ? interstitialAd : interstitialSpecialAd;
    if (held) {
      held->Destroy();
      held.reset();
    }
    InterstitialAd::Load(id, AdRequest{}, [self, slot, generation](std::shared_ptr<InterstitialAd> ad,
                                                                    std::optional<LoadAdError> error) {
      if (self) {
        // If the manager is gone there is nobody to hold the ad, so the branch below destroys it.
        self->OnInterstitialLoaded(slot, generation, std::move(ad), error);
      } else if (ad) {
        ad->Destroy();
      }
    });
  } else {
    auto& held = slot == kRewarded ? rewardedAd : rewardedSpecialAd;
    if (held) {
      held->Destroy();
      held.reset();
    }
    RewardedAd::Load(id, AdRequest{}, [self, slot, generation](std::shared_ptr<RewardedAd> ad,
                                                                std::optional<LoadAdError> error) {
      if (self) {
        self->OnRewardedLoaded(slot, generation, std::move(ad), error);
      } else if (ad) {
        ad->Destroy();
      }
    });
  }
}

// Decides what happens to a load result; true means the caller should store the ad and register
// its handlers. A stale result returns false without touching the attempt counter or the retry
// timer, which by then belong to the newer load.
template <class Ad>
bool AdsManager::KeepLoaded(Slot slot, std::uint64_t generation, const std::shared_ptr<Ad>& ad,
                            const std::optional<LoadAdError>& error) {
  if (generation != loadGeneration_[slot]) {  // a newer load of this slot is under way
    if (ad) ad->Destroy();
    return false;
  }
  if (!ad || error) {
    LoadFailed(slot);
    return false;
  }
  LoadSucceeded(slot);
  return true;
}

void AdsManager::OnInterstitialLoaded(Slot slot, std::uint64_t generation, std::shared_ptr<InterstitialAd> ad,
                                      const std::optional<LoadAdError>& error) {
  if (!KeepLoaded(slot, generation, ad, error)) return;
  if (slot == kInterstitial) {
    // Stored before the handlers are attached. Every load brings a new ad object, so handlers are
    // registered once per ad.
    interstitialAd = std::move(ad);
    RegisterInterstitialAdEventHandlers(*interstitialAd);
  } else {
    interstitialSpecialAd = std::move(ad);
    RegisterInterstitialSpecialAdEventHandlers(*interstitialSpecialAd);
  }
}

void AdsManager::OnRewardedLoaded(Slot slot, std::uint64_t generation, std::shared_ptr<RewardedAd> ad,
                                  const std::optional<LoadAdError>& error) {
  if (!KeepLoaded(slot, generation, ad, error)) return;
  if (slot == kRewarded) {
    rewardedAd = std::move(ad);
    RegisterRewardedAdEventHandlers(*rewardedAd);
  } else {
    rewardedSpecialAd = std::move(ad);
    RegisterRewardedSpecialAdEventHandlers(*rewardedSpecialAd);
  }
}

// The next failure starts again from the shortest delay, and a retry still waiting is stopped so
// that it does not throw away the ad just loaded.
void AdsManager::LoadSucceeded(Slot slot) {
  CancelDelayedReload(slot);
  Attempts(slot) = 0;
}

// Plans a retry with a doubling delay. The counter is raised first, so the first failure waits 2
// s, the second 4 s, and from the sixth on 64 s. An earlier timer is cancelled, leaving at most
// one waiting retry per slot.
void AdsManager::LoadFailed(Slot slot) {
  CancelDelayedReload(slot);
  int& attempts = Attempts(slot);
  if (attempts < 1000000) ++attempts;  // the delay stops growing at 64 s anyway
  const float delay = std::pow(2.0f, static_cast<float>(std::min(6, attempts)));
  // Real time: a paused or slowed game (ad break, no-internet freeze) must
  // not hold up the retries.
  reloadDueAt_[slot] = Time::unscaledTime() + delay;
  delayedReload_[slot] = StartCoroutine(DelayedReloadCo(slot, delay));
}

void AdsManager::CancelDelayedReload(Slot slot) {
  if (delayedReload_[slot] && !delayedReload_[slot].done()) StopCoroutine(delayedReload_[slot]);
  delayedReload_[slot] = {};
}

Routine AdsManager::DelayedReloadCo(Slot slot, float seconds) {
  co_await WaitForSecondsRealtime{seconds};
  // Cleared before loading: should the load fail at once, LoadFailed() calls
  // CancelDelayedReload(), which would otherwise stop this very coroutine while it is running.
  delayedReload_[slot] = {};
  CallOperation(kLoadOperation[slot]);
}

// Seconds until the slot's next retry. Empty for a slot number out of range or when no retry is
// waiting; a retry that is due but has not run yet gives 0, not a negative number.
std::optional<float> AdsManager::pendingReloadDelay(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return std::nullopt;
  const RoutineHandle& h = delayedReload_[static_cast<size_t>(slot)];
  if (!h || h.done()) return std::nullopt;
  return static_cast<float>(std::max(0.0, reloadDueAt_[static_cast<size_t>(slot)] - Time::unscaledTime()));
}

// ---- Handlers on loaded ads -------------------------------------------------------

void AdsManager::RegisterInterstitialAdEventHandlers(InterstitialAd& ad) { RegisterInterstitialHandlers(ad, kInterstitial); }
void AdsManager::RegisterInterstitialSpecialAdEventHandlers(InterstitialAd& ad) {
  RegisterInterstitialHandlers(ad, kInterstitialSpecial);
}
void AdsManager::RegisterRewardedAdEventHandlers(RewardedAd& ad) { RegisterRewardedHandlers(ad, kRewarded); }
void AdsManager::RegisterRewardedSpecialAdEventHandlers(RewardedAd& ad) { RegisterRewardedHandlers(ad, kRewardedSpecial); }

// Closing and failing to show end the same way: AfterAd() releases whoever waits on IsMoveOn, then
// the used slot is filled again.
void AdsManager::RegisterInterstitialHandlers(InterstitialAd& ad, Slot slot) {
  Ref<AdsManager> self(this);
  auto over = [self, slot] {
    if (!self) return;
    self->AfterAd();
    self->LoadSlot(slot);
  };
  ad.OnAdFullScreenContentClosed += over;
  ad.OnAdFullScreenContentFailed += [over](const AdError&) { over(); };
}

void AdsManager::RegisterRewardedHandlers(RewardedAd& ad, Slot slot) {
  Ref<AdsManager> self(this);
  // Closing only refills the slot. A successful result comes from the callback passed to Show(),
  // not from here.
  ad.OnAdFullScreenContentClosed += [self, slot] {
    if (self) self->LoadSlot(slot);
  };
  ad.OnAdFullScreenContentFailed += [self, slot](const AdError&) {
    if (!self) return;
    self->RewardedVideoAdResult(false);
    // Tested again because reporting the result runs game code that could destroy the manager.
    if (self) self->LoadSlot(slot);
  };
}

// ---- Interstitials -----------------------------------------------------------------

void AdsManager::ShowInterstitial(bool _isSpecialInterstitial) {
  // A request while an earlier one is still up (its notice or its ad on
  // screen) joins it: showing a second ad would fail and end both early.
  if (interstitialInProgress_) return;
  // Offline the request ends immediately, and AfterAd() sets IsMoveOn so that callers do not wait
  // for an ad that will not come.
  if (!IsInternetReachable()) {
    AfterAd();
    return;
  }
  StartCoroutine("InterstitialHandler", Arg(_isSpecialInterstitial));
}

// Shows the notice for one second if an ad is ready, then the ad. A special request falls back to
// the plain ad; a plain request never uses the special one. IsMoveOn stays false until AfterAd(),
// which is reached from the ad's own handlers, from the branches below or from EndIfStopped.
Routine AdsManager::InterstitialHandler(bool _isSpecialInterstitial) {
  IsMoveOn = false;
  interstitialInProgress_ = true;
  // Stopped during its notice (its object switched off), the request still ends,
  // so callers waiting on MoveOnAfterAd and later requests go on.
  struct EndIfStopped {
    // A Ref, because the coroutine may be torn down together with the manager.
    Ref<AdsManager> self;
    bool armed = true;
    ~EndIfStopped() {
      if (armed && self) self->AfterAd();
    }
  } endIfStopped{Ref<AdsManager>(this)};
  if (IsInterstitialAdReadyToShow() || IsInterstitialSpecialAdReadyToShow()) {
    SetActive(AdMayAppearPanel, true);
    // Readiness is asked again after this wait, since an ad may have been lost or replaced
    // meanwhile.
    co_await WaitForSecondsRealtime{1.0f};
  }
  // From here the ad's close and failure handlers or the code below end the request; left armed,
  // the guard would call AfterAd() when the coroutine finishes, while the ad is still on screen.
  endIfStopped.armed = false;
  Slot shown = kSlotCount;
  try {
    if (_isSpecialInterstitial && IsInterstitialSpecialAdReadyToShow()) {
      // Set before Show() so that the catch blocks know which slot to reload; kSlotCount stands
      // for none.
      shown = kInterstitialSpecial;
      interstitialSpecialAd->Show();
    } else if (IsInterstitialAdReadyToShow()) {
      shown = kInterstitial;
      interstitialAd->Show();
    } else {
      AfterAd();
      if (!IsInterstitialSpecialAdReadyToShow()) LoadInterstitialSpecialAd();
      if (!IsInterstitialAdReadyToShow()) LoadInterstitialAd();
    }
  } catch (const std::exception& e) {
    Log(std::string("AdsManager: showing the interstitial failed: ") + e.what());
    AfterAd();
    if (shown != kSlotCount) LoadSlot(shown);  // the ad that threw is not used again
  } catch (...) {
    Log("AdsManager: showing the interstitial failed");
    AfterAd();
    if (shown != kSlotCount) LoadSlot(shown);
  }
}

// The common end of an interstitial request. It sets fixed values, so calling it twice or without
// a request does no harm.
void AdsManager::AfterAd() {
  SetActive(AdMayAppearPanel, false);
  IsMoveOn = true;
  interstitialInProgress_ = false;
}

// ---- Rewarded videos -------------------------------------------------------------------

void AdsManager::ShowRewardedVideoAd(bool _isSpecialRewarded) {
  Ref<AdsManager> self(this);
  auto earned = [self](const AdReward&) {
    if (self) self->RewardedVideoAdResult(true);
  };
  Slot shown = kSlotCount;
  // The failure is reported after the try block, so an exception from the receiving game code is
  // not mistaken for a failed show.
  bool reportFalse = false;
  try {
    // A special request falls back to the plain ad if the special one is not ready. When neither
    // can be shown, the empty slots are loaded and the result is false.
    if (_isSpecialRewarded && IsRewardedSpecialAdReadyToShow() && IsInternetReachable()) {
      shown = kRewardedSpecial;
      rewardedSpecialAd->Show(earned);
    } else if (IsRewardedAdReadyToShow() && IsInternetReachable()) {
      shown = kRewarded;
      rewardedAd->Show(earned);
    } else {
      if (!IsRewardedSpecialAdReadyToShow()) LoadRewardedSpecialAd();
      if (!IsRewardedAdReadyToShow()) LoadRewardedAd();
      reportFalse = true;
    }
  } catch (const std::exception& e) {
    Log(std::string("AdsManager: showing the rewarded video failed: ") + e.what());
    if (shown != kSlotCount) LoadSlot(shown);
    reportFalse = true;
  } catch (...) {
    Log("AdsManager: showing the rewarded video failed");
    if (shown != kSlotCount) LoadSlot(shown);
    reportFalse = true;
  }
  if (reportFalse) RewardedVideoAdResult(false);
}

// Delivers the result, true or false, to the component that the current RewardedAdFor names. The
// name is read now rather than when the video started, so it must stay unchanged until the result
// arrives. A name without a route does nothing.
void AdsManager::RewardedVideoAdResult(bool result) {
  for (const RewardRoute& route : kRewardRoutes) {
    if (RewardedAdFor != route.rewardName) continue;
    Component* receiver = FindReceiver(route.receiverType);
    if (!receiver) {
      Log("AdsManager: no " + std::string(route.receiverType) + " up to receive the \"" + RewardedAdFor + "\" reward");
      return;
    }
    if (route.routine) {
      // Started on the receiver, not on the manager, so the routine belongs to that component.
      if (!receiver->StartCoroutine(route.method, Arg(result)))
        Log("AdsManager: " + std::string(route.receiverType) + " could not start " + std::string(route.method));
    } else if (!receiver->CallOperation(route.method, Arg(result))) {
      Log("AdsManager: " + std::string(route.receiverType) + " has no operation " + std::string(route.method));
    }
    return;
  }
}

// ---- Banners -------------------------------------------------------------------

void AdsManager::ShowBanner(int BannerIndex) {
  if (!IsInternetReachable() || bannerAd.empty()) return;
  if (BannerIndex >= 0 && static_cast<size_t>(BannerIndex) < bannerAd.size()) {
    const auto i = static_cast<size_t>(BannerIndex);
    // While a screen covers the banners, a show request is only noted and carried out by
    // UncoverBanners().
    if (BannersCovered()) {
      // The list may have grown since CoverBanners() sized the flags; new entries start as false.
      showAfterCover_.resize(bannerAd.size(), false);
      showAfterCover_[i] = true;
    } else {
      bannerAd[i].ShowBanner();
    }
  }
  Log("Show " + std::to_string(BannerIndex));
}

void AdsManager::HideBanner(int BannerIndex) {
  if (bannerAd.empty()) return;
  if (BannerIndex >= 0 && static_cast<size_t>(BannerIndex) < bannerAd.size()) {
    const auto i = static_cast<size_t>(BannerIndex);
    // Withdraws a noted show as well, or the banner would return when the cover goes. Hiding works
    // offline, unlike showing.
    if (i < showAfterCover_.size()) showAfterCover_[i] = false;
    if (BannerView* view = bannerAd[i].BannerAdView()) view->Hide();
  }
  Log("Hide " + std::to_string(BannerIndex));
}

void AdsManager::CoverBanners() {
  // Covers nest: only the first records and hides. After two covers, the first uncover changes
  // nothing and the second brings the banners back.
  if (coverDepth_++ > 0) return;
  showAfterCover_.assign(bannerAd.size(), false);
  for (size_t i = 0; i < bannerAd.size(); ++i) {
    BannerView* view = bannerAd[i].BannerAdView();
    if (view && view->IsVisible()) {
      showAfterCover_[i] = true;
      view->Hide();
    }
  }
}

void AdsManager::UncoverBanners() {
  // An uncover without a matching cover is ignored, which keeps the depth from wrapping below
  // zero.
  if (coverDepth_ == 0 || --coverDepth_ > 0) return;
  // Taken out and cleared first, so the notes do not carry over to the next cover. If the device
  // is offline they are dropped and the banners stay hidden.
  std::vector<bool> show = std::move(showAfterCover_);
  showAfterCover_.clear();
  if (!IsInternetReachable()) return;
  for (size_t i = 0; i < show.size() && i < bannerAd.size(); ++i)
    if (show[i]) bannerAd[i].ShowBanner();
}

// Returns x, y, width and height in pixels with the origin at the bottom left. On a 1080 by 1920
// screen a 320 by 50 banner at Top gives x = (1080 - 320) / 2 = 380 and y = 1920 - 50 = 1870; at
// BottomRight it gives 760 and 0.
std::vector<Vec4> AdsManager::ShownBannerRects(Vec2 screen) const {
  std::vector<Vec4> rects;
  for (size_t i = 0; i < bannerAd.size(); ++i) {
    const BannerView* view = bannerAd[i].BannerAdView();
    if (!view) continue;
    // A banner hidden by a cover but due to return still counts as shown.
    const bool back = BannersCovered() && i < showAfterCover_.size() && showAfterCover_[i];
    if (!view->IsVisible() && !back) continue;
    const float w = static_cast<float>(view->GetWidthInPixels()), h = static_cast<float>(view->GetHeightInPixels());
    const float left = 0.0f, centre = (screen.x - w) / 2, right = screen.x - w;
    const float top = screen.y - h, bottom = 0.0f, middle = (screen.y - h) / 2;
    Vec2 at(centre, top);
    switch (view->Position()) {
      case AdPosition::Top: at = {centre, top}; break;
      case AdPosition::Bottom: at = {centre, bottom}; break;
      case AdPosition::TopLeft: at = {left, top}; break;
      case AdPosition::TopRight: at = {right, top}; break;
      case AdPosition::BottomLeft: at = {left, bottom}; break;
      case AdPosition::BottomRight: at = {right, bottom}; break;
      case AdPosition::Center: at = {centre, middle}; break;
    }
    rects.emplace_back(at.x, at.y, w, h);
  }
  return rects;
}

// ---- No-internet block ------------------------------------------------------------

Routine AdsManager::CheckInternetConnectionCo() {
  if (IsInternetReachable()) co_return;
  // The freeze itself always runs on the manager, once however many checks
  // overlap: a second freeze would remember time scale 0 as the one to put
  // back, and a check started by a scene object could end with its scene
  // while the game is still frozen.
  if (!noInternetFreeze_ || noInternetFreeze_.done()) noInternetFreeze_ = StartCoroutine(NoInternetFreezeCo());
  // A check that joins a running freeze waits on the same handle, so all waiting checks continue
  // once it ends.
  RoutineHandle freeze = noInternetFreeze_;
  co_await freeze;
}

Routine AdsManager::NoInternetFreezeCo() {
  // Remembers the scale in force, so a game slowed to 0.5 returns to 0.5 rather than to 1.
  const float before = Time::timeScale();
  Time::setTimeScale(0.0f);
  SetActive(NoInternetPopup, true);
  co_await WaitUntil{[] { return device::IsInternetReachable(); }};
  SetActive(NoInternetPopup, false);
  Time::setTimeScale(before);
}

}  // namespace tr
