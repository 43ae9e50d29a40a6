#pragma once
// Mobile ads SDK: consent setters for the mediation networks, the request
// configuration, initialisation, banner views, interstitial and rewarded ads.
//
// This platform has no ad SDK, so the ads come from a simulated ad network
// (AdNetworkSimulator below) whose fill, load latency, show failures and
// viewer behaviour are settings.
//
// Threading: everything runs on the main thread. The SDK never calls back from
// inside an API call: every event and completion is queued and delivered only
// from MobileAds::Update(), which the frame loop calls once per frame with the
// elapsed real (unscaled) time. Handlers that the SDK calls during Update() may
// call the SDK again; events they cause are delivered by a later Update().
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr {

// ---------------------------------------------------------------------------
// Events

// A multicast event: handlers are called in the order they were added.
template <typename... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;

  // Returns an id for Remove().
  int Add(Handler handler) {
    handlers_.emplace_back(++lastId_, std::move(handler));
    return lastId_;
  }
  AdEvent& operator+=(Handler handler) {
    Add(std::move(handler));
    return *this;
  }
  void Remove(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
  }
  void Clear() { handlers_.clear(); }
  bool empty() const { return handlers_.empty(); }
  std::size_t size() const { return handlers_.size(); }

  // Called by the SDK. Works on a copy, so a handler may add or remove
  // handlers, or destroy the object that owns this event.
  void Invoke(Args... args) const {
    auto copy = handlers_;
    for (auto& h : copy)
      if (h.second) h.second(args...);
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int lastId_ = 0;
};

// ---------------------------------------------------------------------------
// Errors, requests and rewards

enum class AdErrorCode : int {
  InternalError = 0,
  InvalidRequest = 1,    // e.g. an empty ad unit id
  NetworkError = 2,
  NoFill = 3,            // the network had no ad for this request
  AdAlreadyUsed = 4,     // a full-screen ad is shown at most once
  AdDestroyed = 5,
  AnotherAdShowing = 6,  // only one full-screen ad is on screen at a time
  ShowFailed = 7,        // the ad could not be presented
};

// What Show() throws when the simulated network is told to (showThrows).
struct AdSdkException : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AdError {
  AdErrorCode code = AdErrorCode::InternalError;
  std::string message;
  std::string domain = "tr.ads.simulated";
  // "<code>: <message>"
  std::string ToString() const;
};
using LoadAdError = AdError;

// A request for one ad. The game sends fresh, empty requests.
struct AdRequest {
  std::vector<std::string> keywords;
  std::map<std::string, std::string> extras;
};

struct AdReward {
  std::string type;
  double amount = 0.0;
};

// ---------------------------------------------------------------------------
// Consent setters of the mediation networks. Each call is recorded in
// AdConsentRecord, readable through AdConsent::Recorded().

class AppLovin {
 public:
  static void SetHasUserConsent(bool consent);
  static void SetDoNotSell(bool doNotSell);
};

class LiftoffMonetize {
 public:
  static void SetCCPAStatus(bool consent);
  // consentMessageVersion: the version of the consent text shown, e.g. "v1.0.0".
  static void SetGDPRStatus(bool consent, const std::string& consentMessageVersion);
};

// The third mediation network takes consent as named metadata entries,
// e.g. "gdpr.consent" and "privacy.consent".
class MetadataNetwork {
 public:
  static void SetMetaData(const std::string& key, bool value);
};

struct AdConsentRecord {
  std::optional<bool> appLovinHasUserConsent;
  std::optional<bool> appLovinDoNotSell;
  std::optional<bool> liftoffCcpaStatus;
  std::optional<bool> liftoffGdprStatus;
  std::string liftoffGdprMessageVersion;
  // Every SetMetaData call in order (key, value); a key may repeat.
  std::vector<std::pair<std::string, bool>> metadata;
  // Every consent call in order, e.g. "AppLovin.SetHasUserConsent(true)",
  // "LiftoffMonetize.SetGDPRStatus(true, v1.0.0)", "MetadataNetwork.SetMetaData(gdpr.consent, true)".
  std::vector<std::string> calls;

  // The last value set for a metadata key, if any.
  std::optional<bool> Metadata(std::string_view key) const;
};

class AdConsent {
 public:
  static const AdConsentRecord& Recorded();
};

// ---------------------------------------------------------------------------
// Request configuration

enum class MaxAdContentRating { Unspecified, G, PG, T, MA };
enum class TagForChildDirectedTreatment { Unspecified, False, True };
enum class TagForUnderAgeOfConsent { Unspecified, False, True };

struct RequestConfiguration {
  MaxAdContentRating maxAdContentRating = MaxAdContentRating::Unspecified;
  TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
  TagForUnderAgeOfConsent tagForUnderAgeOfConsent = TagForUnderAgeOfConsent::Unspecified;
  std::vector<std::string> testDeviceIds;
};

// ---------------------------------------------------------------------------
// SDK start-up and the per-frame pump

struct AdapterStatus {
  bool ready = false;
  std::string description;
};

struct InitializationStatus {
  // Per mediation adapter: "AppLovin", "LiftoffMonetize", "MetadataNetwork".
  std::map<std::string, AdapterStatus> adapters;
};

class MobileAds {
 public:
  // Starts the SDK. onComplete is delivered by a later Update(), after the
  // network's initialisation latency. Calling it again queues another completion.
  static void Initialize(std::function<void(const InitializationStatus&)> onComplete);
  static bool IsInitialized();

  static void SetRequestConfiguration(const RequestConfiguration& config);
  static const RequestConfiguration& GetRequestConfiguration();

  // Recorded only: this SDK always delivers its events on the thread that
  // calls Update(), which is the main thread.
  static void SetRaiseAdEventsOnMainThread(bool onMainThread);
  static bool RaiseAdEventsOnMainThread();

  // The pump: advances the SDK's clock by realSeconds (negative or non-finite
  // values count as 0), runs the simulated network (load results, ad
  // countdowns, the simulated viewer) and delivers every event that is due.
  static void Update(double realSeconds);

  // Seconds of pumped time since start-up (or the last AdNetworkSimulator::Reset()).
  static double Now();
};

// ---------------------------------------------------------------------------
// Banner views

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

class AdSize {
 public:
  enum class Type { Standard, AnchoredAdaptive };
  static constexpr int FullWidth = -1;

  AdSize() = default;
  // A fixed size in density-independent pixels (treated as screen pixels here).
  AdSize(int width, int height) : width_(width), height_(height) {}

  static AdSize Banner() { return {320, 50}; }
  static AdSize MediumRectangle() { return {300, 250}; }
  // An anchored adaptive banner for the current orientation: width pixels
  // wide (FullWidth: the screen's width), with a height the SDK picks.
  static AdSize AnchoredAdaptive(int width = FullWidth) {
    AdSize s(width, 0);
    s.type_ = Type::AnchoredAdaptive;
    return s;
  }

  Type type() const { return type_; }
  int width() const { return width_; }    // FullWidth for a full-width adaptive size
  int height() const { return height_; }  // 0 for an adaptive size
  bool operator==(const AdSize&) const = default;

 private:
  int width_ = 320;
  int height_ = 50;
  Type type_ = Type::Standard;
};

namespace ads_detail {
struct BannerCore;
struct FullScreenAccess;
}  // namespace ads_detail

// One banner view. A new view is visible (a loaded ad shows at once) until
// Hide(). Destroying the object destroys the view; pending events are dropped.
class BannerView {
 public:
  BannerView(std::string adUnitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  // Requests an ad. The result arrives as OnBannerAdLoaded or
  // OnBannerAdLoadFailed after the load latency; a newer LoadAd supersedes
  // a pending one.
  void LoadAd(const AdRequest& request);
  void Show();
  void Hide();
  void Destroy();

  const std::string& AdUnitId() const;
  AdSize Size() const;
  AdPosition Position() const;
  bool IsVisible() const;
  bool IsLoaded() const;  // an ad has loaded and no later load failed
  bool IsDestroyed() const;
  // The banner's laid-out size on the current screen.
  int GetWidthInPixels() const;
  int GetHeightInPixels() const;

  AdEvent<> OnBannerAdLoaded;
  AdEvent<const LoadAdError&> OnBannerAdLoadFailed;
  AdEvent<> OnAdClicked;
  AdEvent<> OnAdImpressionRecorded;

 private:
  std::shared_ptr<ads_detail::BannerCore> core_;
};

// ---------------------------------------------------------------------------
// Full-screen ads

enum class FullScreenAdKind { None, Interstitial, Rewarded };

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  virtual ~FullScreenAd();
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  // True while the ad is loaded, not yet shown and not destroyed.
  bool CanShowAd() const;
  // Drops the ad: it can no longer show, pending events are dropped, and if
  // it is on screen it leaves the screen without a closed event.
  void Destroy();
  bool IsDestroyed() const { return destroyed_; }
  const std::string& AdUnitId() const { return adUnitId_; }
  FullScreenAdKind Kind() const { return kind_; }

  AdEvent<> OnAdFullScreenContentOpened;
  AdEvent<> OnAdFullScreenContentClosed;
  AdEvent<const AdError&> OnAdFullScreenContentFailed;
  AdEvent<> OnAdClicked;
  AdEvent<> OnAdImpressionRecorded;

 protected:
  FullScreenAd(FullScreenAdKind kind, std::string adUnitId);

 private:
  friend struct ads_detail::FullScreenAccess;
  FullScreenAdKind kind_;
  std::string adUnitId_;
  std::uint64_t id_ = 0;
  bool used_ = false;
  bool destroyed_ = false;
};

class InterstitialAd final : public FullScreenAd {
 public:
  // Exactly one of ad and error is set.
  using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<LoadAdError> error)>;

  // Requests an interstitial; the callback is delivered by a later
  // MobileAds::Update() after the load latency. Keep the handle: an ad that
  // nobody holds gets no more events.
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);

  // Shows the ad now. OnAdFullScreenContentOpened follows, or
  // OnAdFullScreenContentFailed if it cannot show (already shown, destroyed,
  // another ad on screen, or a simulated show failure). Throws
  // AdSdkException only when the network's showThrows is set.
  void Show();

  struct Key;
  InterstitialAd(const Key&, std::string adUnitId);
};

