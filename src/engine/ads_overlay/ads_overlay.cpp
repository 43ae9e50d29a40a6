// Draws the simulated network's full-screen ads and banners above the game
// UI in the window (the ads module itself stays free of the renderer).
#include "engine/ads/ads_draw.h"
#include "platform/render.h"

namespace tr {
namespace {

class AdsOverlaySystem : public EngineSystem {
 public:
  AdsOverlaySystem() : id_(Graphics::AddUiOverlay([](render::UiDrawList& list) { DrawAds(list); })) {}
  ~AdsOverlaySystem() override { Graphics::RemoveUiOverlay(id_); }

 private:
  int id_;
};

TR_SYSTEM(AdsOverlaySystem);

}  // namespace
}  // namespace tr
