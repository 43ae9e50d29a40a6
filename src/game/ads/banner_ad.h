// One banner placement: an ad unit id, a screen position and a size set in
// the scene, and the banner view the ads SDK makes for it. The ad manager
// holds the placements in an array and creates, shows and hides them by
// index. A placement is created hidden and shows only when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"

namespace tr {

// Where on the screen. Any other value places the banner in the top right corner.
enum class BannerPositions : std::int32_t {
  TopCentre = 0,
  TopRight = 1,
  TopLeft = 2,
  BottomCentre = 3,
  BottomRight = 4,
  BottomLeft = 5,
  ScreenCentre = 6,
};

// Which size. Any other value gives the standard 320 x 50 banner.
enum class BannerSizes : std::int32_t {
  Standard_320x50 = 0,
  Large_320x100 = 1,
  MediumRectangle_300x250 = 2,
  Adaptive_AutoWidthHeight = 3,
};

// The SDK position and size for a placement's settings.
AdPosition BannerPositionFor(BannerPositions position);
AdSize BannerSizeFor(BannerSizes size);

class BannerAd {
 public:
  std::string BannerAdId;
  BannerPositions Banner_Position = BannerPositions::TopCentre;
  BannerSizes BannerSize = BannerSizes::Standard_320x50;

  BannerAd() = default;
  // A copy takes the settings only; the view stays with the original.
  BannerAd(const BannerAd& other);
  BannerAd& operator=(const BannerAd& other);
  BannerAd(BannerAd&&) noexcept = default;
  BannerAd& operator=(BannerAd&&) noexcept = default;
  ~BannerAd();

  // Creates the view (replacing any earlier one), hooks its events, hides it
  // and starts the first load.
  void CreateAndLoadBannerAdView();
  // Shows the view, starting a new load first while no ad has loaded. Does
  // nothing before the view exists.
  void ShowBanner();
  // Hides the view, if there is one.
  void HideBanner();

  // The SDK view, or nullptr before CreateAndLoadBannerAdView.
  BannerView* BannerAdView() const;
  bool isBannerAdLoaded() const;

 private:
  // Shared with the view's event handlers, which hold it weakly, so an event
  // never reaches a placement that is gone.
  struct State {
    std::unique_ptr<BannerView> view;
    bool loaded = false;
  };

  AdSize GetBannerAdSize() const;
  AdPosition GetBannerPosition() const;
  void LoadBanner();
  void ListenToAdEvents();

  std::shared_ptr<State> state_;
};

// Data form: names ("BottomCentre") or plain numbers for both enumerations.
template <>
struct Codec<BannerPositions> {
  static void Read(BannerPositions& v, const Json& j, LoadContext&);
  static Json Write(const BannerPositions& v, SaveContext&);
};
template <>
struct Codec<BannerSizes> {
  static void Read(BannerSizes& v, const Json& j, LoadContext&);
  static Json Write(const BannerSizes& v, SaveContext&);
};

template <>
struct StructFields<BannerAd> {
  static auto fields() {
    return std::make_tuple(StructField("BannerAdId", &BannerAd::BannerAdId),
                           StructField("Banner_Position", &BannerAd::Banner_Position),
                           StructField("BannerSize", &BannerAd::BannerSize));
  }
};

}  // namespace tr