class RewardedAd final : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<RewardedAd> ad, std::optional<LoadAdError> error)>;

  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);

  // Shows the ad now, as InterstitialAd::Show. onUserEarnedReward is called
  // once the video has played to its end, before the closed event; never if
  // the viewer closes it early.
  void Show(std::function<void(const AdReward&)> onUserEarnedReward);
  AdReward GetRewardItem() const;

  struct Key;
  RewardedAd(const Key&, std::string adUnitId, AdReward reward);

 private:
  AdReward reward_;
};

// ---------------------------------------------------------------------------
// The simulated ad network

enum class AdFill {
  All,           // every request fills
  None,          // no request fills
  Interstitial,  // only interstitial requests fill
  Rewarded,      // only rewarded requests fill
};
enum class RewardOutcome {
  Earn,   // the viewer watches rewarded videos to the end
  Close,  // the viewer closes rewarded videos early (no reward)
};

struct AdNetworkSettings {
  AdFill fill = AdFill::All;
  double loadLatency = 0.5;        // seconds from a load request to its result
  bool showFails = false;          // every Show() fails with ShowFailed
  bool showThrows = false;         // Show() throws AdSdkException (for callers' exception paths)
  RewardOutcome reward = RewardOutcome::Earn;
  double adDuration = 5.0;         // seconds a full-screen ad runs; the rewarded countdown
  bool viewerClosesAds = true;     // the simulated viewer closes an ad when it has run
  double initLatency = 0.1;        // seconds until Initialize's completion
  std::string rewardType = "Reward";
  double rewardAmount = 1.0;
  // Per ad unit: true always fills, false never fills; overrides fill.
  std::map<std::string, bool> unitFill;
};

