// Settings, script steps and the on-screen model of the simulated ad network.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/ads/ads_state.h"
#include "platform/ads.h"

namespace tr {

using ads_detail::State;

namespace {

// The limit is inclusive, and the error text in ApplyCommand spells out the same 3600, so change
// both together.
constexpr double kMaxSeconds = 3600.0;

// The whole text has to be one number. "2.5" gives 2.5, while "2.5s" stops with ptr before last
// and is rejected, as are an empty text and a leading space or plus sign. from_chars also accepts
// "inf" and "nan", which is why isfinite is checked as well as the range.
std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || !std::isfinite(value) || value < 0.0 || value > kMaxSeconds)
    return std::nullopt;
  return value;
}

std::string SizeLabel(const ads_detail::Sdk& s, const AdSize& size) {
  int w = 0, h = 0;
  s.Layout(w, h, size);
  return "Test Ad " + std::to_string(w) + "x" + std::to_string(h);
}

bool OnScreen(const ads_detail::BannerCore& b) { return b.visible && b.loaded && !b.destroyed; }

// The click is posted rather than raised inside the tap. The shared pointer keeps the core alive
// until then, but the view may be destroyed in between, so destroyed and owner are tested when the
// callback runs and not when it is queued.
void PostBannerClick(std::shared_ptr<ads_detail::BannerCore> core) {
  State().Post(0.0, [core] {
    if (!core->destroyed && core->owner) core->owner->OnAdClicked.Invoke();
  });
}

}  // namespace

// This is the live object, not a copy: writes through the reference skip the checks that
// ApplyCommand makes, so code that reads the settings has to cope with odd values.
AdNetworkSettings& AdNetworkSimulator::Settings() { return State().settings; }

void AdNetworkSimulator::SetSettings(const AdNetworkSettings& settings) { State().settings = settings; }

std::optional<AdFill> AdNetworkSimulator::ParseFill(std::string_view text) {
  if (text == "all") return AdFill::All;
  if (text == "none") return AdFill::None;
  if (text == "interstitial") return AdFill::Interstitial;
  if (text == "rewarded") return AdFill::Rewarded;
  return std::nullopt;
}

std::optional<RewardOutcome> AdNetworkSimulator::ParseReward(std::string_view text) {
  if (text == "earn") return RewardOutcome::Earn;
  if (text == "close") return RewardOutcome::Close;
  return std::nullopt;
}

// Returns an empty text on success and a message otherwise. Values are parsed completely before
// anything is assigned, so a rejected step leaves the settings as they were.
std::string AdNetworkSimulator::ApplyCommand(const std::vector<std::string>& args) {
  if (args.empty()) return "ads: missing step (fill, reward, show-fails, latency, duration, close, click-banner)";
  const std::string& step = args[0];
  auto& settings = State().settings;
  // Handled ahead of the general count check because this step stands alone, without a value.
  if (step == "close") {
    if (args.size() != 1) return "ads close: takes no value";
    if (!Close()) return "ads close: no full-screen ad on screen";
    return {};
  }
  // The count is checked before the step name, so an unknown step without a value gets this
  // message and not "unknown step".
  if (args.size() != 2) return "ads " + step + ": expects one value";
  if (step == "click-banner") {
    if (!ClickBanner(args[1])) return "ads click-banner: no banner \"" + args[1] + "\" on screen";
    return {};
  }
  const std::string& value = args[1];
  if (step == "fill") {
    auto fill = ParseFill(value);
    if (!fill) return "ads fill: expected all, none, interstitial or rewarded, got \"" + value + "\"";
    settings.fill = *fill;
    return {};
  }
  if (step == "reward") {
    auto reward = ParseReward(value);
    if (!reward) return "ads reward: expected earn or close, got \"" + value + "\"";
    settings.reward = *reward;
    return {};
  }
  if (step == "show-fails") {
    if (value != "on" && value != "off") return "ads show-fails: expected on or off, got \"" + value + "\"";
    settings.showFails = value == "on";
    return {};
  }
  if (step == "latency" || step == "duration") {
    auto seconds = ParseSeconds(value);
    if (!seconds) return "ads " + step + ": expected seconds from 0 to 3600, got \"" + value + "\"";
    (step == "latency" ? settings.loadLatency : settings.adDuration) = *seconds;
    return {};
  }
  return "ads: unknown step \"" + step + "\"";
}

void AdNetworkSimulator::SetScreenSize(int width, int height) {
  auto& s = State();
  // Clamped to at least 1 so that layout code never gets a zero or negative screen, for example
  // from a minimised window.
  s.screenWidth = std::max(1, width);
  s.screenHeight = std::max(1, height);
}

