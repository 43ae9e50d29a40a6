/*
 * Turns scene graphics into a UiDrawList. Build works out colour, button tint, rotation and
 * outline for each item, and DrawGraphic then adds it as an image or as text. Sprites and fonts
 * come from caches filled on first use, or ahead of time by Prewarm. The draw list holds plain
 * texture pointers that these caches may be alone in keeping alive, so they must not be cleared
 * while a built list is still to be drawn.
 */
#include "engine/render/ui_pass.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render.h"

namespace tr::render {

namespace {

constexpr const char* kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Refuses ".." anywhere in the path, so even a file called "a..b.ttf" is turned down.
bool SafeContentPath(const std::string& p) {
  return !p.empty() && p.find("..") == std::string::npos && p[0] != '/';
}

}  // namespace

// Failed lookups are cached too, so clearing is also what makes a missing sprite or font get tried
// again.
void UiPass::ClearCaches() {
  sprites_.clear();
  fonts_.clear();
}

void UiPass::Prewarm(const GameObject& root) {
  // Called only for its side effect of filling sprites_.
  for (const tr::Image* img : root.GetComponentsInChildren<tr::Image>(true)) SpriteTexture(*img);
  for (const tr::Text* text : root.GetComponentsInChildren<tr::Text>(true)) {
    const tr::Canvas* canvas = text->gameObject()->GetComponentInParent<tr::Canvas>();
    // The size is worked out as in DrawGraphic, so the atlas is asked for at the size drawn later:
    // font size 24 on a canvas scaled by 1.5 asks for 36.
    if (Font* font = FontFor(*text))
      font->AtlasFor(static_cast<float>(std::max(text->FontSize, 1)) * (canvas ? canvas->scaleFactor : 1.0f));
  }
}

// A texture set on the image wins over its sprite name. Render textures are looked up before the
// cache on each call and are not stored in it, so one registered later under the same name takes
// over. A nullptr result makes the image a plain coloured rectangle.
const Texture* UiPass::SpriteTexture(const tr::Image& image) {
  if (image.texture) return image.texture.get();
  if (image.Sprite.empty()) return nullptr;
  if (auto rt = Graphics::FindRenderTexture(image.Sprite)) return rt.get();
  auto it = sprites_.find(image.Sprite);
  if (it == sprites_.end()) {
    std::string err;
    auto a = LoadAsset<TextureAsset>(image.Sprite, &err);
    if (!a) Log("Image on '" + image.gameObject()->path() + "': " + err);
    // A failure is stored as nullptr, so it is logged and tried once rather than on each draw.
    it = sprites_.emplace(image.Sprite, a ? a->texture : nullptr).first;
  }
  return it->second.get();
}

Font* UiPass::FontFor(const tr::Text& text) {
  // With no font named, bold and regular text use different paths as keys and so get separate
  // entries.
  const std::string key = text.Font.empty() ? (text.Bold ? kBoldFontPath : Font::kDefaultPath) : text.Font;
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    std::shared_ptr<Font> f;
    std::string err;
    if (text.Font.empty()) {
      f = text.Bold ? Font::Load(kBoldFontPath, &err) : Font::Default();
      // A missing bold face falls back to the default without a log line; only fonts named by the
      // text are reported.
      if (!f && text.Bold) f = Font::Default();
    } else if (SafeContentPath(text.Font)) {
      f = Font::Load(App::contentPath() + "/" + text.Font, &err);
    } else {
      err = "font path '" + text.Font + "' must stay inside the content folder";
    }
    if (!f && !text.Font.empty()) {
      Log("Text on '" + text.gameObject()->path() + "': " + err);
      f = Font::Default();
    }
    // A fallback is stored under the key that was asked for, so the failed load is not repeated.
    // The entry can still be null if the default did not load either, which is why callers test
    // the result.
    it = fonts_.emplace(key, f).first;
  }
  return it->second.get();
}

