/*
 * Runs a full-screen ad panel in a loop: BeforeAdLoadSetup resets it, CheckForInterstitialAdCo
 * waits for the manager's picture, ShowAd opens the panel, and a tap or an accepted close resets
 * it and calls LoadNext. IsAdLoaded allows one showing for each picture taken in, and
 * IsAdCloseableNow decides whether the close button acts. coveringBanners_ keeps the calls that
 * cover and uncover the network banners in pairs.
 */
#include "game/crosspromo/cp_interstitial_ad.h"

#include <algorithm>
#include <charconv>

#include "game/ads/ads_manager.h"
#include "platform/device.h"

namespace tr {

TR_REFLECT(CPInterstitialAd) {
  t.field("UseCountdownToCloseAd", &CPInterstitialAd::UseCountdownToCloseAd);
  t.field("CountdownTime", &CPInterstitialAd::CountdownTime);
  t.field("BgImage", &CPInterstitialAd::BgImage);
  t.field("AdHolder", &CPInterstitialAd::AdHolder);
  t.field("AdImage", &CPInterstitialAd::AdImage);
  t.field("AdBtn", &CPInterstitialAd::AdBtn);
  t.field("AdCloseBtn", &CPInterstitialAd::AdCloseBtn);
  t.field("CloseIcon", &CPInterstitialAd::CloseIcon);
  t.field("CountdownText", &CPInterstitialAd::CountdownText);
  t.field("AdStoreLink", &CPInterstitialAd::AdStoreLink);
  t.field("IsAdCloseableNow", &CPInterstitialAd::IsAdCloseableNow);
  t.field("IsAdLoaded", &CPInterstitialAd::IsAdLoaded);
  t.op("ShowAd", &CPInterstitialAd::ShowAd);
  t.op("OnAdClick", &CPInterstitialAd::OnAdClick);
  t.op("OnAdClose", &CPInterstitialAd::OnAdClose);
  t.routine("CheckForInterstitialAdCo", &CPInterstitialAd::CheckForInterstitialAdCo);
  t.routine("CountdownCo", &CPInterstitialAd::CountdownCo);
}

namespace {
void Show(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}
}  // namespace

// This to_chars overload writes the shortest text that reads back as the same float, whatever the
// locale, so 0.1f gives "0.1" and not the longer digits of its binary value.
std::string CPInterstitialAd::CountdownLabel(float seconds) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Adds the call only if the button does not already have it for this object, so one tap is not
// handled twice. The method name must be one registered as an op above.
void CPInterstitialAd::Hook(Button* button, const char* method) {
  if (!button) return;
  const bool hooked = std::any_of(button->OnClick.begin(), button->OnClick.end(), [&](const PersistentCall& c) {
    return c.Target.get() == gameObject() && c.Method == method;
  });
  if (hooked) return;
  PersistentCall call;
  call.Target = gameObject();
  call.Component = "CPInterstitialAd";
  call.Method = method;
  button->OnClick.push_back(std::move(call));
}

void CPInterstitialAd::Start() {
  Hook(AdCloseBtn.get(), "OnAdClose");
  Hook(AdBtn.get(), "OnAdClick");
  BeforeAdLoadSetup();
  checkCo_ = StartCoroutine(CheckForInterstitialAdCo());
}

void CPInterstitialAd::OnDisable() { CoverNetworkBanners(false); }

// Acts only on a change, so the repeated false calls from BeforeAdLoadSetup and OnDisable uncover
// once. Without an ad manager a cover request leaves the flag false, so no uncover follows a cover
// that never took place.
void CPInterstitialAd::CoverNetworkBanners(bool cover) {
  if (cover == coveringBanners_) return;
  AdsManager* ads = AdsManager::Existing();
  if (cover && !ads) return;
  coveringBanners_ = cover;
  if (!ads) return;
  if (cover) ads->CoverBanners();
  else ads->UncoverBanners();
}

void CPInterstitialAd::BeforeAdLoadSetup() {
  CoverNetworkBanners(false);
  if (BgImage) BgImage->setEnabled(false);
  Show(AdHolder.get(), false);
  Show(CloseIcon.get(), false);
  Show(CountdownText.get(), false);
  IsAdCloseableNow = false;
  IsAdLoaded = false;
}

Routine CPInterstitialAd::CheckForInterstitialAdCo() {
  co_await WaitUntil{[] {
    CPManager* m = CPManager::Existing();
    return m && m->IsInterstitialAdReady();
  }};
  CPManager* manager = CPManager::Existing();
  // The manager stores the link when it picks an ad and reports ready only once that ad's picture
  // is in, so the link and the picture read here belong together.
  AdStoreLink = manager->GetInterstitialAdStoreLink();
  if (auto picture = manager->GetInterstitialAdImage(); picture && AdImage) {
    AdImage->texture = std::move(picture);
    IsAdLoaded = true;
  }
}

void CPInterstitialAd::ShowAd() {
  // Shown only with a picture in place: an empty panel would only block the screen.
  if (!IsAdLoaded) return;
  if (UseCountdownToCloseAd) {
    CountdownCoObj = StartCoroutine(CountdownCo());
  } else {
    IsAdCloseableNow = true;
    Show(CloseIcon.get(), true);
  }
  if (BgImage) BgImage->setEnabled(true);
  Show(AdHolder.get(), true);
  CoverNetworkBanners(true);
  // Showing uses the picture up: another ShowAd does nothing until CheckForInterstitialAdCo has
  // taken in the next one.
  IsAdLoaded = false;
}

Routine CPInterstitialAd::CountdownCo() {
  Show(CountdownText.get(), true);
  Text* label = CountdownText ? CountdownText->GetComponent<Text>() : nullptr;
  // A CountdownTime of 3 shows 3, 2, 1. A value of 2.5 shows 2.5, 1.5, 0.5 and also waits three
  // full seconds. Zero or less makes the ad closeable at once.
  for (float left = CountdownTime; left > 0.0f; left -= 1.0f) {
    if (label) label->text = CountdownLabel(left);
    co_await WaitForSecondsRealtime{1.0f};
  }
  IsAdCloseableNow = true;
  Show(CloseIcon.get(), true);
  Show(CountdownText.get(), false);
  CountdownCoObj = {};
}

void CPInterstitialAd::LoadNext() {
  // The manager goes first because LoadInterstitialAd clears its ready flag; a check started
  // earlier could pick up the ad that was just shown.
  if (CPManager* m = CPManager::Existing()) m->LoadInterstitialAd();
  if (checkCo_) StopCoroutine(checkCo_);
  checkCo_ = StartCoroutine(CheckForInterstitialAdCo());
}

void CPInterstitialAd::OnAdClick() {
  // A tap also works during the countdown. Left running, the countdown would later bring the close
  // icon up on a panel that has been reset.
  if (CountdownCoObj) StopCoroutine(CountdownCoObj);
  CountdownCoObj = {};
  BeforeAdLoadSetup();
  // BeforeAdLoadSetup leaves AdStoreLink alone, and the link is used before LoadNext starts the
  // check that will overwrite it.
  device::OpenUrl(AdStoreLink);
  LoadNext();
}

void CPInterstitialAd::OnAdClose() {
  // Past this check the countdown has ended or was never used, so unlike OnAdClick there is none
  // to stop.
  if (!IsAdCloseableNow) return;  // still counting down
  BeforeAdLoadSetup();
  LoadNext();
}

}  // namespace tr