enum class AdFormat { Banner, Interstitial, Rewarded };

// One load request the network received.
struct AdLoadRecord {
  AdFormat format = AdFormat::Banner;
  std::string adUnitId;
  double time = 0.0;  // MobileAds::Now() at the request
  bool filled = false;
};

struct AdRect {
  float x = 0, y = 0, w = 0, h = 0;  // pixels, origin bottom left, y up (as the UI and input)
  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// What the window draws for the full-screen ad on screen.
struct FullScreenAdPresentation {
  FullScreenAdKind kind = FullScreenAdKind::None;
  std::string adUnitId;
  std::string label = "Test Ad";
  std::string detail;             // "Interstitial" or "Rewarded video"
  AdRect screen;                  // the whole screen
  AdRect closeButton;
  bool showCountdown = false;     // rewarded videos
  double countdownSeconds = 0.0;  // seconds left until the reward
  double durationSeconds = 0.0;   // the whole video, for a progress bar
  std::string countdownText;      // e.g. "Reward in 3 s", "Reward earned"
  bool rewardEarned = false;
};

// One banner strip on screen.
struct BannerPresentation {
  std::string adUnitId;
  AdPosition position = AdPosition::Top;
  AdRect rect;
  std::string label;  // "Test Ad 320x50"
};

struct AdsPresentation {
  std::optional<FullScreenAdPresentation> fullScreen;
  std::vector<BannerPresentation> banners;  // visible, loaded banners in creation order
};

class AdNetworkSimulator {
 public:
  static AdNetworkSettings& Settings();
  static void SetSettings(const AdNetworkSettings& settings);

