// House ads: the downloaded ad list and the pictures it points to. An input
// that starts like a PNG or JPEG is decoded as a house-ad picture within the
// manager's limits; anything else is applied as the list, on a small scene
// with three icon banners, two rectangular banners and the full-screen panel,
// and the banners take their ads from what the filter left.
//
// The banners then ask for their pictures. Every request goes to a proxy
// address on loopback that refuses connections, so no input reaches the
// network; the worker is stopped after each input, and the next input's scene
// load ends the banners still waiting.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/core/engine.h"
#include "game/crosspromo/cp_banner_ad.h"
#include "game/crosspromo/cp_manager.h"
#include "platform/render.h"
#include "platform/web.h"

namespace {

// Never destroyed: at exit the web worker's own statics may already be gone.
tr::Engine& TheEngine() {
  static tr::Engine* engine = [] {
    // Port 9 on loopback: nothing listens there, so every transfer fails at once.
    for (const char* name : {"all_proxy", "ALL_PROXY", "http_proxy", "https_proxy", "HTTPS_PROXY"})
      ::setenv(name, "http://127.0.0.1:9", 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // The scene is read from a copy of this process's own, so that a long
    // run depends neither on the source tree nor on other runs staying as
    // they were.
    namespace fs = std::filesystem;
    const fs::path content = fs::temp_directory_path() / ("tr_houseads_fuzz_content_" + std::to_string(::getpid()));
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(TR_FUZZ_CONTENT_DIR) / "scenes" / "HouseAdsFuzz.json", content / "scenes" / "HouseAdsFuzz.json",
                  fs::copy_options::overwrite_existing);
    tr::EngineOptions o;
    o.headless = true;
    o.dataDir = (fs::temp_directory_path() / "tr_houseads_fuzz").string();
    o.contentDir = content.string();
    o.seed = 1;
    o.echoLog = false;
    return new tr::Engine(o);
  }();
  return *engine;
}

bool LooksLikePicture(std::string_view bytes) {
  return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) || bytes.substr(0, 3) == "\xff\xd8\xff";
}

int Count(pugi::xml_node section) {
  int n = 0;
  for (pugi::xml_node ad = section.first_child(); ad; ad = ad.next_sibling()) ++n;
  return n;
}

// Every index a banner holds is inside its section, and no two banners hold the same one.
void CheckTaken(const std::vector<int>& taken, int count) {
  std::vector<int> sorted = taken;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) __builtin_trap();
  for (int i : sorted)
    if (i < 0 || i >= count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tr::Engine& engine = TheEngine();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (LooksLikePicture(bytes)) {
    tr::PictureLimits limits;  // the manager's shipped limits
    std::string error;
    auto picture = tr::DecodePicture(bytes, limits, &error);
    if (picture) {
      const tr::Vec2 s = tr::TextureSize(picture.get());
      if (s.x < 1 || s.y < 1 || s.x > limits.maxWidth || s.y > limits.maxHeight) __builtin_trap();
    } else if (error.empty()) {
      __builtin_trap();
    }
    return 0;
  }

  std::string error;
  if (!engine.LoadSceneNow("HouseAdsFuzz", &error)) {
    std::fprintf(stderr, "houseads: the scene does not load: %s\n", error.c_str());
    __builtin_trap();
  }
  tr::CPManager* manager = tr::CPManager::Existing();
  if (!manager) __builtin_trap();
  manager->ApplyAdList(bytes);

  const pugi::xml_node sections[] = {manager->GetBannerIconAdsParentNode(), manager->GetBannerRectAdsParentNode(),
                                     manager->GetInterstitialAdsParentNode()};
  for (pugi::xml_node section : sections) {
    for (pugi::xml_node ad = section.first_child(); ad; ad = ad.next_sibling()) {
      if (std::strcmp(ad.name(), "ad") != 0) __builtin_trap();
      if (!tr::web::IsAllowedUrl(ad.child("storelink").text().get())) __builtin_trap();
      if (!tr::web::IsAllowedUrl(ad.child("imagelink").text().get())) __builtin_trap();
      if (manager->OwnPackageIdentifier == ad.child("identifier").text().get()) __builtin_trap();
    }
  }
  if (manager->BannerIconAdsNodeStatus() != (Count(sections[0]) > 0)) __builtin_trap();
  if (manager->BannerRectAdsNodeStatus() != (Count(sections[1]) > 0)) __builtin_trap();
  if (manager->InterstitialAdsNodeStatus() != (Count(sections[2]) > 0)) __builtin_trap();

  // The banners pick their ads and send for the pictures.
  for (int i = 0; i < 3; ++i) engine.Frame(1.0 / 60.0);
  CheckTaken(tr::CPBannerAd::bannerIconAdsCurrentlyShowing, Count(sections[0]));
  CheckTaken(tr::CPBannerAd::bannerRectAdsCurrentlyShowing, Count(sections[1]));
  tr::web::Shutdown();
  return 0;
}
