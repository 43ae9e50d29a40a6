/*
 * Waits for the ad list, draws a random ad that no banner of the same type has taken, fetches its
 * picture and then reveals the button. Banners coordinate only through two static lists of taken
 * indices, one for each type. holdsIndex_ records that this banner has an entry there, and a
 * failed download, OnDisable or OnDestroy gives that entry back through RemoveBannerFromList.
 */
#include "game/crosspromo/cp_banner_ad.h"

#include <algorithm>
#include <utility>

#include "platform/device.h"

namespace tr {

TR_REFLECT(CPBannerAd) {
  t.field("bannerAdType", &CPBannerAd::bannerAdType);
  t.field("MyAdBtn", &CPBannerAd::MyAdBtn);
  t.field("AdStoreLink", &CPBannerAd::AdStoreLink);
  t.field("IsAdShowing", &CPBannerAd::IsAdShowing);
  t.field("bannerIconAdSelectedToShow", &CPBannerAd::bannerIconAdSelectedToShow);
  t.field("bannerRectAdSelectedToShow", &CPBannerAd::bannerRectAdSelectedToShow);
  t.op("OnAdClick", &CPBannerAd::OnAdClick);
  t.routine("CheckForBannerIconAdCo", &CPBannerAd::CheckForBannerIconAdCo);
  t.routine("CheckForBannerRectAdCo", &CPBannerAd::CheckForBannerRectAdCo);
  t.routine("DownloadBannerAdImageCo", &CPBannerAd::DownloadBannerAdImageCo);
}

// bannerAdType must not change while an index is held: this method and SelectedIndex both choose
// by it, and RemoveBannerFromList needs the same list and index that the claim was written to.
std::vector<int>& CPBannerAd::TakenList() {
  return bannerAdType == BannerAdType::Icon ? bannerIconAdsCurrentlyShowing : bannerRectAdsCurrentlyShowing;
}

int& CPBannerAd::SelectedIndex() {
  return bannerAdType == BannerAdType::Icon ? bannerIconAdSelectedToShow : bannerRectAdSelectedToShow;
}

void CPBannerAd::Start() {
  Image* image = MyAdBtn ? MyAdBtn->gameObject()->GetComponent<Image>() : nullptr;
  if (!image) return;
  AdImage = image;
  AdBtnObj = MyAdBtn->gameObject();
  AdBtnObj->SetActive(false);
  if (bannerAdType == BannerAdType::Icon) StartCoroutine(CheckForBannerIconAdCo());
  else StartCoroutine(CheckForBannerRectAdCo());
}

Routine CPBannerAd::CheckForBannerIconAdCo() { return CheckForBannerAdCo(BannerAdType::Icon); }
Routine CPBannerAd::CheckForBannerRectAdCo() { return CheckForBannerAdCo(BannerAdType::Rect); }

Routine CPBannerAd::CheckForBannerAdCo(BannerAdType type) {
  const bool icon = type == BannerAdType::Icon;
  // The only capture is a bool, which has nothing to destroy, so this awaiter needs no name,
  // unlike the one in DownloadBannerAdImageCo.
  co_await WaitUntil{[icon] {
    CPManager* m = CPManager::Existing();
    return m && (icon ? m->BannerIconAdsNodeStatus() : m->BannerRectAdsNodeStatus());
  }};
  CPManager* manager = CPManager::Existing();
  pugi::xml_node section = icon ? manager->GetBannerIconAdsParentNode() : manager->GetBannerRectAdsParentNode();
  std::vector<int>& taken = icon ? bannerIconAdsCurrentlyShowing : bannerRectAdsCurrentlyShowing;
  // An index is a position among the section's children. CPManager removes unusable ads before it
  // reports the section ready, so positions do not shift afterwards.
  std::vector<int> free;
  int index = 0;
  for (pugi::xml_node ad = section.first_child(); ad; ad = ad.next_sibling(), ++index)
    if (std::find(taken.begin(), taken.end(), index) == taken.end()) free.push_back(index);
  if (free.empty()) co_return;  // every ad of the section is on another banner: this one stays hidden
  // The draw is a position in free, not an ad index: with three ads and taken = {1}, free is {0,
  // 2}, and a draw of 1 gives ad 2.
  const int pick = free[static_cast<size_t>(Random::Range(0, static_cast<int>(free.size())))];
  (icon ? bannerIconAdSelectedToShow : bannerRectAdSelectedToShow) = pick;
  // Claimed before the download starts, so that another banner choosing in the meantime cannot
  // take the same ad.
  taken.push_back(pick);
  holdsIndex_ = true;
  pugi::xml_node ad = section.first_child();
  for (int i = 0; i < pick; ++i) ad = ad.next_sibling();
  SetupAd(ad);
}

void CPBannerAd::SetupAd(pugi::xml_node ad) {
  AdStoreLink = ad.child("storelink").text().get();
  StartCoroutine(DownloadBannerAdImageCo(ad.child("imagelink").text().get()));
}

Routine CPBannerAd::DownloadBannerAdImageCo(std::string adimagelink) {
  CPManager* manager = CPManager::Existing();
  if (!manager) co_return;
  request_ = web::Send(manager->PictureRequest(adimagelink));
  // The wait and TakePicture work on this copy, because OnDisable may empty request_ before the
  // download ends.
  web::RequestHandle pending = request_;
  // A named awaiter: GCC 12 destroys a temporary's captures twice in co_await.
  WaitUntil finished{[pending] { return pending.isDone(); }};
  co_await finished;
  // Looked up again since the manager may have gone during the wait, which is then handled like a
  // failed download.
  manager = CPManager::Existing();
  std::shared_ptr<render::Texture> picture =
      manager ? manager->TakePicture(pending, "the banner picture " + adimagelink) : nullptr;
  request_ = {};  // released in every case
  if (!picture) {
    // Hidden, and the ad is free for other banners.
    RemoveBannerFromList();
    co_return;
  }
  if (!AdImage || !MyAdBtn || !AdBtnObj) co_return;
  AdImage->texture = std::move(picture);
  // Looks for a handler that is already there, so running this routine again does not make one tap
  // open the store twice.
  const bool hooked = std::any_of(MyAdBtn->OnClick.begin(), MyAdBtn->OnClick.end(), [this](const PersistentCall& c) {
    return c.Target.get() == gameObject() && c.Method == "OnAdClick";
  });
  if (!hooked) {
    PersistentCall call;
    call.Target = gameObject();
    call.Component = "CPBannerAd";
    call.Method = "OnAdClick";
    MyAdBtn->OnClick.push_back(std::move(call));
  }
  AdBtnObj->SetActive(true);
  IsAdShowing = true;
}

void CPBannerAd::OnAdClick() {
  device::OpenUrl(AdStoreLink);
  if (AdBtnObj) AdBtnObj->SetActive(false);
  // Deactivating the banner's own object leads to OnDisable, which frees the ad.
  gameObject()->SetActive(false);
}

void CPBannerAd::OnDisable() {
  // A banner that goes away frees its ad, also while its picture is still on
  // the way (else the ad would stay taken for the rest of the run).
  request_.Cancel();
  request_ = {};
  if (IsAdShowing || holdsIndex_) RemoveBannerFromList();
}

void CPBannerAd::OnDestroy() {
  if (holdsIndex_) RemoveBannerFromList();
}

void CPBannerAd::RemoveBannerFromList() {
  // Without this check a repeated call could do harm: if this banner had freed index 2 and another
  // had since claimed it, the second call would erase the other banner's entry.
  if (!holdsIndex_) return;
  std::vector<int>& taken = TakenList();
  auto it = std::find(taken.begin(), taken.end(), SelectedIndex());
  if (it != taken.end()) taken.erase(it);
  holdsIndex_ = false;
}

}  // namespace tr
