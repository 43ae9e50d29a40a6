// A house-ad banner: a holder object with this component and, below it, the
// banner's button with its image. The button stays hidden until the list has
// an ad of the banner's type that no other banner of that type shows and its
// picture has arrived; a tap opens the app's store page and takes the banner
// away, freeing its ad for other banners.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "game/crosspromo/cp_manager.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace tr {

class CPBannerAd : public Component {
  TR_COMPONENT(CPBannerAd, Component)

  BannerAdType bannerAdType = BannerAdType::Icon;  // which section this banner draws from
  Ref<Button> MyAdBtn;                             // the banner's button
  Ref<GameObject> AdBtnObj;                        // the button's object, hidden until a picture is in place
  Ref<Image> AdImage;                              // the button's image, which receives the picture
  std::string AdStoreLink;
  bool IsAdShowing = false;
  int bannerIconAdSelectedToShow = -1;
  int bannerRectAdSelectedToShow = -1;

  // Ad indices taken by a banner of each type, shared by every banner.
  static inline std::vector<int> bannerIconAdsCurrentlyShowing;
  static inline std::vector<int> bannerRectAdsCurrentlyShowing;

  void Start() override;
  // Frees the banner's ad for other banners.
  void OnDisable() override;
  void OnDestroy() override;

  Routine CheckForBannerIconAdCo();
  Routine CheckForBannerRectAdCo();
  void SetupAd(pugi::xml_node ad);
  Routine DownloadBannerAdImageCo(std::string adimagelink);
  // Opens the store page and takes the banner away.
  void OnAdClick();
  void RemoveBannerFromList();

 private:
  Routine CheckForBannerAdCo(BannerAdType type);
  std::vector<int>& TakenList();
  int& SelectedIndex();
  bool holdsIndex_ = false;
  web::RequestHandle request_;
};

}  // namespace tr
