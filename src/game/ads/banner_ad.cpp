/*
 * Turns a banner placement's saved settings into an ad view and tracks whether that view holds an
 * ad. The codecs read and write the enum settings as names, and two mapping functions translate
 * them for the SDK. CreateAndLoadBannerAdView has to run first: it builds the state that the
 * view's event handlers and the show, hide and load calls share, and until then those calls do
 * nothing.
 */
#include "game/ads/banner_ad.h"

#include <array>
#include <limits>

namespace tr {
namespace {

// The index of a name is its enum value: ReadEnum casts it and WriteEnum looks it up. Keep both
// tables in the order of their enums.
constexpr std::array<const char*, 7> kPositionNames = {"TopCentre",    "TopRight",    "TopLeft",     "BottomCentre",
                                                       "BottomRight",  "BottomLeft",  "ScreenCentre"};
constexpr std::array<const char*, 4> kSizeNames = {"Standard_320x50", "Large_320x100", "MediumRectangle_300x250",
                                                   "Adaptive_AutoWidthHeight"};

// A member name, or any 32-bit number (values outside the table are kept:
// the placement maps them to its fallback).
template <class E, size_t N>
void ReadEnum(E& v, const Json& j, const std::array<const char*, N>& names) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) {
        v = static_cast<E>(i);
        return;
      }
    ThrowFieldType("a member name or a number", j);
  }
  if (j.is_number_integer()) {
    const auto n = j.get<std::int64_t>();
    // Checked before the cast, which would otherwise cut a wide number down to a valid one:
    // 4294967296 would become 0, the first name.
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
      v = static_cast<E>(static_cast<std::int32_t>(n));
      return;
    }
  }
  ThrowFieldType("a member name or a 32-bit integer", j);
}

template <class E, size_t N>
Json WriteEnum(E v, const std::array<const char*, N>& names) {
  const auto n = static_cast<std::int32_t>(v);
  // Values without a name go out as plain numbers, which ReadEnum accepts, so they survive a load
  // and save: position 5 is written as "BottomLeft", 9 as 9.
  if (n >= 0 && static_cast<size_t>(n) < N) return names[static_cast<size_t>(n)];
  return n;
}

}  // namespace

void Codec<BannerPositions>::Read(BannerPositions& v, const Json& j, LoadContext&) { ReadEnum(v, j, kPositionNames); }
Json Codec<BannerPositions>::Write(const BannerPositions& v, SaveContext&) { return WriteEnum(v, kPositionNames); }
void Codec<BannerSizes>::Read(BannerSizes& v, const Json& j, LoadContext&) { ReadEnum(v, j, kSizeNames); }
Json Codec<BannerSizes>::Write(const BannerSizes& v, SaveContext&) { return WriteEnum(v, kSizeNames); }

AdPosition BannerPositionFor(BannerPositions position) {
  switch (position) {
    case BannerPositions::TopCentre: return AdPosition::Top;
    case BannerPositions::TopRight: return AdPosition::TopRight;
    case BannerPositions::TopLeft: return AdPosition::TopLeft;
    case BannerPositions::BottomCentre: return AdPosition::Bottom;
    case BannerPositions::BottomRight: return AdPosition::BottomRight;
    case BannerPositions::BottomLeft: return AdPosition::BottomLeft;
    case BannerPositions::ScreenCentre: return AdPosition::Center;
  }
  // Reached by numbers outside the enum, which ReadEnum lets through.
  return AdPosition::TopRight;
}

AdSize BannerSizeFor(BannerSizes size) {
  switch (size) {
    case BannerSizes::Standard_320x50: return AdSize::Banner();
    case BannerSizes::Large_320x100: return AdSize(320, 100);
    case BannerSizes::MediumRectangle_300x250: return AdSize::MediumRectangle();
    case BannerSizes::Adaptive_AutoWidthHeight: return AdSize::AnchoredAdaptive(AdSize::FullWidth);
  }
  return AdSize::Banner();
}

// Copies the settings only; the new placement has no view until CreateAndLoadBannerAdView runs on
// it.
BannerAd::BannerAd(const BannerAd& other)
    : BannerAdId(other.BannerAdId), Banner_Position(other.Banner_Position), BannerSize(other.BannerSize) {}

BannerAd& BannerAd::operator=(const BannerAd& other) {
  if (this != &other) {
    BannerAdId = other.BannerAdId;
    Banner_Position = other.Banner_Position;
    BannerSize = other.BannerSize;
    // The old view was built from the settings just replaced, so it is let go and has to be
    // created again.
    state_.reset();
  }
  return *this;
}

BannerAd::~BannerAd() = default;

AdSize BannerAd::GetBannerAdSize() const { return BannerSizeFor(BannerSize); }
AdPosition BannerAd::GetBannerPosition() const { return BannerPositionFor(Banner_Position); }

// Replaces any earlier state. The handlers are attached before the load so that its result can't
// be missed, and the view is hidden first so that a loaded ad stays off screen until ShowBanner.
void BannerAd::CreateAndLoadBannerAdView() {
  state_ = std::make_shared<State>();
  state_->view = std::make_unique<BannerView>(BannerAdId, GetBannerAdSize(), GetBannerPosition());
  ListenToAdEvents();
  state_->view->Hide();
  LoadBanner();
}

void BannerAd::ListenToAdEvents() {
  // The state owns the view and the view holds these handlers, so a shared pointer in them would
  // form a cycle that is never freed. With a weak one, an event that arrives after the state is
  // gone does nothing.
  std::weak_ptr<State> weak = state_;
  BannerView& view = *state_->view;
  view.OnBannerAdLoaded += [weak] {
    if (auto s = weak.lock()) s->loaded = true;
  };
  view.OnBannerAdLoadFailed += [weak](const LoadAdError&) {
    if (auto s = weak.lock()) s->loaded = false;
  };
  // A fresh ad after every click.
  view.OnAdClicked += [weak] {
    if (auto s = weak.lock(); s && s->view) {
      s->loaded = false;
      s->view->LoadAd(AdRequest{});
    }
  };
}

void BannerAd::LoadBanner() {
  if (!state_ || !state_->view) return;
  state_->loaded = false;
  state_->view->LoadAd(AdRequest{});
}

void BannerAd::ShowBanner() {
  if (!state_ || !state_->view) return;
  // A failed load only clears the flag and nothing here schedules a retry, so the next show is
  // what asks again.
  if (!state_->loaded) LoadBanner();
  state_->view->Show();
}

void BannerAd::HideBanner() {
  if (state_ && state_->view) state_->view->Hide();
}

// The pointer is borrowed: creating the view anew or assigning to this placement ends its life.
BannerView* BannerAd::BannerAdView() const { return state_ ? state_->view.get() : nullptr; }
bool BannerAd::isBannerAdLoaded() const { return state_ && state_->loaded; }

}  // namespace tr
