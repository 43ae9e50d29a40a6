// The ads SDK on a simulated ad network. One process-wide state, touched only
// from the main thread; every callback goes through the event queue and is
// delivered from MobileAds::Update().
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ads/ads_state.h"
#include "platform/ads.h"

namespace tr {

// The ad constructors take a Key so that make_shared can call them from Load. Key is defined only
// in this source file, so code elsewhere cannot create one and has to go through Load to get an
// ad.
struct InterstitialAd::Key {};
struct RewardedAd::Key {};

namespace ads_detail {

// Gives the free functions below access to an ad's id and flags without adding public setters to
// the class.
struct FullScreenAccess {
  static std::uint64_t& Id(FullScreenAd& ad) { return ad.id_; }
  static std::uint64_t Id(const FullScreenAd& ad) { return ad.id_; }
  static bool& Used(FullScreenAd& ad) { return ad.used_; }
  static bool Used(const FullScreenAd& ad) { return ad.used_; }
  static bool& Destroyed(FullScreenAd& ad) { return ad.destroyed_; }
};

namespace {

const char* BoolText(bool b) { return b ? "true" : "false"; }

double SafeDelay(double seconds) {
  // Negative, infinite and NaN times become 0. A negative step would turn the clock back, and an
  // event with an infinite due time would never be delivered.
  if (!std::isfinite(seconds) || seconds < 0) return 0.0;
  return seconds;
}

bool Fills(const AdNetworkSettings& settings, AdFormat format, const std::string& adUnitId) {
  // An entry for the unit itself wins over the general fill setting, in both directions. Without
  // one, banners fill only under AdFill::All.
  if (auto it = settings.unitFill.find(adUnitId); it != settings.unitFill.end()) return it->second;
  switch (settings.fill) {
    case AdFill::All: return true;
    case AdFill::None: return false;
    case AdFill::Interstitial: return format == AdFormat::Interstitial;
    case AdFill::Rewarded: return format == AdFormat::Rewarded;
  }
  return false;
}

// Decides a load at request time and records it. Returns the error for an
// unfilled request.
std::optional<AdError> DecideLoad(AdFormat format, const std::string& adUnitId) {
  Sdk& s = State();
  std::optional<AdError> error;
  if (adUnitId.empty())
    error = AdError{AdErrorCode::InvalidRequest, "Invalid request: the ad unit id is empty."};
  else if (!Fills(s.settings, format, adUnitId))
    error = AdError{AdErrorCode::NoFill, "No fill."};
  // Failed requests are recorded too. The outcome is fixed here, so changing the fill settings
  // while a load is waiting does not alter it.
  s.loads.push_back({format, adUnitId, s.now, !error.has_value()});
  return error;
}

bool Alive(const FullScreenAd& ad) {
  // Reset moves firstLiveAdId past every id handed out so far, which retires older ads without
  // touching them: after five ads it becomes 6, the id of the next one.
  return !ad.IsDestroyed() && FullScreenAccess::Id(ad) >= State().firstLiveAdId;
}

// Queues an event of a full-screen ad; dropped if the ad is gone by then.
void PostAdEvent(const std::shared_ptr<FullScreenAd>& ad, std::function<void(FullScreenAd&)> fire) {
  // The weak pointer keeps a waiting event from extending the ad's life. Alive is tested again at
  // delivery because the ad may be destroyed, or the SDK reset, in between.
  std::weak_ptr<FullScreenAd> weak = ad;
  State().Post(0.0, [weak, fire = std::move(fire)] {
    auto a = weak.lock();
    if (a && Alive(*a)) fire(*a);
  });
}

void PostShowFailure(const std::shared_ptr<FullScreenAd>& ad, AdErrorCode code, std::string message) {
  AdError error{code, std::move(message)};
  PostAdEvent(ad, [error](FullScreenAd& a) { a.OnAdFullScreenContentFailed.Invoke(error); });
}

void ShowFullScreen(FullScreenAd& self, std::function<void(const AdReward&)> onReward) {
  Sdk& s = State();
  // Throws std::bad_weak_ptr unless a shared_ptr owns the ad, which holds for ads made by Load.
  std::shared_ptr<FullScreenAd> ad = self.shared_from_this();
  if (!Alive(self)) return;
  // Comes before the ad is marked as used, so the same ad can still be shown after the exception.
  if (s.settings.showThrows) throw AdSdkException("Simulated ads SDK exception while showing an ad.");
  // Tested before s.showing, so a second Show of the ad now on screen reports AdAlreadyUsed and
  // not AnotherAdShowing.
  if (FullScreenAccess::Used(self)) {
    PostShowFailure(ad, AdErrorCode::AdAlreadyUsed, "The ad has already been shown.");
    return;
  }
  // The ad is not marked as used here, so it can be shown once the other one has closed.
  if (s.showing) {
    PostShowFailure(ad, AdErrorCode::AnotherAdShowing, "Another full-screen ad is already showing.");
    return;
  }
  // Set before the simulated failure, so an ad that failed to show is spent as well.
  FullScreenAccess::Used(self) = true;
  if (s.settings.showFails) {
    PostShowFailure(ad, AdErrorCode::ShowFailed, "The ad failed to show.");
    return;
  }
  // The ad takes the screen at once, while its Opened and impression events wait for delivery, in
  // that order.
  s.showing = Showing{ad, 0.0, false, std::move(onReward)};
  PostAdEvent(ad, [](FullScreenAd& a) { a.OnAdFullScreenContentOpened.Invoke(); });
  PostAdEvent(ad, [](FullScreenAd& a) { a.OnAdImpressionRecorded.Invoke(); });
}

}  // namespace

Sdk& State() {
  // Never destroyed, so banner views in static objects can still unregister.
  static Sdk* s = new Sdk();
  return *s;
}

void Sdk::Post(double delay, std::function<void()> fire) {
  // Due times are absolute on the simulated clock. The rising seq keeps events with the same due
  // time in the order they were posted.
  queue.push_back({now + SafeDelay(delay), ++seq, std::move(fire)});
}

void Sdk::CloseShowing() {
  if (!showing) return;
  std::shared_ptr<FullScreenAd> ad = showing->ad;
  // The screen is free before the Closed event is delivered, so its handler can show another ad.
  // The queued event holds only a weak pointer: if the screen had the last reference to the ad,
  // the event is dropped.
  showing.reset();
  PostAdEvent(ad, [](FullScreenAd& a) { a.OnAdFullScreenContentClosed.Invoke(); });
}

void Sdk::AdvanceShowing(double dt) {
  if (!showing) return;
  showing->elapsed += dt;
  const double duration = SafeDelay(settings.adDuration);
  if (showing->ad->Kind() == FullScreenAdKind::Rewarded) {
    // The viewer gives up halfway: with a 30 second ad it closes at 15 without a reward. This does
    // not depend on viewerClosesAds.
    if (!showing->rewardEarned && settings.reward == RewardOutcome::Close) {
      if (showing->elapsed >= duration * 0.5) CloseShowing();
      return;
    }
    // rewardEarned makes the reward a one-time event, even if the ad stays open for many more
    // updates.
    if (!showing->rewardEarned && showing->elapsed >= duration) {
      showing->rewardEarned = true;
      // The Kind() test above is what makes this cast valid.
      auto* rewarded = static_cast<RewardedAd*>(showing->ad.get());
      AdReward reward = rewarded->GetRewardItem();
      // The callback is copied into the event because CloseShowing may discard the Showing that
      // owns it a few lines below.
      if (auto cb = showing->onReward)
        PostAdEvent(showing->ad, [cb, reward](FullScreenAd&) { cb(reward); });
    }
    // Runs after the reward was queued, so the reward handler fires before the Closed handler even
    // when both happen in one step.
    if (showing->rewardEarned && settings.viewerClosesAds) CloseShowing();
    return;
  }
  if (settings.viewerClosesAds && showing->elapsed >= duration) CloseShowing();
}

void Sdk::Deliver() {
  // Only events queued before delivery starts; what the handlers cause waits
  // for the next pump.
  std::vector<PendingEvent> due;
  // Events still in the future move to the front and keep their order; split marks the first one
  // that is due. The due ones leave the queue before any of them fires, since handlers may add to
  // the queue and invalidate its iterators.
  auto split = std::stable_partition(queue.begin(), queue.end(),
                                     [this](const PendingEvent& e) { return e.due > now; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(queue.end()));
  queue.erase(split, queue.end());
  // One long update can cover several due times: events due at 1.2 and 1.5 fire in that order,
  // whichever was posted first.
  std::sort(due.begin(), due.end(), [](const PendingEvent& a, const PendingEvent& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  // Reset empties the queue but cannot reach the local due list, so a change of epoch is what
  // stops the remaining events.
  const std::uint64_t startEpoch = epoch;
  for (auto& e : due) {
    if (epoch != startEpoch) break;  // a handler reset the SDK
    e.fire();
  }
}

void Sdk::Layout(int& width, int& height, const AdSize& size) const {
  if (size.type() == AdSize::Type::AnchoredAdaptive) {
    width = size.width() == AdSize::FullWidth ? screenWidth : std::max(0, size.width());
    // About a 6.4:1 strip, between 50 and 90 pixels high and at most 15% of the screen.
    height = std::clamp(static_cast<int>(std::lround(width / 6.4)), 50, 90);
    // The cap matters on low screens. At 1280 x 720 the width asks for 200, is limited to 90 and
    // stays under the cap of 108; at a height of 400 the cap gives 60. The floor of 32 wins over
    // the cap on very low screens.
    const int cap = static_cast<int>(screenHeight * 0.15);
    if (height > cap) height = std::max(32, cap);
    return;
  }
  width = std::max(0, size.width());
  height = std::max(0, size.height());
}

AdRect Sdk::BannerRect(const BannerCore& b) const {
  int w = 0, h = 0;
  Layout(w, h, b.size);
  // On a 1280 x 720 screen a 320 x 50 banner lands at (480, 670) for Top and (960, 0) for
  // BottomRight. The rectangle follows the current screen size, since nothing is cached.
  const float W = static_cast<float>(screenWidth), H = static_cast<float>(screenHeight);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // y grows upwards: the top edge is at H.
  const float left = 0, centre = (W - fw) / 2, right = W - fw;
  const float top = H - fh, bottom = 0, middle = (H - fh) / 2;
  float x = centre, y = top;
  switch (b.position) {
    case AdPosition::Top: x = centre; y = top; break;
    case AdPosition::Bottom: x = centre; y = bottom; break;
    case AdPosition::TopLeft: x = left; y = top; break;
    case AdPosition::TopRight: x = right; y = top; break;
    case AdPosition::BottomLeft: x = left; y = bottom; break;
    case AdPosition::BottomRight: x = right; y = bottom; break;
    case AdPosition::Center: x = centre; y = middle; break;
  }
  return {x, y, fw, fh};
}

AdRect Sdk::CloseButtonRect() const {
  const float size = 48, margin = 16;
  // With y upwards this is the top right corner: (1216, 656) on a 1280 x 720 screen.
  return {static_cast<float>(screenWidth) - size - margin, static_cast<float>(screenHeight) - size - margin, size,
          size};
}

void Sdk::Reset() {
  // Views keep their cores after a reset. The flag turns their later calls into no-ops and makes
  // load events ignore them.
  for (auto& b : banners) b->destroyed = true;
  banners.clear();
  queue.clear();
  showing.reset();
  loads.clear();
  consent = {};
  config = {};
  settings = {};
  raiseOnMainThread = false;
  initialized = false;
  now = 0.0;
  screenWidth = 1280;
  screenHeight = 720;
  // nextAdId itself is not reset, so ids are never reused and an ad from before the reset cannot
  // pass for a new one.
  firstLiveAdId = nextAdId + 1;
  // Pending loads and the delivery loop compare this number with the one they started with, to
  // notice a reset.
  ++epoch;
}

}  // namespace ads_detail

using ads_detail::FullScreenAccess;
using ads_detail::State;

// ---------------------------------------------------------------------------

std::string AdError::ToString() const { return std::to_string(static_cast<int>(code)) + ": " + message; }

std::optional<bool> AdConsentRecord::Metadata(std::string_view key) const {
  // Searches from the newest entry back, so a key set twice yields its last value. nullopt means
  // the key was never set, which differs from false.
  for (auto it = metadata.rbegin(); it != metadata.rend(); ++it)
    if (it->first == key) return it->second;
  return std::nullopt;
}

void AppLovin::SetHasUserConsent(bool consent) {
  // The consent setters each keep the latest value and also append the call as text to one list,
  // which preserves the order of calls across networks.
  auto& c = State().consent;
  c.appLovinHasUserConsent = consent;
  c.calls.push_back(std::string("AppLovin.SetHasUserConsent(") + ads_detail::BoolText(consent) + ")");
}

void AppLovin::SetDoNotSell(bool doNotSell) {
  auto& c = State().consent;
  c.appLovinDoNotSell = doNotSell;
  c.calls.push_back(std::string("AppLovin.SetDoNotSell(") + ads_detail::BoolText(doNotSell) + ")");
}

void LiftoffMonetize::SetCCPAStatus(bool consent) {
  auto& c = State().consent;
  c.liftoffCcpaStatus = consent;
  c.calls.push_back(std::string("LiftoffMonetize.SetCCPAStatus(") + ads_detail::BoolText(consent) + ")");
}

void LiftoffMonetize::SetGDPRStatus(bool consent, const std::string& consentMessageVersion) {
  auto& c = State().consent;
  c.liftoffGdprStatus = consent;
  c.liftoffGdprMessageVersion = consentMessageVersion;
  c.calls.push_back(std::string("LiftoffMonetize.SetGDPRStatus(") + ads_detail::BoolText(consent) + ", " +
                    consentMessageVersion + ")");
}

void MetadataNetwork::SetMetaData(const std::string& key, bool value) {
  auto& c = State().consent;
  // Appended without replacing an earlier entry for the key; Metadata relies on this order.
  c.metadata.emplace_back(key, value);
  c.calls.push_back("MetadataNetwork.SetMetaData(" + key + ", " + ads_detail::BoolText(value) + ")");
}

const AdConsentRecord& AdConsent::Recorded() { return State().consent; }

// ---------------------------------------------------------------------------

void MobileAds::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  auto& s = State();
  // Captured so that a completion from before a reset cannot mark the fresh state as initialized.
  const std::uint64_t epoch = s.epoch;
  s.Post(s.settings.initLatency, [epoch, onComplete = std::move(onComplete)] {
    auto& st = State();
    if (st.epoch != epoch) return;
    // Set before the callback runs, so IsInitialized is already true inside it. Even with no
    // latency this waits for an Update.
    st.initialized = true;
    InitializationStatus status;
    for (const char* name : {"AppLovin", "LiftoffMonetize", "MetadataNetwork"})
      status.adapters[name] = AdapterStatus{true, "Simulated adapter ready."};
    if (onComplete) onComplete(status);
  });
}

bool MobileAds::IsInitialized() { return State().initialized; }

void MobileAds::SetRequestConfiguration(const RequestConfiguration& config) { State().config = config; }

const RequestConfiguration& MobileAds::GetRequestConfiguration() { return State().config; }

void MobileAds::SetRaiseAdEventsOnMainThread(bool onMainThread) { State().raiseOnMainThread = onMainThread; }

bool MobileAds::RaiseAdEventsOnMainThread() { return State().raiseOnMainThread; }

// The order matters: the clock moves first, then the ad on screen, then delivery. Events queued by
// AdvanceShowing are due at the new time, so a finished ad reports its reward and closing in the
// same call.
void MobileAds::Update(double realSeconds) {
  auto& s = State();
  const double dt = ads_detail::SafeDelay(realSeconds);
  s.now += dt;
  s.AdvanceShowing(dt);
  s.Deliver();
}

double MobileAds::Now() { return State().now; }

// ---------------------------------------------------------------------------

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : core_(std::make_shared<ads_detail::BannerCore>()) {
  // The core is shared with queued load events and can outlive the view. The raw owner pointer is
  // valid only until Destroy clears it.
  core_->owner = this;
  core_->adUnitId = std::move(adUnitId);
  core_->size = size;
  core_->position = position;
  State().banners.push_back(core_);
}

// Destroy clears the core's owner, without which a load event still in the queue would call into a
// dead view.
BannerView::~BannerView() { Destroy(); }

void BannerView::LoadAd(const AdRequest&) {
  if (core_->destroyed) return;
  auto error = ads_detail::DecideLoad(AdFormat::Banner, core_->adUnitId);
  // A newer load replaces an older one: after two calls loadToken is 2, and the event carrying 1
  // does nothing.
  const std::uint64_t token = ++core_->loadToken;
  std::shared_ptr<ads_detail::BannerCore> core = core_;
  auto& s = State();
  s.Post(s.settings.loadLatency, [core, token, error] {
    if (core->destroyed || token != core->loadToken || !core->owner) return;
    // A failed reload also clears the flag, so a banner that was loaded before stops counting as
    // loaded.
    core->loaded = !error;
    if (error) {
      core->owner->OnBannerAdLoadFailed.Invoke(*error);
      return;
    }
    core->owner->OnBannerAdLoaded.Invoke();
    // The Loaded handler may have destroyed or deleted the view, so everything is checked again
    // through the captured core and not through this. A hidden banner records no impression.
    if (!core->destroyed && core->owner && core->visible) core->owner->OnAdImpressionRecorded.Invoke();
  });
}

void BannerView::Show() {
  if (!core_->destroyed) core_->visible = true;
}

void BannerView::Hide() {
  if (!core_->destroyed) core_->visible = false;
}

void BannerView::Destroy() {
  // Reset may have destroyed the core already and removed it from the list, but the owner still
  // has to be cleared because the view may be about to go.
  if (core_->destroyed) {
    core_->owner = nullptr;
    return;
  }
  core_->destroyed = true;
  core_->owner = nullptr;
  core_->visible = false;
  // Drops the SDK's reference; load events in the queue may hold the core a little longer.
  std::erase(State().banners, core_);
}

const std::string& BannerView::AdUnitId() const { return core_->adUnitId; }
AdSize BannerView::Size() const { return core_->size; }
AdPosition BannerView::Position() const { return core_->position; }
bool BannerView::IsVisible() const { return !core_->destroyed && core_->visible; }
bool BannerView::IsLoaded() const { return !core_->destroyed && core_->loaded; }
bool BannerView::IsDestroyed() const { return core_->destroyed; }

int BannerView::GetWidthInPixels() const {
  int w = 0, h = 0;
  // Worked out anew on each call, so an adaptive banner follows changes of the screen size.
  State().Layout(w, h, core_->size);
  return w;
}

int BannerView::GetHeightInPixels() const {
  int w = 0, h = 0;
  State().Layout(w, h, core_->size);
  return h;
}

// ---------------------------------------------------------------------------

FullScreenAd::FullScreenAd(FullScreenAdKind kind, std::string adUnitId)
    : kind_(kind), adUnitId_(std::move(adUnitId)), id_(++State().nextAdId) {}

FullScreenAd::~FullScreenAd() = default;

// Does not look at whether another ad is on screen; Show reports that case as a failure event.
bool FullScreenAd::CanShowAd() const { return ads_detail::Alive(*this) && !used_; }

void FullScreenAd::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  auto& s = State();
  // Takes the ad off the screen without a Closed event. Events of this ad that are still queued
  // are dropped too, because Alive now fails.
  if (s.showing && s.showing->ad.get() == this) {
    // The screen may hold the last reference: release it only on the way out.
    std::shared_ptr<FullScreenAd> keep = std::move(s.showing->ad);
    s.showing.reset();
  }
}

InterstitialAd::InterstitialAd(const Key&, std::string adUnitId)
    : FullScreenAd(FullScreenAdKind::Interstitial, std::move(adUnitId)) {}

void InterstitialAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
  auto error = ads_detail::DecideLoad(AdFormat::Interstitial, adUnitId);
  auto& s = State();
  const std::uint64_t epoch = s.epoch;
  s.Post(s.settings.loadLatency, [epoch, adUnitId, error, callback = std::move(callback)] {
    // After a reset the callback is not called at all, neither with an ad nor with an error.
    if (State().epoch != epoch || !callback) return;
    if (error) {
      callback(nullptr, error);
      return;
    }
    // The ad is created at delivery, not at request. The callback receives the sole reference, so
    // an ad it does not keep is gone when it returns.
    callback(std::make_shared<InterstitialAd>(Key{}, adUnitId), std::nullopt);
  });
}

void InterstitialAd::Show() { ads_detail::ShowFullScreen(*this, nullptr); }

RewardedAd::RewardedAd(const Key&, std::string adUnitId, AdReward reward)
    : FullScreenAd(FullScreenAdKind::Rewarded, std::move(adUnitId)), reward_(std::move(reward)) {}

void RewardedAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
  auto error = ads_detail::DecideLoad(AdFormat::Rewarded, adUnitId);
  auto& s = State();
  const std::uint64_t epoch = s.epoch;
  // The reward is copied at request time, so later changes to the settings do not affect an ad
  // already asked for.
  AdReward reward{s.settings.rewardType, s.settings.rewardAmount};
  s.Post(s.settings.loadLatency, [epoch, adUnitId, error, reward, callback = std::move(callback)] {
    if (State().epoch != epoch || !callback) return;
    if (error) {
      callback(nullptr, error);
      return;
    }
    callback(std::make_shared<RewardedAd>(Key{}, adUnitId, reward), std::nullopt);
  });
}

// The callback runs at most once, from a later delivery, and is dropped unused if the ad cannot be
// shown or closes early.
void RewardedAd::Show(std::function<void(const AdReward&)> onUserEarnedReward) {
  ads_detail::ShowFullScreen(*this, std::move(onUserEarnedReward));
}

AdReward RewardedAd::GetRewardItem() const { return reward_; }

}  // namespace tr