  // Script steps, without the leading "ads":
  //   fill all|none|interstitial|rewarded   reward earn|close   show-fails on|off
  //   latency <seconds>   duration <seconds>   close   click-banner <adUnitId>
  // Returns an empty text on success, else the error; a bad step changes nothing.
  static std::string ApplyCommand(const std::vector<std::string>& args);

  static std::optional<AdFill> ParseFill(std::string_view text);
  static std::optional<RewardOutcome> ParseReward(std::string_view text);

  // Screen size in pixels for the layout (default 1280 x 720).
  static void SetScreenSize(int width, int height);
  static AdsPresentation Presentation();

  // The close button of the full-screen ad. A rewarded video closed before
  // its countdown ends earns nothing. Returns false with nothing on screen.
  static bool Close();
  // A tap at a screen point (origin bottom left): the close button, the
  // full-screen ad (a click), or a banner (a click). Returns true when an ad
  // took it; while a full-screen ad is up it takes every tap.
  static bool Tap(float x, float y);
  // What would take a tap at a screen point ("the interstitial ad <id>",
  // "the banner <id>"), or "" when a tap there reaches the game.
  static std::string CoverAt(float x, float y);
  // A click on the shown strip of the banner view with this ad unit id (the
  // newest if several); false when no such strip is on screen.
  static bool ClickBanner(std::string_view adUnitId);
  // A full-screen ad covers the screen: the game's UI should not take input.
  static bool IsFullScreenAdShowing();

  static const std::vector<AdLoadRecord>& LoadRequests();
  static std::size_t PendingEventCount();

  // Back to the start-up state: default settings, clock at 0, no consent,
  // no configuration, no pending events, nothing on screen. Existing ad
  // objects are left destroyed. For tests.
  static void Reset();
};

}  // namespace tr
