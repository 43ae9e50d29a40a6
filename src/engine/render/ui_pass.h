#pragma once
// Draws the UI widgets (platform/ui.h) laid out this frame with the batcher:
// images (tint, sprite, fills, preserved aspect), text labels, button tints,
// outlines, and rotation about the pivot.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/ui_batch.h"
#include "platform/ui.h"

namespace tr::render {

class UiPass {
 public:
  // Appends the items, in order, to out.
  void Build(const std::vector<tr::UiDrawItem>& items, UiDrawList* out);
  // Forgets loaded sprites and fonts (after a scene change).
  void ClearCaches();
  // Loads the pictures and bakes the font sizes the UI under root draws when
  // shown (at its canvas's current scale), hidden parts included.
  void Prewarm(const GameObject& root);

 private:
  const Texture* SpriteTexture(const tr::Image& image);
  Font* FontFor(const tr::Text& text);
  void DrawGraphic(const tr::Graphic& g, const Rect& r, const Color& c, float scale, UiDrawList* out);

  std::unordered_map<std::string, std::shared_ptr<Texture>> sprites_;  // nullptr: failed, logged
  std::unordered_map<std::string, std::shared_ptr<Font>> fonts_;
  std::unordered_map<const tr::Graphic*, const tr::Button*> tinting_;
};

}  // namespace tr::render
