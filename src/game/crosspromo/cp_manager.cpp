/*
 * Fetches the house-ad list, filters it and keeps the parsed document, from which the banners and
 * the full-screen ad are drawn. Start schedules AutoInitializeCrossPromotion, which runs
 * LoadCpAdsXmlCo; ApplyAdList then marks a section ready once its unusable ads are removed. The
 * manager itself picks the full-screen ad and loads its picture, while banners choose from the
 * section nodes and use PictureRequest and TakePicture for theirs. The nodes handed out point into
 * CpAdsXml and are valid only until it is reset.
 */
#include "game/crosspromo/cp_manager.h"

#include <utility>

namespace tr {

TR_REFLECT(CPManager) {
  t.field("CpAdsXmlFileLink", &CPManager::CpAdsXmlFileLink);
  t.field("OwnPackageIdentifier", &CPManager::OwnPackageIdentifier);
  t.field("ListMaxBytes", &CPManager::ListMaxBytes);
  t.field("PictureMaxBytes", &CPManager::PictureMaxBytes);
  t.field("PictureMaxWidth", &CPManager::PictureMaxWidth);
  t.field("PictureMaxHeight", &CPManager::PictureMaxHeight);
  t.field("RequestTimeout", &CPManager::RequestTimeout);
  t.field("InterstitialAdStoreLink", &CPManager::InterstitialAdStoreLink);
  t.readout("IsBannerIconAdsNodeReady", &CPManager::BannerIconAdsNodeStatus);
  t.readout("IsBannerRectAdsNodeReady", &CPManager::BannerRectAdsNodeStatus);
  t.readout("IsInterstitialAdsNodeReady", &CPManager::InterstitialAdsNodeStatus);
  t.readout("IsInterstitialAdReadyToDisplay", &CPManager::IsInterstitialAdReady);
  t.op("AutoInitializeCrossPromotion", &CPManager::AutoInitializeCrossPromotion);
  t.op("LoadInterstitialAd", &CPManager::LoadInterstitialAd);
  t.routine("LoadCpAdsXmlCo", &CPManager::LoadCpAdsXmlCo);
  t.routine("DownloadInterstitialAdImageCo", &CPManager::DownloadInterstitialAdImageCo);
}

void HouseAdLog(std::string_view line) { Log("House ads: " + std::string(line)); }

namespace {

constexpr const char* kIconSection = "bannericonads";
constexpr const char* kRectSection = "bannerrectads";
constexpr const char* kInterstitialSection = "interstitialads";

std::string TextOf(pugi::xml_node ad, const char* child) { return ad.child(child).text().get(); }

// Why a finished request gave no usable body, or "" when it did.
std::string FailureOf(const web::RequestHandle& request) {
  // Comes first so that the response is read only from a valid, finished request.
  if (!request.valid() || !request.isDone()) return "the request did not finish";
  const web::Response& r = request.response();
  if (r.succeeded()) return "";
  std::string why = web::ErrorName(r.error);
  // The status is left out when it is 0. With all parts present the reason has the form "name
  // (status 404): text".
  if (r.status != 0) why += " (status " + std::to_string(r.status) + ")";
  if (!r.errorText.empty()) why += ": " + r.errorText;
  return why;
}

}  // namespace

void CPManager::Awake() {
  if (!ClaimInstance()) return;
}

// Invoked by name, so the string must match the op registered in TR_REFLECT.
void CPManager::Start() { Invoke("AutoInitializeCrossPromotion", kInitializeDelay); }

// Cancels only the manager's own two downloads; a banner holds its own request and cancels it in
// OnDisable.
void CPManager::OnDestroy() {
  listRequest_.Cancel();
  interstitialRequest_.Cancel();
}

void CPManager::AutoInitializeCrossPromotion() {
  if (listRequested_) return;  // once per run of the app, no retry
  listRequested_ = true;
  CpAdsXml.reset();
  StartCoroutine(LoadCpAdsXmlCo());
}

Routine CPManager::LoadCpAdsXmlCo() {
  if (CpAdsXmlFileLink.empty()) {
    HouseAdLog("no list address is set; no house ads are shown");
    co_return;
  }
  web::Request request;
  request.url = CpAdsXmlFileLink;
  request.timeoutSeconds = RequestTimeout;
  // A negative limit becomes 0. Cast directly, -1 would turn into the largest size_t and amount to
  // no limit.
  request.maxResponseBytes = static_cast<std::size_t>(ListMaxBytes > 0 ? ListMaxBytes : 0);
  listRequest_ = web::Send(std::move(request));
  web::RequestHandle pending = listRequest_;
  // A named awaiter: GCC 12 destroys a temporary's captures twice in co_await.
  WaitUntil finished{[pending] { return pending.isDone(); }};
  co_await finished;
  const std::string why = FailureOf(listRequest_);
  if (!why.empty()) {
    HouseAdLog("the list from " + CpAdsXmlFileLink + " was refused: " + why);
  } else {
    ApplyAdList(listRequest_.response().body);
  }
  listRequest_ = {};  // released in every case
}

void CPManager::ApplyAdList(std::string_view text) {
  // All three flags drop first, so that each early return below leaves every section reported as
  // not ready.
  IsBannerIconAdsNodeReady = IsBannerRectAdsNodeReady = IsInterstitialAdsNodeReady = false;
  CpAdsXml.reset();
  // load_buffer parses a copy of the text, so the document does not depend on the response body,
  // which LoadCpAdsXmlCo releases afterwards.
  const pugi::xml_parse_result parsed = CpAdsXml.load_buffer(text.data(), text.size());
  if (!parsed) {
    HouseAdLog(std::string("the list does not parse: ") + parsed.description() + " at offset " +
               std::to_string(parsed.offset));
    CpAdsXml.reset();
    return;
  }
  pugi::xml_node root = CpAdsXml.document_element();
  if (!root || !root.first_child()) {
    HouseAdLog("the list is empty");
    return;
  }
  // Each section is judged on its own: one that is missing or ends up empty keeps its flag false
  // without affecting the other two.
  if (pugi::xml_node s = root.child(kIconSection)) IsBannerIconAdsNodeReady = FilterAndSetupAdNode(s);
  if (pugi::xml_node s = root.child(kRectSection)) IsBannerRectAdsNodeReady = FilterAndSetupAdNode(s);
  if (pugi::xml_node s = root.child(kInterstitialSection)) IsInterstitialAdsNodeReady = FilterAndSetupAdNode(s);
  // Must follow the flag's assignment, because LoadInterstitialAd returns early while the flag is
  // false.
  if (IsInterstitialAdsNodeReady) LoadInterstitialAd();
}

// Edits the section in place in two passes and returns whether an ad is left. The second pass
// relies on the first: by then each child is an "ad" element with its three fields. Later code
// relies on both, since it counts and walks siblings without checking what they are.
bool CPManager::FilterAndSetupAdNode(pugi::xml_node section) {
  if (!section.first_child()) return false;
  // Only "ad" elements with all three children stay.
  for (pugi::xml_node n = section.first_child(); n;) {
    // Read before a possible removal, because remove_child destroys the node and its sibling link
    // with it.
    pugi::xml_node next = n.next_sibling();
    // Only the presence of the three children is tested here. What the two links contain is
    // checked in the second pass.
    const bool usable = n.type() == pugi::node_element && std::string_view(n.name()) == "ad" && n.first_child() &&
                        n.child("imagelink") && n.child("storelink") && n.child("identifier");
    if (!usable) section.remove_child(n);
    n = next;
  }
  // Never an ad for this very app; an empty identifier stays.
  for (pugi::xml_node ad = section.first_child(); ad;) {
    pugi::xml_node next = ad.next_sibling();
    const std::string id = TextOf(ad, "identifier");
    const std::string label = std::string(section.name()) + " ad \"" + id + "\"";
    // The comparison is exact, so an identifier that differs in case or carries extra spaces does
    // not count as this app's own.
    if (!id.empty() && id == OwnPackageIdentifier) {
      section.remove_child(ad);
    } else if (!web::IsAllowedUrl(TextOf(ad, "storelink"))) {
      HouseAdLog(label + " refused: its store link is not an http or https address");
      section.remove_child(ad);
    } else if (!web::IsAllowedUrl(TextOf(ad, "imagelink"))) {
      HouseAdLog(label + " refused: its image link is not an http or https address");
      section.remove_child(ad);
    }
    ad = next;
  }
  return static_cast<bool>(section.first_child());
}

// While no list is loaded, pugixml returns null nodes along this chain, so the caller gets an
// empty node, over which a loop simply does not run.
pugi::xml_node CPManager::GetBannerIconAdsParentNode() const {
  return CpAdsXml.document_element().child(kIconSection);
}
pugi::xml_node CPManager::GetBannerRectAdsParentNode() const {
  return CpAdsXml.document_element().child(kRectSection);
}
pugi::xml_node CPManager::GetInterstitialAdsParentNode() const {
  return CpAdsXml.document_element().child(kInterstitialSection);
}

// Discards the earlier pick and its download, then draws an ad at random and starts fetching its
// picture. If the section is not ready or has no ads, it stops with the ready flag false.
void CPManager::LoadInterstitialAd() {
  IsInterstitialAdReadyToDisplay = false;
  // A download still in flight belongs to the previous pick.
  if (interstitialDownload_) StopCoroutine(interstitialDownload_);
  interstitialDownload_ = {};
  // The stopped coroutine never reaches its own cleanup lines, so its request is cancelled and
  // released here.
  interstitialRequest_.Cancel();
  interstitialRequest_ = {};
  if (!IsInterstitialAdsNodeReady) return;
  pugi::xml_node section = GetInterstitialAdsParentNode();
  int count = 0;
  for (pugi::xml_node ad = section.first_child(); ad; ad = ad.next_sibling()) ++count;
  if (count == 0) return;
  pugi::xml_node ad = section.first_child();
  // Takes one step for each unit of the draw: with three ads, a draw of 2 moves twice and lands on
  // the third, and a draw of 0 stays on the first.
  for (int pick = Random::Range(0, count); pick > 0; --pick) ad = ad.next_sibling();
  // Set at once, while InterstitialAdTexture may still hold the previous ad's picture. The two
  // belong together only when the ready flag is true.
  InterstitialAdStoreLink = TextOf(ad, "storelink");
  interstitialDownload_ = StartCoroutine(DownloadInterstitialAdImageCo(TextOf(ad, "imagelink")));
}

Routine CPManager::DownloadInterstitialAdImageCo(std::string imagelink) {
  interstitialRequest_ = web::Send(PictureRequest(imagelink));
  web::RequestHandle pending = interstitialRequest_;
  // A named awaiter: GCC 12 destroys a temporary's captures twice in co_await.
  WaitUntil finished{[pending] { return pending.isDone(); }};
  co_await finished;
  // After a failure the ready flag stays false, and no other ad is tried until LoadInterstitialAd
  // is called again.
  if (std::shared_ptr<render::Texture> picture = TakePicture(pending, "the full-screen ad's picture " + imagelink)) {
    InterstitialAdTexture = std::move(picture);
    IsInterstitialAdReadyToDisplay = true;
  }
  interstitialRequest_ = {};
  interstitialDownload_ = {};
}

// Used for banner pictures as well as the full-screen one, so a change to the timeout or size
// limit affects both.
web::Request CPManager::PictureRequest(std::string url) const {
  web::Request request;
  request.url = std::move(url);
  request.timeoutSeconds = RequestTimeout;
  request.maxResponseBytes = static_cast<std::size_t>(PictureMaxBytes > 0 ? PictureMaxBytes : 0);
  return request;
}

// Logs the reason for a failure itself, beginning with the caller's description, and returns null,
// so callers only need to test the result.
std::shared_ptr<render::Texture> CPManager::TakePicture(const web::RequestHandle& request,
                                                        const std::string& what) const {
  const std::string why = FailureOf(request);
  if (!why.empty()) {
    HouseAdLog(what + " was refused: " + why);
    return nullptr;
  }
  PictureLimits limits;
  // The decoder gets the byte limit too, along with limits on width and height that the request
  // cannot apply: a small compressed file can unpack into a very large image.
  limits.maxBytes = static_cast<std::size_t>(PictureMaxBytes > 0 ? PictureMaxBytes : 0);
  limits.maxWidth = PictureMaxWidth;
  limits.maxHeight = PictureMaxHeight;
  std::string error;
  std::shared_ptr<render::Texture> picture = DecodePicture(request.response().body, limits, &error);
  if (!picture) HouseAdLog(what + " was refused: " + error);
  return picture;
}

}  // namespace tr