AdsPresentation AdNetworkSimulator::Presentation() {
  const auto& s = State();
  AdsPresentation p;
  if (s.showing) {
    FullScreenAdPresentation f;
    f.kind = s.showing->ad->Kind();
    f.adUnitId = s.showing->ad->AdUnitId();
    f.screen = {0, 0, static_cast<float>(s.screenWidth), static_cast<float>(s.screenHeight)};
    f.closeButton = s.CloseButtonRect();
    if (f.kind == FullScreenAdKind::Rewarded) {
      f.detail = "Rewarded video";
      f.showCountdown = true;
      // The duration can be set directly through Settings(), so it is cleaned up here: a
      // non-finite or negative one counts as 0. With a duration of 5 and 3.2 seconds elapsed, 1.8
      // remain, and rounding up shows "Reward in 2 s".
      const double duration = std::isfinite(s.settings.adDuration) ? std::max(0.0, s.settings.adDuration) : 0.0;
      f.countdownSeconds = std::max(0.0, duration - s.showing->elapsed);
      f.durationSeconds = duration;
      f.rewardEarned = s.showing->rewardEarned;
      f.countdownText = f.rewardEarned
                            ? "Reward earned"
                            : "Reward in " + std::to_string(static_cast<int>(std::ceil(f.countdownSeconds))) + " s";
    } else {
      f.detail = "Interstitial";
    }
    p.fullScreen = std::move(f);
  }
  for (const auto& b : s.banners) {
    if (!OnScreen(*b)) continue;
    p.banners.push_back({b->adUnitId, b->position, s.BannerRect(*b), SizeLabel(s, b->size)});
  }
  return p;
}

bool AdNetworkSimulator::Close() {
  auto& s = State();
  if (!s.showing) return false;
  s.CloseShowing();
  return true;
}

namespace {

// The banner strip under a screen point, the newest on top; null for none.
std::shared_ptr<ads_detail::BannerCore> BannerAt(float x, float y) {
  auto& s = State();
  // Banners are kept in creation order, so walking backwards finds the newest first, the one on
  // top where strips overlap.
  for (auto it = s.banners.rbegin(); it != s.banners.rend(); ++it)
    if (OnScreen(**it) && s.BannerRect(**it).Contains(x, y)) return *it;
  return nullptr;
}

}  // namespace

// Returns whether the ads used the tap. A full-screen ad uses every tap: one on the close button
// closes it, any other counts as a click on the ad, and banners are not considered.
bool AdNetworkSimulator::Tap(float x, float y) {
  auto& s = State();
  if (s.showing) {
    if (s.CloseButtonRect().Contains(x, y)) return Close();
    // Held weakly so that a queued click does not prolong the ad's life; if the ad is gone or
    // destroyed by then, the click is dropped.
    std::weak_ptr<FullScreenAd> weak = s.showing->ad;
    s.Post(0.0, [weak] {
      if (auto ad = weak.lock(); ad && !ad->IsDestroyed()) ad->OnAdClicked.Invoke();
    });
    return true;
  }
  if (auto banner = BannerAt(x, y)) {
    PostBannerClick(banner);
    return true;
  }
  return false;
}

// Uses the same precedence as Tap, full-screen ad first and then the newest banner, so that both
// agree on what is hit. An empty result means no ad covers the point.
std::string AdNetworkSimulator::CoverAt(float x, float y) {
  auto& s = State();
  if (s.showing)
    return std::string(s.showing->ad->Kind() == FullScreenAdKind::Rewarded ? "the rewarded ad " : "the interstitial ad ") +
           s.showing->ad->AdUnitId();
  if (auto banner = BannerAt(x, y)) return "the banner " + banner->adUnitId;
  return {};
}

bool AdNetworkSimulator::ClickBanner(std::string_view adUnitId) {
  auto& s = State();
  // Several banners may share an ad unit id; the newest one on screen gets the click. Hidden,
  // unloaded and destroyed ones are passed over.
  for (auto it = s.banners.rbegin(); it != s.banners.rend(); ++it) {
    if (!OnScreen(**it) || (*it)->adUnitId != adUnitId) continue;
    PostBannerClick(*it);
    return true;
  }
  return false;
}

bool AdNetworkSimulator::IsFullScreenAdShowing() { return State().showing.has_value(); }

const std::vector<AdLoadRecord>& AdNetworkSimulator::LoadRequests() { return State().loads; }

std::size_t AdNetworkSimulator::PendingEventCount() { return State().queue.size(); }

void AdNetworkSimulator::Reset() { State().Reset(); }

}  // namespace tr
