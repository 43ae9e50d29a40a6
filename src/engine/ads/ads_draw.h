#pragma once
// Draws the simulated network's ads into a UI draw list: full-screen test
// ads (label, close button, countdown and progress bar on rewarded videos)
// and banners as labelled strips. Call after the game's UI so the ads are on top.
#include "engine/render/font.h"
#include "engine/render/ui_batch.h"
#include "platform/ads.h"

namespace tr {

// font may be nullptr: then only the shapes are drawn.
void DrawAds(const AdsPresentation& ads, render::UiDrawList& list, render::Font* font);
// The current presentation with the default font.
void DrawAds(render::UiDrawList& list);

}  // namespace tr
