// House ads for the studio's other apps. One manager for the whole run of the
// app downloads the ad list (XML) 3 s after it first comes up, drops the
// entries that cannot be shown, and picks and downloads the full-screen ad;
// the banners (CPBannerAd) and the full-screen panel (CPInterstitialAd) in a
// scene take their ads from it.
//
// The list and its pictures come from the network and are treated as hostile:
// a list or picture over its size limit, a transfer that does not end in
// time, a redirect to another scheme, links that are not http or https and
// pictures that are not PNG or JPEG are refused with a log line and nothing
// of them is shown. A list that does not parse loads nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/web.h"

namespace tr {

enum class BannerAdType : int32_t { Icon = 0, Rect = 1 };
TR_ENUM(BannerAdType, "Icon", "Rect");

class CPManager : public Component, public SingleInstance<CPManager> {
  TR_COMPONENT(CPManager, Component)

  std::string CpAdsXmlFileLink;  // address of the ad list (a setting; empty: no house ads)
  pugi::xml_document CpAdsXml;   // the list after download and filtering
  bool IsBannerIconAdsNodeReady = false;
  bool IsBannerRectAdsNodeReady = false;
  bool IsInterstitialAdsNodeReady = false;
  bool IsInterstitialAdReadyToDisplay = false;
  std::shared_ptr<render::Texture> InterstitialAdTexture;
  std::string InterstitialAdStoreLink;

  // Settings: the running app's own package identifier (its ads are never
  // shown), and the limits on what is downloaded.
  std::string OwnPackageIdentifier;
  int ListMaxBytes = 256 * 1024;
  int PictureMaxBytes = 4 * 1024 * 1024;
  int PictureMaxWidth = 4096;
  int PictureMaxHeight = 4096;
  float RequestTimeout = 20.0f;  // seconds for a whole transfer

  // Seconds between the manager's first frame and the list download.
  static constexpr float kInitializeDelay = 3.0f;

  // A later copy destroys its object at once; the first survives scene loads.
  void Awake() override;
  // Schedules AutoInitializeCrossPromotion.
  void Start() override;
  // Stops the downloads in flight.
  void OnDestroy() override;

  // Starts the list download; only the first call of a run does anything.
  void AutoInitializeCrossPromotion();
  Routine LoadCpAdsXmlCo();
  // Parses a downloaded list into CpAdsXml, filters its three sections and
  // sets the readiness flags (starting the full-screen ad when it has one).
  // Malformed XML leaves the document empty and every flag false.
  void ApplyAdList(std::string_view text);
  // Removes the entries of a section that cannot be shown; true when one remains.
  bool FilterAndSetupAdNode(pugi::xml_node section);

  // Picks a full-screen ad at random and downloads its picture.
  void LoadInterstitialAd();
  Routine DownloadInterstitialAdImageCo(std::string imagelink);

  bool BannerIconAdsNodeStatus() const { return IsBannerIconAdsNodeReady; }
  bool BannerRectAdsNodeStatus() const { return IsBannerRectAdsNodeReady; }
  bool InterstitialAdsNodeStatus() const { return IsInterstitialAdsNodeReady; }
  bool IsInterstitialAdReady() const { return IsInterstitialAdReadyToDisplay; }
  pugi::xml_node GetBannerIconAdsParentNode() const;
  pugi::xml_node GetBannerRectAdsParentNode() const;
  pugi::xml_node GetInterstitialAdsParentNode() const;
  std::shared_ptr<render::Texture> GetInterstitialAdImage() const { return InterstitialAdTexture; }
  const std::string& GetInterstitialAdStoreLink() const { return InterstitialAdStoreLink; }

  // A picture request within the limits above.
  web::Request PictureRequest(std::string url) const;
  // The decoded picture of a finished picture request, or nullptr with the
  // reason logged ("what" names the ad in the log line).
  std::shared_ptr<render::Texture> TakePicture(const web::RequestHandle& request, const std::string& what) const;

  // Whether the list download has been started in this run.
  bool listRequested() const { return listRequested_; }

 private:
  bool listRequested_ = false;
  web::RequestHandle listRequest_;
  web::RequestHandle interstitialRequest_;
  RoutineHandle interstitialDownload_;
};

// One line in the debug log, prefixed "House ads: ".
void HouseAdLog(std::string_view line);

}  // namespace tr