void UiPass::DrawGraphic(const tr::Graphic& g, const Rect& r, const Color& c, float scale, UiDrawList* out) {
  if (const auto* img = dynamic_cast<const tr::Image*>(&g)) {
    const Texture* tex = SpriteTexture(*img);
    Rect box = r;
    if (img->PreserveAspect && tex && tex->width() > 0 && tex->height() > 0 && r.w > 0 && r.h > 0) {
      const float aspect = static_cast<float>(tex->width()) / tex->height();
      // Shrinks the side that is too long and centres the picture. A 200 x 100 texture in a 100 x
      // 100 rectangle has aspect 2, so the box becomes 50 high and moves up by 25.
      if (r.w / r.h > aspect) {
        box.w = r.h * aspect;
        box.x = r.x + (r.w - box.w) * 0.5f;
      } else {
        box.h = r.w / aspect;
        box.y = r.y + (r.h - box.h) * 0.5f;
      }
    }
    const Rect uv{img->UVRect.x, img->UVRect.y, img->UVRect.z, img->UVRect.w};
    switch (img->Fill) {
      case tr::FillMethod::None:
        out->AddImage(box, tex, c, uv);
        break;
      case tr::FillMethod::Horizontal:
      case tr::FillMethod::Vertical:
      case tr::FillMethod::Radial360: {
        ImageFill fill;
        // The scene and the draw list each have a FillMethod; the draw list's has no None, so the
        // values are mapped by name.
        fill.method = img->Fill == tr::FillMethod::Horizontal ? FillMethod::Horizontal
                      : img->Fill == tr::FillMethod::Vertical ? FillMethod::Vertical
                                                               : FillMethod::Radial360;
        fill.amount = img->FillAmount;
        fill.origin = img->FillOrigin;
        fill.clockwise = img->Clockwise;
        out->AddImageFilled(box, tex, c, fill, uv);
        break;
      }
    }
    return;
  }
  if (const auto* text = dynamic_cast<const tr::Text*>(&g)) {
    if (text->text.empty()) return;
    Font* font = FontFor(*text);
    if (!font) return;
    TextStyle st;
    st.size = static_cast<float>(std::max(text->FontSize, 1)) * scale;
    st.color = c;
    // Alignment counts through a 3 x 3 grid row by row: 5 gives 5 % 3 = 2 for right and 5 / 3 = 1
    // for middle.
    const int a = static_cast<int>(text->Alignment);
    st.align = a % 3 == 0 ? HAlign::Left : a % 3 == 1 ? HAlign::Center : HAlign::Right;
    st.valign = a / 3 == 0 ? VAlign::Top : a / 3 == 1 ? VAlign::Middle : VAlign::Bottom;
    st.wrap = text->Wrap;
    out->AddText(*font, text->text, r, st);
  }
}

// Appends to *out without clearing it, so the caller decides when a new list starts.
void UiPass::Build(const std::vector<tr::UiDrawItem>& items, UiDrawList* out) {
  // Rebuilt on each call because the keys are plain pointers to graphics that may be gone by the
  // next one. If two enabled buttons share a target, the later one found sets the tint.
  tinting_.clear();
  for (const tr::Button* b : FindObjectsOfType<tr::Button>()) {
    if (!b->enabled()) continue;
    const tr::Graphic* target = b->TargetGraphic ? b->TargetGraphic.get() : b->gameObject()->GetComponent<tr::Graphic>();
    if (target) tinting_[target] = b;
  }
  for (const tr::UiDrawItem& item : items) {
    const tr::Graphic* g = item.graphic;
    if (!g || !g->isActiveAndEnabled()) continue;
    Color c = g->color;
    if (auto it = tinting_.find(g); it != tinting_.end()) c *= it->second->CurrentTint();
    // Comes after the tint, so a button that fades its graphic to nothing hides the outline as
    // well.
    if (c.a <= 0.0f) continue;
    const float scale = item.canvas ? item.canvas->scaleFactor : 1.0f;
    const Rect r{item.rect.x, item.rect.y, item.rect.z, item.rect.w};

    // Rotation about the pivot (steering wheel, spinning icons).
    const Quat q = g->transform().rotation();
    // A w close to 1 or -1 means practically no rotation, as q and -q turn the same way, so the
    // Euler conversion is skipped.
    const float angle = std::abs(q.w) < 0.9999999f ? EulerFromQuat(q).z : 0.0f;
    if (std::abs(angle) > 0.01f && std::isfinite(angle)) {
      Vec2 pivot(0.5f);
      if (const RectTransform* rt = g->gameObject()->rectTransform()) pivot = rt->pivot;
      const Vec2 p(r.x + r.w * pivot.x, r.y + r.h * pivot.y);
      const float a = glm::radians(angle), cs = std::cos(a), sn = std::sin(a);
      Mat3 m(1.0f);
      m[0] = Vec3(cs, sn, 0);
      m[1] = Vec3(-sn, cs, 0);
      // This column moves the pivot back to where it was after the turn. At 90 degrees about (10,
      // 0) it is (10, -10), and the pivot, turned to (0, 10), returns to (10, 0).
      m[2] = Vec3(p.x - (cs * p.x - sn * p.y), p.y - (sn * p.x + cs * p.y), 1);
      out->SetTransform(m);
    }

    if (const auto* outline = g->gameObject()->GetComponent<tr::Outline>(); outline && outline->enabled()) {
      Color oc = outline->EffectColor;
      oc.a *= c.a;
      const Vec2 d = outline->EffectDistance * scale;
      // Four copies shifted along the diagonals go in before the graphic, so it lies on top of
      // them. They share its rotation, offsets included.
      for (Vec2 o : {Vec2(d.x, d.y), Vec2(d.x, -d.y), Vec2(-d.x, d.y), Vec2(-d.x, -d.y)})
        DrawGraphic(*g, {r.x + o.x, r.y + o.y, r.w, r.h}, oc, scale, out);
    }
    DrawGraphic(*g, r, c, scale, out);
    // Without this the next unrotated item would inherit the rotation.
    out->ResetTransform();
  }
}

}  // namespace tr::render
